#pragma once
// Text that a peer, the service or a file name controls, shown exactly as
// it stands. Qt guesses from the text alone whether a tooltip is markup
// (Qt::mightBeRichText), so a note reading "<img src=x width=20000>" would
// be laid out as a picture of that size. Every such tooltip goes through
// PlainToolTip (controls/skin/ToolTips.h); labels and message boxes with
// such text set Qt::PlainText.
//
// And shown by one rule in every window (platform/text/ShownName.h):
// control and direction characters are seen as "�" where they stand, so
// nothing hides or turns a name around. Lists, trees and fields show
// names through ShownText (CShownTextDelegate for item views); what they
// send, open or compare is the name as it came, from the item's data.
// The program's own texts (a caption with a tab) are not names: an item
// holding one says so with OwnTextRole and is drawn as written.

#include "controls/skin/ToolTips.h"

#include <QString>
#include <QStyledItemDelegate>

namespace velodar {

// The text as shown in one line: every control character, line or
// paragraph separator and direction mark, embedding, override or isolate
// becomes U+FFFD. With keepLineBreaks, line feed, carriage return and tab
// stay (a note, a tooltip).
QString ShownText(const QString& text, bool keepLineBreaks = false);

// Item data role: true when the item's text is the program's own.
inline constexpr int OwnTextRole = Qt::UserRole + 0x4F57;

// An item's text as an item view shows it: the program's own as written,
// any other by ShownText.
QString ShownItemText(const QModelIndex& index);

// An item view's delegate that shows every item's text by ShownItemText;
// the item's data stays as it is (sorting, commands and copies read that).
class CShownTextDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QString displayText(const QVariant& value, const QLocale& locale) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

} // namespace velodar

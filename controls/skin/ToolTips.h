#pragma once
// What every tooltip of the program shares, in one place:
// - the text a tooltip shows is plain text, whole, and fits on the screen:
//   a name longer than a tooltip's line (a 200-byte name without a blank)
//   breaks inside itself instead of running off the screen's edge;
// - a value that its cell or line cuts reads whole in its tooltip;
// - a tooltip goes when the window it belongs to is resized, moved,
//   maximised or restored, so none is left standing where its window was.
// Window thread only.

#include <QObject>
#include <QPointer>
#include <QString>

class QAbstractItemView;
class QEvent;
class QFontMetrics;
class QHelpEvent;
class QWidget;

namespace velodar {

// The tooltip that shows the text as plain text: escaped, inside a
// paragraph that keeps its blanks and line breaks, with control and
// direction characters marked (ShownText). Every run of characters too
// wide for a tooltip's line may break anywhere inside it. Empty stays
// empty (no tooltip).
QString PlainToolTip(const QString& text);

// The text with a zero-width break opportunity between the characters of
// each run without a blank that is wider than room pixels in fm; shorter
// runs, blanks and line breaks stay as they are.
QString BreakableToolTipText(const QString& text, const QFontMetrics& fm, int room);
// The width a tooltip's line gets from the toolkit in that font.
int ToolTipLineRoom(const QFontMetrics& fm);
// The break opportunity BreakableToolTipText puts in; a reader of a
// tooltip's text (a test's report) drops it.
inline constexpr char16_t kToolTipBreak = u'\u200B';

// For a QEvent::ToolTip on an item view's viewport: the text of the cell
// under the mouse when the cell cuts it, in its tooltip; no tooltip when
// it shows whole. A cell with a tooltip of its own is left to the view
// (false: the event goes on); true when the event was handled here.
bool ShowCutCellText(QAbstractItemView& view, QHelpEvent* event);

// Installed on the application: hides the tooltip on show when the window
// it came from changes its size, place or state.
class CToolTipGuard : public QObject {
public:
    explicit CToolTipGuard(QObject* parent = nullptr) : QObject(parent) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_tipWindow;
};

} // namespace velodar

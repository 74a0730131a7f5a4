#pragma once
// What every tooltip of the program shares, in one place:
// - the text a tooltip shows is plain text, whole, on one line while it
//   fits in a reading width (about half the screen) and wrapped only
//   beyond it, so it always fits on the screen: a name longer than a line
//   (a 200-byte name without a blank) breaks inside itself;
// - a value that its cell or line cuts reads whole in its tooltip;
// - a tooltip goes when the window it belongs to is resized, moved,
//   maximised or restored, so none is left standing where its window was.
// Window thread only.

#include <QObject>
#include <QPointer>
#include <QString>

class QAbstractItemView;
class QEvent;
class QFont;
class QHelpEvent;
class QScreen;
class QWidget;

namespace velodar {

// The tooltip that shows the text as plain text: escaped, inside a
// paragraph that keeps its blanks and line breaks, with control and
// direction characters marked (ShownText), and laid out in lines of the
// screen's reading width (ToolTipReadingWidth): a text that fits is one
// line, a longer one wraps at its blanks, a run wider than a line inside
// itself. The screen is the one given, else the one under the mouse.
// Empty stays empty (no tooltip).
QString PlainToolTip(const QString& text, const QScreen* screen = nullptr);

// How wide a tooltip's line may be on a screen that wide: about half of
// it, at least 400 pixels, and never past the screen's edges.
int ToolTipReadingWidth(int screenWidth);
// The text in lines no wider than width pixels in font: broken at blanks,
// inside a run only when the run is wider than a line, never between the
// halves of one character. Each break the text did not have is
// kToolTipBreak followed by a line break; the text's own line breaks stay.
QString WrappedToolTipText(const QString& text, const QFont& font, int width);
// What marks a break WrappedToolTipText put in, before its line break; a
// reader of a tooltip's text (a test's report) drops both.
inline constexpr char16_t kToolTipBreak = u'\u200B';
// The tooltip's text as a person reads it: plain, without the breaks
// WrappedToolTipText put in.
QString ToolTipReadText(const QString& tip);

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

#pragma once
// Every message box of the program is made here, so each carries the
// application's title as its caption (the name the program gives itself at
// start: QCoreApplication::applicationName), shows its text as plain text,
// names its buttons in the program's own words and is wide enough for the
// window manager to show its whole caption. Window thread only.

#include <QMessageBox>

namespace velodar {

// A new box owned by `parent` (or by the caller when there is none), not
// shown yet: for boxes that are opened without waiting.
QMessageBox* NewAppMessageBox(QMessageBox::Icon icon, const QString& text, QMessageBox::StandardButtons buttons,
                              QWidget* parent);

// Shows a box modally and returns the button chosen (QMessageBox's codes;
// a box closed otherwise returns its escape button's).
int ExecAppMessageBox(QMessageBox::Icon icon, const QString& text, QMessageBox::StandardButtons buttons,
                      QWidget* parent);

// The two boxes most places need: information with OK, a question with
// Yes and No (true for Yes).
void ShowAppMessage(QWidget* parent, const QString& text);
bool AskAppYesNo(QWidget* parent, const QString& text);

// For a box made elsewhere (another caption, a picture of its own): each
// time it is shown, its standard buttons read "확인", "취소", "예(Y)",
// "아니요(N)", "닫기" (whatever translations are installed) and it is at
// least CaptionRoomWidth of its caption wide. Boxes from NewAppMessageBox
// already have it.
void DressAppMessageBox(QMessageBox& box);

// The program's word for a standard button; empty for one it has none for.
QString AppButtonText(QMessageBox::StandardButton button);

// The width a top-level window needs for the window manager to show
// `caption` whole in its title bar beside its buttons. The window manager's
// title font is not known exactly: the caption is measured in the bold form
// of `font` with a quarter more, and room is kept for five title buttons.
int CaptionRoomWidth(const QString& caption, const QFont& font);

} // namespace velodar

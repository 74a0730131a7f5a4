#pragma once
// Every message box of the program is made here, so each carries the
// application's title as its caption (the name the program gives itself at
// start: QCoreApplication::applicationName) and shows its text as
// plain text. Window thread only.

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

} // namespace velodar

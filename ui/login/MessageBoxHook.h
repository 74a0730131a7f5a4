#pragma once
// How the dialogs of this folder show a message box: by default a modal box
// with the application's title and an OK button. Tests put in a function
// that records the text and returns at once, so no box waits for a person.
// Window thread only.

#include <QString>
#include <functional>

class QWidget;

namespace velodar {

using MessageBoxFn = std::function<void(QWidget* parent, const QString& text)>;

// An empty function returns to the default box.
void SetDialogMessageBox(MessageBoxFn fn);
void ShowDialogMessage(QWidget* parent, const QString& text);

} // namespace velodar

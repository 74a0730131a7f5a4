/*
 * Sends every dialog message through the stored function when one is set; otherwise a modal
 * warning box with one OK button opens.
 */
#include "ui/login/MessageBoxHook.h"
#include "controls/skin/AppMessageBox.h"

#include <QGuiApplication>
#include <QMessageBox>

namespace velodar {

namespace {
// A function-local static, built on first use.
MessageBoxFn& Hook() {
    static MessageBoxFn fn;
    return fn;
}
} // namespace

void SetDialogMessageBox(MessageBoxFn fn) { Hook() = std::move(fn); }

void ShowDialogMessage(QWidget* parent, const QString& text) {
    if (Hook()) {
        Hook()(parent, text);
        return;
    }
    ExecAppMessageBox(QMessageBox::Warning, text, QMessageBox::Ok, parent);
}

} // namespace velodar

#include "ui/login/MessageBoxHook.h"

#include <QGuiApplication>
#include <QMessageBox>

namespace velodar {

namespace {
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
    QMessageBox box(QMessageBox::Warning, QGuiApplication::applicationDisplayName(), text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace velodar

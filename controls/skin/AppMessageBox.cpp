#include "controls/skin/AppMessageBox.h"

#include <QCoreApplication>
#include <QPointer>

namespace velodar {

QMessageBox* NewAppMessageBox(QMessageBox::Icon icon, const QString& text, QMessageBox::StandardButtons buttons,
                              QWidget* parent) {
    auto* box = new QMessageBox(icon, QCoreApplication::applicationName(), text, buttons, parent);
    box->setTextFormat(Qt::PlainText);
    return box;
}

int ExecAppMessageBox(QMessageBox::Icon icon, const QString& text, QMessageBox::StandardButtons buttons,
                      QWidget* parent) {
    // The parent may go while the box waits, and the box with it.
    QPointer<QMessageBox> box = NewAppMessageBox(icon, text, buttons, parent);
    const int chosen = box->exec();
    delete box.data();
    return chosen;
}

void ShowAppMessage(QWidget* parent, const QString& text) {
    ExecAppMessageBox(QMessageBox::Information, text, QMessageBox::Ok, parent);
}

bool AskAppYesNo(QWidget* parent, const QString& text) {
    return ExecAppMessageBox(QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No, parent) ==
           QMessageBox::Yes;
}

} // namespace velodar

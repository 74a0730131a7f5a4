/*
 * Shows each engine question as a message box on this object's thread and counts the boxes open
 * for QuestionOpen. A question asked from any other thread is handed over by a blocking queued
 * call.
 */
#include "ui/main/GuiQuestions.h"
#include "controls/skin/AppMessageBox.h"

#include <QMessageBox>
#include <QThread>

namespace velodar {

std::atomic<int> CGuiQuestions::s_open{0};

CGuiQuestions::CGuiQuestions(QObject* parent) : QObject(parent) {}

EAnswer CGuiQuestions::Ask(const std::string& text, EButtons buttons) {
    if (QThread::currentThread() == thread())
        return AskHere(text, buttons);
    EAnswer answer = EAnswer::Cancel;
    // The asking thread waits until the box is answered, so the lambda's references to locals stay
    // valid.
    QMetaObject::invokeMethod(
        this, [&] { answer = AskHere(text, buttons); }, Qt::BlockingQueuedConnection);
    return answer;
}

EAnswer CGuiQuestions::AskHere(const std::string& text, EButtons buttons) {
    QMessageBox::StandardButtons set = QMessageBox::Ok;
    QMessageBox::Icon icon = QMessageBox::Information;
    switch (buttons) {
    case EButtons::Ok: set = QMessageBox::Ok; break;
    case EButtons::YesNo: set = QMessageBox::Yes | QMessageBox::No; icon = QMessageBox::Question; break;
    case EButtons::YesNoCancel:
        set = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        icon = QMessageBox::Question;
        break;
    case EButtons::OkCancel: set = QMessageBox::Ok | QMessageBox::Cancel; break;
    }
    ++s_open;
    const int chosen = ExecAppMessageBox(icon, QString::fromStdString(text), set, m_window);
    --s_open;
    switch (chosen) {
    case QMessageBox::Yes: return EAnswer::Yes;
    case QMessageBox::No: return EAnswer::No;
    case QMessageBox::Ok: return EAnswer::Ok;
    // Cancel, or a box shut with no button pressed. A Yes/No box has no Cancel, so it answers No.
    default: return buttons == EButtons::YesNo ? EAnswer::No : EAnswer::Cancel;
    }
}

} // namespace velodar

/*
 * Shows one patcher question as a modal QMessageBox on the stored parent. The requested button set
 * becomes standard buttons, DressAppMessageBox restyles the box, and the button that closed it is
 * translated back into an EAnswer.
 */
#include "patcher/MessageBoxPrompts.h"

#include "controls/skin/AppMessageBox.h"

#include <QApplication>
#include <QMessageBox>

namespace velodar {

EAnswer CMessageBoxPrompts::Ask(const std::string& text, EButtons buttons, EPromptIcon icon) {
    QMessageBox box(icon == EPromptIcon::Error ? QMessageBox::Critical : QMessageBox::NoIcon,
                    QApplication::applicationDisplayName(), QString::fromStdString(text), QMessageBox::NoButton,
                    m_parent);
    switch (buttons) {
    case EButtons::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case EButtons::OkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    case EButtons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    case EButtons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    }
    // The main program's words on the buttons, and room for the caption.
    DressAppMessageBox(box);
    // exec() blocks in a local event loop until the box is closed.
    switch (box.exec()) {
    case QMessageBox::Ok:
        return EAnswer::Ok;
    case QMessageBox::Yes:
        return EAnswer::Yes;
    case QMessageBox::No:
        return EAnswer::No;
    // Any result other than Ok, Yes or No, Cancel included, is reported as Cancel.
    default:
        return EAnswer::Cancel;
    }
}

} // namespace velodar

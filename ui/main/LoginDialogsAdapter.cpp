/*
 * Puts the program's real dialogs behind the login seam. RunLogin opens a new modal login dialog
 * on each call and copies its result into a CLoginAnswer, while the wait dialog is made on the
 * first ShowWait and reused after that. Wait text set before the dialog exists is kept in
 * m_waitText and applied by ShowWait. One held-file runner, built on m_context, serves every login
 * dialog.
 */
#include "ui/main/LoginDialogsAdapter.h"

#include <QMessageBox>

#include "controls/skin/AppMessageBox.h"
#include "ui/login/LoginDlg.h"
#include "ui/login/LoginWaitDlg.h"
#include "ui/settings/HeldFileSteps.h"

namespace velodar {

CLoginDialogsAdapter::CLoginDialogsAdapter() : m_steps(std::make_unique<CHeldFileSteps>(&m_context)) {}

CLoginDialogsAdapter::~CLoginDialogsAdapter() {
    // The runner goes first, while m_context still lives. m_wait is a QPointer, so this deletes
    // nothing when the dialog is already gone.
    m_steps.reset();
    delete m_wait.data();
}

void CLoginDialogsAdapter::ShowNotSaved(const char* text) {
    // Not waited for: the login that goes on meanwhile is not held up. On
    // the main window, which outlives the dialogs of the login.
    QMessageBox* box =
        NewAppMessageBox(QMessageBox::Information, QString::fromUtf8(text), QMessageBox::Ok, m_parent.data());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

CLoginAnswer CLoginDialogsAdapter::RunLogin(QWidget* parent) {
    // Kept for ShowNotSaved, which may come after this dialog has closed. The QPointer turns null
    // if the window itself went.
    m_parent = parent;
    CLoginDlg dialog(parent, m_steps.get(), [this](const char* text) { ShowNotSaved(text); });
    CLoginAnswer answer;
    answer.ok = dialog.exec() == QDialog::Accepted;
    if (answer.ok) {
        answer.userId = dialog.UserId().toStdString();
        answer.password = dialog.Password().toStdString();
    } else {
        answer.webPath = dialog.LinkPath().toStdString();
    }
    return answer;
}

void CLoginDialogsAdapter::SetWaitText(const std::string& text) {
    // An empty text still updates an open dialog but keeps the stored text, so the next ShowWait
    // shows the last non-empty one.
    if (!text.empty())
        m_waitText = text;
    if (m_wait)
        m_wait->SetText(QString::fromStdString(text));
}

void CLoginDialogsAdapter::ShowWait(QWidget* parent) {
    // Made once, on the first caller's parent; a later parent is ignored while the dialog lives.
    if (!m_wait)
        m_wait = new CLoginWaitDlg(parent);
    m_wait->SetText(QString::fromStdString(m_waitText));
    m_wait->ShowWait();
}

void CLoginDialogsAdapter::CloseWait() {
    if (m_wait)
        m_wait->Finish();
}

} // namespace velodar

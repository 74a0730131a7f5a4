#include "ui/main/LoginDialogsAdapter.h"

#include "ui/login/LoginDlg.h"
#include "ui/login/LoginWaitDlg.h"

namespace velodar {

CLoginDialogsAdapter::CLoginDialogsAdapter() = default;

CLoginDialogsAdapter::~CLoginDialogsAdapter() { delete m_wait.data(); }

CLoginAnswer CLoginDialogsAdapter::RunLogin(QWidget* parent) {
    CLoginDlg dialog(parent);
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
    if (!text.empty())
        m_waitText = text;
    if (m_wait)
        m_wait->SetText(QString::fromStdString(text));
}

void CLoginDialogsAdapter::ShowWait(QWidget* parent) {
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

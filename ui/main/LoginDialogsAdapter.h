#pragma once
// The program's login dialogs behind the main window's seam: the login
// dialog (one per opening, it reads the settings) and the one login-wait
// dialog.

#include <QPointer>

#include "ui/main/LoginDialogs.h"

namespace velodar {

class CLoginWaitDlg;

class CLoginDialogsAdapter : public ILoginDialogs {
public:
    CLoginDialogsAdapter();
    ~CLoginDialogsAdapter() override;

    CLoginAnswer RunLogin(QWidget* parent) override;
    void SetWaitText(const std::string& text) override;
    void ShowWait(QWidget* parent) override;
    void CloseWait() override;

private:
    QPointer<CLoginWaitDlg> m_wait;
    std::string m_waitText;
};

} // namespace velodar

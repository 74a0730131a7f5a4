#pragma once
// The program's login dialogs behind the main window's seam: the login
// dialog (one per opening, it reads the settings) and the one login-wait
// dialog. The login dialogs' settings run on one runner that lives as long
// as this, so a write OK started still ends (and is said when it could not
// be stored) after its dialog went.

#include <QObject>
#include <QPointer>

#include <memory>

#include "ui/main/LoginDialogs.h"

namespace velodar {

class CHeldFileSteps;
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
    void ShowNotSaved(const char* text);

    QObject m_context; // the runner's ends come while it lives
    std::unique_ptr<CHeldFileSteps> m_steps;
    QPointer<QWidget> m_parent;
    QPointer<CLoginWaitDlg> m_wait;
    std::string m_waitText;
};

} // namespace velodar

#pragma once
// The login dialog. It never starts a login: after exec() gave
// QDialog::Accepted the caller reads UserId() and Password() and starts the
// login once the dialog has closed, so no login step runs inside the
// dialog's own event loop. A link of the label ("회원가입하기", "홈으로 이동")
// closes the dialog with 0 (Rejected, no login); LinkPath() then tells the
// web page to show, and linkRequested carries it as it happens.
//
// The settings are read when the dialog is made: make one per opening.
// While another process holds "registry.db" the read waits off the window
// thread and the fields are disabled; when the hold outlasts the
// registry's wait the dialog says so and opens with empty fields.
// Window thread only.

#include "ui/login/LoginPresenter.h"

#include <QDialog>

#include <functional>
#include <memory>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace velodar {

class CHeldFileSteps;
class CHtmlStatic;

class CLoginDlg : public QDialog {
    Q_OBJECT
public:
    // steps: where the settings' reads and writes run; it must outlive the
    // writes OK starts, which may end after the dialog went (the program
    // gives one that lives for the whole run). The dialog's own when null.
    // notSaved says a write that outlasted the registry's wait (a box of
    // the dialog when not given).
    explicit CLoginDlg(QWidget* parent = nullptr, IDatabaseSteps* steps = nullptr,
                       std::function<void(const char* text)> notSaved = {});
    ~CLoginDlg() override;

    // After Accepted: the trimmed ID (at most 20 CP949 bytes) and password
    // (at most 12); empty before.
    QString UserId() const { return m_credentials.userId; }
    QString Password() const { return m_credentials.password; }
    const CLoginCredentials& Credentials() const { return m_credentials; }
    // After a link closed the dialog: its web path; empty otherwise.
    QString LinkPath() const { return m_linkPath; }

    // The controls, for the window's tests.
    QLineEdit* UserIdEdit() const { return m_userIdEdit; }
    QLineEdit* PasswordEdit() const { return m_passwordEdit; }
    QCheckBox* RememberBox() const { return m_rememberBox; }
    QCheckBox* AutoLoginBox() const { return m_autoLoginBox; }
    QPushButton* OkButton() const { return m_okButton; }
    CHtmlStatic* LinksLabel() const { return m_links; }
    // The stored values are still being read (the fields are disabled).
    bool Reading() const { return m_presenter.Reading(); }

    // The label's command handler (also what a click on a link runs).
    void OnAppCommand(const QString& command);

signals:
    void linkRequested(const QString& webPath);

public slots:
    // OK: the checks, the settings, then Accepted; a refusal shows its
    // message and leaves the dialog open.
    void accept() override;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void OnRememberClicked(bool checked);
    void ShowForm(const CLoginForm& form);
    void Shown(const CLoginForm& form, bool read);
    void SetFieldsEnabled(bool enabled);
    CLoginForm ReadForm() const;

    std::unique_ptr<CHeldFileSteps> m_ownSteps;
    CLoginPresenter m_presenter;
    CLoginCredentials m_credentials;
    QString m_linkPath;
    QLineEdit* m_userIdEdit = nullptr;
    QLineEdit* m_passwordEdit = nullptr;
    QCheckBox* m_rememberBox = nullptr;
    QCheckBox* m_autoLoginBox = nullptr;
    QPushButton* m_okButton = nullptr;
    CHtmlStatic* m_links = nullptr;
};

} // namespace velodar

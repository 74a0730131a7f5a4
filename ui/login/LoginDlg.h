#pragma once
// The login dialog. It never starts a login: after exec() gave
// QDialog::Accepted the caller reads UserId() and Password() and starts the
// login once the dialog has closed, so no login step runs inside the
// dialog's own event loop. A link of the label ("회원가입하기", "홈으로 이동")
// closes the dialog with 0 (Rejected, no login); LinkPath() then tells the
// web page to show, and linkRequested carries it as it happens.
//
// The settings are read when the dialog is made: make one per opening.
// Window thread only.

#include "ui/login/LoginPresenter.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace velodar {

class CHtmlStatic;

class CLoginDlg : public QDialog {
    Q_OBJECT
public:
    explicit CLoginDlg(QWidget* parent = nullptr);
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
    CLoginForm ReadForm() const;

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

/*
 * Builds the login dialog around a CLoginPresenter that reads and writes the stored login settings
 * through a runner, either the one given or the dialog's own CHeldFileSteps. The constructor makes
 * the controls, then starts the presenter's read; Shown fills the fields and enables them when
 * that read ends. OK goes through accept, which lets the presenter check and store the form, while
 * a link command of the label closes the dialog with 0 and carries its web path.
 */
#include "ui/login/LoginDlg.h"

#include "ui/login/WindowManagerButtons.h"

#include "controls/skin/HtmlStatic.h"
#include "controls/skin/TypingLimit.h"
#include "ui/login/LoginTexts.h"
#include "ui/login/MessageBoxHook.h"
#include "ui/settings/HeldFileSteps.h"
#include "ui/settings/SettingsTexts.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace velodar {

CLoginDlg::CLoginDlg(QWidget* parent, IDatabaseSteps* steps, std::function<void(const char* text)> notSaved)
    // The close box is a Cancel; minimising or maximising a modal dialog
    // would only hide what its window waits for.
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    if (!steps) {
        m_ownSteps = std::make_unique<CHeldFileSteps>(this);
        steps = m_ownSteps.get();
    }
    m_presenter.SetSteps(*steps);
    if (!notSaved) {
        // The default message checks a QPointer because a write that OK started may end after the
        // dialog was deleted; nothing is shown then.
        QPointer<CLoginDlg> self(this);
        notSaved = [self](const char* text) {
            if (self)
                ShowDialogMessage(self, QString::fromUtf8(text));
        };
    }
    m_presenter.SetNotSaved(std::move(notSaved));
    setWindowTitle(QString::fromUtf8(kLoginTitle));

    m_userIdEdit = new QLineEdit(this);
    m_userIdEdit->setObjectName(QString::number(IDC_LOGIN_USERID));
    m_passwordEdit = new QLineEdit(this);
    m_passwordEdit->setObjectName(QString::number(IDC_LOGIN_PASSWORD));
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    // The fields stop at what the login record carries, as the person types.
    LimitEditBytes(m_userIdEdit, CLoginPresenter::kUserIdBytes);
    LimitEditBytes(m_passwordEdit, CLoginPresenter::kPasswordBytes);
    m_rememberBox = new QCheckBox(QString::fromUtf8(kLoginRememberText), this);
    m_rememberBox->setObjectName(QString::number(IDC_LOGIN_REMEMBER));
    m_autoLoginBox = new QCheckBox(QString::fromUtf8(kLoginAutoLoginText), this);
    m_autoLoginBox->setObjectName(QString::number(IDC_LOGIN_AUTOLOGIN));
    m_okButton = new QPushButton(QString::fromUtf8(kLoginOkText), this);
    m_okButton->setDefault(true);
    m_links = new CHtmlStatic(this);
    m_links->setObjectName(QString::number(IDC_LOGIN_LINKS));
    m_links->setMinimumSize(240, 36);
    m_links->SetText(QString::fromUtf8(kLoginLinksHtml));

    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("아이디"), m_userIdEdit);
    fields->addRow(QStringLiteral("비밀번호"), m_passwordEdit);
    auto* top = new QHBoxLayout;
    top->addLayout(fields, 1);
    top->addWidget(m_okButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_rememberBox);
    layout->addWidget(m_autoLoginBox);
    layout->addWidget(m_links);
    // A fixed size: nothing to maximise or stretch.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_okButton, &QPushButton::clicked, this, &CLoginDlg::accept);
    // clicked, not toggled: only the person's click changes the settings.
    connect(m_rememberBox, &QCheckBox::clicked, this, &CLoginDlg::OnRememberClicked);
    // A direct connection runs the handler while the label emits, so the link path is set and the
    // dialog closed before the emit returns.
    connect(m_links, &CHtmlStatic::appCommand, this, &CLoginDlg::OnAppCommand, Qt::DirectConnection);

    // Disabled until the stored values came: at once unless another
    // process holds the registry.
    SetFieldsEnabled(false);
    // Comes after every control exists, because Open may call Shown at once when the file is not
    // held.
    m_presenter.Open([this](const CLoginForm& form, bool read) { Shown(form, read); });
}

CLoginDlg::~CLoginDlg() = default;

void CLoginDlg::Shown(const CLoginForm& form, bool read) {
    ShowForm(form);
    // The auto-login box is not touched here: it keeps the enabled state ShowForm took from the
    // stored form.
    SetFieldsEnabled(true);
    if (m_userIdEdit->text().isEmpty())
        m_userIdEdit->setFocus();
    else
        m_passwordEdit->setFocus();
    // When the read gave up, the fields are filled and enabled first, then the box says why they
    // are empty.
    if (!read)
        ShowDialogMessage(this, QString::fromUtf8(kRegistryHeldLoginReadText));
}

void CLoginDlg::SetFieldsEnabled(bool enabled) {
    m_userIdEdit->setEnabled(enabled);
    m_passwordEdit->setEnabled(enabled);
    m_rememberBox->setEnabled(enabled);
    m_okButton->setEnabled(enabled);
    if (!enabled)
        m_autoLoginBox->setEnabled(false);
    if (enabled)
        unsetCursor();
    else
        setCursor(Qt::BusyCursor);
}

void CLoginDlg::ShowForm(const CLoginForm& form) {
    m_userIdEdit->setText(form.userId);
    m_passwordEdit->setText(form.password);
    m_rememberBox->setChecked(form.remember);
    m_autoLoginBox->setEnabled(form.autoLoginEnabled);
    m_autoLoginBox->setChecked(form.autoLogin);
}

CLoginForm CLoginDlg::ReadForm() const {
    CLoginForm form;
    form.userId = m_userIdEdit->text();
    form.password = m_passwordEdit->text();
    form.remember = m_rememberBox->isChecked();
    // Whether auto login counts is taken from the box's enabled state, so Accept sees what the
    // person saw.
    form.autoLoginEnabled = m_autoLoginBox->isEnabled();
    form.autoLogin = m_autoLoginBox->isChecked();
    return form;
}

void CLoginDlg::OnRememberClicked(bool checked) {
    CLoginForm form = ReadForm();
    form.remember = checked;
    // The presenter may clear auto login and store that at once; the box then copies what it
    // returned.
    m_presenter.RememberChanged(&form);
    m_autoLoginBox->setEnabled(form.autoLoginEnabled);
    m_autoLoginBox->setChecked(form.autoLogin);
}

void CLoginDlg::showEvent(QShowEvent* e) {
    // The close box is the only one it honours (a Cancel).
    AskWindowManagerButtons(this, EWindowButtons::CloseOnly);
    QDialog::showEvent(e);
}

void CLoginDlg::accept() {
    // Enter may come while the fields wait for their values.
    if (m_presenter.Reading())
        return;
    CLoginCredentials credentials;
    const ELoginCheck check = m_presenter.Accept(ReadForm(), &credentials);
    if (check != ELoginCheck::Accepted) {
        ShowDialogMessage(this, CLoginPresenter::MessageFor(check));
        (check == ELoginCheck::NoUserId ? m_userIdEdit : m_passwordEdit)->setFocus();
        return;
    }
    m_credentials = credentials;
    // An OK that closes the dialog never leaves a link path from before, so the caller sees either
    // credentials or a path.
    m_linkPath.clear();
    QDialog::accept();
}

void CLoginDlg::OnAppCommand(const QString& command) {
    const QString path = CLoginPresenter::LinkPath(command);
    // Commands that name no known link are ignored and the dialog stays open.
    if (path.isEmpty())
        return;
    m_linkPath = path;
    // Credentials are emptied so a dialog closed by a link never looks like a login; done(0) ends
    // exec() with Rejected.
    m_credentials = {};
    emit linkRequested(path);
    done(0);
}

} // namespace velodar

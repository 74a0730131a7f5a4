#include "ui/login/LoginPresenter.h"

#include "engine/store/AppDatabase.h"
#include "platform/text/Cp949.h"
#include "ui/login/LoginTexts.h"

#include <cstdint>
#include <string>

namespace velodar {

namespace {

uint32_t Setting(int (CAppDatabase::*get)(uint32_t*)) {
    uint32_t value = 0;
    (g_AppDatabase.*get)(&value);
    return value;
}

} // namespace

CLoginForm CLoginPresenter::Open() {
    CLoginForm form;
    std::string userId;
    if (g_AppDatabase.GetUserID(&userId))
        form.userId = QString::fromStdString(userId);

    const bool savePassword = Setting(&CAppDatabase::GetSavePassword) != 0;
    form.remember = savePassword;
    if (savePassword) {
        std::string password;
        if (g_AppDatabase.GetUserPW(&password) == 1) {
            form.password = QString::fromStdString(password);
            form.autoLoginEnabled = true;
            form.autoLogin = Setting(&CAppDatabase::GetAutoLogin) != 0;
        } else {
            // Nothing to log in with automatically: the boxes show what OK
            // would then store (remember off, no auto login).
            form.remember = false;
        }
    } else {
        g_AppDatabase.SetAutoLogin(0);
    }
    return form;
}

void CLoginPresenter::RememberChanged(CLoginForm* form) {
    if (form->remember) {
        form->autoLoginEnabled = true;
        form->autoLogin = Setting(&CAppDatabase::GetAutoLogin) != 0;
    } else {
        form->autoLoginEnabled = false;
        form->autoLogin = false;
        g_AppDatabase.SetAutoLogin(0);
    }
}

ELoginCheck CLoginPresenter::Accept(const CLoginForm& form, CLoginCredentials* out) {
    const QString userId = CutToBytes(form.userId.trimmed(), kUserIdBytes);
    if (userId.isEmpty())
        return ELoginCheck::NoUserId;
    const QString password = CutToBytes(form.password.trimmed(), kPasswordBytes);
    if (password.isEmpty())
        return ELoginCheck::NoPassword;

    const bool autoLogin = form.remember && form.autoLoginEnabled && form.autoLogin;
    g_AppDatabase.SetUserID(userId.toStdString());
    g_AppDatabase.SetSavePassword(form.remember ? 1 : 0);
    g_AppDatabase.SetUserPW(form.remember ? password.toStdString() : std::string());
    g_AppDatabase.SetAutoLogin(autoLogin ? 1 : 0);
    out->userId = userId;
    out->password = password;
    return ELoginCheck::Accepted;
}

QString CLoginPresenter::MessageFor(ELoginCheck check) {
    switch (check) {
    case ELoginCheck::NoUserId:
        return QString::fromUtf8(kLoginNoUserIdText);
    case ELoginCheck::NoPassword:
        return QString::fromUtf8(kLoginNoPasswordText);
    case ELoginCheck::Accepted:
        break;
    }
    return {};
}

QString CLoginPresenter::LinkPath(const QString& command) {
    if (command == QLatin1String(kLoginCommandRegister))
        return QString::fromUtf8(kRegisterWebPath);
    if (command == QLatin1String(kLoginCommandHome))
        return QString::fromUtf8(kHomeWebPath);
    return {};
}

QString CLoginPresenter::CutToBytes(const QString& text, int maxBytes) {
    const QByteArray utf8 = text.toUtf8();
    const std::string cut = TruncateCp949(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())),
                                          static_cast<size_t>(maxBytes < 0 ? 0 : maxBytes));
    return QString::fromStdString(cut);
}

} // namespace velodar

#include "ui/login/LoginPresenter.h"

#include "engine/store/AppDatabase.h"
#include "platform/sync/HeldFileWait.h"
#include "platform/text/Cp949.h"
#include "ui/login/LoginTexts.h"
#include "ui/settings/SettingsTexts.h"

#include <cstdint>
#include <optional>
#include <string>

namespace velodar {

namespace {

// What the opening reads.
struct CLoginStored {
    std::string userId;
    std::uint32_t savePassword = 0;
    std::uint32_t autoLogin = 0;
    bool passwordRead = false;
    std::string password;
};

// Whether a statement of this step met a held file so far: inside the
// runner's try such a statement gave up at once, and the rest of the step
// would only run on what it did not read. Outside a try the calls waited,
// and nothing is met.
class CLoginStepHolds {
public:
    CLoginStepHolds() {
        if (CHeldFileTry::Active())
            m_try.emplace();
    }
    bool Met() const { return m_try && m_try->Met(); }

private:
    std::optional<CHeldFileTry> m_try;
};

} // namespace

CLoginPresenter::CLoginPresenter() = default;
CLoginPresenter::~CLoginPresenter() = default;

void CLoginPresenter::Open(std::function<void(const CLoginForm& form, bool read)> shown) {
    m_reading = true;
    auto stored = std::make_shared<CLoginStored>();
    std::weak_ptr<char> alive = m_alive;
    m_steps->Run(
        [stored] {
            CLoginStored read;
            CLoginStepHolds holds;
            g_AppDatabase.GetUserID(&read.userId);
            g_AppDatabase.GetSavePassword(&read.savePassword);
            g_AppDatabase.GetAutoLogin(&read.autoLogin);
            // The password is filed under the stored ID: looked up only once
            // that was read.
            if (holds.Met())
                return;
            if (read.savePassword != 0)
                read.passwordRead = g_AppDatabase.GetUserPW(&read.password) == 1;
            else
                g_AppDatabase.SetAutoLogin(0);
            *stored = std::move(read);
        },
        kRegistryStepBoundMs,
        [this, alive, stored, shown = std::move(shown)](bool ok) {
            if (alive.expired())
                return;
            m_reading = false;
            m_unread = !ok;
            CLoginForm form;
            if (ok) {
                form.userId = QString::fromStdString(stored->userId);
                const bool savePassword = stored->savePassword != 0;
                form.remember = savePassword;
                m_storedAutoLogin = savePassword ? stored->autoLogin : 0;
                if (savePassword && stored->passwordRead) {
                    form.password = QString::fromStdString(stored->password);
                    form.autoLoginEnabled = true;
                    form.autoLogin = stored->autoLogin != 0;
                } else if (savePassword) {
                    // Nothing to log in with automatically: the boxes show
                    // what OK would then store (remember off, no auto login).
                    form.remember = false;
                }
            }
            stored->password.assign(stored->password.size(), '\0');
            if (shown)
                shown(form, ok);
        });
}

void CLoginPresenter::RememberChanged(CLoginForm* form) {
    m_rememberChanged = true;
    if (form->remember) {
        form->autoLoginEnabled = true;
        form->autoLogin = m_storedAutoLogin != 0;
    } else {
        form->autoLoginEnabled = false;
        form->autoLogin = false;
        m_storedAutoLogin = 0;
        Write([] { g_AppDatabase.SetAutoLogin(0); }, kRegistryHeldChangeText);
    }
}

void CLoginPresenter::Write(std::function<void()> step, const char* text) {
    m_steps->Run(std::move(step), kRegistryStepBoundMs, [notSaved = m_notSaved, text](bool ok) {
        if (!ok && notSaved)
            notSaved(text);
    });
}

ELoginCheck CLoginPresenter::Accept(const CLoginForm& form, CLoginCredentials* out) {
    const QString userId = CutToBytes(form.userId.trimmed(), kUserIdBytes);
    if (userId.isEmpty())
        return ELoginCheck::NoUserId;
    const QString password = CutToBytes(form.password.trimmed(), kPasswordBytes);
    if (password.isEmpty())
        return ELoginCheck::NoPassword;

    const bool autoLogin = form.remember && form.autoLoginEnabled && form.autoLogin;
    // Boxes shown empty because the stored values could not be read are not
    // the person's choice: stored only once they set the remember box.
    if (!(m_reading || m_unread) || m_rememberChanged) {
        m_storedAutoLogin = autoLogin ? 1 : 0;
        Write(
            [id = userId.toStdString(), remember = form.remember,
             kept = form.remember ? password.toStdString() : std::string(), autoLogin] {
                CLoginStepHolds holds;
                g_AppDatabase.SetUserID(id);
                g_AppDatabase.SetSavePassword(remember ? 1 : 0);
                // The password is filed under the stored ID: written only
                // once that was.
                if (holds.Met())
                    return;
                g_AppDatabase.SetUserPW(kept);
                g_AppDatabase.SetAutoLogin(autoLogin ? 1 : 0);
            },
            kRegistryHeldLoginSaveText);
    }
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

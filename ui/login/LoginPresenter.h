#pragma once
// The rules of the login dialog without the widgets: what the fields show
// when the dialog opens, how the auto-login box follows the remember box,
// what OK checks and stores, and which web page each label link opens. The
// settings are the user's own (g_AppDatabase); the password is never logged.
//
// The settings are read and written through the steps given (the window's
// runner): while another process holds "registry.db" they wait off the
// window thread, and the dialog shows its fields disabled meanwhile. A read
// that outlasts the registry's wait opens the fields empty, and then OK
// stores nothing over what is stored unless the person changed the remember
// box. The writes never hold up the login: a write that outlasts the wait
// is only said (notSaved). With the registry free a step runs at once on
// the caller's thread, where the remembered password may still ask the
// desktop's keyring for a moment.
//
// Window thread; the steps run wherever the runner runs them.

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ui/settings/DatabaseSteps.h"

namespace velodar {

// What the dialog's controls hold.
struct CLoginForm {
    QString userId;
    QString password;
    bool remember = false;         // "아이디/비밀번호 기억"
    bool autoLoginEnabled = false; // "프로그램 시작시 자동 로그인" can be changed
    bool autoLogin = false;        // ... and is checked
};

// The credentials OK accepted: trimmed and cut to the wire fields' CP949
// bytes (20 for the ID, 12 for the password), never inside a character.
struct CLoginCredentials {
    QString userId;
    QString password;
};

enum class ELoginCheck {
    Accepted,
    NoUserId,   // the dialog stays open with kLoginNoUserIdText
    NoPassword, // ... with kLoginNoPasswordText
};

class CLoginPresenter {
public:
    // Wire bytes of the two fields the login record carries.
    static constexpr int kUserIdBytes = 20;
    static constexpr int kPasswordBytes = 12;

    CLoginPresenter();
    ~CLoginPresenter();
    CLoginPresenter(const CLoginPresenter&) = delete;
    CLoginPresenter& operator=(const CLoginPresenter&) = delete;

    // Where the settings' reads and writes run. The runner must outlive
    // the writes' ends (it may outlive this presenter: an end that comes
    // after it went is dropped, a write still runs). The caller's thread
    // waits when none is set.
    void SetSteps(IDatabaseSteps& steps) { m_steps = &steps; }
    // Says a write that outlasted the registry's wait: the text to show
    // (kRegistryHeldLoginSaveText, kRegistryHeldChangeText). Copied into
    // each write, so it may be called after this presenter went.
    void SetNotSaved(std::function<void(const char* text)> notSaved) { m_notSaved = std::move(notSaved); }

    // The fields at opening, from UserID, SavePassword, AutoLogin and UserPW.
    // With SavePassword off the auto-login box is disabled and cleared and
    // AutoLogin is written as 0 at once. A remembered password that cannot
    // be read opens as with nothing remembered (without writing anything).
    // `shown` gets them when the read ended (at once unless "registry.db" is
    // held); read false when the hold outlasted the registry's wait: the
    // form is then empty, nothing stored shown.
    void Open(std::function<void(const CLoginForm& form, bool read)> shown);
    // The read at opening waits for a held registry.
    bool Reading() const { return m_reading; }
    // The read at opening ended without the stored values.
    bool Unread() const { return m_unread; }

    // The remember box was changed (form->remember holds its new state): when
    // checked the auto-login box is enabled and checked from AutoLogin (as
    // read at opening and written since); when cleared it is disabled and
    // cleared, and AutoLogin is written as 0.
    void RememberChanged(CLoginForm* form);

    // OK: trims both texts; a blank one refuses with its check and writes
    // nothing. Accepted: writes UserID, SavePassword (the remember box),
    // UserPW (the password when remembering, else empty) and AutoLogin (the
    // auto-login box), and fills *out. After an unread opening the settings
    // are written only when the person changed the remember box: the empty
    // boxes they saw are not their choice. The write may still wait when
    // this returns; the login does not depend on it.
    ELoginCheck Accept(const CLoginForm& form, CLoginCredentials* out);

    // The message of a refusal; empty for Accepted.
    static QString MessageFor(ELoginCheck check);

    // The web path a label command opens on the home page
    // (kRegisterWebPath, kHomeWebPath); empty for any other command, which
    // is ignored.
    static QString LinkPath(const QString& command);

    // The longest leading part of the text whose CP949 form has at most
    // maxBytes bytes.
    static QString CutToBytes(const QString& text, int maxBytes);

private:
    // A write through the steps; its failure is said with `text`.
    void Write(std::function<void()> step, const char* text);

    IDatabaseSteps* m_steps = &CWaitingDatabaseSteps::Shared();
    std::function<void(const char*)> m_notSaved;
    // Gone with the presenter: the ends of its reads check it.
    std::shared_ptr<char> m_alive = std::make_shared<char>();
    bool m_reading = false;
    bool m_unread = false;
    bool m_rememberChanged = false;
    std::uint32_t m_storedAutoLogin = 0;
};

} // namespace velodar

#pragma once
// The rules of the login dialog without the widgets: what the fields show
// when the dialog opens, how the auto-login box follows the remember box,
// what OK checks and stores, and which web page each label link opens. The
// settings are the user's own (g_AppDatabase); the password is never logged.
//
// Window thread. The settings calls block on the registry file (and the
// remembered password may ask the desktop's keyring) for a moment.

#include <QString>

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

    // The fields at opening, from UserID, SavePassword, AutoLogin and UserPW.
    // With SavePassword off the auto-login box is disabled and cleared and
    // AutoLogin is written as 0 at once. A remembered password that cannot
    // be read opens as with nothing remembered (without writing anything).
    CLoginForm Open();

    // The remember box was changed (form->remember holds its new state): when
    // checked the auto-login box is enabled and checked from AutoLogin; when
    // cleared it is disabled and cleared, and AutoLogin is written as 0.
    void RememberChanged(CLoginForm* form);

    // OK: trims both texts; a blank one refuses with its check and writes
    // nothing. Accepted: writes UserID, SavePassword (the remember box),
    // UserPW (the password when remembering, else empty) and AutoLogin (the
    // auto-login box), and fills *out.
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
};

} // namespace velodar

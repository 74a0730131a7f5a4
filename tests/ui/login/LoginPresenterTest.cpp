// The login dialog's rules without widgets, on a real registry file.

#include "LoginFixture.h"

#include "ui/login/LoginPresenter.h"
#include "ui/login/LoginTexts.h"

namespace velodar {
namespace {

using LoginPresenter = test::LoginFixture;

TEST_F(LoginPresenter, OpenWithRememberedPasswordShowsItAndTheAutoLoginSetting) {
    for (uint32_t autoLogin : {0u, 1u}) {
        SCOPED_TRACE(autoLogin);
        g_AppDatabase.SetUserID("alice");
        g_AppDatabase.SetSavePassword(1);
        g_AppDatabase.SetUserPW("secret");
        g_AppDatabase.SetAutoLogin(autoLogin);
        CLoginPresenter p;
        const CLoginForm form = p.Open();
        EXPECT_EQ(form.userId, QStringLiteral("alice"));
        EXPECT_EQ(form.password, QStringLiteral("secret"));
        EXPECT_TRUE(form.remember);
        EXPECT_TRUE(form.autoLoginEnabled);
        EXPECT_EQ(form.autoLogin, autoLogin == 1);
        EXPECT_EQ(Dword("AutoLogin"), autoLogin);
    }
}

TEST_F(LoginPresenter, OpenWithSavePasswordOffDisablesAutoLoginAndWritesItZero) {
    g_AppDatabase.SetUserID("alice");
    g_AppDatabase.SetUserPW("secret");
    g_AppDatabase.SetSavePassword(0);
    g_AppDatabase.SetAutoLogin(1);
    CLoginPresenter p;
    const CLoginForm form = p.Open();
    EXPECT_EQ(form.userId, QStringLiteral("alice"));
    EXPECT_TRUE(form.password.isEmpty()); // a stored one is not shown
    EXPECT_FALSE(form.remember);
    EXPECT_FALSE(form.autoLoginEnabled);
    EXPECT_FALSE(form.autoLogin);
    EXPECT_EQ(Dword("AutoLogin"), 0u);
}

TEST_F(LoginPresenter, OpenWithoutAReadablePasswordOpensAsNothingRemembered) {
    g_AppDatabase.SetSavePassword(1);
    g_AppDatabase.SetAutoLogin(1);
    CLoginPresenter p;
    const CLoginForm form = p.Open();
    EXPECT_TRUE(form.password.isEmpty());
    EXPECT_FALSE(form.remember);
    EXPECT_FALSE(form.autoLoginEnabled);
    EXPECT_FALSE(form.autoLogin);
    // Only OK decides what is stored.
    EXPECT_EQ(Dword("SavePassword"), 1u);
    EXPECT_EQ(Dword("AutoLogin"), 1u);
}

TEST_F(LoginPresenter, RememberBoxDrivesTheAutoLoginBox) {
    g_AppDatabase.SetAutoLogin(1);
    CLoginPresenter p;
    CLoginForm form;
    form.remember = true;
    p.RememberChanged(&form);
    EXPECT_TRUE(form.autoLoginEnabled);
    EXPECT_TRUE(form.autoLogin); // from the setting
    form.remember = false;
    p.RememberChanged(&form);
    EXPECT_FALSE(form.autoLoginEnabled);
    EXPECT_FALSE(form.autoLogin);
    EXPECT_EQ(Dword("AutoLogin"), 0u);
    form.remember = true;
    p.RememberChanged(&form);
    EXPECT_TRUE(form.autoLoginEnabled);
    EXPECT_FALSE(form.autoLogin); // the setting is 0 now
}

TEST_F(LoginPresenter, OkTrimsAndCutsToTheWireBytes) {
    const QString hangul11 = QString(11, QChar(0xAC00)); // 22 CP949 bytes
    const struct {
        const char* what;
        QString id;
        QString password;
        ELoginCheck check;
        QString sentId;
        QString sentPassword;
    } cases[] = {
        {"blanks around both", QStringLiteral("  alice \t"), QStringLiteral(" pw1 "), ELoginCheck::Accepted,
         QStringLiteral("alice"), QStringLiteral("pw1")},
        {"blanks inside stay", QStringLiteral("al ice"), QStringLiteral("p w"), ELoginCheck::Accepted,
         QStringLiteral("al ice"), QStringLiteral("p w")},
        {"empty ID", QString(), QStringLiteral("pw"), ELoginCheck::NoUserId, {}, {}},
        {"ID of blanks", QStringLiteral("   "), QStringLiteral("pw"), ELoginCheck::NoUserId, {}, {}},
        {"both blank: the ID first", QStringLiteral(" "), QStringLiteral(" "), ELoginCheck::NoUserId, {}, {}},
        {"empty password", QStringLiteral("alice"), QString(), ELoginCheck::NoPassword, {}, {}},
        {"password of blanks", QStringLiteral("alice"), QStringLiteral("    "), ELoginCheck::NoPassword, {}, {}},
        {"long ASCII", QStringLiteral("abcdefghijklmnopqrstuvwxy"), QStringLiteral("0123456789abcdef"),
         ELoginCheck::Accepted, QStringLiteral("abcdefghijklmnopqrst"), QStringLiteral("0123456789ab")},
        {"Hangul counts two bytes", hangul11, QString(7, QChar(0xD55C)), ELoginCheck::Accepted,
         QString(10, QChar(0xAC00)), QString(6, QChar(0xD55C))},
        {"never half a character", QStringLiteral("a") + QString(10, QChar(0xAC00)),
         QStringLiteral("b") + QString(6, QChar(0xD55C)), ELoginCheck::Accepted,
         QStringLiteral("a") + QString(9, QChar(0xAC00)), QStringLiteral("b") + QString(5, QChar(0xD55C))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_AppDatabase.SetUserID("before");
        CLoginPresenter p;
        CLoginForm form;
        form.userId = c.id;
        form.password = c.password;
        CLoginCredentials sent;
        EXPECT_EQ(p.Accept(form, &sent), c.check);
        EXPECT_EQ(sent.userId, c.sentId);
        EXPECT_EQ(sent.password, c.sentPassword);
        if (c.check == ELoginCheck::Accepted)
            EXPECT_EQ(QString::fromStdString(StoredUserId()), c.sentId);
        else
            EXPECT_EQ(StoredUserId(), "before"); // a refusal writes nothing
    }
}

TEST_F(LoginPresenter, RefusalsCarryTheirMessages) {
    EXPECT_EQ(CLoginPresenter::MessageFor(ELoginCheck::NoUserId), QStringLiteral("사용자 ID를 입력해 주세요!"));
    EXPECT_EQ(CLoginPresenter::MessageFor(ELoginCheck::NoPassword),
              QStringLiteral("사용자 패스워드를 입력해 주세요!"));
    EXPECT_TRUE(CLoginPresenter::MessageFor(ELoginCheck::Accepted).isEmpty());
}

TEST_F(LoginPresenter, OkStoresThePasswordOnlyWhenRemembering) {
    const struct {
        const char* what;
        bool remember;
        bool autoLogin;
        std::string storedPassword;
        uint32_t savePassword;
        uint32_t autoLoginSetting;
    } cases[] = {
        {"remember with auto login", true, true, "pw1", 1, 1},
        {"remember without auto login", true, false, "pw1", 1, 0},
        {"forget", false, false, "", 0, 0},
        // A cleared remember box disables the auto-login box: never on.
        {"forget with a stale auto-login state", false, true, "", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_AppDatabase.SetUserPW("old");
        CLoginPresenter p;
        CLoginForm form;
        form.userId = QStringLiteral("alice");
        form.password = QStringLiteral("pw1");
        form.remember = c.remember;
        form.autoLoginEnabled = c.remember;
        form.autoLogin = c.autoLogin;
        CLoginCredentials sent;
        ASSERT_EQ(p.Accept(form, &sent), ELoginCheck::Accepted);
        EXPECT_EQ(StoredPassword(), c.storedPassword);
        EXPECT_EQ(Dword("SavePassword"), c.savePassword);
        EXPECT_EQ(Dword("AutoLogin"), c.autoLoginSetting);
        EXPECT_EQ(sent.password, QStringLiteral("pw1"));
    }
}

TEST_F(LoginPresenter, LabelCommandsOpenTheirPagesAndOthersNothing) {
    const struct {
        const char* command;
        const char* path;
    } cases[] = {
        {"REGISTERY", "/home.php?f=member01"},
        {"GO_HOME", "/"},
        {"registery", ""},
        {"", ""},
        {"GO_HOME ", ""},
        {"LOGIN", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(CLoginPresenter::LinkPath(QString::fromUtf8(c.command)), QString::fromUtf8(c.path));
    }
}

} // namespace
} // namespace velodar

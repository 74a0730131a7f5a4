// The login dialog's rules without widgets, on a real registry file; and
// the same while another connection holds that file with an exclusive
// transaction, as another process would.

#include "LoginFixture.h"

#include "support/HeldDatabaseFile.h"
#include "support/WaitFor.h"
#include "ui/login/LoginPresenter.h"
#include "ui/login/LoginTexts.h"
#include "ui/settings/HeldFileSteps.h"
#include "ui/settings/SettingsTexts.h"

#include <QApplication>
#include <QObject>

#include <chrono>
#include <optional>

namespace velodar {
namespace {

using LoginPresenter = test::LoginFixture;

// The fields as the opening shows them, on the caller's thread.
CLoginForm OpenNow(CLoginPresenter& p) {
    CLoginForm shown;
    bool came = false;
    // With no steps set, the callback is expected to run before Open returns, with read true. If
    // it never runs or reports an unread form, the EXPECT below fails and an empty form is
    // returned.
    p.Open([&](const CLoginForm& form, bool read) {
        shown = form;
        came = read;
    });
    EXPECT_TRUE(came);
    return shown;
}

TEST_F(LoginPresenter, OpenWithRememberedPasswordShowsItAndTheAutoLoginSetting) {
    // Both passes share one database. Each pass rewrites all four settings, so the second does not
    // inherit the first's AutoLogin.
    for (uint32_t autoLogin : {0u, 1u}) {
        SCOPED_TRACE(autoLogin);
        g_AppDatabase.SetUserID("alice");
        g_AppDatabase.SetSavePassword(1);
        g_AppDatabase.SetUserPW("secret");
        g_AppDatabase.SetAutoLogin(autoLogin);
        CLoginPresenter p;
        const CLoginForm form = OpenNow(p);
        EXPECT_EQ(form.userId, QStringLiteral("alice"));
        EXPECT_EQ(form.password, QStringLiteral("secret"));
        EXPECT_TRUE(form.remember);
        EXPECT_TRUE(form.autoLoginEnabled);
        EXPECT_EQ(form.autoLogin, autoLogin == 1);
        // When the password is remembered, opening leaves the stored AutoLogin as it was, for both
        // 0 and 1.
        EXPECT_EQ(Dword("AutoLogin"), autoLogin);
    }
}

TEST_F(LoginPresenter, OpenWithSavePasswordOffDisablesAutoLoginAndWritesItZero) {
    g_AppDatabase.SetUserID("alice");
    g_AppDatabase.SetUserPW("secret");
    g_AppDatabase.SetSavePassword(0);
    g_AppDatabase.SetAutoLogin(1);
    CLoginPresenter p;
    const CLoginForm form = OpenNow(p);
    EXPECT_EQ(form.userId, QStringLiteral("alice"));
    EXPECT_TRUE(form.password.isEmpty()); // a stored one is not shown
    EXPECT_FALSE(form.remember);
    EXPECT_FALSE(form.autoLoginEnabled);
    EXPECT_FALSE(form.autoLogin);
    // With SavePassword 0, opening does more than disable the box: it writes AutoLogin 0 to the
    // registry.
    EXPECT_EQ(Dword("AutoLogin"), 0u);
}

// No password was ever stored here, so GetUserPW fails. The form opens as if nothing were
// remembered, yet the two flags stay stored as 1.
TEST_F(LoginPresenter, OpenWithoutAReadablePasswordOpensAsNothingRemembered) {
    g_AppDatabase.SetSavePassword(1);
    g_AppDatabase.SetAutoLogin(1);
    CLoginPresenter p;
    const CLoginForm form = OpenNow(p);
    EXPECT_TRUE(form.password.isEmpty());
    EXPECT_FALSE(form.remember);
    EXPECT_FALSE(form.autoLoginEnabled);
    EXPECT_FALSE(form.autoLogin);
    // Only OK decides what is stored.
    EXPECT_EQ(Dword("SavePassword"), 1u);
    EXPECT_EQ(Dword("AutoLogin"), 1u);
}

TEST_F(LoginPresenter, RememberBoxDrivesTheAutoLoginBox) {
    g_AppDatabase.SetSavePassword(1);
    g_AppDatabase.SetUserPW("pw1");
    g_AppDatabase.SetAutoLogin(1);
    CLoginPresenter p;
    CLoginForm form = OpenNow(p);
    form.remember = true;
    p.RememberChanged(&form);
    EXPECT_TRUE(form.autoLoginEnabled);
    EXPECT_TRUE(form.autoLogin); // from the setting
    form.remember = false;
    // Clearing the box writes AutoLogin 0 at once, not only on OK. That is why setting it again
    // below shows autoLogin false.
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
    // IDs are cut to 20 bytes and passwords to 12. A 25-letter ID keeps 20 letters and a
    // 16-character password keeps 12. Eleven Hangul (22 bytes) become 10 (20 bytes). "a" plus ten
    // Hangul is 21 bytes; cutting at 20 would split the last character, so nine Hangul remain (19
    // bytes).
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Rewritten on each pass so that the "before" check on a refusal shows that this refusal
        // wrote nothing.
        g_AppDatabase.SetUserID("before");
        CLoginPresenter p;
        CLoginForm form;
        form.userId = c.id;
        form.password = c.password;
        CLoginCredentials sent;
        // On a refusal, `sent` is expected to stay empty, as the case rows with {} require.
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
    // Each refusal maps to a fixed text, and Accepted maps to none, so a caller can show
    // MessageFor's result whenever it is not empty.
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
        // Storing "old" first lets the "" rows show that forgetting cleared a stored password
        // rather than simply never writing one.
        g_AppDatabase.SetUserPW("old");
        CLoginPresenter p;
        CLoginForm form;
        form.userId = QStringLiteral("alice");
        form.password = QStringLiteral("pw1");
        form.remember = c.remember;
        // autoLoginEnabled follows remember, as RememberChanged would have set it. The last case
        // then checks that OK ignores a stale autoLogin anyway.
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
    // Only exact matches open a page: case and a trailing blank both count, and an unknown or
    // empty command gives an empty path.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(CLoginPresenter::LinkPath(QString::fromUtf8(c.command)), QString::fromUtf8(c.path));
    }
}

// ---- While another process holds "registry.db"

class LoginPresenterHeld : public test::LoginFixture {
protected:
    void SetUp() override {
        test::LoginFixture::SetUp();
        // The wrapper holds a reference to runner, so runner must be built first and must outlive
        // it. Both run their steps under `context`.
        runner = std::make_unique<CHeldFileSteps>(&context);
        shortSteps = std::make_unique<test::CShortBoundSteps>(*runner);
        // Written before any hold; ExpectStoredAlice checks for exactly these values.
        g_AppDatabase.SetUserID("alice");
        g_AppDatabase.SetSavePassword(1);
        g_AppDatabase.SetUserPW("pw1");
        g_AppDatabase.SetAutoLogin(1);
    }
    void TearDown() override {
        // The hold goes first so that waiting steps can finish. The wrapper goes before the runner
        // it refers to, and both go before the base TearDown closes the database.
        hold.reset();
        shortSteps.reset();
        runner.reset();
        test::LoginFixture::TearDown();
    }
    void Hold() {
        hold = std::make_unique<test::CHeldDatabaseFile>(home->Str() + "/registry.db");
        // ok is false when the other connection could not take the file; the test stops there.
        ASSERT_TRUE(hold->ok);
    }
    void Release() { hold.reset(); }
    // Opens through `steps`, recording what it showed.
    void Open(CLoginPresenter& p, IDatabaseSteps& steps) {
        p.SetSteps(steps);
        // Collects each not-saved text, in order, for the tests to compare.
        p.SetNotSaved([this](const char* text) { notSaved.push_back(text); });
        p.Open([this](const CLoginForm& form, bool read) {
            shown = form;
            shownRead = read;
        });
    }
    void ExpectStoredAlice() {
        EXPECT_EQ(StoredUserId(), "alice");
        EXPECT_EQ(StoredPassword(), "pw1");
        EXPECT_EQ(Dword("SavePassword"), 1u);
        EXPECT_EQ(Dword("AutoLogin"), 1u);
    }

    QObject context;
    std::unique_ptr<CHeldFileSteps> runner;
    std::unique_ptr<test::CShortBoundSteps> shortSteps;
    std::unique_ptr<test::CHeldDatabaseFile> hold;
    std::optional<CLoginForm> shown;
    bool shownRead = false;
    std::vector<std::string> notSaved;
};

TEST_F(LoginPresenterHeld, AnOpeningWaitsOffTheWindowThreadAndShowsTheStoredValuesWhenLetGo) {
    Hold();
    CLoginPresenter p;
    const auto start = std::chrono::steady_clock::now();
    Open(p, *runner);
    // Open returns quickly even though the file is held: the read waits off this thread.
    EXPECT_LT(std::chrono::steady_clock::now() - start, test::kHeldFileAtOnce);
    EXPECT_FALSE(shown.has_value()); // nothing shown before it was read
    EXPECT_TRUE(p.Reading());
    // A predicate that is never true makes Pump wait the full 300 ms, long enough to show the read
    // is still waiting while the hold lasts.
    test::Pump([] { return false; }, 300); // still held: still waiting
    EXPECT_FALSE(shown.has_value());
    Release();
    // After the release, the result arrives as an event, so Pump must run until the callback has
    // set `shown`.
    ASSERT_TRUE(test::Pump([&] { return shown.has_value(); }));
    EXPECT_TRUE(shownRead);
    EXPECT_FALSE(p.Reading());
    EXPECT_FALSE(p.Unread());
    EXPECT_EQ(shown->userId, QStringLiteral("alice"));
    EXPECT_EQ(shown->password, QStringLiteral("pw1"));
    EXPECT_TRUE(shown->remember);
    EXPECT_TRUE(shown->autoLoginEnabled);
    EXPECT_TRUE(shown->autoLogin);
    EXPECT_TRUE(notSaved.empty());
}

// A hold past the wait opens empty fields, and OK stores over the stored
// values only what the person set: the remember box they changed, never
// the empty boxes the failed read left.
TEST_F(LoginPresenterHeld, AnOpeningHeldPastTheWaitIsEmptyAndStoresNothingThePersonDidNotSet) {
    // Changing the remember box counts as the person's choice, so even setting and then clearing
    // it stores the settings, with no password and both flags 0. Untouched boxes leave Alice's
    // stored values alone.
    const struct {
        const char* what;
        std::vector<bool> rememberClicks; // the box's states, one per click
        bool autoLogin;
        bool stored;                      // the settings were written
        std::string password;             // then stored as this
        std::uint32_t savePassword, autoLoginSetting;
    } cases[] = {
        {"untouched boxes", {}, false, false, "", 0, 0},
        {"remember set", {true}, true, true, "pw2", 1, 1},
        {"remember set, auto login left off", {true}, false, true, "pw2", 1, 0},
        {"remember set and cleared", {true, false}, false, true, "", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_AppDatabase.SetUserID("alice");
        g_AppDatabase.SetSavePassword(1);
        g_AppDatabase.SetUserPW("pw1");
        g_AppDatabase.SetAutoLogin(1);
        shown.reset();
        Hold();
        CLoginPresenter p;
        // The wrapper's 300 ms bound makes the read give up while the file is still held, so the
        // form arrives unread.
        Open(p, *shortSteps);
        ASSERT_TRUE(test::Pump([&] { return shown.has_value(); }));
        EXPECT_FALSE(shownRead);
        EXPECT_TRUE(p.Unread());
        EXPECT_TRUE(shown->userId.isEmpty());
        EXPECT_TRUE(shown->password.isEmpty());
        EXPECT_FALSE(shown->remember);
        EXPECT_FALSE(shown->autoLoginEnabled);
        // Released before OK, so any writes it makes can land at once and be checked just below.
        Release();

        CLoginForm form = *shown;
        for (bool on : c.rememberClicks) {
            form.remember = on;
            // One RememberChanged per click, in order, as the dialog would call it.
            p.RememberChanged(&form);
        }
        form.autoLogin = c.autoLogin;
        form.userId = QStringLiteral("bob");
        form.password = QStringLiteral("pw2");
        CLoginCredentials sent;
        ASSERT_EQ(p.Accept(form, &sent), ELoginCheck::Accepted);
        EXPECT_EQ(sent.userId, QStringLiteral("bob")); // the login goes on either way
        EXPECT_EQ(sent.password, QStringLiteral("pw2"));
        if (!c.stored) {
            ExpectStoredAlice();
        } else {
            EXPECT_EQ(StoredUserId(), "bob");
            EXPECT_EQ(StoredPassword(), c.password);
            EXPECT_EQ(Dword("SavePassword"), c.savePassword);
            EXPECT_EQ(Dword("AutoLogin"), c.autoLoginSetting);
        }
        EXPECT_TRUE(notSaved.empty());
    }
}

TEST_F(LoginPresenterHeld, OkWhileHeldGoesOnAtOnceAndStoresInOrderWhenLetGo) {
    CLoginPresenter p;
    Open(p, *runner);
    // With nothing held, the read is expected to finish before Open returns.
    ASSERT_TRUE(shown.has_value());
    Hold();
    // The remember box cleared (AutoLogin 0 waits), then set again with the
    // auto login: what OK stores comes last.
    CLoginForm form = *shown;
    form.remember = false;
    // Clearing the box queues AutoLogin 0 behind the hold. OK's writes queue after it, so the
    // final AutoLogin is 1; done in the other order, it would end as 0.
    p.RememberChanged(&form);
    form.remember = true;
    p.RememberChanged(&form);
    EXPECT_FALSE(form.autoLogin); // cleared a moment ago
    form.autoLogin = true;
    form.userId = QStringLiteral("bob");
    form.password = QStringLiteral("pw2");
    CLoginCredentials sent;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(p.Accept(form, &sent), ELoginCheck::Accepted);
    EXPECT_LT(std::chrono::steady_clock::now() - start, test::kHeldFileAtOnce);
    EXPECT_EQ(sent.userId, QStringLiteral("bob"));
    // The writes are still pending behind the hold even though Accept has returned.
    EXPECT_TRUE(runner->Waiting());
    Release();
    // Waits until the runner has no pending steps before reading what was stored.
    ASSERT_TRUE(test::Pump([&] { return !runner->Waiting(); }));
    EXPECT_EQ(StoredUserId(), "bob");
    EXPECT_EQ(StoredPassword(), "pw2");
    EXPECT_EQ(Dword("SavePassword"), 1u);
    EXPECT_EQ(Dword("AutoLogin"), 1u);
    EXPECT_TRUE(notSaved.empty());
}

TEST_F(LoginPresenterHeld, OkHeldPastTheWaitSaysItWasNotSavedAndTheLoginGoesOn) {
    std::vector<std::string> said;
    {
        // The presenter is destroyed while its write waits. The not-saved callback writes into
        // this fixture, which still exists, so the message can be checked after the scope.
        CLoginPresenter p;
        Open(p, *shortSteps);
        ASSERT_TRUE(shown.has_value());
        Hold();
        CLoginForm form = *shown;
        form.userId = QStringLiteral("bob");
        form.password = QStringLiteral("pw2");
        CLoginCredentials sent;
        ASSERT_EQ(p.Accept(form, &sent), ELoginCheck::Accepted);
        EXPECT_EQ(sent.userId, QStringLiteral("bob"));
    } // the dialog went: its write still ends, and is said
    ASSERT_TRUE(test::Pump([&] { return !notSaved.empty(); }));
    // Exactly one message, even though both the remember and the OK writes were held.
    EXPECT_EQ(notSaved, std::vector<std::string>{kRegistryHeldLoginSaveText});
    Release();
    // The write that gave up stored nothing, not even the new ID.
    ExpectStoredAlice();
}

} // namespace
} // namespace velodar

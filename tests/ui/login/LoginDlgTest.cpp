// The login dialog on the offscreen platform: the rules through its real
// controls, the label's links clicked where they are drawn, and the real
// message box answered from a timer.

#include "LoginFixture.h"

#include "controls/skin/HtmlStatic.h"
#include "ui/login/LoginDlg.h"
#include "ui/login/MessageBoxHook.h"
#include "ui/settings/HeldFileSteps.h"
#include "ui/settings/SettingsTexts.h"
#include "support/HeldDatabaseFile.h"

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <memory>

namespace velodar {
namespace {

using LoginDlg = test::LoginFixture;

// Clicks the label where the link to `command` is drawn.
bool ClickLink(CHtmlStatic* label, const QString& command) {
    // Rendering into a throwaway image builds the label's layout, so Links() and the piece
    // rectangles are known without showing the label on screen. Links() holds indexes into
    // Pieces(); the first piece whose link is "APP:" plus the command is clicked at its centre.
    // For "GO_HOME" the piece with link "APP:GO_HOME" matches. With no match it returns false, and
    // the caller asserts on that.
    QImage image(label->size(), QImage::Format_RGB32);
    label->render(&image); // builds the layout
    for (int index : label->Layout().Links()) {
        const CHtmlRun& piece = label->Layout().Pieces()[static_cast<size_t>(index)];
        if (piece.link != QStringLiteral("APP:") + command)
            continue;
        // Dividing by 2.0 keeps the half pixel, so the point is the true centre of the piece's
        // rectangle.
        const QPointF at((piece.rect.left + piece.rect.right) / 2.0, (piece.rect.top + piece.rect.bottom) / 2.0);
        QMouseEvent press(QEvent::MouseButtonPress, at, label->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(label, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, label->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(label, &release);
        return true;
    }
    return false;
}

TEST_F(LoginDlg, ShowsTheStoredFieldsAndTheLinks) {
    // Stored id, password, remember and auto-login flags must all show in the fields when the
    // dialog opens.
    g_AppDatabase.SetUserID("alice");
    g_AppDatabase.SetSavePassword(1);
    g_AppDatabase.SetUserPW("pw1");
    g_AppDatabase.SetAutoLogin(1);
    CLoginDlg dlg;
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("로그인"));
    EXPECT_EQ(dlg.UserIdEdit()->text(), QStringLiteral("alice"));
    EXPECT_EQ(dlg.PasswordEdit()->text(), QStringLiteral("pw1"));
    EXPECT_EQ(dlg.PasswordEdit()->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(dlg.RememberBox()->isChecked());
    EXPECT_TRUE(dlg.AutoLoginBox()->isEnabled());
    EXPECT_TRUE(dlg.AutoLoginBox()->isChecked());
    EXPECT_EQ(dlg.RememberBox()->text(), QStringLiteral("아이디/비밀번호 기억"));
    EXPECT_EQ(dlg.AutoLoginBox()->text(), QStringLiteral("프로그램 시작시 자동 로그인"));
    EXPECT_EQ(dlg.OkButton()->text(), QStringLiteral("로그인"));
    // The label's markup is checked as text: both APP: links, their blue colour and their
    // captions.
    const QString html = dlg.LinksLabel()->Text();
    EXPECT_TRUE(html.contains(QStringLiteral("<A HREF=APP:REGISTERY>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<A HREF=APP:GO_HOME>")));
    EXPECT_TRUE(html.contains(QStringLiteral("#0000FF")));
    EXPECT_TRUE(html.contains(QStringLiteral("회원가입하기")));
    EXPECT_TRUE(html.contains(QStringLiteral("홈으로 이동")));
}

TEST_F(LoginDlg, OkClosesWithTrimmedCredentialsThatTheCallerReadsAfterwards) {
    CLoginDlg dlg;
    dlg.UserIdEdit()->setText(QStringLiteral("  alice  "));
    dlg.PasswordEdit()->setText(QStringLiteral(" pw1 "));
    bool visibleWhenAccepted = true;
    // The zero-delay shot runs only once exec has started its loop, so OK is clicked inside the
    // modal run that exec returns from.
    QTimer::singleShot(0, &dlg, [&] { dlg.OkButton()->click(); });
    const int result = dlg.exec();
    // Only now, with the dialog closed, would the caller start the login.
    visibleWhenAccepted = dlg.isVisible();
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_FALSE(visibleWhenAccepted);
    EXPECT_EQ(dlg.UserId(), QStringLiteral("alice"));
    EXPECT_EQ(dlg.Password(), QStringLiteral("pw1"));
    EXPECT_TRUE(dlg.LinkPath().isEmpty());
    EXPECT_TRUE(messages.isEmpty());
    // OK stores the trimmed id, not the typed "  alice  ".
    EXPECT_EQ(StoredUserId(), "alice");
}

TEST_F(LoginDlg, BlankFieldsKeepTheDialogOpenWithTheirMessage) {
    const struct {
        const char* what;
        const char* id;
        const char* password;
        const char* message;
    } cases[] = {
        {"blank ID", "   ", "pw1", "사용자 ID를 입력해 주세요!"},
        {"blank password", "alice", "  \t ", "사용자 패스워드를 입력해 주세요!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        CLoginDlg dlg;
        dlg.show();
        dlg.UserIdEdit()->setText(QString::fromUtf8(c.id));
        dlg.PasswordEdit()->setText(QString::fromUtf8(c.password));
        dlg.OkButton()->click();
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_NE(dlg.result(), QDialog::Accepted);
        EXPECT_EQ(messages, QStringList{QString::fromUtf8(c.message)});
        // UserId and Password stay empty until the dialog is accepted.
        EXPECT_TRUE(dlg.UserId().isEmpty());
        EXPECT_TRUE(dlg.Password().isEmpty());
        // The person fixes the field and tries again.
        dlg.UserIdEdit()->setText(QStringLiteral("alice"));
        dlg.PasswordEdit()->setText(QStringLiteral("pw1"));
        dlg.OkButton()->click();
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
    }
}

// The default box is real and modal: a timer answers it as a person would.
TEST_F(LoginDlg, TheRealMessageBoxIsAnsweredAndTheDialogStays) {
    // An empty hook restores the real modal QMessageBox.
    SetDialogMessageBox({});
    CLoginDlg dlg;
    dlg.show();
    dlg.UserIdEdit()->setText(QStringLiteral("alice"));
    QString seen;
    QTimer answer;
    answer.setInterval(10);
    // Every 10 ms the timer looks for a modal message box, records its text and clicks its Ok
    // button, which ends the box's own loop.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            seen = box->text();
            box->button(QMessageBox::Ok)->click();
        }
    });
    answer.start();
    QTimer giveUp; // a bound for a failing test: closes whatever is modal
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, [] {
        // Only a message box is closed, never the login dialog, so a hang fails the test instead
        // of hiding it.
        if (QWidget* w = QApplication::activeModalWidget(); w && qobject_cast<QMessageBox*>(w))
            w->close();
    });
    giveUp.start(10000);
    dlg.OkButton()->click(); // returns once the box is answered
    answer.stop();
    // The id was filled, so only the password rule fires.
    EXPECT_EQ(seen, QStringLiteral("사용자 패스워드를 입력해 주세요!"));
    EXPECT_TRUE(dlg.isVisible());
}

// With SavePassword off at open, the stored password is not shown, auto-login is disabled and
// unchecked, and the stored AutoLogin is already 0 before any OK.
TEST_F(LoginDlg, SavePasswordOffDisablesAutoLoginAtOpen) {
    g_AppDatabase.SetSavePassword(0);
    g_AppDatabase.SetAutoLogin(1);
    g_AppDatabase.SetUserPW("pw1");
    CLoginDlg dlg;
    EXPECT_FALSE(dlg.RememberBox()->isChecked());
    EXPECT_FALSE(dlg.AutoLoginBox()->isEnabled());
    EXPECT_FALSE(dlg.AutoLoginBox()->isChecked());
    EXPECT_TRUE(dlg.PasswordEdit()->text().isEmpty());
    EXPECT_EQ(Dword("AutoLogin"), 0u);
}

TEST_F(LoginDlg, RememberOffStoresNoPassword) {
    g_AppDatabase.SetSavePassword(1);
    g_AppDatabase.SetUserPW("old");
    g_AppDatabase.SetAutoLogin(1);
    CLoginDlg dlg;
    dlg.show();
    ASSERT_TRUE(dlg.RememberBox()->isChecked());
    // Unticking remember disables and clears auto-login and writes AutoLogin 0 at once, which is
    // checked before OK.
    dlg.RememberBox()->click(); // off
    EXPECT_FALSE(dlg.AutoLoginBox()->isEnabled());
    EXPECT_FALSE(dlg.AutoLoginBox()->isChecked());
    EXPECT_EQ(Dword("AutoLogin"), 0u);
    dlg.UserIdEdit()->setText(QStringLiteral("alice"));
    dlg.PasswordEdit()->setText(QStringLiteral("pw1"));
    dlg.OkButton()->click();
    ASSERT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(StoredPassword(), "");
    EXPECT_EQ(Dword("SavePassword"), 0u);
    EXPECT_EQ(Dword("AutoLogin"), 0u);
    // The password is stored as empty and both flags as 0, yet Password() still returns what was
    // typed.
    EXPECT_EQ(dlg.Password(), QStringLiteral("pw1")); // the login still gets it
}

TEST_F(LoginDlg, RememberOnStoresThePasswordAndTheAutoLoginBox) {
    g_AppDatabase.SetSavePassword(0);
    CLoginDlg dlg;
    dlg.show();
    // Ticking remember enables auto-login; the click after it turns auto-login on, and OK stores 1
    // for both flags.
    dlg.RememberBox()->click(); // on
    EXPECT_TRUE(dlg.AutoLoginBox()->isEnabled());
    dlg.AutoLoginBox()->click();
    dlg.UserIdEdit()->setText(QStringLiteral("alice"));
    dlg.PasswordEdit()->setText(QStringLiteral("pw1"));
    dlg.OkButton()->click();
    ASSERT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(StoredPassword(), "pw1");
    EXPECT_EQ(Dword("SavePassword"), 1u);
    EXPECT_EQ(Dword("AutoLogin"), 1u);
}

TEST_F(LoginDlg, EachLinkClosesWithoutALoginAndNamesItsPage) {
    const struct {
        const char* command;
        const char* path;
    } cases[] = {
        {"REGISTERY", "/home.php?f=member01"},
        {"GO_HOME", "/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        g_AppDatabase.SetUserID("before");
        CLoginDlg dlg;
        dlg.resize(320, 200);
        dlg.show();
        dlg.UserIdEdit()->setText(QStringLiteral("alice"));
        dlg.PasswordEdit()->setText(QStringLiteral("pw1"));
        QStringList requested;
        QObject::connect(&dlg, &CLoginDlg::linkRequested, [&](const QString& path) { requested.append(path); });
        ASSERT_TRUE(ClickLink(dlg.LinksLabel(), QString::fromUtf8(c.command)));
        EXPECT_FALSE(dlg.isVisible());
        // A link closes the dialog with result 0 (Rejected), emits linkRequested once with the
        // path, and sets LinkPath to the same path.
        EXPECT_EQ(dlg.result(), 0);
        EXPECT_EQ(requested, QStringList{QString::fromUtf8(c.path)});
        EXPECT_EQ(dlg.LinkPath(), QString::fromUtf8(c.path));
        EXPECT_TRUE(dlg.UserId().isEmpty());
        EXPECT_TRUE(dlg.Password().isEmpty());
        EXPECT_EQ(StoredUserId(), "before"); // nothing stored: no login
    }
}

TEST_F(LoginDlg, AnUnknownCommandIsIgnored) {
    CLoginDlg dlg;
    dlg.show();
    int requested = 0;
    QObject::connect(&dlg, &CLoginDlg::linkRequested, [&] { ++requested; });
    // OnAppCommand with an unknown command leaves the dialog open, emits nothing and sets no path.
    dlg.OnAppCommand(QStringLiteral("LOGOUT"));
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(requested, 0);
    EXPECT_TRUE(dlg.LinkPath().isEmpty());
}

// The fields stop at the login record's bytes as they are typed or pasted
// (CP949: a Hangul syllable takes two), never cut later at OK.
TEST_F(LoginDlg, TheFieldsStopAtTheirBytesWhileTyping) {
    const QString b19(19, QLatin1Char('b'));
    const struct {
        const char* name;
        bool password;
        QString typed;
        QString kept;   // typed one key at a time
        QString pasted; // the same text pasted whole: its leading part that fits
    } cases[] = {
        {"23 letters of an ID", false, QString(23, QLatin1Char('a')), QString(20, QLatin1Char('a')),
         QString(20, QLatin1Char('a'))},
        {"11 syllables of an ID", false, QString(11, QChar(0xAC00)), QString(10, QChar(0xAC00)),
         QString(10, QChar(0xAC00))},
        // The syllable would need bytes 20 and 21: not taken; the letter after it is.
        {"a syllable past 19 bytes", false, b19 + QChar(0xAC00) + QLatin1Char('c'), b19 + QLatin1Char('c'), b19},
        {"16 letters of a password", true, QStringLiteral("secret12wxyz9876"), QStringLiteral("secret12wxyz"),
         QStringLiteral("secret12wxyz")},
    };
    // The ID stops at 20 CP949 bytes and the password at 12: 23 letters keep 20, 11 syllables of 2
    // bytes keep 10, and 16 letters keep 12. A paste keeps only its leading part that fits, so
    // b19, a syllable and c pasted keep b19 alone.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CLoginDlg dlg;
        dlg.show();
        QLineEdit* edit = c.password ? dlg.PasswordEdit() : dlg.UserIdEdit();
        ASSERT_TRUE(edit->isEnabled());
        edit->clear();
        for (QChar ch : c.typed) {
            // Key 0 with the character as its text makes the edit insert it just as typing would.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
            QCoreApplication::sendEvent(edit, &press);
        }
        EXPECT_EQ(edit->text(), c.kept);
        // At the limit a further key is not taken.
        QKeyEvent extra(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("z"));
        QCoreApplication::sendEvent(edit, &extra);
        EXPECT_EQ(edit->text(), c.kept);
        edit->clear();
        // insert takes the whole text at once, as a paste does.
        edit->insert(c.typed);
        EXPECT_EQ(edit->text(), c.pasted);
        // Each dialog is rejected before the next case starts.
        dlg.reject();
    }
}

// "registry.db" held by another connection with an exclusive transaction,
// as another process would: the dialog comes at once with its fields
// disabled, and fills them when the hold ends; past the registry's wait it
// says so and the fields are empty for the person to fill.
class LoginDlgHeld : public test::LoginFixture {
protected:
    // The values are stored before the hold starts, so the held read has something to find once
    // the file is let go.
    void SetUp() override {
        test::LoginFixture::SetUp();
        g_AppDatabase.SetUserID("alice");
        g_AppDatabase.SetSavePassword(1);
        g_AppDatabase.SetUserPW("pw1");
        g_AppDatabase.SetAutoLogin(1);
        runner = std::make_unique<CHeldFileSteps>(&context);
        hold = std::make_unique<test::CHeldDatabaseFile>(home->Str() + "/registry.db");
        ASSERT_TRUE(hold->ok);
    }
    void TearDown() override {
        hold.reset();
        runner.reset();
        test::LoginFixture::TearDown();
    }
    // Auto-login is left out of this check because it is enabled only when remember is ticked.
    // AnyFieldEnabled does include it.
    static bool FieldsEnabled(const CLoginDlg& dlg) {
        return dlg.UserIdEdit()->isEnabled() && dlg.PasswordEdit()->isEnabled() && dlg.RememberBox()->isEnabled() &&
               dlg.OkButton()->isEnabled();
    }
    static bool AnyFieldEnabled(const CLoginDlg& dlg) {
        return dlg.UserIdEdit()->isEnabled() || dlg.PasswordEdit()->isEnabled() || dlg.RememberBox()->isEnabled() ||
               dlg.AutoLoginBox()->isEnabled() || dlg.OkButton()->isEnabled();
    }

    QObject context;
    std::unique_ptr<CHeldFileSteps> runner;
    std::unique_ptr<test::CHeldDatabaseFile> hold;
};

TEST_F(LoginDlgHeld, TheFieldsWaitDisabledAndAreFilledWhenTheHoldEnds) {
    const auto start = std::chrono::steady_clock::now();
    CLoginDlg dlg(nullptr, runner.get());
    dlg.show();
    // Opening must not wait on the held file: construction and show stay within kHeldFileAtOnce.
    EXPECT_LT(std::chrono::steady_clock::now() - start, test::kHeldFileAtOnce);
    EXPECT_TRUE(dlg.Reading());
    EXPECT_FALSE(AnyFieldEnabled(dlg));
    EXPECT_TRUE(dlg.UserIdEdit()->text().isEmpty());
    // Enter's OK does nothing while they wait.
    dlg.accept();
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(messages.isEmpty());
    // 200 ms later the fields are still disabled, so the read keeps waiting instead of giving up
    // early.
    test::ProcessEvents(200);
    EXPECT_FALSE(AnyFieldEnabled(dlg));
    hold.reset();
    // Once the hold ends, the read fills every field with the stored values and enables them.
    ASSERT_TRUE(test::Pump([&] { return FieldsEnabled(dlg); }));
    EXPECT_EQ(dlg.UserIdEdit()->text(), QStringLiteral("alice"));
    EXPECT_EQ(dlg.PasswordEdit()->text(), QStringLiteral("pw1"));
    EXPECT_TRUE(dlg.RememberBox()->isChecked());
    EXPECT_TRUE(dlg.AutoLoginBox()->isEnabled());
    EXPECT_TRUE(dlg.AutoLoginBox()->isChecked());
    EXPECT_TRUE(messages.isEmpty());
    dlg.OkButton()->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.UserId(), QStringLiteral("alice"));
}

TEST_F(LoginDlgHeld, AHoldPastTheWaitIsSaidAndTheEmptyFieldsTakeALoginThatStoresNothingOverTheStored) {
    test::CShortBoundSteps shortSteps(*runner);
    CLoginDlg dlg(nullptr, &shortSteps);
    dlg.show();
    // The short bound gives up on the read, shows kRegistryHeldLoginReadText once, and then
    // enables empty fields with remember off.
    ASSERT_TRUE(test::Pump([&] { return FieldsEnabled(dlg); }));
    EXPECT_EQ(messages, QStringList{QString::fromUtf8(kRegistryHeldLoginReadText)});
    EXPECT_TRUE(dlg.UserIdEdit()->text().isEmpty());
    EXPECT_TRUE(dlg.PasswordEdit()->text().isEmpty());
    EXPECT_FALSE(dlg.RememberBox()->isChecked());
    EXPECT_FALSE(dlg.AutoLoginBox()->isEnabled());
    hold.reset();
    dlg.UserIdEdit()->setText(QStringLiteral("bob"));
    dlg.PasswordEdit()->setText(QStringLiteral("pw2"));
    dlg.OkButton()->click();
    ASSERT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.UserId(), QStringLiteral("bob"));
    EXPECT_EQ(dlg.Password(), QStringLiteral("pw2"));
    // Events are allowed to run so that any write the OK might start would already have landed
    // before the stored values are read.
    test::ProcessEvents(100);
    // A login over fields that were never read stores nothing, so alice, pw1 and both flags stay
    // as they were.
    EXPECT_EQ(StoredUserId(), "alice");
    EXPECT_EQ(StoredPassword(), "pw1");
    EXPECT_EQ(Dword("SavePassword"), 1u);
    EXPECT_EQ(Dword("AutoLogin"), 1u);
}

// The dialog goes while its read waits: the read's end, when it comes, is
// dropped (nothing is shown in a dialog that is gone).
TEST_F(LoginDlgHeld, ADialogClosedWhileItsReadWaitsLeavesNothingBehind) {
    {
        // The dialog is destroyed at the closing brace while its read still waits.
        CLoginDlg dlg(nullptr, runner.get());
        dlg.show();
        EXPECT_TRUE(dlg.Reading());
    }
    // The runner keeps waiting after the dialog is gone; when the hold ends it finishes without
    // any message and without storing anything.
    EXPECT_TRUE(runner->Waiting());
    hold.reset();
    ASSERT_TRUE(test::Pump([&] { return !runner->Waiting(); }));
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(StoredUserId(), "alice");
}

} // namespace
} // namespace velodar

// The real program's login dialog while another process holds "registry.db"
// with an exclusive lock. A start during a hold says at once that it waits
// for the file: after a short hold it comes up with the saved ID; a hold
// past the registry's wait is said in a box, after which it ends. A login dialog opened during a hold (a link handed over
// while logged out) comes at once with its fields disabled while both
// windows go on answering the window manager's ping; a hold that outlasts
// the registry's wait is said in a box and the dialog is left with empty
// fields to type into, storing nothing over the saved values; a short hold
// ends with the fields filled from what is stored, and the login goes on.
// The search page's automatic sort clicked during a hold answers at once
// and is stored after it. The login dialog's close box is its Cancel, and
// its fields stop at their bytes while typing. A "velodar.dat" held across
// the start and across 로그인 is waited for, said, and the login completes
// after the hold.

#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/store/AppDatabase.h"
#include "platform/registry/Registry.h"
#include "support/HeldDatabaseFile.h"
#include "support/WaitFor.h"
#include "ui/program/ProgramFixture.h"

using namespace velodar;
using namespace velodar::e2e;

namespace {

// A window answers within this many milliseconds. A window that answers at
// all while the hold lasts answers in a few; the margin is for a loaded
// machine, still far below the registry's wait of 10 seconds.
constexpr int kAnswerMs = 1000;

const char* const kLink = "vel://|server|bob|/";

class LoginHeldEndToEndTest : public ProgramFixture {
protected:
    std::string Out() { return ReadAll(dir.Str() + "/velodar.out"); }
    // A box of the program (its caption is the program's) other than its
    // main window.
    std::string ProgramBox(const std::string& main) {
        for (const std::string& w : Windows("Build 501"))
            if (w != main)
                return w;
        return {};
    }
    // A second start hands the link over: logged out, the running copy
    // shows its login dialog. Its window id; empty when none came.
    std::string LoginFromHandOver() {
        CChild second;
        if (!StartProgram(second, {kLink}))
            return {};
        EXPECT_EQ(second.Wait(15000), 1) << "the second start did not hand over";
        return WaitWindow("^로그인$", 15000);
    }
    std::unique_ptr<test::CHeldDatabaseFile> Hold() {
        auto hold = std::make_unique<test::CHeldDatabaseFile>(home + "/registry.db");
        EXPECT_TRUE(hold->ok) << "the registry could not be held";
        return hold;
    }
};

TEST_F(LoginHeldEndToEndTest, TheLoginDialogWaitsDisabledForAHeldRegistryWhileTheWindowsAnswer) {
    ASSERT_TRUE(StartWindowManager());
    PrepareAlice();
    InAliceSettings([] { g_AppDatabase.SetAutoLogin(0); });

    // Started while another process holds the registry for a moment: the
    // start comes up when it is let go, with the saved ID.
    {
        auto hold = Hold();
        CChild program;
        ASSERT_TRUE(StartProgram(program));
        // The start says that it waits; the other process lets go then.
        const std::string startWait = WaitWindow("Build 501", 8000);
        ASSERT_FALSE(startWait.empty()) << "nothing showed while the start waited\n" << Out();
        Shot(startWait, "start-registry-short-hold.png");
        hold.reset();
        const std::string login = WaitWindow("^로그인$", 30000);
        ASSERT_FALSE(login.empty()) << "no login dialog after a start during a hold\n" << Out();
        Shot(login, "login-after-held-start.png");
        ASSERT_TRUE(WmCloseUntilGone("^로그인$")) << "the start's login dialog stayed";
        ASSERT_TRUE(program.Running());

        const std::string main = WindowId();
        ASSERT_FALSE(main.empty());

        // The search page's "자동정렬" clicked while held: it answers at
        // once, the window answers meanwhile, and it is stored after.
        Click(main, 291, 34); // the page button "파일 검색"
        hold = Hold();
        Click(main, 618, 87); // "자동정렬", at the page's top right
        std::vector<int> sortAnswers;
        PingUntil(display, {main}, [] { return false; }, 1500, &sortAnswers, kAnswerMs);
        for (int a : sortAnswers)
            EXPECT_GE(a, 0) << "the window did not answer while the registry was held: "
                            << ListedAnswers(sortAnswers);
        Shot(main, "search-sort-registry-held.png");
        hold.reset();
        EXPECT_TRUE(test::WaitFor([&] {
            std::uint32_t on = 0;
            InAliceSettings([&] { g_AppDatabase.GetFindedListSort(&on); });
            return on == 1;
        }, 15000)) << "the automatic sort was not stored after the hold";

        // Held past the registry's wait: the dialog comes at once, waits
        // disabled while both windows answer, then says it could not read.
        hold = Hold();
        const auto held = std::chrono::steady_clock::now();
        std::string dialog = LoginFromHandOver();
        ASSERT_FALSE(dialog.empty()) << "no login dialog while the registry was held\n" << Out();
        EXPECT_LT(std::chrono::steady_clock::now() - held, test::kHeldRegistryAtOnce)
            << "the dialog came only after the registry's wait";
        EXPECT_TRUE(Varied(Shot(dialog, "login-registry-waiting.png")));
        std::vector<int> answers;
        std::string box;
        ASSERT_TRUE(PingUntil(display, {dialog, main},
                              [&] { return !(box = ProgramBox(main)).empty() || !program.Running(); }, 30000,
                              &answers, kAnswerMs))
            << "no box after the login dialog's read failed";
        ASSERT_FALSE(box.empty()) << "the program ended\n" << Out();
        EXPECT_GE(std::chrono::steady_clock::now() - held, std::chrono::seconds(8))
            << "the box came before the read had waited: " << ListedAnswers(answers);
        EXPECT_GE(answers.size(), 10u) << ListedAnswers(answers);
        for (int a : answers)
            EXPECT_GE(a, 0) << "a window did not answer while the registry was held: " << ListedAnswers(answers);
        std::cout << "answers while held (ms): " << ListedAnswers(answers) << std::endl;
        EXPECT_TRUE(Varied(Shot(box, "login-registry-held-box.png")));
        Key(box, "Return");
        ASSERT_TRUE(test::WaitFor([&] { return ProgramBox(main).empty(); }, 10000)) << "the box stayed";
        // The fields are there to type into; the dialog answers.
        TypeText(dialog, "bob");
        EXPECT_GE(PingWindowMs(display, dialog, kAnswerMs), 0);
        Shot(dialog, "login-registry-held-typed.png");
        hold.reset();
        // Closed without a login: nothing was stored over the saved values.
        ASSERT_TRUE(WmCloseUntilGone("^로그인$")) << "the login dialog stayed";

        // A short hold: disabled while held, then filled with the saved ID
        // and password, which log in.
        hold = Hold();
        dialog = LoginFromHandOver();
        ASSERT_FALSE(dialog.empty()) << "no login dialog while the registry was held\n" << Out();
        const QImage waiting = Shot(dialog, "login-registry-short-hold.png");
        answers.clear();
        PingUntil(display, {dialog, main}, [] { return false; }, 3000, &answers, kAnswerMs);
        for (int a : answers)
            EXPECT_GE(a, 0) << "a window did not answer while the registry was held: " << ListedAnswers(answers);
        EXPECT_TRUE(ProgramBox(main).empty()) << "a box came during a short hold";
        EXPECT_FALSE(service.List().IsOnline("alice"));
        hold.reset();
        QImage filled;
        ASSERT_TRUE(test::WaitFor([&] {
            filled = Shot(dialog, "login-registry-filled.png");
            return !filled.isNull() && filled != waiting;
        }, 15000)) << "the dialog did not change after the hold";
        Key(dialog, "Return");
        ASSERT_TRUE(service.List().WaitForLogin("alice", 30000)) << "the saved ID and password did not log in\n"
                                                                 << Out();
        EXPECT_TRUE(program.Running());
        program.Signal(SIGTERM);
        EXPECT_EQ(program.Wait(20000), 1);
    }
}

// Started while another process holds the registry for longer than its
// wait: a window says at once that the start waits for the file, and
// answers; after the registry's wait (once, not once for the update check
// and again for the start) a box says why the start ends, and the program
// ends (-1) only once it was answered. It never starts on defaults taken
// for the user's settings.
TEST_F(LoginHeldEndToEndTest, AStartWhileTheRegistryStaysHeldSaysSoAndEnds) {
    ASSERT_TRUE(StartWindowManager());
    PrepareAlice();
    auto hold = Hold();
    CChild program;
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(StartProgram(program));
    const auto since = [&started] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    };
    std::string waiting;
    ASSERT_TRUE(test::WaitFor([&] { return !(waiting = ProgramBox("")).empty() || !program.Running(); }, 8000))
        << "nothing showed while the start waited for the registry\n" << Out();
    ASSERT_FALSE(waiting.empty()) << "the program ended without a word\n" << Out();
    const auto shown = since();
    std::cout << "the waiting window came after " << shown.count() << " ms" << std::endl;
    // Far below the registry's wait: it came with the start, not after a wait.
    EXPECT_LT(shown, std::chrono::seconds(5));
    EXPECT_TRUE(Varied(Shot(waiting, "start-registry-waiting.png")));
    std::vector<int> answers;
    PingUntil(display, {waiting}, [] { return false; }, 1500, &answers, kAnswerMs);
    for (int a : answers)
        EXPECT_GE(a, 0) << "the waiting window did not answer: " << ListedAnswers(answers);
    ScreenShot("start-registry-waiting-screen.png");
    // A key held down from before (a person leaning on Enter, a key another
    // window's close left down) repeats into whatever window comes next:
    // it must not answer the box before the person has read it.
    ASSERT_TRUE(TakeKeyboard(waiting));
    Shell("DISPLAY=" + display + " xdotool keydown Return 2>/dev/null");

    std::string box;
    ASSERT_TRUE(test::WaitFor([&] {
        for (const std::string& w : Windows("Build 501"))
            if (w != waiting)
                box = w;
        return !box.empty() || !program.Running();
    }, 60000)) << "no box while the registry stayed held\n" << Out();
    ASSERT_FALSE(box.empty()) << "the program ended without a box\n" << Out();
    const auto boxed = since();
    std::cout << "the box came after " << boxed.count() << " ms" << std::endl;
    EXPECT_GE(boxed, std::chrono::milliseconds(CRegistry::kBusyTimeoutMs - 1000)) << "the start did not wait";
    EXPECT_LT(boxed, std::chrono::milliseconds(CRegistry::kBusyTimeoutMs * 2 - 1000)) << "the start waited twice";
    EXPECT_TRUE(test::WaitFor([&] { return !Viewable(waiting); }, 10000)) << "the waiting window stayed";
    EXPECT_FALSE(service.List().WaitForLogin("alice", 500)) << "it logged in on settings it could not read";
    EXPECT_TRUE(Varied(Shot(box, "start-registry-held-box.png")));
    // The box waits for its answer, however long that takes.
    answers.clear();
    PingUntil(display, {box}, [] { return false; }, 3000, &answers, kAnswerMs);
    for (int a : answers)
        EXPECT_GE(a, 0) << "the box did not answer: " << ListedAnswers(answers);
    ASSERT_TRUE(program.Running()) << "the program ended before its box was answered\n" << Out();
    Shell("DISPLAY=" + display + " xdotool keyup Return 2>/dev/null");
    // A person's tap comes after the held key was let go; one that follows
    // the release within the display's repeat gap reads as the held key
    // still repeating, so the tap is made again until the box takes one.
    for (int tap = 0; tap < 5 && program.Running(); ++tap) {
        Key(box, "Return");
        test::WaitFor([&] { return !program.Running(); }, 3000);
    }
    EXPECT_EQ(program.Wait(20000), -255) << "the start did not end with -1";
    hold.reset();
}

// The login dialog's close box is its Cancel: no login starts and the
// program goes on; its fields stop at the login record's bytes as they are
// typed, so a person who typed past the limit and deleted back logs in with
// what the field shows.
TEST_F(LoginHeldEndToEndTest, TheLoginDialogsCloseBoxIsItsCancelAndItsFieldsStopAtTheirBytes) {
    ASSERT_TRUE(StartWindowManager());
    PrepareAlice();
    InAliceSettings([] { g_AppDatabase.SetAutoLogin(0); });
    CChild program;
    ASSERT_TRUE(StartProgram(program));
    std::string login = WaitWindow("^로그인$", 30000);
    ASSERT_FALSE(login.empty()) << "no login dialog\n" << Out();
    ASSERT_TRUE(WmCloseUntilGone("^로그인$")) << "the close box did not close the login dialog";
    EXPECT_FALSE(service.List().WaitForLogin("alice", 1000)) << "the close box started a login";
    ASSERT_TRUE(program.Running());
    const std::string main = WindowId();
    ASSERT_FALSE(main.empty());

    login = LoginFromHandOver();
    ASSERT_FALSE(login.empty()) << "no login dialog after the hand-over\n" << Out();
    // The stored password has the focus (the ID is filled).
    ASSERT_TRUE(test::WaitFor([&] { return TakeKeyboard(login); }, 10000));
    Key(login, "ctrl+a BackSpace");
    TypeText(login, "secret12zzzzzzzz"); // 16: the field keeps 12
    Key(login, "BackSpace BackSpace BackSpace BackSpace");
    Key(login, "shift+Tab ctrl+a BackSpace");
    TypeText(login, "alicexxxxxxxxxxxxxxxxxx"); // 23: the field keeps 20
    Key(login, std::string("BackSpace ") + "BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace "
                                           "BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace");
    Shot(login, "login-typed-to-the-limit.png");
    Key(login, "Return");
    ASSERT_TRUE(service.List().WaitForLogin("alice", 30000))
        << "the fields did not stop at their limits while typing\n" << Out();
    const auto record = service.List().LastLoginRecord("alice");
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->password, "secret12");
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(20000), 1);
}

} // namespace

// "velodar.dat" held by another process across the start and across 로그인,
// each time for longer than a statement's own wait (where the program used
// to end with the database failure): the start says that it waits and
// comes up when the file is let go; the login shows its wait, the windows
// answer, nothing ends, and the login completes after the hold.
TEST_F(LoginHeldEndToEndTest, AHeldDatabaseIsWaitedForAtTheStartAndAtTheLoginWhichCompletesAfterIt) {
    ASSERT_TRUE(StartWindowManager());
    PrepareAlice();
    InAliceSettings([] { g_AppDatabase.SetAutoLogin(0); });
    const int heldMs = CSqlDatabase::kBusyWaitMs + 2000;
    auto hold = std::make_unique<test::CHeldDatabaseFile>(home + "/" + kAppDatabaseFile);
    ASSERT_TRUE(hold->ok) << "the database could not be held";
    CChild program;
    ASSERT_TRUE(StartProgram(program));
    std::string waiting;
    ASSERT_TRUE(test::WaitFor([&] { return !(waiting = ProgramBox("")).empty() || !program.Running(); }, 8000))
        << "nothing showed while the start waited for the database\n" << Out();
    ASSERT_FALSE(waiting.empty()) << "the program ended\n" << Out();
    EXPECT_TRUE(Varied(Shot(waiting, "start-database-waiting.png")));
    std::vector<int> answers;
    PingUntil(display, {waiting}, [&] { return !program.Running(); }, heldMs, &answers, kAnswerMs);
    ASSERT_TRUE(program.Running()) << "the start ended on a held database\n" << Out();
    for (int a : answers)
        EXPECT_GE(a, 0) << "the start's window did not answer: " << ListedAnswers(answers);
    hold.reset();
    const std::string login = WaitWindow("^로그인$", 30000);
    ASSERT_FALSE(login.empty()) << "no login dialog after the start's hold\n" << Out();
    const std::string main = WindowId();
    ASSERT_FALSE(main.empty());

    // 로그인 with the saved ID and password while the file is held.
    hold = std::make_unique<test::CHeldDatabaseFile>(home + "/" + kAppDatabaseFile);
    ASSERT_TRUE(hold->ok);
    ASSERT_TRUE(TakeKeyboard(login));
    Key(login, "Return");
    std::string wait;
    ASSERT_TRUE(test::WaitFor([&] { return !(wait = ProgramBox(main)).empty() || !program.Running(); }, 8000))
        << "nothing said that the login waits\n" << Out();
    ASSERT_TRUE(program.Running()) << Out();
    EXPECT_TRUE(Varied(Shot(wait, "login-database-waiting.png")));
    ScreenShot("login-database-waiting-screen.png");
    answers.clear();
    PingUntil(display, {main}, [&] { return !program.Running(); }, heldMs, &answers, kAnswerMs);
    ASSERT_TRUE(program.Running()) << "the login ended the program on a held database\n" << Out();
    for (int a : answers)
        EXPECT_GE(a, 0) << "the main window did not answer while the login waited: " << ListedAnswers(answers);
    EXPECT_FALSE(service.List().IsOnline("alice")) << "it logged in without its shared folders";
    hold.reset();
    ASSERT_TRUE(service.List().WaitForLogin("alice", 30000)) << "no login after the hold\n" << Out();
    Shot(main, "login-database-after-hold.png");
    EXPECT_TRUE(program.Running());
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(20000), 1);
}

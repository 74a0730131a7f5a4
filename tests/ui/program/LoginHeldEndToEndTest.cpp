// The real program's login dialog while another process holds "registry.db"
// with an exclusive lock. A start during a short hold still comes up with
// the saved ID. A login dialog opened during a hold (a link handed over
// while logged out) comes at once with its fields disabled while both
// windows go on answering the window manager's ping; a hold that outlasts
// the registry's wait is said in a box and the dialog is left with empty
// fields to type into, storing nothing over the saved values; a short hold
// ends with the fields filled from what is stored, and the login goes on.
// The search page's automatic sort clicked during a hold answers at once
// and is stored after it.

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
        std::this_thread::sleep_for(std::chrono::seconds(3)); // the other process's hold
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
// wait: the start says so in a box of its own and ends (-1); it never
// starts on defaults taken for the user's settings.
TEST_F(LoginHeldEndToEndTest, AStartWhileTheRegistryStaysHeldSaysSoAndEnds) {
    ASSERT_TRUE(StartWindowManager());
    PrepareAlice();
    auto hold = Hold();
    CChild program;
    ASSERT_TRUE(StartProgram(program));
    std::string box;
    ASSERT_TRUE(test::WaitFor([&] { return !(box = ProgramBox("")).empty() || !program.Running(); }, 60000))
        << "no box while the registry stayed held\n" << Out();
    ASSERT_FALSE(box.empty()) << "the program ended without a box\n" << Out();
    EXPECT_FALSE(service.List().WaitForLogin("alice", 500)) << "it logged in on settings it could not read";
    EXPECT_TRUE(Varied(Shot(box, "start-registry-held-box.png")));
    Key(box, "Return");
    EXPECT_EQ(program.Wait(20000), -255) << "the start did not end with -1";
    hold.reset();
}

} // namespace

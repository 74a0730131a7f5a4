// The real program's friend manager while another process holds
// "velodar.dat" with an exclusive lock for about two seconds: the manager
// opens from the main window at once, its list disabled and empty, and both
// windows go on answering (the window manager's ping, which a window
// thread that waits does not answer); when the hold ends the list is
// enabled and filled. (A hold that outlasts the wait is the database
// failure, its box and the end with -1: the settings' held runs picture
// that box, and the friend manager's own failure is tested headless.)

#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/store/AppDatabase.h"
#include "support/HeldDatabaseFile.h"
#include "support/WaitFor.h"
#include "ui/program/ProgramFixture.h"

using namespace velodar;
using namespace velodar::e2e;

namespace {

// A window answers within this many milliseconds. A window that answers
// at all while the hold lasts answers in a few; the margin is for a loaded
// machine, still far below the database's wait of 5 seconds.
constexpr int kAnswerMs = 1000;
// How long the other process holds the file: well inside the wait.
constexpr int kHoldMs = 2000;

class FriendsHeldEndToEndTest : public ProgramFixture {
protected:
    // The friend list's state line of the layout report: "<enabled>|<rows>",
    // empty while the list is not on the screen.
    std::string FriendListState() const {
        std::istringstream in(ReadAll(report));
        const std::string head = "state 친구 관리|userList|";
        for (std::string line; std::getline(in, line);)
            if (line.rfind(head, 0) == 0)
                return line.substr(head.size());
        return {};
    }
    std::string report;
};

TEST_F(FriendsHeldEndToEndTest, TheManagerOpenedWhileTheDatabaseIsHeldAnswersAndFillsWhenItIsLetGo) {
    ASSERT_TRUE(StartWindowManager());
    report = dir.Str() + "/layout.txt";
    extraEnv["VELODAR_LAYOUT_REPORT"] = report;
    PrepareAlice();
    InAliceSettings([] {
        bool exists = false;
        g_AppDatabase.AddFriend(&exists, "bob", "옆집 친구");
        g_AppDatabase.AddFriend(&exists, "가나다라마바사아자차", "열 글자 아이디");
    });
    CChild program;
    std::string main;
    ASSERT_TRUE(StartLoggedIn(program, &main));

    auto hold = std::make_unique<test::CHeldDatabaseFile>(home + "/" + kAppDatabaseFile);
    ASSERT_TRUE(hold->ok);
    const auto held = std::chrono::steady_clock::now();
    // The main window's friend button. Clicked again while nothing opened:
    // a loaded window manager may still settle the window.
    std::string manager;
    for (int attempt = 0; attempt < 3 && manager.empty(); ++attempt) {
        Click(main, 800 - 64 + 30, 11);
        manager = WaitWindow("^친구 관리", 5000);
    }
    ASSERT_FALSE(manager.empty()) << "the friend manager did not open";
    // It stands while its read waits: disabled, and empty, not shown as a
    // list without rows that takes input.
    std::string state;
    ASSERT_TRUE(test::WaitFor([&] { return !(state = FriendListState()).empty(); }, 5000)) << ReadAll(report);
    if (std::chrono::steady_clock::now() - held < std::chrono::milliseconds(kHoldMs - 300)) {
        EXPECT_EQ(state, "0|0") << "the list took input before its rows came";
        EXPECT_TRUE(Varied(Shot(manager, "friends-database-held-waiting.png")));
    } else {
        std::cout << "the manager came only late in the hold on this machine" << std::endl;
    }

    // Both windows answer while the file stays held.
    std::vector<int> answers;
    PingUntil(display, {manager, main},
              [&] { return std::chrono::steady_clock::now() - held >= std::chrono::milliseconds(kHoldMs); }, 10000,
              &answers, kAnswerMs);
    EXPECT_FALSE(answers.empty());
    for (int a : answers)
        EXPECT_GE(a, 0) << "a window did not answer while the database was held: " << ListedAnswers(answers);
    std::cout << "answers while held (ms): " << ListedAnswers(answers) << std::endl;
    EXPECT_EQ(FriendListState(), "0|0") << "the list took input while the database was held";

    // Let go: the list is enabled and holds both friends.
    hold->Release();
    EXPECT_TRUE(test::WaitFor([&] { return FriendListState() == "1|2"; }, 10000)) << ReadAll(report);
    EXPECT_TRUE(program.Running());
    EXPECT_GE(PingWindowMs(display, manager, kAnswerMs), 0);
    Shot(manager, "friends-database-held-filled.png");
    EXPECT_TRUE(WmCloseUntilGone("^친구 관리", 15000)) << "the manager did not close";
    EXPECT_GE(PingWindowMs(display, main, kAnswerMs), 0);
    EXPECT_TRUE(program.Running());
    program.Signal(SIGTERM);
    program.Wait(20000);
}

} // namespace

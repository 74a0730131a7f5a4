// The real program's friend manager while another process holds
// "velodar.dat" with an exclusive lock for ten seconds: the manager opens
// from the main window at once, its list disabled and empty, and both
// windows go on answering (the window manager's ping, which a window
// thread that waits does not answer); when the hold ends the list is
// enabled and filled. Then a hold that outlasts the windows' wait: the
// program says so in its own words and goes on (no end, no database
// failure); the manager can be left, and opened again once the file is
// free it shows the list.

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
// machine, still far below the database's wait.
constexpr int kAnswerMs = 1000;
// How long the other process holds the file: inside the wait.
constexpr int kHoldMs = 10000;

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
    // A box of the program (its title is the program's) other than its main window.
    std::string ProgramBox(const std::string& main) {
        for (const std::string& w : Windows("Build 501"))
            if (w != main)
                return w;
        return {};
    }
    // The main window's friend button, clicked again while nothing opened:
    // a loaded window manager may still settle the window.
    std::string OpenManager(const std::string& main) {
        std::string manager;
        for (int attempt = 0; attempt < 3 && manager.empty(); ++attempt) {
            Click(main, 800 - 64 + 30, 11);
            manager = WaitWindow("^친구 관리", 5000);
        }
        return manager;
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
    std::string manager = OpenManager(main);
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
              [&] { return std::chrono::steady_clock::now() - held >= std::chrono::milliseconds(kHoldMs); }, 20000,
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

    // Held past the windows' wait: the program's own words, and no end.
    hold = std::make_unique<test::CHeldDatabaseFile>(home + "/" + kAppDatabaseFile);
    ASSERT_TRUE(hold->ok);
    manager = OpenManager(main);
    ASSERT_FALSE(manager.empty()) << "the friend manager did not open the second time";
    const auto opened = std::chrono::steady_clock::now();
    std::string box;
    answers.clear();
    ASSERT_TRUE(PingUntil(display, {manager, main},
                          [&] { return !(box = ProgramBox(main)).empty() || !program.Running(); }, 40000, &answers,
                          kAnswerMs))
        << "nothing was said after the wait";
    ASSERT_FALSE(box.empty()) << "the program ended";
    EXPECT_GE(std::chrono::steady_clock::now() - opened, std::chrono::seconds(10))
        << "the box came before the read had waited";
    for (int a : answers)
        EXPECT_GE(a, 0) << "a window did not answer while the database was held: " << ListedAnswers(answers);
    // Behind the box the list already looks unread: greyed and empty.
    EXPECT_EQ(FriendListState(), "0|0") << "the unread list looked usable behind the box";
    Shot(manager, "friends-database-held-behind-box.png");
    ScreenShot("friends-database-held-box-screen.png");
    EXPECT_TRUE(Varied(Shot(box, "friends-database-held-past-wait-box.png")));
    Key(box, "Return");
    ASSERT_TRUE(test::WaitFor([&] { return ProgramBox(main).empty(); }, 10000)) << "the box stayed";
    EXPECT_TRUE(program.Running()) << "a busy file ended the program";
    // The unread list takes no input and is not shown as an empty list;
    // the manager can be left.
    EXPECT_TRUE(test::WaitFor([&] { return FriendListState() == "0|0"; }, 5000)) << ReadAll(report);
    Shot(manager, "friends-database-held-past-wait.png");
    EXPECT_TRUE(WmCloseUntilGone("^친구 관리", 15000)) << "the manager could not be left";
    EXPECT_TRUE(program.Running());

    // Free again: opened again, it shows the list.
    hold->Release();
    manager = OpenManager(main);
    ASSERT_FALSE(manager.empty()) << "the friend manager did not open after the hold";
    EXPECT_TRUE(test::WaitFor([&] { return FriendListState() == "1|2"; }, 10000)) << ReadAll(report);
    EXPECT_TRUE(WmCloseUntilGone("^친구 관리", 15000));
    EXPECT_TRUE(program.Running());
    program.Signal(SIGTERM);
    program.Wait(20000);
}

} // namespace

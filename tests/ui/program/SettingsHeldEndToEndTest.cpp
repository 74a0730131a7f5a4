// The real program's settings while another process holds "velodar.dat" or
// "registry.db" with an exclusive lock: the windows go on answering (the
// window manager's ping, which a window thread that waits does not answer)
// while the reads wait off the window thread. A folder clicked and the
// illegal-share scan started during a ten-second hold of "velodar.dat"
// wait, disabled, and fill when it ends, with no box and no end; settings
// that cannot be read are said in a box, never shown empty.

#include <signal.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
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

// A window answers within this many milliseconds. A window that answers
// at all while the hold lasts answers in a few; the margin is for a loaded
// machine, still far below the hold's waits of 5 and 10 seconds.
constexpr int kAnswerMs = 1000;

// The essential settings page's "불법 공유 자료 체크" (dialog coordinates),
// and the scan window's "검색 시작" (window coordinates).
constexpr int kScanButtonX = 620;
constexpr int kScanButtonY = 107;
constexpr int kStartX = 330;
constexpr int kButtonsY = 298;

class SettingsHeldEndToEndTest : public ProgramFixture {
protected:
    // A list's state line of the layout report: "<enabled>|<rows>", empty
    // while it is not on the screen.
    static std::string State(const std::string& report, const std::string& window, const std::string& list) {
        std::istringstream in(ReadAll(report));
        const std::string head = "state " + window + "|" + list + "|";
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
};

TEST_F(SettingsHeldEndToEndTest, AFolderClickAndTheScanWhileTheDatabaseIsHeldWaitAnsweringAndFillWhenItIsLetGo) {
    ASSERT_TRUE(StartWindowManager());
    const std::string report = dir.Str() + "/layout.txt";
    extraEnv["VELODAR_LAYOUT_REPORT"] = report;
    PrepareAlice();
    // One finding for the scan: a listed word in a shared file's name.
    sqlite3* words = nullptr;
    ASSERT_EQ(sqlite3_open((home + "/badword.db").c_str(), &words), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(words, "CREATE TABLE badword(oneword TEXT, req TEXT); INSERT INTO badword VALUES('bad','X');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(words);
    std::ofstream(home + "/share/best (bad).avi") << "x";
    CChild program;
    std::string main;
    ASSERT_TRUE(StartLoggedIn(program, &main));
    const std::string settings = OpenSettings();
    ASSERT_FALSE(settings.empty()) << "the settings did not open";

    // Where the shared folder "s" stands in the folder list.
    int rowX = 0, rowY = 0;
    ASSERT_TRUE(test::WaitFor([&] {
        std::istringstream in(ReadAll(report));
        std::string line;
        while (std::getline(in, line)) {
            const std::string head = "list 환경 설정|folderList|";
            if (line.rfind(head, 0) != 0)
                continue;
            int x = 0, y = 0;
            if (std::sscanf(line.c_str() + head.size(), "%d|%d", &x, &y) == 2) {
                rowX = x + 30;
                rowY = y + 32;
                return true;
            }
        }
        return false;
    }, 10000)) << ReadAll(report);

    // Another process holds the file for ten seconds.
    auto hold = std::make_unique<test::CHeldDatabaseFile>(home + "/" + kAppDatabaseFile);
    ASSERT_TRUE(hold->ok);
    const auto held = std::chrono::steady_clock::now();
    Click(settings, rowX, rowY);
    // The scan, opened from the same page, asked to start while held.
    Click(settings, kScanButtonX, kScanButtonY);
    const std::string scan = WaitWindow("^불법 공유 자료 확인$", 10000);
    ASSERT_FALSE(scan.empty()) << "the scan did not open";
    Click(scan, kStartX, kButtonsY);
    // The lists and their buttons wait: disabled, and they look it; the
    // scan says what it waits for.
    EXPECT_TRUE(test::WaitFor([&] { return State(report, "환경 설정", "rightsList") == "0|0"; }, 5000))
        << ReadAll(report);
    Shot(settings, "settings-folder-click-waiting.png");
    Shot(scan, "illegal-share-database-held-waiting.png");

    // Every window answers for the whole hold, and nothing is said.
    std::vector<int> answers;
    PingUntil(display, {settings, scan, main},
              [&] { return std::chrono::steady_clock::now() - held >= std::chrono::seconds(10); }, 30000, &answers,
              kAnswerMs);
    EXPECT_GE(answers.size(), 6u) << ListedAnswers(answers);
    for (int a : answers)
        EXPECT_GE(a, 0) << "a window did not answer while the database was held: " << ListedAnswers(answers);
    std::cout << "answers while held (ms): " << ListedAnswers(answers) << std::endl;
    EXPECT_TRUE(ProgramBox(main).empty()) << "a box came while the file was only held";
    EXPECT_TRUE(program.Running());
    EXPECT_EQ(State(report, "불법 공유 자료 확인", "findings"), "1|0") << "the scan walked before its folders came";

    // Let go: the folder's rights fill, and the scan walks and finds.
    hold->Release();
    EXPECT_TRUE(test::WaitFor([&] { return State(report, "환경 설정", "rightsList") == "1|1"; }, 10000))
        << ReadAll(report);
    EXPECT_TRUE(test::WaitFor([&] { return State(report, "불법 공유 자료 확인", "findings") == "1|1"; }, 10000))
        << ReadAll(report);
    Shot(settings, "settings-folder-click-filled.png");
    Shot(scan, "illegal-share-database-held-filled.png");
    EXPECT_TRUE(ProgramBox(main).empty());
    EXPECT_TRUE(WmCloseUntilGone("^불법 공유 자료 확인$", 15000));
    EXPECT_TRUE(WmCloseUntilGone("^환경 설정$", 15000));
    EXPECT_GE(PingWindowMs(display, main, kAnswerMs), 0);
    EXPECT_TRUE(program.Running());

    // The settings opened while the file is held (longer than the old
    // five-second wait): the lists wait, the dialog can be left by Escape,
    // and opened again it fills when the hold ends.
    hold = std::make_unique<test::CHeldDatabaseFile>(home + "/" + kAppDatabaseFile);
    ASSERT_TRUE(hold->ok);
    const auto heldAgain = std::chrono::steady_clock::now();
    std::string again = OpenSettings();
    ASSERT_FALSE(again.empty()) << "the settings did not open while the database was held";
    EXPECT_TRUE(test::WaitFor([&] { return State(report, "환경 설정", "folderList") == "0|0"; }, 5000))
        << ReadAll(report);
    Shot(again, "settings-opened-database-held.png");
    Key(again, "Escape");
    ASSERT_TRUE(test::WaitFor([&] { return FindWindow("^환경 설정$").empty(); }, 10000))
        << "the waiting settings could not be left";
    again = OpenSettings();
    ASSERT_FALSE(again.empty()) << "the settings did not open again";
    answers.clear();
    PingUntil(display, {again, main},
              [&] { return std::chrono::steady_clock::now() - heldAgain >= std::chrono::seconds(6); }, 30000,
              &answers, kAnswerMs);
    for (int a : answers)
        EXPECT_GE(a, 0) << "a window did not answer while the database was held: " << ListedAnswers(answers);
    EXPECT_EQ(State(report, "환경 설정", "folderList"), "0|0") << "the folders took input before they came";
    hold->Release();
    EXPECT_TRUE(test::WaitFor([&] { return State(report, "환경 설정", "folderList") == "1|1"; }, 10000))
        << ReadAll(report);
    Shot(again, "settings-opened-database-held-filled.png");
    EXPECT_TRUE(ProgramBox(main).empty()) << "a box came while the file was only held";
    EXPECT_TRUE(WmCloseUntilGone("^환경 설정$", 15000));
    EXPECT_TRUE(program.Running());
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(20000), 1);
}

// The settings opened while "velodar.dat" stays held past the windows'
// wait: the box says the lists could not be read, and behind it they are
// already greyed and empty, their buttons too; they stay so after it.
TEST_F(SettingsHeldEndToEndTest, ListsHeldPastTheWaitAreGreyedBehindTheBoxThatSaysSo) {
    ASSERT_TRUE(StartWindowManager());
    const std::string report = dir.Str() + "/layout.txt";
    extraEnv["VELODAR_LAYOUT_REPORT"] = report;
    PrepareAlice();
    CChild program;
    std::string main;
    ASSERT_TRUE(StartLoggedIn(program, &main));
    auto hold = std::make_unique<test::CHeldDatabaseFile>(home + "/" + kAppDatabaseFile);
    ASSERT_TRUE(hold->ok);
    const auto held = std::chrono::steady_clock::now();
    const std::string settings = OpenSettings();
    ASSERT_FALSE(settings.empty()) << "the settings did not open while the database was held";
    EXPECT_TRUE(test::WaitFor([&] { return State(report, "환경 설정", "folderList") == "0|0"; }, 5000))
        << ReadAll(report);
    std::vector<int> answers;
    std::string box;
    ASSERT_TRUE(PingUntil(display, {settings, main},
                          [&] { return !(box = ProgramBox(main)).empty() || !program.Running(); }, 40000, &answers,
                          kAnswerMs))
        << "no box after the lists' read failed";
    ASSERT_FALSE(box.empty()) << "the program ended";
    EXPECT_GE(std::chrono::steady_clock::now() - held, std::chrono::seconds(10))
        << "the box came before the read had waited";
    for (int a : answers)
        EXPECT_GE(a, 0) << "a window did not answer while the database was held: " << ListedAnswers(answers);
    EXPECT_EQ(State(report, "환경 설정", "folderList"), "0|0") << "the unread folders looked usable behind the box";
    EXPECT_EQ(State(report, "환경 설정", "rightsList"), "0|0") << "the unread rights looked usable behind the box";
    EXPECT_TRUE(Varied(Shot(settings, "settings-database-held-behind-box.png")));
    EXPECT_TRUE(Varied(Shot(box, "settings-database-held-box.png")));
    ScreenShot("settings-database-held-box-screen.png");
    Key(box, "Return");
    ASSERT_TRUE(test::WaitFor([&] { return ProgramBox(main).empty(); }, 10000)) << "the box stayed";
    EXPECT_EQ(State(report, "환경 설정", "folderList"), "0|0");
    EXPECT_TRUE(program.Running()) << "a busy file ended the program";
    hold->Release();
    EXPECT_TRUE(WmCloseUntilGone("^환경 설정$", 15000));
    EXPECT_TRUE(program.Running());
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(20000), 1);
}

TEST_F(SettingsHeldEndToEndTest, SettingsOpenedWhileTheRegistryIsHeldAnswerAndSayTheyCannotBeRead) {
    ASSERT_TRUE(StartWindowManager());
    PrepareAlice();
    CChild program;
    std::string main;
    ASSERT_TRUE(StartLoggedIn(program, &main));

    auto hold = std::make_unique<test::CHeldDatabaseFile>(home + "/registry.db");
    ASSERT_TRUE(hold->ok);
    const auto held = std::chrono::steady_clock::now();
    const std::string settings = OpenSettings();
    ASSERT_FALSE(settings.empty()) << "the settings did not open while the registry was held";
    EXPECT_LT(std::chrono::steady_clock::now() - held, test::kHeldRegistryAtOnce)
        << "the settings opened only after the registry's wait";

    // The essential page waits for its values: disabled, and the windows answer.
    Shot(settings, "settings-registry-waiting.png");
    std::vector<int> answers;
    std::string box;
    ASSERT_TRUE(PingUntil(display, {settings, main},
                          [&] { return !(box = ProgramBox(main)).empty() || !program.Running(); }, 30000, &answers,
                          kAnswerMs))
        << "no box after the settings' read failed";
    ASSERT_FALSE(box.empty()) << "the program ended";
    EXPECT_GE(std::chrono::steady_clock::now() - held, std::chrono::seconds(8))
        << "the box came before the read had waited: " << ListedAnswers(answers);
    for (int a : answers)
        EXPECT_GE(a, 0) << "a window did not answer while the registry was held: " << ListedAnswers(answers);
    std::cout << "answers while held (ms): " << ListedAnswers(answers) << std::endl;
    EXPECT_TRUE(Varied(Shot(box, "settings-registry-held-box.png")));
    Key(box, "Return");
    ASSERT_TRUE(test::WaitFor([&] { return ProgramBox(main).empty(); }, 10000)) << "the box stayed";
    // The page that could not be read stays (disabled); the dialog is there
    // and answers, and the program goes on.
    EXPECT_TRUE(program.Running());
    EXPECT_FALSE(FindWindow("^환경 설정$").empty());
    EXPECT_GE(PingWindowMs(display, settings, kAnswerMs), 0);
    Shot(settings, "settings-registry-held.png");

    // Let go: the close box ends the dialog at once, and the main window
    // goes on answering.
    hold->Release();
    ASSERT_TRUE(WmCloseUntilGone("^환경 설정$", 15000)) << "the settings did not close";
    EXPECT_GE(PingWindowMs(display, main, kAnswerMs), 0);
    EXPECT_TRUE(program.Running());
}

} // namespace

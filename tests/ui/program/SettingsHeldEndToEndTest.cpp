// The real program's settings while another process holds "velodar.dat" or
// "registry.db" with an exclusive lock: the dialog opens at once and the
// windows go on answering (the window manager's ping, which a window thread
// that waits does not answer) while the reads wait off the window thread;
// when the hold outlasts the wait, the shared-folder lists are the database
// failure (its box, then the end with -1), never empty lists, and the
// settings that cannot be read are said in a box, never shown empty.

#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/store/AppDatabase.h"
#include "engine/store/SqlDatabase.h"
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

// Another process's exclusive hold on a database file, for as long as it lives.
class CHold {
public:
    explicit CHold(const std::string& path) {
        ok = m_db.Open(path) == 1 && m_db.SetSQL("BEGIN EXCLUSIVE") == 1 && m_db.Exec() == 1;
    }
    ~CHold() { Release(); }
    void Release() {
        if (!m_db.IsOpen())
            return;
        m_db.SetSQL("ROLLBACK");
        m_db.Exec();
        m_db.Close();
    }
    bool ok = false;

private:
    CSqlDatabase m_db;
};

class SettingsHeldEndToEndTest : public ProgramFixture {
protected:
    // A box of the program (its title is the program's) other than its main window.
    std::string ProgramBox(const std::string& main) {
        for (const std::string& w : Windows("Build 501"))
            if (w != main)
                return w;
        return {};
    }
};

TEST_F(SettingsHeldEndToEndTest, TheListsOfAHeldDatabaseAreADatabaseFailureAndTheWindowGoesOn) {
    ASSERT_TRUE(StartWindowManager());
    PrepareAlice();
    CChild program;
    std::string main;
    ASSERT_TRUE(StartLoggedIn(program, &main));

    // Another process (this test) holds the file: an exclusive transaction.
    CSqlDatabase holder;
    ASSERT_EQ(holder.Open(home + "/" + kAppDatabaseFile), 1);
    ASSERT_EQ(holder.SetSQL("BEGIN EXCLUSIVE"), 1);
    ASSERT_EQ(holder.Exec(), 1);

    const std::string settings = OpenSettings();
    ASSERT_FALSE(settings.empty()) << "the settings did not open";
    const auto opened = std::chrono::steady_clock::now();
    // The dialog stands while the read still waits for the lock: the window
    // thread does not wait on it.
    EXPECT_TRUE(program.Running());
    EXPECT_TRUE(ProgramFixture::Varied(Shot(settings, "settings-database-held.png")));

    // Then the failed read: the box, and the end with -1.
    std::string box;
    ASSERT_TRUE(test::WaitFor([&] {
        for (const std::string& w : Windows("Build 501"))
            if (w != main)
                box = w;
        return !box.empty() || !program.Running();
    }, 20000)) << "no box after the read failed";
    ASSERT_FALSE(box.empty()) << "the program ended without its box";
    EXPECT_GE(std::chrono::steady_clock::now() - opened, std::chrono::seconds(2))
        << "the box came before the read had waited";
    Shot(box, "settings-database-held-box.png");
    Key(box, "Return");
    EXPECT_EQ(program.Wait(20000), -255) << "the program did not end with -1";

    holder.SetSQL("ROLLBACK");
    holder.Exec();
    holder.Close();
}

TEST_F(SettingsHeldEndToEndTest, AFolderClickedWhileTheDatabaseIsHeldLeavesTheWindowAnsweringUntilItsFailure) {
    ASSERT_TRUE(StartWindowManager());
    const std::string report = dir.Str() + "/layout.txt";
    extraEnv["VELODAR_LAYOUT_REPORT"] = report;
    PrepareAlice();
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

    CHold hold(home + "/" + kAppDatabaseFile);
    ASSERT_TRUE(hold.ok);
    Click(settings, rowX, rowY);
    const auto clicked = std::chrono::steady_clock::now();
    // The lists and their buttons while they wait: disabled, and they look it.
    Shot(settings, "settings-folder-click-waiting.png");
    // The rights of the folder wait for the file: both windows answer
    // meanwhile, until the read gives up with the database failure.
    std::vector<int> answers;
    std::string box;
    ASSERT_TRUE(PingUntil(display, {settings, main},
                          [&] { return !(box = ProgramBox(main)).empty() || !program.Running(); }, 20000, &answers,
                          kAnswerMs))
        << "no box after the read failed";
    const auto failed = std::chrono::steady_clock::now();
    ASSERT_FALSE(box.empty()) << "the program ended without its box";
    EXPECT_GE(answers.size(), 6u) << "the failure came before the read had waited: " << ListedAnswers(answers);
    for (int a : answers)
        EXPECT_GE(a, 0) << "a window did not answer while the database was held: " << ListedAnswers(answers);
    EXPECT_GE(failed - clicked, std::chrono::seconds(4)) << "the box came before the read had waited";
    std::cout << "answers while held (ms): " << ListedAnswers(answers) << std::endl;
    Shot(settings, "settings-folder-click-held.png");
    Shot(box, "settings-folder-click-held-box.png");
    Key(box, "Return");
    EXPECT_EQ(program.Wait(20000), -255) << "the program did not end with -1";
}

TEST_F(SettingsHeldEndToEndTest, SettingsOpenedWhileTheRegistryIsHeldAnswerAndSayTheyCannotBeRead) {
    ASSERT_TRUE(StartWindowManager());
    PrepareAlice();
    CChild program;
    std::string main;
    ASSERT_TRUE(StartLoggedIn(program, &main));

    auto hold = std::make_unique<CHold>(home + "/registry.db");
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

// The real program's history dialog while another process holds
// "registry.db" with an exclusive lock: a click on "History" on the server
// explorer page opens the dialog at once, greyed, saying what it waits for,
// and every window answers meanwhile; 닫기 leaves it at once and the page
// behind takes its clicks while the file is still held; opened again it
// fills when the hold ends. A hold past the registry's wait is said in a
// box over a list that stays greyed, and the next opening reads it.

#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/browse/BrowseHistory.h"
#include "support/HeldDatabaseFile.h"
#include "support/WaitFor.h"
#include "ui/program/ProgramFixture.h"

using namespace velodar;
using namespace velodar::e2e;

namespace {

// A window answers within this many milliseconds; far below the
// registry's wait of 10 seconds.
constexpr int kAnswerMs = 1000;

// Where the explorer page's parts sit in the main window (the page starts
// at y 74): its tab, "History", "접속" and "다운로드".
constexpr int kPageTop = 74;
constexpr int kExplorerTabX = 338 + 34, kExplorerTabY = 5 + 29;
constexpr int kHistoryX = 296 + 22, kHistoryY = kPageTop + 13;
constexpr int kConnectX = 146 + 32, kConnectY = kPageTop + 13;
constexpr int kDownloadX = 73 + 40, kDownloadY = kPageTop + 26 + 13;
constexpr const char* kHistoryTitle = "^히스토리 관리$";
constexpr const char* kEmptyIdLog = "아이디를 입력하시고 접속버튼을 누르시면 바로 그 사용자의 서버에 접속할수 있습니다.";

class HistoryHeldEndToEndTest : public ProgramFixture {
protected:
    // The history list's state line of the layout report: "<enabled>|<rows>",
    // empty while it is not on the screen.
    std::string ListState() const {
        std::istringstream in(ReadAll(report));
        const std::string head = "state 히스토리 관리|1161|";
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
    int LogCount(const std::string& line) const {
        const std::string text = LogText(home + "/Log");
        int n = 0;
        for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
            ++n;
        return n;
    }
    // "History" clicked on the page until the dialog comes (a loaded display
    // may pass over a click); its window, empty when none came.
    std::string OpenHistory(const std::string& main) {
        for (int i = 0; i < 3; ++i) {
            Click(main, kHistoryX, kHistoryY);
            const std::string dialog = WaitWindow(kHistoryTitle, 3000);
            if (!dialog.empty())
                return dialog;
        }
        return {};
    }
    std::string report;
};

TEST_F(HistoryHeldEndToEndTest, TheHistoryWaitsGreyedForAHeldRegistryWhileEveryWindowAnswers) {
    ASSERT_TRUE(StartWindowManager());
    report = dir.Str() + "/layout.txt";
    extraEnv["VELODAR_LAYOUT_REPORT"] = report;
    PrepareAlice();
    InAliceSettings([] {
        ASSERT_EQ(AddToBrowseHistory("carol"), 1);
        ASSERT_EQ(AddToBrowseHistory("bob"), 1);
    });
    CChild program;
    std::string main;
    ASSERT_TRUE(StartLoggedIn(program, &main));
    Click(main, kExplorerTabX, kExplorerTabY);

    // Another process holds the registry.
    auto hold = std::make_unique<test::CHeldDatabaseFile>(home + "/registry.db");
    ASSERT_TRUE(hold->ok);
    const auto held = std::chrono::steady_clock::now();
    std::string dialog = OpenHistory(main);
    ASSERT_FALSE(dialog.empty()) << "the history did not open while the registry was held";
    EXPECT_LT(std::chrono::steady_clock::now() - held, test::kHeldRegistryAtOnce)
        << "the history opened only after the registry's wait";
    EXPECT_TRUE(test::WaitFor([&] { return ListState() == "0|0"; }, 5000)) << ReadAll(report);
    EXPECT_TRUE(Varied(Shot(dialog, "history-registry-waiting.png")));
    std::vector<int> answers;
    PingUntil(display, {dialog, main},
              [&] { return std::chrono::steady_clock::now() - held >= std::chrono::seconds(3); }, 20000, &answers,
              kAnswerMs);
    for (int a : answers)
        EXPECT_GE(a, 0) << "a window did not answer while the registry was held: " << ListedAnswers(answers);
    std::cout << "answers while held (ms): " << ListedAnswers(answers) << std::endl;
    EXPECT_EQ(ListState(), "0|0") << "the list took input before it was read";

    // 닫기 (Escape) leaves it at once; the page behind takes its clicks,
    // the file still held.
    Key(dialog, "Escape");
    ASSERT_TRUE(test::WaitFor([&] { return FindWindow(kHistoryTitle).empty(); }, 5000))
        << "the waiting history could not be left";
    const int before = LogCount(kEmptyIdLog);
    Click(main, kDownloadX, kDownloadY);
    Click(main, kConnectX, kConnectY);
    EXPECT_TRUE(test::WaitFor([&] { return LogCount(kEmptyIdLog) > before; }, 5000))
        << "a click on the page was lost while the registry was held:\n"
        << LogText(home + "/Log");
    EXPECT_TRUE(ProgramBox(main).empty()) << "a box came while the file was only held";

    // Opened again, it fills when the hold ends.
    dialog = OpenHistory(main);
    ASSERT_FALSE(dialog.empty()) << "the history did not open again";
    EXPECT_TRUE(test::WaitFor([&] { return ListState() == "0|0"; }, 5000)) << ReadAll(report);
    hold->Release();
    EXPECT_TRUE(test::WaitFor([&] { return ListState() == "1|2"; }, 15000)) << ReadAll(report);
    EXPECT_NE(ReadAll(report).find("item 히스토리 관리|1161|0|bob"), std::string::npos) << ReadAll(report);
    EXPECT_TRUE(Varied(Shot(dialog, "history-registry-filled.png")));
    EXPECT_TRUE(ProgramBox(main).empty());
    Key(dialog, "Escape");
    ASSERT_TRUE(test::WaitFor([&] { return FindWindow(kHistoryTitle).empty(); }, 5000));

    // Held past the registry's wait: the box says so over the greyed list.
    hold = std::make_unique<test::CHeldDatabaseFile>(home + "/registry.db");
    ASSERT_TRUE(hold->ok);
    const auto heldAgain = std::chrono::steady_clock::now();
    dialog = OpenHistory(main);
    ASSERT_FALSE(dialog.empty());
    std::string box;
    answers.clear();
    ASSERT_TRUE(PingUntil(display, {dialog, main},
                          [&] { return !(box = ProgramBox(main)).empty() || !program.Running(); }, 30000, &answers,
                          kAnswerMs))
        << "no box after the history's read failed";
    ASSERT_FALSE(box.empty()) << "the program ended";
    EXPECT_GE(std::chrono::steady_clock::now() - heldAgain, std::chrono::seconds(8))
        << "the box came before the read had waited";
    for (int a : answers)
        EXPECT_GE(a, 0) << "a window did not answer while the registry was held: " << ListedAnswers(answers);
    EXPECT_EQ(ListState(), "0|0") << "the unread list looked usable behind the box";
    EXPECT_TRUE(Varied(Shot(box, "history-registry-held-box.png")));
    ScreenShot("history-registry-held-screen.png");
    Key(box, "Return");
    ASSERT_TRUE(test::WaitFor([&] { return ProgramBox(main).empty(); }, 10000)) << "the box stayed";
    EXPECT_EQ(ListState(), "0|0");
    Shot(dialog, "history-registry-unread.png");
    hold->Release();
    Key(dialog, "Escape");
    ASSERT_TRUE(test::WaitFor([&] { return FindWindow(kHistoryTitle).empty(); }, 5000));
    // The next opening reads it.
    dialog = OpenHistory(main);
    ASSERT_FALSE(dialog.empty());
    EXPECT_TRUE(test::WaitFor([&] { return ListState() == "1|2"; }, 10000)) << ReadAll(report);
    Key(dialog, "Escape");
    EXPECT_TRUE(program.Running());
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(20000), 1);
}

} // namespace

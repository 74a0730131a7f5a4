// The illegal-share scan as the settings page opens it, in the real program
// under a window manager: each click of "불법 공유 자료 체크" opens another
// window of its own while the settings stay open; both walk at once (each
// on its own worker), "닫기" of one ends that walk alone, the other walks on
// after the settings closed, and the program's exit ends what still walks.
// Pictures of the whole screen are kept.

#include <signal.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "support/WaitFor.h"
#include "ui/program/ProgramFixture.h"

using namespace velodar;
using namespace velodar::e2e;
namespace fs = std::filesystem;

namespace {

// The essential settings page's "불법 공유 자료 체크" (dialog coordinates).
constexpr int kScanButtonX = 620;
constexpr int kScanButtonY = 107;
// The scan window's "검색 시작" and "닫기" (window coordinates).
constexpr int kStartX = 330;
constexpr int kCloseX = 412;
constexpr int kButtonsY = 298;
// Enough files and listed words that a walk lasts well beyond the steps.
constexpr int kFiles = 4000;
constexpr int kWords = 60000;

class IllegalShareEndToEndTest : public ProgramFixture {
protected:
    // Every file's name holds "bad", the last of many listed words, so each
    // file is a finding and each look-up reads the whole list.
    void PrepareLongScan() {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((home + "/badword.db").c_str(), &db), SQLITE_OK);
        std::string sql = "BEGIN; CREATE TABLE badword(oneword TEXT, req TEXT);";
        for (int i = 0; i < kWords; ++i)
            sql += "INSERT INTO badword VALUES('listed" + std::to_string(i) + "','Y');";
        sql += "INSERT INTO badword VALUES('bad','X'); COMMIT;";
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        for (int i = 0; i < kFiles; ++i)
            std::ofstream(home + "/share/bad " + std::to_string(i) + ".avi") << "x";
    }
    // The walks that run in the program now (their workers carry a name).
    int Walks(pid_t pid) {
        int count = 0;
        std::error_code ec;
        for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
            std::string name;
            std::ifstream(task.path() / "comm") >> name;
            if (name == "velodar-scan")
                ++count;
        }
        return count;
    }
    std::vector<std::string> ScanWindows() { return Windows("^불법 공유 자료 확인$"); }
    // A window of its own goes under the settings and the main window when
    // they are clicked, as any other window does: brought up again first,
    // as a person does from the task bar.
    bool Raise(const std::string& id) {
        Shell("DISPLAY=" + display + " timeout 5 xdotool windowactivate --sync " + id + " 2>/dev/null");
        return test::WaitFor([&] {
            const std::vector<std::string> order = StackingOrder(display);
            return StackingIndex(order, id) > StackingIndex(order, WindowId());
        }, 3000);
    }
    // "검색 시작" of a scan window, brought up first, until `walks` walks run;
    // clicked again (as a person does) when the window manager had put the
    // main window back over it before the click came.
    bool StartWalk(const std::string& id, int walks) {
        for (int attempt = 0; attempt < 5; ++attempt) {
            Raise(id);
            Click(id, kStartX, kButtonsY);
            if (test::WaitFor([&] { return Walks(m_pid) == walks; }, 3000))
                return true;
        }
        return false;
    }
    pid_t m_pid = -1;
};

} // namespace

TEST_F(IllegalShareEndToEndTest, TwoScanWindowsAtOnceAndClosingOneLeavesTheOtherWalking) {
    ASSERT_TRUE(StartWindowManager());
    PrepareAlice();
    PrepareLongScan();
    CChild program;
    std::string main;
    ASSERT_TRUE(StartLoggedIn(program, &main));
    m_pid = program.Pid();
    const std::string settings = OpenSettings();
    ASSERT_FALSE(settings.empty());
    Shot(settings, "illegal-share-settings.png");

    // The first click: a window of its own, on top as it opens; set below
    // the settings' button, "검색 시작" starts its walk.
    Click(settings, kScanButtonX, kScanButtonY);
    ASSERT_TRUE(test::WaitFor([&] { return ScanWindows().size() == 1; }, 10000)) << "the first click opened no scan";
    const std::string first = ScanWindows().front();
    Shell("DISPLAY=" + display + " xdotool windowmove --sync " + first + " 20 400 2>/dev/null");
    ASSERT_TRUE(StartWalk(first, 1)) << "the first scan did not start";
    // The settings still take clicks: the second click opens a second one,
    // and it walks beside the first.
    Click(settings, kScanButtonX, kScanButtonY);
    ASSERT_TRUE(test::WaitFor([&] { return ScanWindows().size() == 2; }, 10000))
        << "the second click opened no second scan (the first blocks the settings?)";
    std::string second;
    for (const std::string& id : ScanWindows())
        if (id != first)
            second = id;
    ASSERT_FALSE(second.empty());
    Shell("DISPLAY=" + display + " xdotool windowmove --sync " + second + " 540 400 2>/dev/null");
    EXPECT_FALSE(FindWindow("^환경 설정$").empty());
    const bool bothWalk = StartWalk(second, 2);
    ScreenShot("illegal-share-both-started.png");
    ASSERT_TRUE(bothWalk) << "the second scan did not start; walks: " << Walks(program.Pid());
    // Both list their findings while they walk.
    EXPECT_TRUE(test::WaitFor([&] {
        const QImage a = Shot(first, "illegal-share-first-walking.png");
        const QImage b = Shot(second, "illegal-share-second-walking.png");
        return ProgramFixture::Varied(a.copy(20, 40, 400, 200)) && ProgramFixture::Varied(b.copy(20, 40, 400, 200));
    }, 15000)) << "no findings listed";
    ScreenShot("illegal-share-two-walking.png");

    // "닫기" of the first: its window and its walk go, the second walks on.
    Raise(first);
    Click(first, kCloseX, kButtonsY);
    ASSERT_TRUE(test::WaitFor([&] { return ScanWindows().size() == 1; }, 10000)) << "the first scan did not close";
    EXPECT_EQ(ScanWindows().front(), second);
    EXPECT_TRUE(test::WaitFor([&] { return Walks(program.Pid()) == 1; }, 10000));
    EXPECT_EQ(Walks(program.Pid()), 1) << "closing one scan ended the other's walk";
    EXPECT_TRUE(Viewable(second));

    // The settings close; the second scan stays open and walking.
    ASSERT_TRUE(WmCloseUntilGone("^환경 설정$"));
    EXPECT_TRUE(Viewable(second));
    EXPECT_EQ(Walks(program.Pid()), 1) << "the walk ended with the settings (or before its time)";
    ScreenShot("illegal-share-one-walking-after-settings.png");

    // The exit ends the walk that still runs, and the program ends as usual.
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(20000), 1);
}

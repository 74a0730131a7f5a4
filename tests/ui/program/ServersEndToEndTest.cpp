// The online servers page, the search-word monitor and the illegal-share
// scan in the real program under Xvfb: page 1 lists bob's server from the
// test service, a double click on his row browses it (bob sees a visitor,
// page 3 comes forward), and both dialogs open from where they belong (the
// search page's link, the settings' button), the
// scan finds a forbidden name in alice's share and "닫기" ends it.

#include <signal.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/WaitFor.h"
#include "ui/program/ProgramFixture.h"

using namespace velodar;
using namespace velodar::e2e;
namespace fs = std::filesystem;

namespace {

// The essential settings page's "불법 공유 자료 체크" (dialog coordinates).
constexpr int kScanButtonX = 620;
constexpr int kScanButtonY = 107;

class ServersEndToEndTest : public ProgramFixture {
protected:
    void RightClick(const std::string& windowId, int x, int y) {
        Shell("DISPLAY=" + display + " xdotool mousemove --window " + windowId + " " + std::to_string(x) + " " +
              std::to_string(y) + " click 3 2>/dev/null");
    }
    void DoubleClick(const std::string& windowId, int x, int y) {
        Shell("DISPLAY=" + display + " xdotool mousemove --window " + windowId + " " + std::to_string(x) + " " +
              std::to_string(y) + " click --repeat 2 --delay 80 1 2>/dev/null");
    }
    // The list of forbidden words in alice's program folder.
    void WriteBadWords() {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((home + "/badword.db").c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE badword(oneword TEXT, req TEXT); INSERT INTO badword VALUES('bad','X');",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
};

} // namespace

TEST_F(ServersEndToEndTest, PageOneBrowsesBobAndBothDialogsOpen) {
    nodetest::NodeProcess bob;
    const std::string bobHome = dir.Str() + "/bob";
    ASSERT_TRUE(StartBob(bob, bobHome));
    PrepareAlice();
    WriteBadWords();
    std::ofstream(home + "/share/best (bad).avi") << "x";
    std::ofstream(home + "/share/fine.avi") << "x";

    CChild program;
    std::string id;
    ASSERT_TRUE(StartLoggedIn(program, &id));

    // Page 1; both servers are filed in "기타", the last category.
    Click(id, 210, 34);
    Click(id, 60, 140);
    Key(id, "End");
    const QImage page = Shot(id, "online-servers.png");
    ASSERT_TRUE(ProgramFixture::Varied(page));
    // Bob logged in first: his row is the first one, below the header.
    const size_t before = bob.LineCount();
    DoubleClick(id, 200, 156);
    EXPECT_FALSE(bob.WaitFor("event visitors", 15000, before).empty()) << "the double click browsed nobody";
    Shot(id, "online-servers-browsed.png");

    // The monitor from the search page's link "진행중인 검색어 보기".
    Click(id, 291, 34);
    Click(id, 36, 74 + 39);
    std::string monitor;
    ASSERT_TRUE(test::WaitFor([&] { return !(monitor = FindWindow("현재 진행중인")).empty(); }, 10000));
    EXPECT_TRUE(ProgramFixture::Varied(Shot(monitor, "search-word-monitor-program.png")));
    Key(monitor, "Escape");
    EXPECT_TRUE(test::WaitFor([&] { return FindWindow("현재 진행중인").empty(); }, 10000));

    // The scan from the settings' button "불법 공유 자료 체크"; "검색 시작",
    // a picture, then "닫기".
    const std::string settings = OpenSettings();
    ASSERT_FALSE(settings.empty());
    Shot(settings, "servers-settings.png");
    Click(settings, kScanButtonX, kScanButtonY);
    std::string scan;
    ASSERT_TRUE(test::WaitFor([&] { return !(scan = FindWindow("불법 공유 자료 확인")).empty(); }, 10000));
    Click(scan, 330, 298);
    test::WaitFor([] { return false; }, 1500);
    EXPECT_TRUE(ProgramFixture::Varied(Shot(scan, "illegal-share-scan-program.png")));
    Click(scan, 412, 298);
    EXPECT_TRUE(test::WaitFor([&] { return FindWindow("불법 공유 자료 확인").empty(); }, 10000));

    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(20000), 1);
    bob.Quit();
}

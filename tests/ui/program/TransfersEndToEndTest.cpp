// The real program under Xvfb against the test service and one velodar-node:
// a file link handed to the running program queues the download, which
// page 4 shows until it is complete; the friend manager opens from the
// header's user-management button and adds a friend, written to
// "velodar.dat" at once. Pictures of page 4 and both tabs of the manager.

#include <signal.h>
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "support/WaitFor.h"
#include "ui/program/ProgramFixture.h"
#include "ui/program/ProgramSteps.h"

using namespace velodar;
using namespace velodar::e2e;

namespace {

class TransfersEndToEndTest : public ProgramFixture {};

// Points of the friend manager (window coordinates): the friend tab's add
// button and the deny tab.
constexpr int kAddX = 47;
constexpr int kAddY = 302;
constexpr int kDenyTabX = 130;
constexpr int kDenyTabY = 24;

// The friends "velodar.dat" holds, in table order ("" when unreadable).
std::string Friends(const std::string& file) {
    sqlite3* db = nullptr;
    std::string ids;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT UserID FROM FriendList", -1, &stmt, nullptr) == SQLITE_OK)
            while (sqlite3_step(stmt) == SQLITE_ROW)
                ids += std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))) + ";";
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return ids;
}

} // namespace

TEST_F(TransfersEndToEndTest, ALinkReachesPageFourAndTheFriendManagerAddsAFriend) {
    nodetest::NodeProcess bob;
    const std::string bobHome = dir.Str() + "/bob";
    ASSERT_TRUE(StartBob(bob, bobHome));
    const std::string data = ShareRandomFile(bobHome, "link.bin", 300000, 17);

    PrepareAlice();
    CChild program;
    std::string id;
    ASSERT_TRUE(StartLoggedIn(program, &id));

    // The link from a second start: page 4 comes forward and the file arrives.
    CChild second;
    ASSERT_TRUE(StartProgram(second, {"vel://|file|bob|\\s|link.bin|300000|/"}));
    EXPECT_EQ(second.Wait(15000), 1);
    EXPECT_TRUE(test::WaitFor([&] { return ReadAll(home + "/down/link.bin") == data; }, 20000))
        << "the linked file did not arrive whole";
    // A few ticks for the page to show the end.
    const QImage page = Shot(id, "transfers-page.png");
    EXPECT_TRUE(ProgramFixture::Varied(page));

    // The header's user-management button opens the manager on its friend tab.
    Click(id, 766, 11);
    std::string manager;
    ASSERT_TRUE(test::WaitFor([&] { return !(manager = FindWindow("친구 관리")).empty(); }, 10000));
    EXPECT_TRUE(ProgramFixture::Varied(Shot(manager, "friends-friend-tab.png")));
    Click(manager, kAddX, kAddY);
    std::string add;
    ASSERT_TRUE(test::WaitFor([&] { return !(add = FindWindow("^추가$")).empty(); }, 10000));
    TypeText(add, "carol");
    EXPECT_TRUE(ProgramFixture::Varied(Shot(add, "friends-add-dialog.png")));
    Key(add, "Return");
    EXPECT_TRUE(test::WaitFor([&] { return Friends(home + "/velodar.dat") == "carol;"; }, 10000))
        << Friends(home + "/velodar.dat");
    Shot(manager, "friends-friend-tab-added.png");
    Click(manager, kDenyTabX, kDenyTabY);
    EXPECT_TRUE(ProgramFixture::Varied(Shot(manager, "friends-deny-tab.png")));

    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(20000), 1);
    bob.Quit();
}

namespace {

// Files the download folder holds whole (no partial files).
int Arrived(const std::string& folder) {
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        n += entry.path().filename().string().rfind("_velodar_", 0) != 0;
    return n;
}

constexpr int kPageTop = 74;
constexpr int kTransfersTabX = 453;

} // namespace

// A queue of 3,000 one-byte files of bob, restored stopped from "rtfl.db":
// page 4, Ctrl+A and 다시전송 send them all again; Ctrl+A and 전송중지 stop
// them all. Every row of "rtfl.db" then says cancelled for each file that
// did not arrive, none is left failed or running, the worker takes nothing
// more, and after kill -9 and a start the page shows the same queue.
TEST_F(TransfersEndToEndTest, SelectAllResendThenStopOnThreeThousandItemsAgreesWithTheStore) {
    constexpr int kItems = 3000;
    nodetest::NodeProcess bob;
    const std::string bobHome = dir.Str() + "/bob";
    ASSERT_TRUE(StartBob(bob, bobHome));
    MakeManyFiles(bobHome + "/share/many", kItems);

    PrepareAlice();
    ASSERT_NO_FATAL_FAILURE(RestoreManyQueue(home, "bob", kItems));
    CChild program;
    std::string id;
    ASSERT_TRUE(StartLoggedIn(program, &id));
    ASSERT_TRUE(test::WaitFor([&] { return LogHas(home + "/Log", "모든 사용자 리스트를 받았습니다."); }, 15000));
    Click(id, kTransfersTabX, 34);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    Shot(id, "transfers-bulk-restored.png");

    // The first row, then all of them, then the button.
    const int firstRowY = kPageTop + 52 + 24 + 8;
    const auto selectAll = [&] {
        Click(id, 150 + 150, firstRowY);
        Key(id, "ctrl+a");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    };
    selectAll();
    Click(id, 86 + 41, kPageTop + 26 + 13); // 다시전송
    ASSERT_TRUE(test::WaitFor([&] { return Arrived(home + "/down") >= 2; }, 30000)) << "the resend fetched nothing";
    selectAll();
    Click(id, 5 + 40, kPageTop + 26 + 13); // 전송중지
    // Settled: every file either arrived (its row gone) or stopped (its row cancelled).
    int arrived = 0;
    EXPECT_TRUE(test::WaitFor(
        [&] {
            arrived = Arrived(home + "/down");
            return RtflCount(home, "State=8") + arrived == kItems && RtflCount(home, "1") + arrived == kItems;
        },
        30000))
        << arrived << " arrived, " << RtflCount(home, "State=8") << " rows cancelled of " << RtflCount(home, "1");
    EXPECT_LT(arrived, kItems / 2) << "the stop came long before the end";
    std::this_thread::sleep_for(std::chrono::milliseconds(3000));
    EXPECT_EQ(Arrived(home + "/down"), arrived) << "a file arrived after the stop";
    EXPECT_EQ(RtflCount(home, "State<>8"), 0);
    EXPECT_EQ(RtflCount(home, "ErrorMessage LIKE '%상대방서버%'"), 0);
    EXPECT_TRUE(ProgramFixture::Varied(Shot(id, "transfers-bulk-stopped.png")));

    program.Signal(SIGKILL);
    program.Wait(10000);
    CChild again;
    ASSERT_TRUE(StartLoggedIn(again, &id));
    // The login brings the home page forward; page 4 is chosen after it.
    std::this_thread::sleep_for(std::chrono::milliseconds(4000));
    Click(id, kTransfersTabX, 34);
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    EXPECT_TRUE(ProgramFixture::Varied(Shot(id, "transfers-bulk-restarted.png")));
    EXPECT_EQ(RtflCount(home, "State=8"), kItems - arrived);
    again.Signal(SIGTERM);
    EXPECT_EQ(again.Wait(20000), 1);
    bob.Quit();
}

// The real program under Xvfb against the test service and one velodar-node:
// a file link handed to the running program queues the download, which
// page 4 shows until it is complete; the friend manager opens from the
// header's user-management button and adds a friend, written to
// "velodar.dat" at once. Pictures of page 4 and both tabs of the manager.

#include <signal.h>
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>

#include "support/WaitFor.h"
#include "ui/program/ProgramFixture.h"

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
    std::string data(300000, '\0');
    std::mt19937 gen(17);
    for (auto& ch : data)
        ch = static_cast<char>(gen());
    std::ofstream(bobHome + "/share/link.bin", std::ios::binary) << data;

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

// The real program under a window manager, bob's node as the peer: all
// 3,000 files of bob's folder are selected and downloaded, and carol's
// restored queue holds every one of their names already. Each name asks "동일한 이름의 파일이 목록에 존재합니다…"; 예 on
// the first replaces carol's item, 취소 on the second ends the command:
// nothing after it is asked or queued.

#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>

#include "support/WaitFor.h"
#include "ui/program/ProgramFixture.h"
#include "ui/program/ProgramSteps.h"

using namespace velodar;
using namespace velodar::e2e;
namespace fs = std::filesystem;

namespace {

class QueueCancelEndToEndTest : public ProgramFixture {
protected:
    void DoubleClick(const std::string& windowId, int x, int y) {
        Shell("DISPLAY=" + display + " xdotool mousemove --window " + windowId + " " + std::to_string(x) + " " +
              std::to_string(y) + " click --repeat 2 --delay 80 1 2>/dev/null");
    }
    // Clicks a box's button (at a share of the box's width, on its button
    // row) until the box has gone: a click made while the window manager
    // still settles the box may be passed over. true when it went.
    bool ClickUntilGone(const std::string& box, const QImage& picture, double xShare) {
        const int x = static_cast<int>(picture.width() * xShare);
        const int y = picture.height() - 24;
        return test::WaitFor(
            [&] {
                const auto open = Windows("Build 501");
                if (std::find(open.begin(), open.end(), box) == open.end())
                    return true;
                Click(box, x, y);
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                return false;
            },
            15000);
    }
    // The program's message boxes: its windows named like the main window
    // but for the main window itself.
    std::string Box(const std::string& mainId, const std::string& not_ = {}) {
        for (const std::string& w : Windows("Build 501"))
            if (w != mainId && w != not_)
                return w;
        return {};
    }
};

// Where the page's parts sit in the main window (the page starts at y 74).
constexpr int kPageTop = 74;
constexpr int kIdEditX = 42 + 50, kIdEditY = kPageTop + 13;
constexpr int kConnectX = 146 + 32, kConnectY = kPageTop + 13;
constexpr int kDownloadX = 73 + 40, kDownloadY = kPageTop + 26 + 13;
constexpr int kListX = 216 + 3 + 60;
constexpr int kFirstRowY = kPageTop + 52 + 24 + 8;

} // namespace

TEST_F(QueueCancelEndToEndTest, CancelOnTheSecondOfThreeThousandBoxesEndsTheDownloadOfTheSelection) {
    constexpr int kFiles = 3000;
    ASSERT_TRUE(StartWindowManager());
    nodetest::NodeProcess bob;
    const std::string bobHome = dir.Str() + "/bob";
    ASSERT_TRUE(StartBob(bob, bobHome));
    MakeManyFiles(bobHome + "/share/many", kFiles);

    // Carol's queue, restored stopped: every name of bob's folder.
    PrepareAlice();
    ASSERT_NO_FATAL_FAILURE(RestoreManyQueue(home, "carol", kFiles));
    CChild program;
    std::string id;
    ASSERT_TRUE(StartLoggedIn(program, &id));
    ASSERT_TRUE(test::WaitFor([&] { return LogHas(home + "/Log", "모든 사용자 리스트를 받았습니다."); }, 15000));

    // Page 3, bob's ID, 접속; his share, then its folder "many" (the row
    // after ".."), all its rows and 다운로드, as a person selects them.
    Click(id, 338 + 34, 5 + 29);
    Click(id, kIdEditX, kIdEditY);
    TypeText(id, "bob");
    Click(id, kConnectX, kConnectY);
    ASSERT_TRUE(test::WaitFor([&] { return LogHas(home + "/Log", "\"bob\" 서버를 탐색합니다.(접속시간 : 최대 5 sec)"); },
                              10000));
    ASSERT_EQ(Windows("Build 501"), std::vector<std::string>{id}) << "only the main window bears the title";
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    DoubleClick(id, kListX, kFirstRowY);
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    DoubleClick(id, kListX, kFirstRowY + 16);
    // Bob's 3,000 rows come in a few reports on loopback.
    std::this_thread::sleep_for(std::chrono::milliseconds(5000));
    Click(id, kListX, kFirstRowY + 16);
    Key(id, "ctrl+a");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Shot(id, "queue-cancel-selected.png");
    Click(id, kDownloadX, kDownloadY);

    // The first box: 예 (its default button).
    std::string first;
    ASSERT_TRUE(test::WaitFor([&] { return !(first = Box(id)).empty(); }, 30000)) << "no box came";
    const QImage firstPicture = Shot(first, "queue-cancel-first-box.png");
    ASSERT_TRUE(ProgramFixture::Varied(firstPicture));
    ASSERT_TRUE(ClickUntilGone(first, firstPicture, 0.22)) << "예 did not close the first box";
    // The second box, another window: 취소, the last button.
    std::string second;
    ASSERT_TRUE(test::WaitFor([&] { return !(second = Box(id, first)).empty(); }, 30000)) << "no second box came";
    const QImage secondPicture = Shot(second, "queue-cancel-second-box.png");
    ASSERT_TRUE(ClickUntilGone(second, secondPicture, 0.86)) << "취소 did not close the second box";

    // The command ended: the file answered 예 (the first row in the
    // listing's order) comes from bob - it is queued only once the command
    // has settled every question it asks - and then no box is open and none
    // of the other 2,999 names left carol's queue.
    std::vector<std::string> arrived;
    const auto arrivedFiles = [&] {
        arrived.clear();
        for (const auto& entry : fs::directory_iterator(home + "/down"))
            if (entry.is_regular_file() && entry.path().filename().string().rfind("_velodar", 0) != 0)
                arrived.push_back(entry.path().filename().string());
        return arrived;
    };
    ASSERT_TRUE(test::WaitFor([&] { return arrivedFiles().size() == 1 && ReadAll(home + "/down/" + arrived[0]) == "x"; },
                              30000))
        << "the file answered 예 did not come\n" << LogText(home + "/Log") << FolderListing(home + "/down");
    const std::string replaced = arrived[0];
    EXPECT_TRUE(test::WaitFor([&] { return RtflCount(home, "UserID='bob'") == 0; }, 15000));
    EXPECT_TRUE(Box(id).empty()) << "a box came after 취소";
    EXPECT_EQ(RtflCount(home, "UserID='carol'"), kFiles - 1);
    EXPECT_EQ(RtflCount(home, "UserID='carol' AND FileName='" + replaced + "'"), 0) << replaced;
    // The page shows what the queues hold; the window answers.
    Click(id, 453, 34); // page 4
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_TRUE(ProgramFixture::Varied(Shot(id, "queue-cancel-after.png")));
    EXPECT_TRUE(Box(id).empty()) << "a box came after 취소";
    EXPECT_EQ(arrivedFiles(), std::vector<std::string>{replaced}) << "nothing more was fetched";

    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(20000), 1);
    bob.Quit();
}

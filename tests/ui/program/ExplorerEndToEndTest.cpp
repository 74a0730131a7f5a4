// The real program under Xvfb browses bob's node on page 3: bob's ID typed
// into the page's edit, his share opened, a folder of three files in two
// sub-folders downloaded through the folder dialog, the files arriving
// whole. Pictures of the page and of the dialog are kept.

#include <signal.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <utility>

#include "support/WaitFor.h"
#include "ui/program/ProgramFixture.h"

using namespace velodar;
using namespace velodar::e2e;
namespace fs = std::filesystem;

namespace {

class ExplorerEndToEndTest : public ProgramFixture {
protected:
    void DoubleClick(const std::string& windowId, int x, int y) {
        Shell("DISPLAY=" + display + " xdotool mousemove --window " + windowId + " " + std::to_string(x) + " " +
              std::to_string(y) + " click --repeat 2 --delay 80 1 2>/dev/null");
    }
    static std::string Data(std::size_t size, unsigned seed) {
        std::string data(size, '\0');
        std::mt19937 gen(seed);
        for (auto& ch : data)
            ch = static_cast<char>(gen());
        return data;
    }
};

// Where the page's parts sit in the main window (the page starts at y 74).
constexpr int kPageTop = 74;
constexpr int kIdEditX = 42 + 50, kIdEditY = kPageTop + 13;
constexpr int kConnectX = 146 + 32, kConnectY = kPageTop + 13;
constexpr int kDownloadX = 73 + 40, kDownloadY = kPageTop + 26 + 13;
constexpr int kListX = 216 + 3 + 60;

} // namespace

TEST_F(ExplorerEndToEndTest, BrowsesBobAndDownloadsAFolderThroughTheDialog) {
    nodetest::NodeProcess bob;
    const std::string bobHome = dir.Str() + "/bob";
    ASSERT_TRUE(StartBob(bob, bobHome));
    const fs::path folder = fs::path(bobHome) / "share" / "dir";
    fs::create_directories(folder / "x");
    fs::create_directories(folder / "y");
    const std::pair<std::string, std::string> files[] = {
        {"a.bin", Data(150000, 1)}, {"x/b.bin", Data(60000, 2)}, {"y/c.bin", Data(90000, 3)}};
    for (const auto& [name, data] : files)
        std::ofstream(folder / name, std::ios::binary) << data;

    PrepareAlice();
    CChild program;
    std::string id;
    ASSERT_TRUE(StartLoggedIn(program, &id));
    ASSERT_TRUE(test::WaitFor([&] { return LogHas(home + "/Log", "모든 사용자 리스트를 받았습니다."); }, 15000));

    // Page 3, bob's ID, "접속".
    Click(id, 338 + 34, 5 + 29);
    Click(id, kIdEditX, kIdEditY);
    TypeText(id, "bob");
    Click(id, kConnectX, kConnectY);
    ASSERT_TRUE(test::WaitFor([&] { return LogHas(home + "/Log", "\"bob\" 서버를 탐색합니다.(접속시간 : 최대 5 sec)"); },
                              10000));
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    EXPECT_TRUE(ProgramFixture::Varied(Shot(id, "explorer-page.png")));

    // The share is the only row of the root; its folder "dir" the row after "..".
    const int firstRow = kPageTop + 52 + 24 + 8;
    DoubleClick(id, kListX, firstRow);
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    Shot(id, "explorer-share.png");
    Click(id, kListX, firstRow + 16);
    Click(id, kDownloadX, kDownloadY);

    std::string dialog;
    ASSERT_TRUE(test::WaitFor([&] { return !(dialog = FindWindow("폴더 다운로드")).empty(); }, 10000))
        << "the folder dialog did not open";
    EXPECT_TRUE(ProgramFixture::Varied(Shot(dialog, "folder-download-dialog.png")));
    Key(dialog, "Return");
    EXPECT_TRUE(test::WaitFor([&] { return LogHas(home + "/Log", "'\\s\\dir' 폴더를 다운로드 합니다"); }, 10000));
    bool whole = true;
    for (const auto& [name, data] : files) {
        const bool arrived =
            test::WaitFor([&, n = name, d = data] { return ReadAll(home + "/down/dir/" + n) == d; }, 20000);
        EXPECT_TRUE(arrived) << name << " did not arrive whole";
        whole = whole && arrived;
    }
    if (!whole) {
        std::string bobLines;
        for (const std::string& line : bob.Lines())
            bobLines += line + "\n";
        ADD_FAILURE() << "alice's log:\n"
                      << LogText(home + "/Log") << "\nher download folder:\n"
                      << FolderListing(home + "/down") << "\nher program's output:\n"
                      << ReadAll(dir.Str() + "/velodar.out") << "\nbob's node said:\n"
                      << bobLines;
    }
    Shot(id, "explorer-after-download.png");

    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(20000), 1);
    bob.Quit();
}

// A folder of Hangul and Latin names downloaded: the event log's line
// "'\s\음악' 폴더를 다운로드 합니다" and the transfer page's folders, where
// "\" stands beside Hangul and beside Latin, draw it one way. The pictures
// are kept for a person to look at; the glyphs themselves are checked by the
// font's own test.
TEST_F(ExplorerEndToEndTest, AFolderOfHangulAndLatinNamesShowsItsBackslashesOneWay) {
    nodetest::NodeProcess bob;
    const std::string bobHome = dir.Str() + "/bob";
    ASSERT_TRUE(StartBob(bob, bobHome));
    const fs::path folder = fs::path(bobHome) / "share" / "음악";
    fs::create_directories(folder / "edge" / "한글폴더");
    fs::create_directories(folder / "2005" / "하위2");
    fs::create_directories(folder / "longdir");
    const std::pair<std::string, std::string> files[] = {{"edge/한글폴더/a.bin", Data(40000, 1)},
                                                         {"2005/하위2/e.txt", Data(30000, 2)},
                                                         {"longdir/short.txt", Data(20000, 3)}};
    for (const auto& [name, data] : files)
        std::ofstream(folder / name, std::ios::binary) << data;

    PrepareAlice();
    CChild program;
    std::string id;
    ASSERT_TRUE(StartLoggedIn(program, &id));
    ASSERT_TRUE(test::WaitFor([&] { return LogHas(home + "/Log", "모든 사용자 리스트를 받았습니다."); }, 15000));
    Click(id, 338 + 34, 5 + 29);
    Click(id, kIdEditX, kIdEditY);
    TypeText(id, "bob");
    Click(id, kConnectX, kConnectY);
    ASSERT_TRUE(test::WaitFor([&] { return LogHas(home + "/Log", "\"bob\" 서버를 탐색합니다.(접속시간 : 최대 5 sec)"); },
                              10000));
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    const int firstRow = kPageTop + 52 + 24 + 8;
    DoubleClick(id, kListX, firstRow);
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    Click(id, kListX, firstRow + 16);
    Click(id, kDownloadX, kDownloadY);
    std::string dialog;
    ASSERT_TRUE(test::WaitFor([&] { return !(dialog = FindWindow("폴더 다운로드")).empty(); }, 10000))
        << "the folder dialog did not open";
    Key(dialog, "Return");
    EXPECT_TRUE(test::WaitFor([&] { return LogHas(home + "/Log", "'\\s\\음악' 폴더를 다운로드 합니다"); }, 10000))
        << LogText(home + "/Log");
    // At once, while the line still stands in the event log's last rows.
    Shot(id, "backslash-event-log-line.png");
    for (const auto& [name, data] : files)
        EXPECT_TRUE(test::WaitFor([&, n = name, d = data] { return ReadAll(home + "/down/음악/" + n) == d; }, 20000))
            << name << " did not arrive whole\n" << FolderListing(home + "/down");
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    EXPECT_TRUE(ProgramFixture::Varied(Shot(id, "backslash-event-log.png")));
    // The transfer page (page 4) with the folders' rows.
    Click(id, 95 + 8 + 4 * 81 + 30, 5 + 29);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_TRUE(ProgramFixture::Varied(Shot(id, "backslash-transfers.png")));

    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(20000), 1);
    bob.Quit();
}

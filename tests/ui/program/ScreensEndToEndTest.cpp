// The real program under Xvfb with long real values in every list: a deep
// Korean folder tree with long names on bob's node, a file of 1.5 GB that
// alice asks for (its price refused, the row stays), 150 servers in one
// category, a search
// whose answers carry the deep path. Every page and the two dialogs of the
// main window are pictured at the default 800x600 and at the screen's full
// size, for a person to look at (build/ui-shots/screen-*.png).

#include <signal.h>

#include <gtest/gtest.h>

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

class ScreensEndToEndTest : public ProgramFixture {
protected:
    void DoubleClick(const std::string& windowId, int x, int y) {
        Shell("DISPLAY=" + display + " xdotool mousemove --window " + windowId + " " + std::to_string(x) + " " +
              std::to_string(y) + " click --repeat 2 --delay 80 1 2>/dev/null");
    }
    // Each page through its button, pictured as screen-<size>-<page>.png.
    void ShootPages(const std::string& id, const std::string& size) {
        for (int page = 0; page < 6; ++page) {
            Click(id, kPageButtonX[page], 34);
            std::this_thread::sleep_for(std::chrono::milliseconds(600));
            EXPECT_TRUE(Varied(Shot(id, "screen-" + size + "-" + kPageNames[page] + ".png"))) << kPageNames[page];
        }
    }

    static constexpr int kPageButtonX[6] = {131, 210, 291, 372, 453, 534};
    static constexpr const char* kPageNames[6] = {"home", "servers", "search", "explorer", "transfers", "serverop"};
    static constexpr int kPageTop = 74;
};

} // namespace

TEST_F(ScreensEndToEndTest, EveryPageAndDialogWithLongValuesAtBothSizes) {
    // A window manager in the display: without one a resized window is not
    // told its new size and paints only part of it.
    ASSERT_TRUE(StartWindowManager());
    nodetest::NodeProcess bob;
    const std::string bobHome = dir.Str() + "/bob";
    fs::path deep = fs::path(bobHome) / "a";
    for (const char* f : {"음악모음", "가요 그리고 팝송", "2005년 봄 발라드 모음", "느린 곡들만 모아 둔 곳", "노래방 반주 a&amp;b",
                          "마지막 폴더 이름은 아주 길다"})
        deep /= f;
    fs::create_directories(deep);
    std::ofstream(deep / "아주 긴 이름의 노래 파일 melody 2005년 봄 발라드 (리마스터 특별판).mp3") << "melody";
    fs::create_directories(fs::path(bobHome) / "z");
    const std::uintmax_t bigSize = 1500ull * 1024 * 1024;
    {
        std::ofstream(fs::path(bobHome) / "z" / "big-melody-backup.bin");
        fs::resize_file(fs::path(bobHome) / "z" / "big-melody-backup.bin", bigSize);
    }
    const auto p = service.Ports();
    ASSERT_TRUE(bob.Start({"--home", bobHome, "--list-host", "127.0.0.1", "--list-port", std::to_string(p.list),
                           "--cash-port", std::to_string(p.cash), "--probe-port", std::to_string(p.probe),
                           "--auth-port", std::to_string(p.auth), "--poll-ms", "2", "--accept-poll-ms", "20"}));
    fs::create_directories(bobHome + "/down");
    for (const std::string& cmd : std::vector<std::string>{"set ServerName bob", "set AUTOPORT 1",
                                                           "share add a " + bobHome + "/a",
                                                           "share add z " + bobHome + "/z",
                                                           "set DownloadPath " + bobHome + "/down"})
        ASSERT_EQ(bob.Command(cmd).rfind("ok", 0), 0u) << cmd;
    ASSERT_EQ(bob.Command("connect bob pw2"), "ok connect bob");
    ASSERT_FALSE(bob.WaitFor("event listdone", 10000).empty());
    EXPECT_TRUE(test::WaitFor(
        [&] {
            const std::string r = bob.Command("index");
            return r.rfind("ok index ", 0) == 0 && std::stoi(r.substr(9)) >= 1;
        },
        10000))
        << bob.Command("index");
    // Three-digit counts in one category.
    for (int i = 0; i < 150; ++i) {
        testservice::ServerRecord r;
        r.category = 0;
        r.userId = "server" + std::to_string(1000 + i);
        r.title = "A title as long as titles come, fifty bytes: " + std::to_string(i);
        r.title.resize(50, 'x');
        r.ipv4 = 0x7F000001;
        r.tcpPort = 9;
        r.ping = 12345;
        service.List().AddListedServer(r);
    }

    PrepareAlice();
    CChild program;
    std::string id;
    ASSERT_TRUE(StartLoggedIn(program, &id));
    ASSERT_TRUE(test::WaitFor([&] { return LogHas(home + "/Log", "모든 사용자 리스트를 받았습니다."); }, 15000));

    // The explorer, six levels down bob's deep tree: ".." and one folder each.
    Click(id, 372, 34);
    Click(id, 42 + 50, kPageTop + 13);
    TypeText(id, "bob");
    Click(id, 146 + 32, kPageTop + 13);
    ASSERT_TRUE(test::WaitFor([&] { return LogHas(home + "/Log", "\"bob\" 서버를 탐색합니다."); }, 10000));
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    const int firstRow = kPageTop + 52 + 24 + 8;
    const int listX = 216 + 3 + 60;
    DoubleClick(id, listX, firstRow);
    for (int level = 0; level < 6; ++level) {
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        DoubleClick(id, listX, firstRow + 16);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(800));

    // A search whose answers carry the deep path and the big size.
    Click(id, 291, 34);
    Click(id, 160, kPageTop + 13);
    TypeText(id, "melody");
    Key(id, "Return");
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));

    // The big file's row with its size (the price of a file this big is more
    // than alice's points, so it stays in the list).
    CChild second;
    ASSERT_TRUE(StartProgram(second, {"vel://|file|bob|\\z|big-melody-backup.bin|" + std::to_string(bigSize) + "|/"}));
    EXPECT_EQ(second.Wait(15000), 1);
    ASSERT_TRUE(test::WaitFor([&] { return fs::exists(home + "/down"); }, 5000));
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));

    ShootPages(id, "800x600");
    WmMaximise(id, true);
    // The window lays itself out and paints at its new size.
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    ShootPages(id, "maximised");
    WmMaximise(id, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));

    // The completed-transfers dialog from page 5, and the friend manager.
    Click(id, 534, 34);
    Click(id, 341 + 50, kPageTop + 26 + 13);
    std::string dialog;
    if (test::WaitFor([&] { return !(dialog = FindWindow("전송 완료된 목록")).empty(); }, 5000)) {
        EXPECT_TRUE(Varied(Shot(dialog, "screen-completed-transfers.png")));
        Key(dialog, "Escape");
    } else {
        ADD_FAILURE() << "the completed-transfers dialog did not open";
    }
    Click(id, 766, 11);
    std::string manager;
    if (test::WaitFor([&] { return !(manager = FindWindow("친구 관리")).empty(); }, 5000)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        // Pictured for a person; the friend-tab run checks this window's picture.
        Shot(manager, "screen-friend-manager.png");
        Key(manager, "Escape");
    } else {
        ADD_FAILURE() << "the friend manager did not open";
    }

    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(20000), 1);
    bob.Quit();
}

// Every window of the real program under a window manager (openbox) shows
// exactly its own caption: the title the window manager reads
// (_NET_WM_NAME, and the older WM_NAME) carries nothing appended. The
// header band's menu offers the about box only; Enter closes the settings
// dialog as its default button; a link with no browser to open it is told
// in the program's own box; and the terminal the program was
// started from stays free of the web engine's start-up report on the
// software drawing path while a real warning still shows.

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include "support/WaitFor.h"
#include "ui/program/ProgramFixture.h"

using namespace velodar;
using namespace velodar::e2e;
namespace fs = std::filesystem;

namespace {

constexpr const char* kTitle = "벨로다 2.01 (Build 501)";
constexpr int kPageTop = 74;
// The search page's link "진행중인 검색어 보기" (page coordinates).
constexpr int kSearchLinkX = 36;
constexpr int kSearchLinkY = 39;

class CaptionsEndToEndTest : public ProgramFixture {
protected:
    void SetUp() override {
        ProgramFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // No browser on this machine: nothing on the PATH opens an address.
        const std::string bin = dir.Str() + "/no-browser";
        fs::create_directories(bin);
        extraEnv["PATH"] = bin;
        extraEnv["BROWSER"] = "";
        extraEnv["DEFAULT_BROWSER"] = "";
        extraEnv["XDG_CURRENT_DESKTOP"] = "";
        extraEnv["DE"] = "";
        // Nothing of the user's own logging rules.
        extraEnv["QT_LOGGING_RULES"] = "";
        extraEnv["QT_LOGGING_CONF"] = "";
        extraEnv["XDG_CONFIG_HOME"] = dir.Str() + "/config";
    }

    // A text property of a window as the window manager reads it; empty
    // when it is not set.
    std::string Property(const std::string& id, const char* name) {
        const std::string text = Shell("DISPLAY=" + display + " xprop -id " + id + " " + name + " 2>/dev/null");
        const auto open = text.find(" = \"");
        const auto close = text.rfind('"');
        if (open == std::string::npos || close == std::string::npos || close < open + 4)
            return {};
        return text.substr(open + 4, close - open - 4);
    }

    // Both titles of the window are exactly the caption; its picture is kept.
    void ExpectCaption(const std::string& id, const std::string& caption, const std::string& shot) {
        ASSERT_FALSE(id.empty()) << "no window for \"" << caption << "\"";
        // The window manager reads the title as the program sets it.
        test::WaitFor([&] { return Property(id, "_NET_WM_NAME") == caption; }, 20000);
        EXPECT_EQ(Property(id, "_NET_WM_NAME"), caption);
        EXPECT_EQ(Property(id, "WM_NAME"), caption);
        if (!shot.empty())
            FramedShot(id, shot);
    }

    // The window with the window manager's frame around it (its title bar
    // shows the caption as a user reads it), saved beside the other shots.
    void FramedShot(const std::string& id, const std::string& name) {
        Shot(id, name);
        int x = 0, y = 0, width = 0, height = 0;
        std::istringstream info(Shell("DISPLAY=" + display + " xwininfo -id " + id + " 2>/dev/null"));
        for (std::string line; std::getline(info, line);) {
            const auto colon = line.find(':');
            if (colon == std::string::npos)
                continue;
            const int v = std::atoi(line.c_str() + colon + 1);
            if (line.find("Absolute upper-left X") != std::string::npos)
                x = v;
            else if (line.find("Absolute upper-left Y") != std::string::npos)
                y = v;
            else if (line.find("  Width") != std::string::npos)
                width = v;
            else if (line.find("  Height") != std::string::npos)
                height = v;
        }
        int left = 0, right = 0, top = 0, bottom = 0;
        const std::string extents =
            Shell("DISPLAY=" + display + " xprop -id " + id + " _NET_FRAME_EXTENTS 2>/dev/null");
        if (const auto eq = extents.find('='); eq != std::string::npos)
            std::sscanf(extents.c_str() + eq + 1, " %d, %d, %d, %d", &left, &right, &top, &bottom);
        const QImage framed = QGuiApplication::primaryScreen()
                                  ->grabWindow(0, x - left, y - top, width + left + right, height + top + bottom)
                                  .toImage();
        const fs::path shots = fs::path(BinDir()).parent_path() / "ui-shots";
        framed.save(QString::fromStdString((shots / ("framed-" + name)).string()));
    }

    // The window whose caption is exactly `caption` (a pattern of it).
    std::string WaitExactly(const std::string& pattern, int ms = 10000) { return WaitWindow("^" + pattern + "$", ms); }

    void RightClick(const std::string& id, int x, int y) {
        Shell("DISPLAY=" + display + " xdotool mousemove --window " + id + " " + std::to_string(x) + " " +
              std::to_string(y) + " click 3 2>/dev/null");
    }
    void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
    std::string Out() { return ReadAll(dir.Str() + "/velodar.out"); }

    // The message boxes: windows of the application's title other than the
    // main window.
    std::string WaitBox(const std::string& main, int ms = 10000) {
        std::string box;
        test::WaitFor([&] {
            const std::string ids = Shell("DISPLAY=" + display + " xdotool search --onlyvisible --name '^벨로다 2\\.01 "
                                          "\\(Build 501\\)$' 2>/dev/null");
            std::istringstream in(ids);
            for (std::string w; in >> w;)
                if (w != main) {
                    box = w;
                    return true;
                }
            return false;
        }, ms);
        return box;
    }
};

} // namespace

TEST_F(CaptionsEndToEndTest, EveryWindowShowsExactlyItsCaption) {
    ASSERT_TRUE(StartWindowManager());
    PrepareAlice();
    CChild program;
    std::string main;
    ASSERT_TRUE(StartLoggedIn(program, &main));
    ExpectCaption(main, kTitle, "caption-main.png");

    // The header band's menu: the about box, and nothing that opens the
    // search-word monitor or the scan.
    RightClick(main, 40, 40);
    Pause(500);
    Key(main, "w");
    Pause(1500);
    EXPECT_TRUE(FindWindow("현재 진행중인").empty()) << "the header menu opened the search-word monitor";
    Key(main, "Escape");
    RightClick(main, 40, 40);
    Pause(500);
    Key(main, "i");
    Pause(1500);
    EXPECT_TRUE(FindWindow("불법 공유 자료").empty()) << "the header menu opened the illegal-share scan";
    Key(main, "Escape");
    RightClick(main, 40, 40);
    Pause(500);
    Key(main, "a");
    const std::string about = WaitExactly("정보");
    ExpectCaption(about, "정보", "caption-about.png");
    if (!about.empty()) {
        EXPECT_TRUE(WmCloseUntilGone("^정보$"));
    }

    // The settings dialog and its connection page.
    std::string settings = OpenSettings();
    // The id of the window that stands once the dialog has settled.
    Pause(1000);
    settings = WaitExactly("환경 설정");
    ExpectCaption(settings, "환경 설정", "caption-settings.png");
    ASSERT_FALSE(settings.empty());
    // At its smallest size every page reads whole (the connection page's
    // two-line port hint too), pictured page by page.
    Shell("DISPLAY=" + display + " xdotool windowsize " + settings + " 100 100");
    Pause(800);
    for (int page = 0; page < 4; ++page) {
        FramedShot(settings, "caption-settings-smallest-" + std::to_string(page) + ".png");
        Key(settings, "ctrl+Tab");
    }
    Shell("DISPLAY=" + display + " xdotool windowsize " + settings + " 720 560");
    Pause(800);
    // Enter in the description presses OK: the dialog closes.
    Click(settings, 200, 80);
    Pause(300);
    Key(settings, "Return");
    EXPECT_TRUE(test::WaitFor([&] { return FindWindow("^환경 설정$").empty(); }, 5000)) << "Enter left the settings open";

    // The notes box from its button.
    Click(main, 591 + 19, 15 + 19);
    const std::string notes = WaitExactly("쪽지함");
    ExpectCaption(notes, "쪽지함", "caption-notes.png");
    if (!notes.empty()) {
        EXPECT_TRUE(WmCloseUntilGone("^쪽지함$"));
    }

    // The completed-transfers dialog from page 5.
    Click(main, 534, 34);
    Click(main, 341 + 50, kPageTop + 26 + 13);
    const std::string completed = WaitExactly("전송 완료된 목록");
    ExpectCaption(completed, "전송 완료된 목록", "caption-completed.png");
    if (!completed.empty()) {
        EXPECT_TRUE(WmCloseUntilGone("^전송 완료된 목록$"));
    }

    // The search-word monitor from the search page's link.
    Click(main, 291, 34);
    Pause(500);
    Shot(main, "caption-search-page.png");
    Click(main, kSearchLinkX, kPageTop + kSearchLinkY);
    const std::string monitor = WaitExactly("현재 진행중인  검색어");
    ExpectCaption(monitor, "현재 진행중인  검색어", "caption-search-word-monitor.png");
    if (!monitor.empty()) {
        EXPECT_TRUE(WmCloseUntilGone("^현재 진행중인  검색어$"));
    }

    // The web page window from the help button.
    Click(main, 800 - 64 + 30, 2 * 22 + 11);
    const std::string help = WaitExactly("벨로다 - HELP", 15000);
    ExpectCaption(help, "벨로다 - HELP", "caption-help.png");
    if (!help.empty()) {
        EXPECT_TRUE(WmCloseUntilGone("^벨로다 - HELP$"));
    }

    EXPECT_TRUE(program.Running());
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(20000), 1);
}

// Started as the README says, from a terminal, on the software drawing
// path (the virtual display has no GPU): what the program printed holds no
// report of the web engine's start-up, though the engine ran (the home
// page and the advertising window), and a real warning (no browser for a
// link) still reaches the terminal.
TEST_F(CaptionsEndToEndTest, TheTerminalStaysQuietUnlessSomethingFailed) {
    PrepareAlice();
    CChild program;
    std::string main;
    ASSERT_TRUE(StartLoggedIn(program, &main));
    // The engine's helper processes run once it has started.
    ASSERT_TRUE(test::WaitFor(
        [&] { return !Shell("pgrep -P " + std::to_string(program.Pid()) + " QtWebEngineProc").empty(); }, 30000))
        << Out();
    Pause(3000);
    std::string settings = OpenSettings();
    ASSERT_FALSE(settings.empty());
    Click(settings, 330, 22);
    const std::string box = WaitBox(main);
    ASSERT_FALSE(box.empty()) << "the link's failure was not told";
    // The program's own box, with its title, pictured (its text is Korean).
    ExpectCaption(box, kTitle, "caption-no-browser-box.png");
    ASSERT_TRUE(test::WaitFor([&] { return !Out().empty(); }, 5000));
    const std::string out = Out();
    for (const char* report : {"qt.webenginecontext", "GL Type", "Init Parameters", "No suitable graphics backend",
                               "Cannot create platform OpenGL context"})
        EXPECT_EQ(out.find(report), std::string::npos) << report << " in:\n" << out;
    // The failure itself still reaches the terminal.
    EXPECT_NE(out.find("browser"), std::string::npos) << out;
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(20000), 1);
}

// The user's own logging rules stand first: asked for, the web engine's
// start-up report reaches the terminal as the rules say.
TEST_F(CaptionsEndToEndTest, TheUsersOwnLoggingRulesStandFirst) {
    extraEnv["QT_LOGGING_RULES"] = "qt.webenginecontext.info=true";
    PrepareAlice();
    CChild program;
    std::string main;
    ASSERT_TRUE(StartLoggedIn(program, &main));
    EXPECT_TRUE(test::WaitFor([&] { return Out().find("qt.webenginecontext") != std::string::npos; }, 30000))
        << Out();
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(20000), 1);
}

// A web page is a guest of the real program, under Xvfb with a window
// manager: its script boxes are the program's own small boxes and block
// nothing (a confirm loop on the root page before the login, an alert loop
// on the home page, an advert's alert), a busy page lets go when the person
// goes home, and the help window opens every time from every help button,
// however it was closed.

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <QRect>

#include "engine/registry/RegistryRoutines.h"
#include "engine/store/AppDatabase.h"
#include "engine/update/UpdateVersions.h"
#include "nodetest/NodeProcess.h"
#include "support/HttpTestServer.h"
#include "support/WaitFor.h"
#include "ui/program/ProgramFixture.h"
#include "ui/program/ProgramSteps.h"

using namespace velodar;
using namespace velodar::e2e;

namespace {

constexpr const char* kTooOften =
    "너무 자주 뜨는 웹 페이지의 알림 창을 막았습니다.";
// A page's help button and the main window's page buttons (window coordinates).
constexpr int kPageHelpX = 800 - 30 + 11, kPageHelpY = 74 + 29 + 11;
constexpr int kHeaderHelpX = 800 - 64 + 30, kHeaderHelpY = 2 * 22 + 11;
constexpr int kHomeButtonX = 266 + 40, kHomeButtonY = 74 + 26 + 13;
int PageButtonX(int page) { return 95 + 8 + page * 81 + 30; }
constexpr int kPageButtonY = 5 + 29;

class WebGuestEndToEndTest : public WebProgramFixture {
protected:
    // The script boxes up: the small windows with the application's title.
    std::vector<std::string> Boxes() {
        std::vector<std::string> boxes;
        for (const std::string& w : Windows("Build 501"))
            if (const int width = Width(w); width > 0 && width < 600)
                boxes.push_back(w);
        return boxes;
    }
    bool BoxUp(const std::string& box) {
        const auto boxes = Boxes();
        return std::find(boxes.begin(), boxes.end(), box) != boxes.end();
    }
    std::string WaitBox(int ms = 15000) {
        std::string box;
        test::WaitFor([&] {
            const std::vector<std::string> b = Boxes();
            if (!b.empty())
                box = b.front();
            return !b.empty();
        }, ms);
        return box;
    }
    // The notes box opens and closes: the main window answers.
    bool MainWindowAnswers(const std::string& id) {
        Activate(id);
        return OpenNotesBox(id) && WmCloseUntilGone("쪽지함");
    }
    // The main window raised and the page chosen (page -1: none, for the
    // header's button every page shows); then how often path was asked for,
    // before the help button's click.
    std::size_t ToPage(const std::string& id, int page, const char* path) {
        Activate(id);
        if (page >= 0) {
            Click(id, PageButtonX(page), kPageButtonY);
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        return web.RequestCount(path);
    }
    // A click on a box's rightmost button (취소, or the alert's 확인), again
    // while the box stays up; true when it went.
    bool AnswerBox(const std::string& box) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            const std::string g = Shell("DISPLAY=" + display + " xdotool getwindowgeometry --shell " + box);
            const auto w = g.find("WIDTH="), h = g.find("HEIGHT=");
            if (w == std::string::npos || h == std::string::npos)
                return !BoxUp(box);
            Click(box, std::atoi(g.c_str() + w + 6) - 50, std::atoi(g.c_str() + h + 7) - 20);
            if (test::WaitFor([&] { return !BoxUp(box); }, 2000))
                return true;
        }
        return false;
    }
    int Lines(const std::string& text) {
        const std::string log = LogText(home + "/Log");
        int lines = 0;
        for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++lines;
        return lines;
    }

    void TearDown() override {
        bob.Quit();
        ProgramFixture::TearDown();
    }

    nodetest::NodeProcess bob;
};

} // namespace

// A confirm loop on the root page asks before the login: the login goes on
// all the same, the box is the program's own, and the page asking again and
// again is answered at once with one line in the event log.
TEST_F(WebGuestEndToEndTest, AConfirmLoopOnTheRootPageBlocksNeitherTheLoginNorTheWindow) {
    ASSERT_TRUE(StartWeb({
        {"/", "<html><head><title>root</title></head><body><script>"
              "setInterval(function () { confirm('정말 떠나시겠습니까?'); }, 300);</script></body></html>"},
        {"/loginProc.php", "<html><head><title>home</title></head><body><script>"
                           "setInterval(function () { confirm('로그인 후 확인?'); }, 300);"
                           "</script><h2 style='font-family:NanumGothic'>홈</h2></body></html>"},
    }));
    CChild program;
    std::string id;
    ASSERT_TRUE(StartAliceOnWeb(program, &id));
    ASSERT_TRUE(test::WaitFor([&] { return web.RequestCount("/loginProc.php") >= 1; }, 20000)) << Out();
    std::string box = WaitBox();
    ASSERT_FALSE(box.empty()) << "no box of the program's own";
    EXPECT_TRUE(Windows("Javascript").empty()) << "the engine's own box came";
    Shot(box, "web-confirm-box.png");
    EXPECT_TRUE(MainWindowAnswers(id)) << "the main window is locked by the page's box";
    // Answered three times: the fourth is answered at once, told once.
    for (int i = 0; i < 3 && !(box = WaitBox(8000)).empty(); ++i)
        EXPECT_TRUE(AnswerBox(box)) << "box " << i << " did not answer its button";
    EXPECT_TRUE(test::WaitFor([&] { return Lines(kTooOften) >= 1; }, 15000)) << LogText(home + "/Log");
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    EXPECT_TRUE(Boxes().empty()) << "a page that asks too often still gets boxes";
    EXPECT_EQ(Lines(kTooOften), 1);
    Shot(id, "web-confirm-quiet.png");
    EXPECT_TRUE(program.Running());
    Stop(program);
}

// An alert loop on the home page, and an alert in the advert: the advert
// shows none, the home page's box leaves the window usable, a click on the
// page's button is answered once the page was quietened, and HOME loads the
// home page (ending the box that is up).
TEST_F(WebGuestEndToEndTest, AnAlertLoopOnTheHomePageLeavesTheProgramUsable) {
    ASSERT_TRUE(StartWeb({
        {"/", "<html><head><title>root</title></head><body>root</body></html>"},
        {"/adv/adv.html", "<html><body style='margin:0;background:#ffd'><script>alert('광고 알림');"
                          "</script><b>광고</b></body></html>"},
        {"/loginProc.php", "<html><head><title>home</title></head><body style='margin:0'>"
                           "<button style='width:400px;height:150px' onclick=\"fetch('/clicked?'+Date.now())\">누르기"
                           "</button><script>var n=0;setInterval(function(){alert('알림 '+(++n));},300);"
                           "</script></body></html>"},
        {"/clicked", "ok"},
    }));
    CChild program;
    std::string id;
    ASSERT_TRUE(StartAliceOnWeb(program, &id));
    ASSERT_TRUE(test::WaitFor([&] { return web.RequestCount("/loginProc.php") >= 1; }, 20000)) << Out();
    std::string box = WaitBox();
    ASSERT_FALSE(box.empty());
    Shot(box, "web-alert-box.png");
    Shot(id, "web-alert-over-main.png");
    EXPECT_TRUE(MainWindowAnswers(id));
    for (int i = 0; i < 3 && !(box = WaitBox(8000)).empty(); ++i)
        EXPECT_TRUE(AnswerBox(box)) << "box " << i << " did not answer its button";
    ASSERT_TRUE(test::WaitFor([&] { return Lines(kTooOften) >= 1; }, 15000)) << LogText(home + "/Log");
    ASSERT_TRUE(test::WaitFor([&] { return Boxes().empty(); }, 5000));
    // The person's click on the page: answered at once.
    Activate(id);
    Click(id, 200, 74 + 52 + 70);
    EXPECT_TRUE(test::WaitFor([&] { return web.RequestCount("/clicked") >= 1; }, 3000)) << "the click was not answered";
    // The click lets boxes come again; HOME ends the one up and loads the home page.
    const std::size_t roots = web.RequestCount("/");
    box = WaitBox(5000);
    Click(id, kHomeButtonX, kHomeButtonY);
    EXPECT_TRUE(test::WaitFor([&] { return web.RequestCount("/") > roots; }, 8000)) << "HOME did not load";
    EXPECT_TRUE(test::WaitFor([&] { return Boxes().empty(); }, 8000));
    EXPECT_TRUE(web.RequestCount("/adv/adv.html") >= 1);
    EXPECT_TRUE(Windows("Javascript").empty());
    Shot(id, "web-alert-home-again.png");
    EXPECT_TRUE(program.Running());
    Stop(program);
}

// A page that runs without end: HOME leaves it within seconds and loads the home page.
TEST_F(WebGuestEndToEndTest, ABusyPageLetsGoWhenThePersonGoesHome) {
    ASSERT_TRUE(StartWeb({
        {"/", "<html><head><title>root</title></head><body style='margin:0'>"
              "<div style='width:600px;height:300px;background:#48c'></div></body></html>"},
        {"/loginProc.php", "<html><head><title>busy</title></head><body>"
                           "<script>setTimeout(function(){while(true){}},1500);</script>"
                           "<h2>바쁜 페이지</h2></body></html>"},
    }));
    CChild program;
    std::string id;
    ASSERT_TRUE(StartAliceOnWeb(program, &id));
    ASSERT_TRUE(test::WaitFor([&] { return web.RequestCount("/loginProc.php") >= 1; }, 20000)) << Out();
    std::this_thread::sleep_for(std::chrono::milliseconds(3000));
    const std::size_t roots = web.RequestCount("/");
    Activate(id);
    const auto asked = std::chrono::steady_clock::now();
    Click(id, kHomeButtonX, kHomeButtonY);
    ASSERT_TRUE(test::WaitFor([&] { return web.RequestCount("/") > roots; }, 15000)) << "HOME asked nothing";
    // The home page's blue block on the screen.
    auto blueShown = [&] { return HomeBlockPixels(Shot(id, "web-busy-left.png")) > 500; };
    const bool left = test::WaitFor(blueShown, 15000);
    EXPECT_TRUE(left) << "the home page is not shown";
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(10));
    EXPECT_TRUE(MainWindowAnswers(id));
    Stop(program);
}

// The help window opens every time: from the server-operation page (its
// help page not found), closed by its close box, then from the same page,
// my transfers and the header's help button.
TEST_F(WebGuestEndToEndTest, TheHelpWindowOpensEveryTimeFromEveryHelpButton) {
    ASSERT_TRUE(StartWeb({
        {"/", "<html><head><title>root</title></head><body>root</body></html>"},
        {"/help/menual1.php", "<html><head><title>help</title></head><body><h3>도움말 1</h3></body></html>"},
    }));
    CChild program;
    std::string id;
    ASSERT_TRUE(StartAliceOnWeb(program, &id));
    enum class EClose { Box, BoxAtOnce, Escape };
    struct Step {
        const char* name;
        int page;  // -1: the header's button
        const char* path;
        EClose close;
    };
    const std::vector<Step> steps = {{"server op", 5, "/help/menual2.php", EClose::Box},
                                     {"server op again", 5, "/help/menual2.php", EClose::Box},
                                     {"server op a third time", 5, "/help/menual2.php", EClose::BoxAtOnce},
                                     {"my transfers", 4, "/help/menual7.php", EClose::Escape},
                                     {"header", -1, "/help/menual1.php", EClose::Box},
                                     {"header again", -1, "/help/menual1.php", EClose::Box},
                                     {"server op at last", 5, "/help/menual2.php", EClose::Box}};
    int shot = 0;
    for (const Step& step : steps) {
        // The help window stands over the main window's top, where every
        // help button is: it is closed before each click.
        EXPECT_TRUE(FindWindow("벨로다 - HELP").empty()) << step.name << ": the help window is still up";
        const std::size_t asked = ToPage(id, step.page, step.path);
        if (step.page >= 0)
            Click(id, kPageHelpX, kPageHelpY);
        else
            Click(id, kHeaderHelpX, kHeaderHelpY);
        const std::string help = WaitWindow("벨로다 - HELP", 15000);
        EXPECT_FALSE(help.empty())
            << step.name << ": the help window did not open (" << web.RequestCount(step.path) - asked
            << " requests of its page)\n" << Out();
        if (help.empty())
            continue;
        if (step.close == EClose::BoxAtOnce) {
            EXPECT_TRUE(WmCloseUntilGone("벨로다 - HELP")) << step.name;
            continue;
        }
        EXPECT_TRUE(test::WaitFor([&] { return web.RequestCount(step.path) > asked; }, 15000)) << step.name;
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        Shot(help, "web-help-" + std::to_string(++shot) + ".png");
        switch (step.close) {
        case EClose::Escape:
            // Escape closes no web window: it stays, and the next request reuses it.
            Key(help, "Escape");
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            EXPECT_FALSE(FindWindow("벨로다 - HELP").empty()) << "Escape closed the help window";
            EXPECT_TRUE(WmCloseUntilGone("벨로다 - HELP"));
            break;
        default:
            EXPECT_TRUE(WmCloseUntilGone("벨로다 - HELP")) << step.name << ": the close box did not close it";
        }
    }
    EXPECT_TRUE(program.Running());
    Stop(program);
}

// The home page's renderer killed twice, far enough apart that the page is
// loaded again each time: a person's click on its program link still opens
// the link (bob's file arrives), and the page's script still starts no
// download (no save question, one line in the event log).
TEST_F(WebGuestEndToEndTest, AfterTwoKilledRenderersAProgramLinkOpensAndAScriptsDownloadIsRefused) {
    ASSERT_TRUE(StartWeb({
        {"/", "<html><head><title>root</title></head><body>root</body></html>"},
        {"/loginProc.php",
         "<html><head><title>home</title></head><body style='margin:0'>"
         "<a href='vel://|file|bob|\\s|f.bin|200000|/' style='display:block;width:500px;height:160px;"
         "background:#cfc'>bob의 파일</a><script>var n=0;var t=setInterval(function(){"
         "if(++n>3){clearInterval(t);return;}var a=document.createElement('a');"
         "a.href='/dl.bin?'+n;a.download='evil'+n+'.sh';document.body.appendChild(a);a.click();},700);"
         "</script></body></html>"},
    }));
    const std::string bobHome = dir.Str() + "/bob";
    ASSERT_TRUE(StartBob(bob, bobHome));
    const std::string data = ShareRandomFile(bobHome, "f.bin", 200000, 7);
    web.SetRoute("/dl.bin", ShellScriptFile());
    CChild program;
    std::string id;
    ASSERT_TRUE(StartAliceOnWeb(program, &id));
    ASSERT_TRUE(test::WaitFor([&] { return web.RequestCount("/loginProc.php") == 1; }, 20000)) << Out();
    ASSERT_TRUE(test::WaitFor([&] { return web.RequestCount("/dl.bin") >= 3; }, 15000));
    for (int kill = 1; kill <= 2; ++kill) {
        std::vector<pid_t> renderers;
        ASSERT_TRUE(test::WaitFor([&] { return !(renderers = WebRenderers(program.Pid())).empty(); }, 15000));
        for (pid_t pid : renderers)
            ::kill(pid, SIGKILL);
        ASSERT_TRUE(test::WaitFor([&] { return web.RequestCount("/loginProc.php") == 1u + kill; }, 20000))
            << "the home page was not loaded again after kill " << kill;
        // The reloaded page's script asks again.
        ASSERT_TRUE(test::WaitFor([&] { return web.RequestCount("/dl.bin") >= 3u * (1 + kill); }, 15000)) << kill;
        if (kill == 1)
            // Past the time within which a second end shows the notice page.
            std::this_thread::sleep_for(std::chrono::milliseconds(10500));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_TRUE(Windows("다운로드한 파일을 저장할 곳을 선택해 주세요").empty()) << "a script's download asked";
    EXPECT_TRUE(LogHas(home + "/Log", "클릭 없이 시작된 웹 페이지의 다운로드를 막았습니다."));
    Shot(id, "web-after-two-kills.png");
    // A person's click on the program link.
    Activate(id);
    Click(id, 200, 74 + 52 + 80);
    EXPECT_TRUE(test::WaitFor([&] { return ReadAll(home + "/down/f.bin") == data; }, 30000))
        << "the program link did nothing after the renderer was killed twice\n" << LogText(home + "/Log");
    EXPECT_EQ(FolderListing(home + "/down").find(".sh"), std::string::npos) << FolderListing(home + "/down");
    EXPECT_TRUE(program.Running());
    Stop(program);
}

// Logged out (the start's login dialog closed): the help window opens from
// the server-operation page, closes by its close box, and opens again from
// there and from the header.
TEST_F(WebGuestEndToEndTest, LoggedOutTheHelpWindowOpensAgainAfterItsCloseBox) {
    ASSERT_TRUE(StartWeb({
        {"/", "<html><head><title>root</title></head><body>root</body></html>"},
    }));
    PrepareAlice();
    PointAtWeb();
    InAliceSettings([] { g_AppDatabase.SetAutoLogin(0); });
    CChild program;
    ASSERT_TRUE(StartProgram(program));
    ASSERT_FALSE(WaitWindow("^로그인$", 30000).empty()) << Out();
    ASSERT_TRUE(WmCloseUntilGone("^로그인$"));
    std::string id;
    ASSERT_TRUE(test::WaitFor([&] { return !(id = MainWindowId()).empty(); }, 10000));
    for (int round = 0; round < 3; ++round) {
        const bool header = round == 2;
        const char* path = header ? "/help/menual1.php" : "/help/menual2.php";
        const std::size_t asked = ToPage(id, header ? -1 : 5, path);
        Click(id, header ? kHeaderHelpX : kPageHelpX, header ? kHeaderHelpY : kPageHelpY);
        const std::string help = WaitWindow("벨로다 - HELP", 15000);
        EXPECT_FALSE(help.empty())
            << "round " << round << ": the help window did not open (" << web.RequestCount(path) - asked
            << " requests of its page)";
        if (help.empty())
            continue;
        EXPECT_TRUE(test::WaitFor([&] { return web.RequestCount(path) > asked; }, 15000)) << round;
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        Shot(help, "web-help-logged-out-" + std::to_string(round) + ".png");
        EXPECT_TRUE(WmCloseUntilGone("벨로다 - HELP")) << round;
    }
    EXPECT_TRUE(program.Running());
    Stop(program);
}

// However the help window was left (its menu open, its page's box up,
// closed while its page still loaded, asked for twice at once, maximised,
// its renderer killed, moved), the next help button opens it,
// from every place that has one: the server-operation page, my transfers,
// the header, and the explorer's help and board buttons.
TEST_F(WebGuestEndToEndTest, TheHelpWindowOpensAgainHoweverItWasLeft) {
    ASSERT_TRUE(StartWeb({
        {"/", "<html><head><title>root</title></head><body>root</body></html>"},
        {"/help/menual7.php", "<html><head><title>help7</title></head><body>help7<script>"
                              "setTimeout(function(){alert('도움말 알림');},300);</script></body></html>"},
    }));
    // An account value of bob's own gives his server a board.
    service.Users().Update("bob", [](testservice::UserAccount& a) { a.accountValue = 1; });
    const std::string bobHome = dir.Str() + "/bob";
    ASSERT_TRUE(StartBob(bob, bobHome));
    web.SetHandler("/help/menual1.php", [](const test::HttpRequest&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(3000));
        return Html("<html><head><title>slow</title></head><body>slow help</body></html>");
    });
    web.SetRoute("/perboard/comm_list.php",
                 Html("<html><head><title>board</title></head><body><h3>bob의 게시판</h3></body></html>"));
    CChild program;
    std::string id;
    ASSERT_TRUE(StartAliceOnWeb(program, &id));
    ASSERT_TRUE(test::WaitFor([&] { return LogHas(home + "/Log", "모든 사용자 리스트를 받았습니다."); }, 15000));

    // Where each help button is: a page and a point of the main window.
    struct Opener {
        const char* name;
        int page; // -1: the header's button
        int x, y;
        const char* path;
    };
    // The explorer's buttons sit in its second row.
    constexpr int kExpButtonY = 74 + 26 + 2 + 11;
    const Opener serverOp{"server op", 5, kPageHelpX, kPageHelpY, "/help/menual2.php"};
    const Opener transfers{"my transfers", 4, kPageHelpX, kPageHelpY, "/help/menual7.php"};
    const Opener header{"header", -1, kHeaderHelpX, kHeaderHelpY, "/help/menual1.php"};
    const Opener explorerHelp{"explorer help", 3, 800 - 28 + 11, kExpButtonY, "/help/menual5.php"};
    const Opener explorerBoard{"explorer board", 3, 800 - 84 + 25, kExpButtonY, "/perboard/comm_list.php"};
    int shot = 0;
    // Opens the window from `o` (clicked `clicks` times at once); its id,
    // once the window is up and its page was asked for.
    const auto open = [&](const Opener& o, int clicks = 1) {
        const std::size_t asked = ToPage(id, o.page, o.path);
        Shell("DISPLAY=" + display + " xdotool mousemove --window " + id + " " + std::to_string(o.x) + " " +
              std::to_string(o.y) + " click --repeat " + std::to_string(clicks) + " --delay 60 1 2>/dev/null");
        const std::string caption = o.page == 3 && o.x < 760 ? "벨로다 - 게시판" : "벨로다 - HELP";
        const std::string help = WaitWindow(caption, 15000);
        EXPECT_FALSE(help.empty())
            << o.name << ": the web page window did not open\n" << LogText(home + "/Log");
        EXPECT_TRUE(test::WaitFor([&] { return web.RequestCount(o.path) > asked; }, 15000))
            << o.name << ": its page was not asked for";
        return help;
    };
    const auto closeBox = [&](const std::string& help, const char* why) {
        EXPECT_TRUE(WmCloseUntilGone("벨로다 - ")) << why << ": the close box did not close it";
        (void)help;
    };

    // Its menu open.
    std::string help = open(serverOp);
    ASSERT_FALSE(help.empty());
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    Shell("DISPLAY=" + display + " xdotool mousemove --window " + help + " 200 200 click 3 2>/dev/null");
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    Shot(help, "web-help-left-" + std::to_string(++shot) + "-menu.png");
    closeBox(help, "menu open");
    Shell("DISPLAY=" + display + " xdotool key Escape 2>/dev/null");

    // Its page's box up: the box goes with the window.
    help = open(transfers);
    ASSERT_FALSE(help.empty());
    const std::string box = WaitBox(10000);
    EXPECT_FALSE(box.empty()) << "the help page's alert gave no box";
    Shot(help, "web-help-left-" + std::to_string(++shot) + "-box.png");
    closeBox(help, "box up");
    EXPECT_TRUE(test::WaitFor([&] { return Boxes().empty(); }, 5000)) << "the page's box outlived its window";

    // Closed while its page still loads, then asked for again while that
    // load goes on.
    help = open(header);
    ASSERT_FALSE(help.empty());
    closeBox(help, "loading");
    help = open(serverOp, 2);
    ASSERT_FALSE(help.empty());
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    EXPECT_EQ(Windows("벨로다 - HELP").size(), 1u) << "a double click opened two windows";
    Shot(help, "web-help-left-" + std::to_string(++shot) + "-after-double-click.png");

    // Maximised, then closed: it comes back, and is given back its size.
    WmMaximise(help, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    closeBox(help, "maximised");
    help = open(serverOp);
    ASSERT_FALSE(help.empty());
    WmMaximise(help, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(800));

    // Its renderer killed while it is up, then closed; then killed again
    // while it is closed.
    for (pid_t pid : WebRenderers(program.Pid()))
        ::kill(pid, SIGKILL);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    closeBox(help, "renderer killed");
    help = open(transfers);
    ASSERT_FALSE(help.empty());
    ASSERT_FALSE(WaitBox(10000).empty());
    closeBox(help, "renderer killed, box up");
    for (pid_t pid : WebRenderers(program.Pid()))
        ::kill(pid, SIGKILL);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));

    // The explorer's buttons, bob browsed.
    Activate(id);
    Click(id, PageButtonX(3), kPageButtonY);
    Click(id, 42 + 50, 74 + 13);
    TypeText(id, "bob");
    Click(id, 146 + 32, 74 + 13);
    ASSERT_TRUE(test::WaitFor([&] { return LogHas(home + "/Log", "\"bob\" 서버를 탐색합니다.(접속시간 : 최대 5 sec)"); },
                              10000));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    help = open(explorerHelp);
    ASSERT_FALSE(help.empty());
    closeBox(help, "explorer help");
    help = open(explorerBoard);
    ASSERT_FALSE(help.empty());
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    Shot(help, "web-help-left-" + std::to_string(++shot) + "-board.png");
    // Moved, then closed.
    Shell("DISPLAY=" + display + " xdotool windowmove " + help + " 150 120 2>/dev/null");
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    closeBox(help, "moved");
    help = open(explorerHelp);
    ASSERT_FALSE(help.empty());
    closeBox(help, "explorer help");
    help = open(header);
    ASSERT_FALSE(help.empty());
    EXPECT_TRUE(test::WaitFor([&] { return web.RequestCount("/help/menual1.php") >= 2; }, 10000));
    std::this_thread::sleep_for(std::chrono::milliseconds(4000));
    Shot(help, "web-help-left-" + std::to_string(++shot) + "-header.png");
    closeBox(help, "header");
    EXPECT_TRUE(program.Running());
    Stop(program);
}

// A prompt on the home page: the program's box takes the person's answer,
// which reaches the page; the page's "leave this page?" then holds back
// no HOME, and a box that is up ends with it.
TEST_F(WebGuestEndToEndTest, APromptIsAnsweredAndALeaveQuestionHoldsNothingBack) {
    ASSERT_TRUE(StartWeb({
        {"/", "<html><head><title>root</title></head><body>root</body></html>"},
        {"/loginProc.php",
         "<html><head><title>home</title></head><body style='margin:0'>"
         "<button style='width:400px;height:150px' onclick=\"fetch('/clicked')\">누르기</button>"
         "<script>window.onbeforeunload=function(e){e.preventDefault();e.returnValue='x';return 'x';};"
         "window.addEventListener('load',function(){setTimeout(function(){"
         "var v=prompt('이름을 적어 주세요','기본');fetch('/answer?'+encodeURIComponent(v));},500);});"
         "</script></body></html>"},
        {"/answer", "ok"},
        {"/clicked", "ok"},
    }));
    CChild program;
    std::string id;
    ASSERT_TRUE(StartAliceOnWeb(program, &id));
    std::string box = WaitBox(20000);
    ASSERT_FALSE(box.empty()) << "no prompt box";
    Shot(box, "web-prompt-box.png");
    // The field holds the page's offer, selected or not: it is cleared first.
    Key(box, "ctrl+a BackSpace");
    TypeText(box, "bob");
    Key(box, "Return");
    ASSERT_TRUE(test::WaitFor([&] {
        for (const test::HttpRequest& r : web.Requests())
            if (r.path == "/answer")
                return true;
        return false;
    }, 10000)) << "the answer did not reach the page";
    for (const test::HttpRequest& r : web.Requests()) {
        if (r.path == "/answer") {
            EXPECT_EQ(r.target, "/answer?bob");
        }
    }
    // The person uses the page (so the engine would ask before leaving it), then HOME.
    Activate(id);
    Click(id, 200, 74 + 52 + 70);
    EXPECT_TRUE(test::WaitFor([&] { return web.RequestCount("/clicked") >= 1; }, 3000)) << "the click was not answered";
    const std::size_t roots = web.RequestCount("/");
    Click(id, kHomeButtonX, kHomeButtonY);
    EXPECT_TRUE(test::WaitFor([&] { return web.RequestCount("/") > roots; }, 8000)) << "HOME was held back";
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_TRUE(Boxes().empty()) << "a box asks to leave";
    EXPECT_TRUE(Windows("Javascript").empty());
    Shot(id, "web-left-after-leave-question.png");
    EXPECT_TRUE(program.Running());
    Stop(program);
}

// A page's box holds only its page: the login dialog up, the root page's
// alert comes over it, and 로그인 logs in at once with the box still up;
// logged in, the exit question up, the home page's alert comes over it, and
// 예 ends the program at once with the box still up. Each box stands over
// its own page.
TEST_F(WebGuestEndToEndTest, APagesBoxHoldsNeitherTheLoginNorTheExitQuestion) {
    ASSERT_TRUE(StartWindowManager());
    ASSERT_TRUE(web.Start());
    // Each page asks once the test says so (/go, then /go2): with a dialog up.
    const auto asking = [this](const char* title, const char* go, const char* text) {
        return Html(std::string("<html><head><title>") + title +
                    "</title></head><body style='margin:0'><div style='width:700px;height:330px;background:#48c'>"
                    "</div><script>var asked=false;setInterval(function(){if(asked)return;fetch('" + go +
                    "').then(function(r){return r.text();}).then(function(t){if(t==='yes'&&!asked){asked=true;alert('" +
                    text + "');}});},250);</script></body></html>");
    };
    web.SetRoute("/", asking("root", "/go", "루트 페이지의 알림"));
    web.SetRoute("/loginProc.php", asking("home", "/go2", "홈 페이지의 알림"));
    web.SetRoute("/go", Html("no"));
    web.SetRoute("/go2", Html("no"));
    PrepareAlice();
    PointAtWeb();
    InAliceSettings([] { g_AppDatabase.SetAutoLogin(0); });
    CChild program;
    ASSERT_TRUE(StartProgram(program));
    const std::string login = WaitWindow("^로그인$", 30000);
    ASSERT_FALSE(login.empty()) << Out();
    std::string id;
    ASSERT_TRUE(test::WaitFor([&] { return !(id = MainWindowId()).empty(); }, 10000));
    ASSERT_TRUE(test::WaitFor([&] { return web.RequestCount("/go") >= 1; }, 20000)) << "the root page did not load";
    web.SetRoute("/go", Html("yes"));
    std::string box = WaitBox();
    ASSERT_FALSE(box.empty()) << "the root page's alert gave no box";
    Shot(box, "web-box-root-alert.png");
    ScreenShot("web-box-over-login.png");
    // Over its page: within the page's part of the main window, not the dialog's.
    const auto rectOf = [this](const std::string& w) {
        const std::string g = Shell("DISPLAY=" + display + " xdotool getwindowgeometry --shell " + w);
        const auto value = [&g](const char* key) {
            const auto at = g.find(key);
            return at == std::string::npos ? -1 : std::atoi(g.c_str() + at + std::strlen(key));
        };
        return QRect(value("X="), value("Y="), value("WIDTH="), value("HEIGHT="));
    };
    const QRect main = rectOf(id), boxRect = rectOf(box), loginRect = rectOf(login);
    const QRect page(main.x(), main.y() + 74 + 52, main.width(), main.height() - 74 - 52 - 98);
    EXPECT_TRUE(page.contains(boxRect.topLeft()) && page.contains(boxRect.topRight()))
        << "the box is not over its page: box " << boxRect.x() << "," << boxRect.y() << " main " << main.x() << ","
        << main.y();
    EXPECT_FALSE(boxRect.intersects(loginRect)) << "the box stands over the login dialog";

    // 로그인 with the box still up: alice logs in at once. (Logged in, the
    // home page goes to the web site's login, which ends the root page's box.)
    ASSERT_TRUE(BoxUp(box));
    Key(login, "Return");
    EXPECT_TRUE(service.List().WaitForLogin("alice", 15000)) << "the login waited for the page's box\n" << Out();
    EXPECT_TRUE(test::WaitFor([&] { return FindWindow("^로그인$").empty(); }, 5000));
    ASSERT_TRUE(test::WaitFor([&] { return LogHas(home + "/Log", "모든 사용자 리스트를 받았습니다."); }, 15000))
        << LogText(home + "/Log");
    ASSERT_TRUE(test::WaitFor([&] { return web.RequestCount("/go2") >= 1; }, 20000)) << "the home page did not load";
    ScreenShot("web-box-after-login.png");
    EXPECT_TRUE(test::WaitFor([&] { return !BoxUp(box); }, 5000)) << "the root page's box outlived its page";

    // The exit question (the header's menu: no tray here), then the home
    // page's alert over it.
    Shell("DISPLAY=" + display + " xdotool windowactivate --sync " + id + " 2>/dev/null");
    std::string question;
    for (int attempt = 0; attempt < 3 && question.empty(); ++attempt) {
        Shell("DISPLAY=" + display + " xdotool mousemove --window " + id + " 40 40 click 3 2>/dev/null");
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        Shell("DISPLAY=" + display + " xdotool key Up Return 2>/dev/null");
        test::WaitFor([&] { return !(question = FindWindow("^벨로다$")).empty(); }, 5000);
    }
    ASSERT_FALSE(question.empty()) << "the exit asked nothing";
    web.SetRoute("/go2", Html("yes"));
    box = WaitBox();
    ASSERT_FALSE(box.empty()) << "the home page's alert gave no box";
    ScreenShot("web-box-over-exit-question.png");
    const QRect homeBox = rectOf(box);
    EXPECT_TRUE(page.contains(homeBox.topLeft()) && page.contains(homeBox.topRight())) << "the box is not over its page";
    // 예 with the box still up: the program ends at once.
    Key(question, "Return");
    EXPECT_EQ(program.Wait(15000), 1) << "the exit waited for the page's box";
}

// The advert's renderer ended twice within a short time leaves its window
// empty; its next load (the main window moved) brings the advert back.
TEST_F(WebGuestEndToEndTest, TheAdvertComesBackAtItsNextLoadAfterItsRendererEndedTwice) {
    ASSERT_TRUE(StartWindowManager());
    ASSERT_TRUE(web.Start());
    web.SetRoute("/", Html("<html><head><title>root</title></head><body>root</body></html>"));
    web.SetRoute("/adv/adv.html", Html("<html><head><title>adv</title></head><body style='margin:0;background:#f0c'>"
                                       "<b>광고</b></body></html>"));
    PrepareAlice();
    PointAtWeb();
    CChild program;
    std::string id;
    ASSERT_TRUE(StartMain(program, &id)) << Out();
    // The advert's pink, in the main window's lower right corner.
    const auto advertShown = [&](const char* shot) {
        const QImage image = Shot(id, shot);
        int pink = 0;
        for (int y = std::max(0, image.height() - 99); y < image.height() - 18; y += 3)
            for (int x = std::max(0, image.width() - 252); x < image.width(); x += 3)
                if (const QColor c = image.pixelColor(x, y); c.red() > 220 && c.green() < 40 && c.blue() > 180)
                    ++pink;
        return pink > 300;
    };
    ASSERT_TRUE(test::WaitFor([&] { return advertShown("web-advert-first.png"); }, 20000)) << "no advert at the start";
    for (int kill = 0; kill < 2; ++kill) {
        const std::size_t loads = web.RequestCount("/adv/adv.html");
        std::vector<pid_t> renderers;
        ASSERT_TRUE(test::WaitFor([&] { return !(renderers = WebRenderers(program.Pid())).empty(); }, 15000));
        for (pid_t pid : renderers)
            ::kill(pid, SIGKILL);
        if (kill == 0) {
            ASSERT_TRUE(test::WaitFor([&] { return web.RequestCount("/adv/adv.html") > loads; }, 15000))
                << "the advert was not loaded again after its renderer ended";
        }
    }
    ASSERT_TRUE(test::WaitFor([&] { return !advertShown("web-advert-ended-twice.png"); }, 15000));
    const std::size_t loads = web.RequestCount("/adv/adv.html");
    Shell("DISPLAY=" + display + " xdotool windowmove " + id + " 60 40 2>/dev/null");
    EXPECT_TRUE(test::WaitFor([&] { return web.RequestCount("/adv/adv.html") > loads; }, 15000))
        << "the move did not load the advert";
    EXPECT_TRUE(test::WaitFor([&] { return advertShown("web-advert-back.png"); }, 20000))
        << "the advert stayed blank after its next load";
    EXPECT_TRUE(program.Running());
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(20000), 1);
}

namespace {

// A window's client rectangle on the screen and the window manager's frame
// around it (_NET_FRAME_EXTENTS: left, right, top, bottom).
struct Placed {
    QRect client;
    int left = -1, right = -1, top = -1, bottom = -1;
    QPoint FrameCorner() const { return client.topLeft() - QPoint(left, top); }
};

int Field(const std::string& text, const std::string& name) {
    const auto at = text.find(name);
    return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + name.size());
}

Placed PlacedOf(const std::string& display, const std::string& windowId) {
    Placed p;
    const std::string info = Shell("DISPLAY=" + display + " xwininfo -id " + windowId + " 2>/dev/null");
    p.client = QRect(Field(info, "Absolute upper-left X:"), Field(info, "Absolute upper-left Y:"),
                     Field(info, "Width:"), Field(info, "Height:"));
    const std::string extents =
        Shell("DISPLAY=" + display + " xprop -id " + windowId + " _NET_FRAME_EXTENTS 2>/dev/null");
    const auto eq = extents.find('=');
    if (eq != std::string::npos)
        std::sscanf(extents.c_str() + eq + 1, " %d, %d, %d, %d", &p.left, &p.right, &p.top, &p.bottom);
    return p;
}

std::string Describe(const Placed& p) {
    std::ostringstream out;
    out << p.client.x() << "," << p.client.y() << " " << p.client.width() << "x" << p.client.height() << " frame "
        << p.left << "/" << p.right << "/" << p.top << "/" << p.bottom;
    return out.str();
}

} // namespace

// The help window stands with its outer corner (its title bar included) at
// the main window's client corner, so the main window's title bar stays in
// sight; maximised and closed, it comes back at its own size and place.
TEST_F(WebGuestEndToEndTest, TheHelpWindowsFrameStandsAtTheMainWindowsCornerAndComesBackAtItsSize) {
    ASSERT_TRUE(StartWeb({
        {"/", "<html><head><title>root</title></head><body>root</body></html>"},
        {"/help/menual1.php", "<html><head><title>help</title></head><body><h3>도움말 1</h3></body></html>"},
    }));
    CChild program;
    std::string id;
    ASSERT_TRUE(StartAliceOnWeb(program, &id));
    const auto openHelp = [&](const char* when) {
        Activate(id);
        const std::size_t asked = web.RequestCount("/help/menual1.php");
        Click(id, kHeaderHelpX, kHeaderHelpY);
        const std::string help = WaitWindow("벨로다 - HELP", 15000);
        EXPECT_FALSE(help.empty()) << when << ": the help window did not open";
        EXPECT_TRUE(test::WaitFor([&] { return web.RequestCount("/help/menual1.php") > asked; }, 15000)) << when;
        return help;
    };
    const auto check = [&](const std::string& help, const char* when) {
        const Placed main = PlacedOf(display, id);
        Placed placed;
        // The window manager frames the window once it is mapped.
        const bool settled = test::WaitFor([&] {
            placed = PlacedOf(display, help);
            return placed.top > 0 && placed.client.size() == QSize(810, 550) &&
                   placed.FrameCorner() == main.client.topLeft();
        }, 10000);
        EXPECT_TRUE(settled) << when << ": main " << Describe(main) << ", help " << Describe(placed);
        EXPECT_EQ(Shell("DISPLAY=" + display + " xprop -id " + help + " _NET_WM_STATE 2>/dev/null").find("MAXIMIZED"),
                  std::string::npos)
            << when << ": it is maximised";
    };
    std::string help = openHelp("first");
    ASSERT_FALSE(help.empty());
    check(help, "first");
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    EXPECT_FALSE(Shot(help, "web-help-frame-window.png").isNull()) << "no picture of " << help;
    ScreenShot("web-help-frame-first.png");

    WmMaximise(help, true);
    ASSERT_TRUE(test::WaitFor([&] {
        return Shell("DISPLAY=" + display + " xprop -id " + help + " _NET_WM_STATE 2>/dev/null").find("MAXIMIZED") !=
               std::string::npos;
    }, 10000)) << "the window manager did not maximise it";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(WmCloseUntilGone("벨로다 - HELP")) << "the close box did not close it";
    help = openHelp("after maximised");
    ASSERT_FALSE(help.empty());
    check(help, "after maximised");
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    EXPECT_FALSE(ScreenShot("web-help-frame-again.png").isNull());
    EXPECT_TRUE(program.Running());
    Stop(program);
}

// A page that loads a local file again and again (a picture, a frame, a
// script's request) and goes to the box scheme: nothing of it reaches the
// program's terminal, the navigation loads nothing and the page stays,
// and the page's own alert is still the program's box.
TEST_F(WebGuestEndToEndTest, WhatAPageDoesNeverReachesTheTerminalNorTheBoxScheme) {
    const std::string localLoads =
        "<img src='file:///etc/passwd'><iframe src='file:///etc/passwd'></iframe><script>"
        "for (var i = 0; i < 3; i++) { var m = new Image(); m.src = 'file:///etc/passwd?' + i; }"
        "fetch('file:///etc/passwd').catch(function () {});"
        "console.log('page console line'); console.error('page console error');</script>";
    ASSERT_TRUE(StartWeb({
        {"/", "<html><head><title>root</title></head><body>root" + localLoads + "</body></html>"},
        {"/loginProc.php",
         "<html><head><title>home</title></head><body>home" + localLoads +
             "<script>setTimeout(function () {"
             " location.href = 'velodar-box:0123456789abcdef0123456789abcdef/alert?t=nav'; }, 1500);"
             "setTimeout(function () { new Image().src = '/stayed.png'; }, 3000);"
             "setTimeout(function () { alert('페이지 알림'); }, 4500);"
             "</script></body></html>"},
    }));
    web.SetRoute("/stayed.png", test::HttpResponse::Of(404, ""));
    CChild program;
    std::string id;
    ASSERT_TRUE(StartAliceOnWeb(program, &id));
    // The page stayed: its later timer ran and its alert came as the box.
    EXPECT_TRUE(test::WaitFor([&] { return web.RequestCount("/stayed.png") >= 1; }, 30000))
        << "the page left for the box scheme\n" << Out();
    const std::string box = WaitBox(15000);
    EXPECT_FALSE(box.empty()) << "the page's alert gave no box";
    if (!box.empty()) {
        Shot(box, "web-guest-alert-after-box-scheme.png");
        EXPECT_TRUE(AnswerBox(box));
    }
    ScreenShot("web-guest-page-stayed.png");
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const std::string out = Out();
    for (const char* text : {"Not allowed to load local resource", "/etc/passwd", "js:", "page console", "velodar-box"})
        EXPECT_EQ(out.find(text), std::string::npos) << text << " reached the terminal:\n" << out;
    EXPECT_TRUE(program.Running());
    Stop(program);
}

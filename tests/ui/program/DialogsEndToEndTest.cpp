// The program's dialogs together, under Xvfb with a window manager
// (openbox): windows that page scripts open without a click open nothing,
// a popup opened over a modal dialog stays usable and closable and so does
// the dialog below it; the tray answers while a dialog is open and its exit
// asks in a box captioned "벨로다"; a second
// start shows the running copy; the login wait ends against a silent list
// server; the login dialog's links show their pages on the home page; a
// page's script starts no download and a click asks once; a killed web
// renderer's page loads again; without a tray (none, or gone) the close
// box minimises.
// Desktop hand-overs are counted by a stand-in "xdg-open" on the PATH.

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/registry/RegistryRoutines.h"
#include "engine/store/AppDatabase.h"
#include "engine/update/UpdateVersions.h"
#include "app/ServiceEndpoints.h"
#include "service/ServiceCodes.h"
#include "support/HttpTestServer.h"
#include "support/WaitFor.h"
#include "ui/program/ProgramFixture.h"
#include "ui/program/ProgramSteps.h"

using namespace velodar;
using namespace velodar::e2e;
namespace fs = std::filesystem;

namespace {

constexpr const char* kPopupTitle = "velodar 웹브라우저";

class DialogsEndToEndTest : public WebProgramFixture {
protected:
    void SetUp() override {
        WebProgramFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The desktop's browser: a script that only notes what it was given.
        const std::string bin = dir.Str() + "/bin";
        fs::create_directories(bin);
        handOvers = dir.Str() + "/handovers.txt";
        std::ofstream(bin + "/xdg-open") << "#!/bin/sh\necho \"$@\" >> '" << handOvers << "'\n";
        fs::permissions(bin + "/xdg-open", fs::perms::owner_all);
        const char* path = std::getenv("PATH");
        extraEnv["PATH"] = bin + ":" + (path ? path : "/usr/bin:/bin");
        // No desktop's own opener is asked first.
        extraEnv["XDG_CURRENT_DESKTOP"] = "";
        extraEnv["DE"] = "";
        extraEnv["BROWSER"] = bin + "/xdg-open";
    }

    int HandOverCount() {
        const std::string text = ReadAll(handOvers);
        return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    }

    // A real click of the pointer at a point of the screen.
    void ClickScreen(int x, int y, int button = 1) {
        Shell("DISPLAY=" + display + " xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) +
              " click " + std::to_string(button) + " 2>/dev/null");
    }
    void KeyPress(const std::string& keys) { Shell("DISPLAY=" + display + " xdotool key " + keys + " 2>/dev/null"); }

    struct Rect {
        int x = 0, y = 0, width = 0, height = 0;
    };
    // Where a window's inside stands on the screen (a window manager's
    // frame around it).
    Rect ScreenRect(const std::string& id) {
        std::istringstream in(Shell("DISPLAY=" + display + " xwininfo -id " + id));
        Rect r;
        for (std::string line; std::getline(in, line);) {
            const auto colon = line.find(':');
            if (colon == std::string::npos)
                continue;
            const int v = std::atoi(line.c_str() + colon + 1);
            if (line.find("Absolute upper-left X") != std::string::npos)
                r.x = v;
            else if (line.find("Absolute upper-left Y") != std::string::npos)
                r.y = v;
            else if (line.find("Width") != std::string::npos)
                r.width = v;
            else if (line.find("Height") != std::string::npos)
                r.height = v;
        }
        return r;
    }

    // The functions a window asks of the window manager (_MOTIF_WM_HINTS):
    // 0x8 minimise, 0x10 maximise, 0x20 close; 1 all of them. -1 when unset.
    long MotifFunctions(const std::string& id) {
        const std::string text = Shell("DISPLAY=" + display + " xprop -id " + id + " _MOTIF_WM_HINTS 2>/dev/null");
        const auto eq = text.find('=');
        if (eq == std::string::npos)
            return -1;
        std::istringstream in(text.substr(eq + 1));
        std::string flags, functions;
        std::getline(in, flags, ',');
        std::getline(in, functions, ',');
        const long f = std::strtol(flags.c_str(), nullptr, 16);
        return (f & 1) ? std::strtol(functions.c_str(), nullptr, 16) : 1;
    }

    // The window manager, a tray host, then alice's program with its icon
    // docked. false (with a failure added) when a step did not come.
    bool StartWithTray(CChild& trayer, std::string* panel, CChild& program, std::string* id) {
        if (!StartWindowManager() || !StartTray(trayer, panel))
            return false;
        PrepareAlice();
        if (HasFatalFailure() || !StartMain(program, id))
            return false;
        if (test::WaitFor([&] { return ScreenRect(*panel).width >= 16; }, 15000))
            return true;
        ADD_FAILURE() << "the tray icon did not dock";
        return false;
    }

    // A tray host along the top edge; its panel's window in *panel.
    bool StartTray(CChild& trayer, std::string* panel) {
        if (!trayer.Start({"/usr/bin/trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
                           "--height", "24", "--SetDockType", "true", "--SetPartialStrut", "true"},
                          {{"DISPLAY", display}}, dir.Str() + "/trayer.log"))
            return false;
        if (test::WaitFor([&] { return !(*panel = FindAnyWindow("^panel$")).empty(); }, 20000))
            return true;
        ADD_FAILURE() << "no tray panel; trayer running: " << trayer.Running() << "\n" << ReadAll(dir.Str() + "/trayer.log") << "\n"
                      << Shell("DISPLAY=" + display + " xwininfo -root -tree 2>&1 | head -40");
        return false;
    }

    // The state the window manager keeps for a window (ICCCM WM_STATE):
    // "Iconic" minimised, "Normal" shown, "" hidden (withdrawn).
    std::string WmState(const std::string& id) {
        const std::string text = Shell("DISPLAY=" + display + " xprop -id " + id + " WM_STATE 2>/dev/null");
        for (const char* state : {"Iconic", "Normal"})
            if (text.find(std::string("window state: ") + state) != std::string::npos)
                return state;
        return {};
    }
    // The window manager's close of the main window until it has gone out
    // of sight (a loaded display may pass over one); then its state.
    std::string CloseMainWindow(const std::string& id) {
        for (int attempt = 0; attempt < 5; ++attempt) {
            WmClose(id);
            if (test::WaitFor([&] { return !Viewable(id); }, 4000))
                break;
        }
        // The window manager writes the state after the window went.
        std::string state;
        test::WaitFor([&] { return (state = WmState(id)) != "Normal"; }, 20000);
        return state;
    }
    // The whole screen, pictured.
    QImage ScreenShot(const std::string& fileName) {
        const std::string root = Shell("DISPLAY=" + display + " xwininfo -root | grep 'Window id'");
        const auto hex = root.find("0x");
        if (hex == std::string::npos)
            return {};
        return Shot(std::to_string(std::stoul(root.substr(hex), nullptr, 16)), fileName);
    }

    std::string handOvers;
};

constexpr const char* kSaveQuestion = "다운로드한 파일을 저장할 곳을 선택해 주세요";
constexpr const char* kDownloadRefused = "클릭 없이 시작된 웹 페이지의 다운로드를 막았습니다.";

} // namespace

// Five script-made windows at load open nothing and hand nothing to the
// desktop; a click on the page's point link opens the popup. A popup that
// comes while the settings dialog is open takes clicks and closes, and the
// settings dialog below it closes after it; the main window is usable then.
TEST_F(DialogsEndToEndTest, ScriptWindowsOpenNothingAndAPopupOverAModalDialogStaysUsable) {
    ASSERT_TRUE(StartWeb());
    const std::string other = web.Url("/elsewhere.html");
    // The page the login ends on (the home page shows it after the login).
    web.SetRoute("/loginProc.php", Html("<html><head><title>home</title></head><body style='margin:0'>"
                           "<a id='buy' href='#' style='display:block;width:500px;height:160px;background:#fcc'"
                           " onclick=\"setTimeout(function(){window.open('/pointbuy_step2_late.php')},2500);"
                           "return false;\">포인트 구매</a><script>"
                           "setTimeout(function(){for(var i=0;i<5;++i){window.open('/pointbuy_step2_auto'+i+'.php');"
                           "window.open('" + other + "?'+i);}},300);</script></body></html>"));
    web.SetRoute("/pointbuy_step2_late.php",
                 Html("<html><head><title>point</title></head><body style='margin:0'>"
                      "<a href='/pointbuy_step3.php' style='display:block;width:600px;height:400px;background:#cfc'>"
                      "다음</a></body></html>"));
    web.SetRoute("/pointbuy_step3.php", Html("<html><body>done</body></html>"));
    CChild program;
    std::string id;
    ASSERT_TRUE(StartAliceOnWeb(program, &id));
    ASSERT_TRUE(test::WaitFor([&] { return web.RequestCount("/loginProc.php") >= 1; }, 15000)) << Out();
    // The page's scripts have run.
    std::this_thread::sleep_for(std::chrono::milliseconds(3000));
    EXPECT_TRUE(Windows(kPopupTitle).empty()) << "a script opened a popup";
    EXPECT_EQ(HandOverCount(), 0) << ReadAll(handOvers);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(web.RequestCount("/pointbuy_step2_auto" + std::to_string(i) + ".php"), 0u);
    EXPECT_EQ(web.RequestCount("/elsewhere.html"), 0u);

    // The link's click, then the settings dialog before its window comes.
    Activate(id);
    Shot(id, "script-windows-blocked.png");
    Click(id, 200, 74 + 52 + 80);
    Click(id, 800 - 64 + 30, 1 * 22 + 11);
    std::string settings;
    ASSERT_TRUE(test::WaitFor([&] { return !(settings = FindWindow("^환경 설정$")).empty(); }, 10000)) << Out();
    std::string popup;
    ASSERT_TRUE(test::WaitFor([&] { return !(popup = FindWindow(kPopupTitle)).empty(); }, 10000))
        << "the clicked link opened no popup";
    ASSERT_TRUE(test::WaitFor([&] { return web.RequestCount("/pointbuy_step2_late.php") == 1; }, 10000));
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    Shot(popup, "popup-over-settings.png");
    // The popup takes a click.
    Click(popup, 200, 150);
    EXPECT_TRUE(test::WaitFor([&] { return web.RequestCount("/pointbuy_step3.php") == 1; }, 10000))
        << "the popup took no click";
    // It closes with the window manager's close, then the settings dialog
    // below it, which answers again once the popup has gone.
    EXPECT_TRUE(WmCloseUntilGone(kPopupTitle)) << "the popup did not close";
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    Shot(settings, "settings-after-popup.png");
    EXPECT_TRUE(WmCloseUntilGone("^환경 설정$"))
        << "the settings dialog did not close\n"
        << Shell("DISPLAY=" + display + " sh -c 'for w in $(xdotool search --onlyvisible --name .); do "
                 "echo $w $(xdotool getwindowname $w); done'");
    // The main window answers: the notes button opens the notes box.
    EXPECT_TRUE(OpenNotesBox(id)) << "the main window is locked";
    EXPECT_EQ(HandOverCount(), 0) << ReadAll(handOvers);
    Stop(program);
}

// With the settings dialog open the tray's click shows the status popup,
// and its menu hides and shows the main window.
TEST_F(DialogsEndToEndTest, TheTrayAnswersWhileADialogIsOpen) {
    if (!fs::exists("/usr/bin/trayer"))
        GTEST_SKIP() << "trayer is missing: the tray's end-to-end run is skipped";
    CChild trayer;
    std::string panel;
    CChild program;
    std::string id;
    ASSERT_TRUE(StartWithTray(trayer, &panel, program, &id));
    // The login's notifier is gone first (it would only be in the way).
    test::WaitFor([&] { return FindWindow("velodar notifier").empty(); }, 15000);

    const Rect tray = ScreenRect(panel);
    const int trayX = tray.x + tray.width / 2;
    const int trayY = tray.y + tray.height / 2;
    // Without a dialog the click shows the status popup, which then goes.
    ClickScreen(trayX, trayY);
    ASSERT_TRUE(test::WaitFor([&] { return !FindWindow("velodar status").empty(); }, 10000))
        << "the tray's click shows nothing";
    ASSERT_TRUE(test::WaitFor([&] { return FindWindow("velodar status").empty(); }, 15000));

    Activate(id);
    Click(id, 800 - 64 + 30, 1 * 22 + 11);
    std::string settings;
    ASSERT_TRUE(test::WaitFor([&] { return !(settings = FindWindow("^환경 설정$")).empty(); }, 10000)) << Out();
    ClickScreen(trayX, trayY);
    EXPECT_TRUE(test::WaitFor([&] { return !FindWindow("velodar status").empty(); }, 10000))
        << "the tray's click did nothing while the settings dialog was open";

    // The menu's first item hides the window, and then shows it again.
    ClickScreen(trayX, trayY, 3);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    KeyPress("Down Return");
    EXPECT_TRUE(test::WaitFor([&] { return !Viewable(id); }, 10000)) << "the tray menu did not hide the window";
    ClickScreen(trayX, trayY, 3);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    KeyPress("Down Return");
    EXPECT_TRUE(test::WaitFor([&] { return Viewable(id); }, 10000)) << "the tray menu did not show the window";
    EXPECT_FALSE(FindWindow("^환경 설정$").empty()) << "the settings dialog went away";

    // The menu's last item asks "종료하시겠습니까?" in a box whose caption,
    // as the window manager reads it, is exactly "벨로다"; No keeps the
    // program running.
    ClickScreen(trayX, trayY, 3);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    KeyPress("Up Return");
    std::string question;
    EXPECT_TRUE(test::WaitFor([&] { return !(question = FindWindow("^벨로다$")).empty(); }, 10000))
        << "the exit asked nothing";
    if (!question.empty()) {
        const std::string name = Shell("DISPLAY=" + display + " xprop -id " + question + " _NET_WM_NAME 2>/dev/null");
        EXPECT_NE(name.find("= \"벨로다\"\n"), std::string::npos) << name;
        Shot(question, "exit-question.png");
        Key(question, "Escape");
        EXPECT_TRUE(test::WaitFor([&] { return FindWindow("^벨로다$").empty(); }, 5000));
    }
    EXPECT_TRUE(program.Running()) << "No ended the program";
    Stop(program);
    trayer.Signal(SIGTERM);
    trayer.Wait(5000);
}

// A second start brings the running copy's window up: hidden (closed to the
// tray) it is shown, minimised it is restored, with a link or without one.
TEST_F(DialogsEndToEndTest, ASecondStartShowsTheHiddenOrMinimisedWindow) {
    if (!fs::exists("/usr/bin/trayer"))
        GTEST_SKIP() << "trayer is missing: closing to the tray cannot be run";
    CChild trayer;
    std::string panel;
    CChild program;
    std::string id;
    ASSERT_TRUE(StartWithTray(trayer, &panel, program, &id));
    struct Case {
        const char* name;
        bool minimise;
        const char* argument;
    } cases[] = {
        {"hidden, no link", false, nullptr},
        {"minimised, no link", true, nullptr},
        {"hidden, a link", false, "vel://|server|nobody|/"},
        {"minimised, a file name", true, "/tmp/some file.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Out of sight: minimised, or closed to the tray. The window may
        // still settle from the last case: the step is taken again once.
        const auto putAway = [&] {
            if (c.minimise)
                Shell("DISPLAY=" + display + " xdotool windowminimize " + id);
            else
                WmClose(id);
        };
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        // A loaded machine may drop a step while the window still settles:
        // it is taken again every few seconds.
        bool away = false;
        for (int attempt = 0; attempt < 5 && !away; ++attempt) {
            putAway();
            away = test::WaitFor([&] { return !Viewable(id); }, 4000);
        }
        ASSERT_TRUE(away);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        CChild second;
        std::vector<std::string> argv = {BinDir() + "/velodar"};
        if (c.argument)
            argv.push_back(c.argument);
        ASSERT_TRUE(second.Start(argv, Env(), dir.Str() + "/second.out"));
        EXPECT_EQ(second.Wait(20000), 1);
        EXPECT_TRUE(test::WaitFor([&] { return Viewable(id); }, 10000)) << "the running copy stayed out of sight";
        EXPECT_TRUE(program.Running());
    }
    EXPECT_TRUE(test::WaitFor([&] {
        return LogHas(home + "/Log", "요청하신 서버정보가 리스트에 없습니다.");
    }, 10000)) << "the handed-over link was not acted on";
    Shot(id, "second-start.png");
    Stop(program);
    trayer.Signal(SIGTERM);
    trayer.Wait(5000);
}

// A list server that takes the login and never answers: the wait dialog's
// close box closes it, and the chain ends after the bound with its failure
// texts. The wait and the login dialog offer only the window manager's
// buttons they honour.
TEST_F(DialogsEndToEndTest, ASilentListServerEndsTheWaitAndTheDialogsOfferOnlyTheirButtons) {
    ASSERT_TRUE(StartWindowManager());
    PrepareAlice();
    InAliceSettings([] { RegSetDWORD(HKEY_LOCAL_MACHINE, kAppKey, kLoginAnswerTimeoutValue, 4000); });
    service.List().Faults().WithholdAnswer(testservice::code::kLoginAnswer);
    CChild program;
    ASSERT_TRUE(StartProgram(program));
    std::string main;
    ASSERT_TRUE(test::WaitFor([&] { return !(main = MainWindowId()).empty(); }, 20000)) << Out();
    std::string wait;
    ASSERT_TRUE(test::WaitFor([&] {
        for (const std::string& w : Windows("Build 501"))
            if (w != main && ScreenRect(w).width < 500)
                wait = w;
        return !wait.empty();
    }, 20000)) << "no wait dialog";
    ASSERT_TRUE(test::WaitFor([&] { return LogHas(home + "/Log", "인증을 요청했습니다.") ||
                                            service.List().LastLoginRecord("alice").has_value(); }, 15000));
    Shot(wait, "login-wait.png");
    // Nothing to maximise (the window manager's own rule for a fixed size).
    const std::string waitActions = AllowedActions(wait);
    EXPECT_EQ(waitActions.find("_NET_WM_ACTION_MAXIMIZE"), std::string::npos) << waitActions;
    // It asks to be moved and closed only: no minimise, maximise or resize
    // (the toolkit alone would ask for every one of them).
    EXPECT_EQ(MotifFunctions(wait), 0x4 | 0x20);
    // The close box is its Cancel: the dialog goes and the main window is
    // usable again; the login goes on and ends after its bound, in the log.
    WmClose(wait);
    EXPECT_TRUE(test::WaitFor([&] { return !Viewable(wait); }, 10000)) << "the close box did not close the wait";
    EXPECT_TRUE(test::WaitFor([&] { return LogHas(home + "/Log", "네트워크 오류:인증 요청에 실패 했습니다."); }, 20000))
        << LogText(home + "/Log");
    EXPECT_TRUE(program.Running());

    Stop(program);
}

// The login dialog's two links show their pages on the home page, not in
// the desktop's browser, and start no login; the dialog offers close only.
TEST_F(DialogsEndToEndTest, TheLoginDialogsLinksShowTheirPagesOnTheHomePage) {
    ASSERT_TRUE(StartWeb({
        {"/", "<html><head><title>home</title></head><body>home</body></html>"},
        {"/home.php", "<html><head><title>member</title></head><body>join</body></html>"},
    }));
    PrepareAlice();
    PointAtWeb();
    InAliceSettings([] { g_AppDatabase.SetAutoLogin(0); });
    const struct {
        const char* name;
        bool leftLink;
        const char* path;
    } cases[] = {{"회원가입하기", true, "/home.php"}, {"홈으로 이동", false, "/"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CChild program;
        ASSERT_TRUE(StartProgram(program));
        std::string login;
        ASSERT_TRUE(test::WaitFor([&] { return !(login = FindWindow("^로그인$")).empty(); }, 20000)) << Out();
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        const std::string actions = AllowedActions(login);
        EXPECT_EQ(actions.find("_NET_WM_ACTION_MAXIMIZE"), std::string::npos) << actions;
        // Moved and closed (a Cancel); never minimised, maximised or resized.
        EXPECT_EQ(MotifFunctions(login), 0x4 | 0x20);
        // The dialog as it stands on the screen, with its title bar.
        const std::string root = Shell("DISPLAY=" + display + " xwininfo -root | grep 'Window id'");
        const auto hex = root.find("0x");
        ASSERT_NE(hex, std::string::npos);
        const std::string rootId = std::to_string(std::stoul(root.substr(hex), nullptr, 16));
        // The links are the blue text: the first and the last blue pixel. A
        // loaded machine may not have drawn the dialog yet: pictured again.
        Rect where{};
        int firstX = -1, firstY = -1, lastX = -1, lastY = -1;
        for (int attempt = 0; attempt < 10 && firstX < 0; ++attempt) {
            const QImage screen = Shot(rootId, "login-dialog-screen.png");
            where = ScreenRect(login);
            const QImage shot = screen.copy(where.x, where.y, where.width, where.height);
            ASSERT_FALSE(shot.isNull());
            for (int y = 0; y < shot.height(); ++y)
                for (int x = 0; x < shot.width(); ++x) {
                    const QColor p = shot.pixelColor(x, y);
                    if (p.blue() > 200 && p.red() < 90 && p.green() < 90) {
                        if (firstX < 0 || x < firstX)
                            firstX = x, firstY = y;
                        if (x > lastX)
                            lastX = x, lastY = y;
                    }
                }
        }
        ASSERT_GE(firstX, 0) << "no blue link in the login dialog";
        // The home page's own first load is in before the click.
        ASSERT_TRUE(test::WaitFor([&] { return web.RequestCount("/") >= 1; }, 15000));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const std::size_t before = web.RequestCount(c.path);
        ClickScreen(where.x + (c.leftLink ? firstX + 3 : lastX - 3), where.y + (c.leftLink ? firstY : lastY));
        EXPECT_TRUE(test::WaitFor([&] { return FindWindow("^로그인$").empty(); }, 10000)) << "the dialog stayed";
        EXPECT_TRUE(test::WaitFor([&] { return web.RequestCount(c.path) > before; }, 10000))
            << "the home page did not show " << c.path;
        if (c.leftLink) {
            bool member = false;
            for (const test::HttpRequest& r : web.Requests())
                member = member || r.target == "/home.php?f=member01";
            EXPECT_TRUE(member);
        }
        EXPECT_EQ(HandOverCount(), 0) << ReadAll(handOvers);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_FALSE(service.List().LastLoginRecord("alice").has_value()) << "a login started";
        Stop(program);
    }
}

// A page whose script asks for a download every 700 ms without a click
// gets no save question (one log line says so) and the main window stays
// usable; a person's click on its link asks once, and while that question
// is open the script's downloads ask nothing more. Nothing is written.
TEST_F(DialogsEndToEndTest, APagesScriptStartsNoDownloadAndAClickAsksOnce) {
    ASSERT_TRUE(StartWeb({
        {"/loginProc.php",
         "<html><head><title>home</title></head><body style='margin:0'>"
         "<a href='/dl.bin?click' download='clicked.sh' style='display:block;width:500px;height:160px;"
         "background:#cfc'>받기</a><script>var n=0;setInterval(function(){var a=document.createElement('a');"
         "a.href='/dl.bin?'+(++n);a.download='evil'+n+'.sh';document.body.appendChild(a);a.click();},700);"
         "</script></body></html>"},
    }));
    web.SetRoute("/dl.bin", ShellScriptFile());
    CChild program;
    std::string id;
    ASSERT_TRUE(StartAliceOnWeb(program, &id));
    ASSERT_TRUE(test::WaitFor([&] { return web.RequestCount("/loginProc.php") >= 1; }, 15000)) << Out();
    // The script asks (each time one request of the file), and goes on
    // asking: nothing stops the page.
    ASSERT_TRUE(test::WaitFor([&] { return web.RequestCount("/dl.bin") >= 1; }, 20000))
        << "the page's script asked for no download";
    std::this_thread::sleep_for(std::chrono::milliseconds(3000));
    EXPECT_TRUE(Windows(kSaveQuestion).empty()) << "a script's download asked where to save it";
    EXPECT_TRUE(test::WaitFor([&] { return web.RequestCount("/dl.bin") >= 4; }, 10000));
    EXPECT_TRUE(test::WaitFor([&] { return LogHas(home + "/Log", kDownloadRefused); }, 5000)) << LogText(home + "/Log");
    {
        const std::string log = LogText(home + "/Log");
        int lines = 0;
        for (size_t at = log.find(kDownloadRefused); at != std::string::npos; at = log.find(kDownloadRefused, at + 1))
            ++lines;
        EXPECT_EQ(lines, 1) << "each refusal was logged";
    }
    // The main window answers: its notes button opens the notes box.
    Activate(id);
    EXPECT_TRUE(OpenNotesBox(id)) << "the main window is locked";
    EXPECT_TRUE(WmCloseUntilGone("쪽지함"));
    Shot(id, "script-download-refused.png");

    // A person's click on the page's link: one question, and only one while
    // the script goes on asking.
    Activate(id);
    Click(id, 200, 74 + 52 + 80);
    std::string question;
    ASSERT_TRUE(test::WaitFor([&] { return !(question = FindWindow(kSaveQuestion)).empty(); }, 15000))
        << "the clicked link asked nothing\n" << LogText(home + "/Log");
    // Several of the script's turns while the question is open.
    std::this_thread::sleep_for(std::chrono::milliseconds(3000));
    EXPECT_EQ(Windows(kSaveQuestion).size(), 1u) << "more than one save question";
    Shot(question, "download-question.png");
    EXPECT_TRUE(WmCloseUntilGone(kSaveQuestion)) << "the question did not close";
    // Cancelled: nothing in the download folder, and no question comes back.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_TRUE(Windows(kSaveQuestion).empty()) << "the script's downloads asked again";
    EXPECT_EQ(FolderListing(home + "/down").find(".sh"), std::string::npos) << FolderListing(home + "/down");
    EXPECT_TRUE(program.Running());
    Stop(program);
}

// A web renderer killed under the home page: the page is loaded again (its
// address asked for once more) instead of staying blank.
TEST_F(DialogsEndToEndTest, AKilledRendererLoadsTheHomePageAgain) {
    ASSERT_TRUE(StartWeb({
        {"/loginProc.php", "<html><head><title>home</title></head><body style='margin:0'>"
                           "<div style='width:600px;height:300px;background:#48c'>"
                           "<h2 style='font-family:NanumGothic;color:#fff'>다시 불러온 홈</h2>"
                           "</div></body></html>"},
    }));
    CChild program;
    std::string id;
    ASSERT_TRUE(StartAliceOnWeb(program, &id));
    ASSERT_TRUE(test::WaitFor([&] { return web.RequestCount("/loginProc.php") == 1; }, 15000)) << Out();
    std::vector<pid_t> renderers;
    ASSERT_TRUE(test::WaitFor([&] { return !(renderers = WebRenderers(program.Pid())).empty(); }, 15000))
        << "no renderer process found";
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    for (pid_t pid : renderers)
        ::kill(pid, SIGKILL);
    EXPECT_TRUE(test::WaitFor([&] { return web.RequestCount("/loginProc.php") == 2; }, 20000))
        << "the home page was not loaded again";
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    const QImage shot = Shot(id, "home-after-renderer-killed.png");
    // The page's blue block is on the screen again.
    EXPECT_GT(HomeBlockPixels(shot), 500) << "the home page stayed blank";
    EXPECT_TRUE(program.Running());
    Stop(program);
}

// With no tray host the close box minimises the main window (hidden, it
// could not be found again); the program goes on.
TEST_F(DialogsEndToEndTest, WithoutATrayTheCloseBoxMinimises) {
    ASSERT_TRUE(StartWindowManager());
    PrepareAlice();
    CChild program;
    std::string id;
    ASSERT_TRUE(StartMain(program, &id));
    EXPECT_EQ(CloseMainWindow(id), "Iconic") << "the close box did not minimise the window";
    EXPECT_TRUE(FindWindow("^벨로다$").empty()) << "a question came";
    ScreenShot("no-tray-minimised.png");
    EXPECT_TRUE(program.Running());
    // It comes back as any minimised window does.
    Shell("DISPLAY=" + display + " xdotool windowactivate " + id + " 2>/dev/null");
    EXPECT_TRUE(test::WaitFor([&] { return Viewable(id); }, 10000));
    Stop(program);
}

// The tray host goes away while the program runs: the close box minimises;
// a tray host that comes again gets the icon back, and the close box hides
// the window to it again.
TEST_F(DialogsEndToEndTest, WhenTheTrayGoesTheCloseBoxMinimisesAndTheIconComesBackWithIt) {
    if (!fs::exists("/usr/bin/trayer"))
        GTEST_SKIP() << "trayer is missing: the tray's end-to-end run is skipped";
    CChild trayer;
    std::string panel;
    CChild program;
    std::string id;
    ASSERT_TRUE(StartWithTray(trayer, &panel, program, &id));
    trayer.Signal(SIGKILL);
    trayer.Wait(5000);
    ASSERT_TRUE(test::WaitFor([&] { return FindAnyWindow("^panel$").empty(); }, 10000));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(CloseMainWindow(id), "Iconic") << "the close box hid the window with no tray to find it in";
    ScreenShot("tray-gone-minimised.png");
    EXPECT_TRUE(program.Running());
    Shell("DISPLAY=" + display + " xdotool windowactivate " + id + " 2>/dev/null");
    ASSERT_TRUE(test::WaitFor([&] { return Viewable(id); }, 10000));

    // A tray again: the icon docks in it within a few ticks.
    CChild again;
    ASSERT_TRUE(StartTray(again, &panel));
    EXPECT_TRUE(test::WaitFor([&] { return ScreenRect(panel).width >= 16; }, 15000)) << "the icon did not come back";
    EXPECT_EQ(CloseMainWindow(id), "") << "with the tray back the close box did not hide the window";
    Stop(program);
    again.Signal(SIGTERM);
    again.Wait(5000);
}

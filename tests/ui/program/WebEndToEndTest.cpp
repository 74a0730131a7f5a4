// The real program under Xvfb with its web host on a local HTTP server: the
// home page and the advertising page load once each at start, the
// advertising page once more after the window was moved, the automatic
// login opens the site's login page by a form post (the password in no
// address), and the help button opens the one web page window.

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "engine/registry/RegistryRoutines.h"
#include "engine/update/UpdateVersions.h"
#include "service/ServiceCodes.h"
#include "support/HttpTestServer.h"
#include "support/WaitFor.h"
#include "ui/program/ProgramFixture.h"

using namespace velodar;
using namespace velodar::e2e;

namespace {

class WebEndToEndTest : public ProgramFixture {
protected:
    test::HttpResponse Html(const std::string& body) {
        test::HttpResponse r = test::HttpResponse::Of(200, body);
        r.headers.push_back({"Content-Type", "text/html; charset=utf-8"});
        return r;
    }

    // Alice's web host is the local server.
    void PointAtWeb() {
        const char* old = std::getenv("VELODAR_HOME");
        const std::string oldHome = old ? old : "";
        setenv("VELODAR_HOME", home.c_str(), 1);
        ASSERT_EQ(RegSetString(HKEY_LOCAL_MACHINE, kAppRegKey, kWebHostValue, web.Url("").c_str()), 1);
        if (oldHome.empty())
            unsetenv("VELODAR_HOME");
        else
            setenv("VELODAR_HOME", oldHome.c_str(), 1);
    }

    test::HttpTestServer web;
};

} // namespace

TEST_F(WebEndToEndTest, HomePageAdvertLoginPostAndHelpWindow) {
    ASSERT_TRUE(web.Start());
    web.SetRoute("/", Html("<html><head><title>벨로다 홈</title></head>"
                           "<body style='font-family:NanumGothic;background:#eef3fa'>"
                           "<h2>벨로다에 오신 것을 환영합니다</h2><p>공지사항: 서버 점검은 없습니다.</p>"
                           "<a href='vel://|server|bob|/'>bob의 서버</a></body></html>"));
    web.SetRoute("/adv/adv.html", Html("<html><body style='margin:0;background:#ffd'>"
                                       "<b style='font-family:NanumGothic'>광고 자리</b></body></html>"));
    web.SetRoute("/loginProc.php", Html("<html><head><title>로그인 되었습니다</title></head>"
                                        "<body style='font-family:NanumGothic'><h3>alice님 환영합니다</h3>"
                                        "</body></html>"));
    web.SetRoute("/help/menual1.php", Html("<html><head><title>help</title></head>"
                                           "<body style='font-family:NanumGothic'><h3>도움말</h3></body></html>"));
    PrepareAlice();
    PointAtWeb();
    // The login's answer takes a moment, as on a real network: the login
    // page replaces the home page's first page once that has been asked for.
    service.List().Faults().DelayAnswer(testservice::code::kLoginAnswer, 3000, 1);
    CChild program;
    ASSERT_TRUE(StartProgram(program));
    std::string id;
    ASSERT_TRUE(test::WaitFor([&] { return !(id = WindowId()).empty(); }, 20000)) << ReadAll(dir.Str() + "/velodar.out");

    // The automatic login ends on the site's login page, posted.
    ASSERT_TRUE(test::WaitFor([&] { return web.RequestCount("/loginProc.php") == 1; }, 30000))
        << ReadAll(dir.Str() + "/velodar.out");
    ASSERT_TRUE(test::WaitFor([&] { return web.RequestCount("/adv/adv.html") >= 1; }, 10000));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(web.RequestCount("/"), 1u);
    EXPECT_EQ(web.RequestCount("/adv/adv.html"), 1u);
    for (const test::HttpRequest& r : web.Requests()) {
        EXPECT_EQ(r.target.find("secret12"), std::string::npos) << r.target;
        if (r.path == "/loginProc.php") {
            EXPECT_EQ(r.method, "POST");
            EXPECT_EQ(r.body, "userid=alice&userpw=secret12");
        }
    }
    EXPECT_FALSE(LogHas(home + "/Log", "secret12")) << "the password is in the log";
    EXPECT_TRUE(ProgramFixture::Varied(Shot(id, "home-page.png"))) << "the window is one colour";

    // A move of the window: the advertising page once more, once it settled.
    Shell("DISPLAY=" + display + " xdotool windowmove " + id + " 40 30");
    Shell("DISPLAY=" + display + " xdotool windowmove " + id + " 60 40");
    EXPECT_TRUE(test::WaitFor([&] { return web.RequestCount("/adv/adv.html") == 2; }, 10000));
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_EQ(web.RequestCount("/adv/adv.html"), 2u);

    // The main window's help button: the web page window on the help page.
    Click(id, 800 - 64 + 30, 2 * 22 + 11);
    std::string help;
    EXPECT_TRUE(test::WaitFor([&] { return !(help = FindWindow("HELP")).empty(); }, 15000));
    EXPECT_TRUE(test::WaitFor([&] { return web.RequestCount("/help/menual1.php") == 1; }, 15000));
    if (!help.empty()) {
        const std::string geometry = Shell("DISPLAY=" + display + " xdotool getwindowgeometry --shell " + help);
        EXPECT_NE(geometry.find("WIDTH=810"), std::string::npos) << geometry;
        EXPECT_NE(geometry.find("HEIGHT=550"), std::string::npos) << geometry;
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        Shot(help, "help-window.png");
    }
    // A second request reuses the one window (which covers the main window).
    Shell("DISPLAY=" + display + " xdotool windowraise " + id);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Click(id, 800 - 64 + 30, 2 * 22 + 11);
    EXPECT_TRUE(test::WaitFor([&] { return web.RequestCount("/help/menual1.php") == 2; }, 15000));
    const std::string windows =
        Shell("DISPLAY=" + display + " xdotool search --onlyvisible --name 'HELP' 2>/dev/null");
    EXPECT_EQ(std::count(windows.begin(), windows.end(), '\n'), 1) << windows;

    // The virtual display has only a software OpenGL: with every web page
    // drawn, none of it (the rasteriser, its code generator) is in the
    // program's process, so none of it can take the process down.
    const std::string maps = ReadAll("/proc/" + std::to_string(program.Pid()) + "/maps");
    ASSERT_FALSE(maps.empty());
    for (const char* library : {"libLLVM", "_dri.so", "libgallium", "swrast"})
        EXPECT_EQ(maps.find(library), std::string::npos) << library << " is loaded";
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(20000), 1);
}

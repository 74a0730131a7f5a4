// The program's popups under Xvfb with a tray host (trayer) in the display:
// the tray icon docks, a left click on it shows the status popup, and the
// notifier comes out for the login and for a note pushed by the test
// service, and is gone again within its show, stay and hide time. Pictures
// of both popups are kept.

#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>

#include "support/WaitFor.h"
#include "ui/program/ProgramFixture.h"

using namespace velodar;
using namespace velodar::e2e;
namespace fs = std::filesystem;

namespace {

// Out 500 ms (a little more with the last step), stays 7000 ms, back 200 ms.
constexpr int kNotifierLifeMs = 500 + 7000 + 200;

struct Geometry {
    int x = -1, y = -1, width = -1, height = -1;
};

class PopupsEndToEndTest : public ProgramFixture {
protected:
    Geometry GeometryOf(const std::string& id) {
        std::istringstream in(Shell("DISPLAY=" + display + " xdotool getwindowgeometry --shell " + id));
        Geometry g;
        std::string line;
        while (std::getline(in, line)) {
            const auto eq = line.find('=');
            if (eq == std::string::npos)
                continue;
            const std::string key = line.substr(0, eq);
            const int value = std::atoi(line.c_str() + eq + 1);
            if (key == "X")
                g.x = value;
            else if (key == "Y")
                g.y = value;
            else if (key == "WIDTH")
                g.width = value;
            else if (key == "HEIGHT")
                g.height = value;
        }
        return g;
    }
    std::string Focused() { return Shell("DISPLAY=" + display + " xdotool getwindowfocus 2>/dev/null"); }
};

} // namespace

TEST_F(PopupsEndToEndTest, TheTrayIconDocksItsClickShowsTheStatusAndTheNotifierComesAndGoes) {
    if (!fs::exists("/usr/bin/trayer"))
        GTEST_SKIP() << "trayer is missing: the tray's end-to-end run is skipped";
    // A tray host along the top edge; with no window manager the screen
    // keeps no room for it, so the popups come out beside the icon's own
    // place, just below it at the top right.
    CChild trayer;
    ASSERT_TRUE(trayer.Start({"/usr/bin/trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
                              "--height", "24", "--SetDockType", "true", "--SetPartialStrut", "true"},
                             {{"DISPLAY", display}}, dir.Str() + "/trayer.log"));
    std::string panel;
    ASSERT_TRUE(test::WaitFor([&] { return !(panel = FindAnyWindow("^panel$")).empty(); }, 10000))
        << ReadAll(dir.Str() + "/trayer.log");

    PrepareAlice();
    CChild program;
    ASSERT_TRUE(StartProgram(program));
    ASSERT_TRUE(service.List().WaitForLogin("alice", 30000)) << ReadAll(dir.Str() + "/velodar.out");

    // The icon docks: the panel grows around it.
    ASSERT_TRUE(test::WaitFor([&] { return GeometryOf(panel).width >= 16; }, 15000))
        << "the tray icon did not dock: panel " << GeometryOf(panel).width << " px wide";

    // The login's notifier comes out below the icon, takes no focus, and
    // goes again within its time.
    std::string notifier;
    ASSERT_TRUE(test::WaitFor([&] { return !(notifier = FindWindow("velodar notifier")).empty(); }, 15000))
        << ReadAll(dir.Str() + "/velodar.out");
    ASSERT_TRUE(test::WaitFor([&] { return GeometryOf(notifier).height == 110; }, 5000));
    const Geometry out = GeometryOf(notifier);
    const Geometry bar = GeometryOf(panel);
    EXPECT_EQ(out.width, 170);
    EXPECT_EQ(out.x, 1024 - 170);
    // Under the icon: no lower than the panel's edge, and clear of the icon
    // the panel holds (at most its border below it).
    EXPECT_LE(out.y, bar.y + bar.height);
    EXPECT_GE(out.y, bar.y + bar.height - 2) << "the notifier lies on the tray icon";
    EXPECT_EQ(Focused().find(notifier), std::string::npos) << "the notifier took the focus";
    EXPECT_TRUE(test::WaitFor([&] { return FindWindow("velodar notifier").empty(); }, kNotifierLifeMs + 5000))
        << "the login's notifier stayed";

    // A left click on the icon: the status popup, connected.
    const Geometry tray = GeometryOf(panel);
    Click(panel, tray.width / 2, tray.height / 2);
    std::string status;
    ASSERT_TRUE(test::WaitFor([&] { return !(status = FindWindow("velodar status")).empty(); }, 10000));
    ASSERT_TRUE(test::WaitFor([&] { return GeometryOf(status).height == 110; }, 5000));
    const QImage statusShot = Shot(status, "status-popup.png");
    EXPECT_TRUE(ProgramFixture::Varied(statusShot)) << "the status popup is one colour";
    EXPECT_EQ(statusShot.size(), QSize(170, 110));
    EXPECT_EQ(Focused().find(status), std::string::npos) << "the status popup took the focus";
    EXPECT_TRUE(test::WaitFor([&] { return FindWindow("velodar status").empty(); }, 500 + 3000 + 400 + 5000))
        << "the status popup stayed";

    // A note from bob: the notifier again, pictured, and gone in its time.
    const auto pushed = std::chrono::steady_clock::now();
    // The service sends the text's bytes as they are: CP949 on the wire.
    ASSERT_TRUE(service.List().PushNote("alice", "bob", "hello"));
    ASSERT_TRUE(test::WaitFor([&] { return !(notifier = FindWindow("velodar notifier")).empty(); }, 10000))
        << ReadAll(dir.Str() + "/velodar.out");
    ASSERT_TRUE(test::WaitFor([&] { return GeometryOf(notifier).height == 110; }, 5000));
    const QImage noteShot = Shot(notifier, "notifier.png");
    EXPECT_TRUE(ProgramFixture::Varied(noteShot)) << "the notifier is one colour";
    // Out for its stay: still there well before the stay ends.
    EXPECT_FALSE(FindWindow("velodar notifier").empty());
    ASSERT_TRUE(test::WaitFor([&] { return FindWindow("velodar notifier").empty(); }, kNotifierLifeMs + 5000))
        << "the note's notifier stayed";
    const auto life =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - pushed).count();
    EXPECT_GE(life, 7000) << "gone before its stay ended";

    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(20000), 1);
    trayer.Signal(SIGTERM);
    trayer.Wait(5000);
}

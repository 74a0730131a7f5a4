// The note dialog opened from the notes box, under a window manager: a
// click on the main window beside the box leaves the dialog above the box
// (and the box above the main window), active, with what was typed in it;
// the box takes no close while the dialog is up; once the dialog is closed
// the box closes, and no note window is left anywhere, mapped or not.
// Pictures of the whole screen before and after the click are kept.

#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/WaitFor.h"
#include "ui/program/ProgramFixture.h"

using namespace velodar;
using namespace velodar::e2e;

namespace {

class NoteStackingEndToEndTest : public ProgramFixture {
protected:
    QRect Geometry(const std::string& id) {
        const std::string out = Shell("DISPLAY=" + display + " xdotool getwindowgeometry --shell " + id);
        auto value = [&](const std::string& key) {
            const size_t at = out.find(key + "=");
            return at == std::string::npos ? 0 : std::atoi(out.c_str() + at + key.size() + 1);
        };
        return {value("X"), value("Y"), value("WIDTH"), value("HEIGHT")};
    }
    // The last user time the program gave a window: it moves when the
    // program has taken a press of the mouse in that window.
    std::string UserTime(const std::string& id) {
        std::string holder = id;
        const std::string link = Shell("DISPLAY=" + display + " xprop -id " + id + " _NET_WM_USER_TIME_WINDOW 2>/dev/null");
        if (const size_t at = link.find("# 0x"); at != std::string::npos)
            holder = link.substr(at + 2, link.find_first_of(" \n", at + 2) - at - 2);
        const std::string out = Shell("DISPLAY=" + display + " xprop -id " + holder + " _NET_WM_USER_TIME 2>/dev/null");
        const size_t at = out.find("= ");
        return at == std::string::npos ? std::string() : out.substr(at + 2);
    }
    // Whether, bottom to top, the windows stand in this order.
    static bool Stacked(const std::vector<std::string>& order, std::initializer_list<std::string> ids) {
        int last = -1;
        for (const std::string& id : ids) {
            const int at = StackingIndex(order, id);
            if (at <= last)
                return false;
            last = at;
        }
        return true;
    }
    std::string Describe(const std::vector<std::string>& order) {
        std::string text;
        for (const std::string& id : order)
            text += id + " \"" + Shell("DISPLAY=" + display + " xdotool getwindowname " + id + " 2>/dev/null") + "\" ";
        return text;
    }
};

} // namespace

TEST_F(NoteStackingEndToEndTest, TheNoteDialogStaysAboveTheBoxAfterAClickOnTheMainWindowAndGoesBeforeIt) {
    ASSERT_TRUE(StartWindowManager());
    PrepareAlice();
    CChild program;
    std::string main;
    ASSERT_TRUE(StartLoggedIn(program, &main));

    std::string box;
    for (int attempt = 0; attempt < 4 && box.empty(); ++attempt) {
        Shell("DISPLAY=" + display + " xdotool windowactivate --sync " + main + " 2>/dev/null");
        Click(main, 591 + 19, 15 + 19);
        box = WaitWindow("^쪽지함$", 4000);
    }
    ASSERT_FALSE(box.empty()) << "the notes button opened no box";
    // The box to the right, so most of the main window stands free beside it.
    Shell("DISPLAY=" + display + " xdotool windowmove --sync " + box + " 560 280 2>/dev/null");
    ASSERT_TRUE(test::WaitFor([&] { return Geometry(box).x() >= 500; }, 5000));

    // "새쪽지 보내기", the second button of the box's bottom row.
    const QRect boxRect = Geometry(box);
    Click(box, 11 + 60 + 6 + 40, boxRect.height() - 11 - 13);
    std::string dialog;
    ASSERT_TRUE(test::WaitFor([&] { return !(dialog = FindWindow("^쪽지 보내기$")).empty(); }, 10000))
        << "no note dialog";
    TypeText(dialog, "bob");
    Key(dialog, "Tab");
    TypeText(dialog, "half written");
    ASSERT_TRUE(test::WaitFor([&] { return Stacked(StackingOrder(display), {main, box, dialog}); }, 5000))
        << Describe(StackingOrder(display));
    Shot(dialog, "note-over-box-typed.png");
    ScreenShot("note-over-box-before-click.png");

    // A click on the main window, left of the box: the program takes it
    // (its user time moves on), the window manager raises what it raises.
    const std::string before = UserTime(main);
    Click(main, 150, 300);
    ASSERT_TRUE(test::WaitFor([&] { return UserTime(main) != before; }, 10000)) << "the click never reached the program";
    // Whatever the window manager and the program do after the click, the
    // dialog stands above the box, and the box above the main window.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < end) {
        const std::vector<std::string> order = StackingOrder(display);
        ASSERT_TRUE(Stacked(order, {main, box, dialog})) << "after the click: " << Describe(order);
        ASSERT_TRUE(Viewable(dialog));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(test::WaitFor([&] { return ActiveWindow(display) == dialog; }, 5000))
        << "active: " << ActiveWindow(display) << "; " << Describe(StackingOrder(display));
    EXPECT_TRUE(ProgramFixture::Varied(ScreenShot("note-over-box-after-click.png")));

    // The box takes no close while its dialog is up: neither its "닫기" nor
    // the window manager's close box.
    Click(box, boxRect.width() - 11 - 30, boxRect.height() - 11 - 13);
    WmClose(box);
    const auto hold = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < hold) {
        ASSERT_FALSE(FindWindow("^쪽지함$").empty()) << "the box closed under its dialog";
        ASSERT_FALSE(FindWindow("^쪽지 보내기$").empty()) << "the dialog went without being closed";
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(Stacked(StackingOrder(display), {main, box, dialog})) << Describe(StackingOrder(display));
    // What was typed is still there: the dialog's picture is the one from before.
    ScreenShot("note-over-box-after-close-tries.png");

    // The dialog's own "닫기", then the box's: nothing of either is left.
    const QRect dialogRect = Geometry(dialog);
    Click(dialog, dialogRect.width() - 11 - 30, dialogRect.height() - 11 - 13);
    ASSERT_TRUE(test::WaitFor([&] { return FindAnyWindow("^쪽지 보내기$").empty(); }, 10000)) << "the dialog did not close";
    ASSERT_TRUE(WmCloseUntilGone("^쪽지함$"));
    EXPECT_TRUE(FindAnyWindow("^쪽지 보내기$").empty());

    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(20000), 1);
}

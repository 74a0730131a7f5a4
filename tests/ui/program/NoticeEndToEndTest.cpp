// The notice popup ("알림") in the real program under Xvfb: browsing a node
// whose owner shows a welcome notice opens it with the notice's HTML and
// the program keeps running; "공지" shows it again; a handed-over server
// link opens it too; the settings' "미리 보기" shows the preview. Real
// clicks on the program links inside a notice take the program's link path:
// a file link queues the download (the file arrives), a server link browses
// that server. Each block of the notice has a colour of its own, so the
// pictures show that the HTML was rendered and where to click.

#include <signal.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/store/AppDatabase.h"
#include "support/WaitFor.h"
#include "ui/program/ProgramFixture.h"

using namespace velodar;
using namespace velodar::e2e;
namespace fs = std::filesystem;

namespace {

// The colours of the notice's blocks (close to, never exactly, what the
// screen shows: the search allows a little).
constexpr QRgb kTextColour = qRgb(0xff, 0xe0, 0x40);
constexpr QRgb kFileColour = qRgb(0xe0, 0x20, 0x20);
constexpr QRgb kServerColour = qRgb(0x20, 0xa0, 0x20);

constexpr const char* kFileData = "a file from bob's notice\n";

std::string Block(const char* colour, const std::string& inner) {
    return std::string("<div style=\"background:") + colour + ";height:44px;margin:0 0 6px 0\">" + inner + "</div>";
}

// bob's notice: a line of text and the two links, each a block of colour.
std::string NoticeHtml() {
    const std::string size = std::to_string(std::string(kFileData).size());
    const std::string link = "style=\"display:block;height:44px;color:#ffffff\" href=";
    return Block("#ffe040", "<b>어서 오세요, bob 서버입니다.</b>") + "<a " + link + "\"vel://|file|bob|\\s|a.txt|" +
        size + "|/\"><div style=\"background:#e02020;height:44px\">파일 받기</div></a>" + "<a " + link +
        "\"vel://|server|alice|/\"><div style=\"background:#20a020;height:44px\">alice 서버</div></a>";
}

bool Near(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) < 24 && std::abs(qGreen(a) - qGreen(b)) < 24 &&
        std::abs(qBlue(a) - qBlue(b)) < 24;
}

// The middle of the pixels of a colour in a picture; nothing when it has
// too few of them to be a block of the notice.
std::optional<QPoint> Middle(const QImage& image, QRgb colour) {
    long sx = 0, sy = 0, n = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            if (Near(image.pixel(x, y), colour)) {
                sx += x;
                sy += y;
                ++n;
            }
    if (n < 200)
        return std::nullopt;
    return QPoint(static_cast<int>(sx / n), static_cast<int>(sy / n));
}

class NoticeEndToEndTest : public ProgramFixture {
protected:
    // bob as in StartBob, with the notice shown to visitors and a.txt shared.
    bool StartBobWithNotice(nodetest::NodeProcess& bob) {
        const std::string bobHome = dir.Str() + "/bob";
        if (!StartBob(bob, bobHome))
            return false;
        std::ofstream(bobHome + "/share/a.txt", std::ios::binary) << kFileData;
        return bob.Command("set Message " + NoticeHtml()).rfind("ok", 0) == 0 &&
            bob.Command("set BringMessage 1").rfind("ok", 0) == 0;
    }
    // bob with his notice, then alice's program logged in with the whole
    // server list (bob in it).
    bool StartBobAndAlice(nodetest::NodeProcess& bob, CChild& program, std::string* main) {
        if (!StartBobWithNotice(bob))
            return false;
        PrepareAliceKeepingNotices();
        if (HasFatalFailure())
            return false;
        return StartLoggedIn(program, main) &&
            test::WaitFor([&] { return LogHas(home + "/Log", "모든 사용자 리스트를 받았습니다."); }, 15000);
    }
    // Alice's program folder, the notice popup not closing by itself (the
    // test takes its time on a busy machine).
    void PrepareAliceKeepingNotices() {
        PrepareAlice();
        setenv("VELODAR_HOME", home.c_str(), 1);
        ASSERT_EQ(g_AppDatabase.Open(home + "/" + kAppDatabaseFile), 1);
        g_AppDatabase.SetAutoCloseNote(0);
        g_AppDatabase.Close();
        unsetenv("VELODAR_HOME");
    }
    // The popup, pictured once its page shows the notice's first block.
    QImage ShotOfNotice(const std::string& popup, const std::string& fileName) {
        QImage shot;
        test::WaitFor(
            [&] {
                shot = Shot(popup, fileName);
                return Middle(shot, kTextColour).has_value();
            },
            30000);
        return shot;
    }
    // A real click (through the X server) on the block of that colour.
    bool ClickBlock(const std::string& popup, const QImage& shot, QRgb colour) {
        const auto at = Middle(shot, colour);
        if (!at)
            return false;
        Click(popup, at->x(), at->y());
        return true;
    }
    // A click on a dialog that may not take input yet (a busy machine):
    // once more when its picture did not change.
    bool ClickUntilItChanges(const std::string& window, int x, int y) {
        const QImage before = Shot(window, "notice-test-before-click.png");
        for (int attempt = 0; attempt < 2; ++attempt) {
            Click(window, x, y);
            if (test::WaitFor([&] { return Shot(window, "notice-test-after-click.png") != before; }, 8000))
                return true;
        }
        return false;
    }
    // "닫음", at the right of the popup's bottom row.
    void ClickClose(const std::string& popup) {
        const std::string out = Shell("DISPLAY=" + display + " xdotool getwindowgeometry --shell " + popup);
        auto value = [&](const std::string& key) {
            const size_t at = out.find(key + "=");
            return at == std::string::npos ? 0 : std::atoi(out.c_str() + at + key.size() + 1);
        };
        Click(popup, value("WIDTH") - 64 + 29, value("HEIGHT") - 26 + 2 + 11);
    }
    // The times a log line holds the text.
    int LogCount(const std::string& text) {
        const std::string log = LogText(home + "/Log");
        int count = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++count;
        return count;
    }
    // Still running some seconds after the popup opened (the fault ended
    // the program about a second after it).
    void ExpectStillRunning(CChild& program) {
        std::this_thread::sleep_for(std::chrono::seconds(3));
        EXPECT_TRUE(program.Running()) << "the program ended:\n" << ReadAll(dir.Str() + "/velodar.out");
    }
    void BrowseBobOnPage3(const std::string& main) {
        Click(main, 338 + 34, 5 + 29);
        Click(main, 42 + 50, 74 + 13);
        TypeText(main, "bob");
        Click(main, 146 + 32, 74 + 13);
    }
};

constexpr const char* kBrowseBob = "\"bob\" 서버를 탐색합니다.";
constexpr const char* kBrowseAlice = "\"alice\" 서버를 탐색합니다.";

} // namespace

TEST_F(NoticeEndToEndTest, BobsNoticeShowsOnAVisitAndAgainAndItsLinksTakeTheLinkPath) {
    nodetest::NodeProcess bob;
    CChild program;
    std::string main;
    ASSERT_TRUE(StartBobAndAlice(bob, program, &main));

    // The explorer's 접속 on bob: the notice comes with his answer.
    BrowseBobOnPage3(main);
    ASSERT_TRUE(test::WaitFor([&] { return LogCount(kBrowseBob) > 0; }, 10000));
    std::string popup = WaitWindow("^알림$", 15000);
    ASSERT_FALSE(popup.empty()) << "no notice window\n" << ReadAll(dir.Str() + "/velodar.out");
    QImage shot = ShotOfNotice(popup, "notice-on-visit.png");
    EXPECT_TRUE(Middle(shot, kTextColour)) << "the notice's text is not shown";
    ExpectStillRunning(program);
    ASSERT_TRUE(program.Running());

    // A real click on the file link: the download of bob's file, as from
    // the home page's links.
    ASSERT_TRUE(ClickBlock(popup, shot, kFileColour));
    EXPECT_TRUE(test::WaitFor([&] { return ReadAll(home + "/down/a.txt") == kFileData; }, 20000))
        << "the file link did not download\n"
        << LogText(home + "/Log") << ReadAll(dir.Str() + "/velodar.out");

    // Closed with its button, then "공지" (right of the page's tool row)
    // shows it again.
    ClickClose(popup);
    ASSERT_TRUE(test::WaitFor([&] { return FindWindow("^알림$").empty(); }, 5000));
    Click(main, 338 + 34, 5 + 29);
    Click(main, 800 - 136 + 25, 74 + 26 + 2 + 11);
    popup = WaitWindow("^알림$", 15000);
    ASSERT_FALSE(popup.empty()) << "공지 showed no notice";
    shot = ShotOfNotice(popup, "notice-again.png");
    EXPECT_TRUE(Middle(shot, kTextColour));

    // A real click on the server link browses that server.
    const int before = LogCount(kBrowseAlice);
    ASSERT_TRUE(ClickBlock(popup, shot, kServerColour));
    EXPECT_TRUE(test::WaitFor([&] { return LogCount(kBrowseAlice) > before; }, 10000))
        << "the server link did not browse\n"
        << LogText(home + "/Log") << ReadAll(dir.Str() + "/velodar.out");
    EXPECT_TRUE(program.Running());

    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(20000), 1);
    bob.Quit();
}

TEST_F(NoticeEndToEndTest, AHandedOverServerLinkShowsTheNotice) {
    nodetest::NodeProcess bob;
    CChild program;
    std::string main;
    ASSERT_TRUE(StartBobAndAlice(bob, program, &main));

    // A second start with the link hands it over to the running program.
    CChild second;
    ASSERT_TRUE(StartProgram(second, {"vel://|server|bob|/"}));
    EXPECT_GE(second.Wait(20000), 0);
    ASSERT_TRUE(test::WaitFor([&] { return LogCount(kBrowseBob) > 0; }, 15000)) << LogText(home + "/Log");
    const std::string popup = WaitWindow("^알림$", 15000);
    ASSERT_FALSE(popup.empty()) << "no notice window\n" << ReadAll(dir.Str() + "/velodar.out");
    EXPECT_TRUE(Middle(ShotOfNotice(popup, "notice-handed-over.png"), kTextColour));
    ExpectStillRunning(program);

    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(20000), 1);
    bob.Quit();
}

TEST_F(NoticeEndToEndTest, ThePreviewOfTheSettingsShowsTheNotice) {
    PrepareAliceKeepingNotices();
    CChild program;
    std::string main;
    ASSERT_TRUE(StartLoggedIn(program, &main));
    const std::string settings = OpenSettings();
    ASSERT_FALSE(settings.empty()) << "the settings button opened no dialog";
    for (int page = 0; page < 3; ++page)
        Key(settings, "ctrl+Tab");
    // "공지 설정": the box ticked, a text, "미리 보기" (where the page's
    // layout puts them in the dialog of 720 x 560).
    ASSERT_TRUE(ClickUntilItChanges(settings, 29, 113)) << "the box was not ticked";
    Click(settings, 360, 300);
    TypeText(settings, "<div style=\"background:#ffe040;height:44px\">preview of my notice</div>");
    EXPECT_TRUE(Varied(Shot(settings, "settings-notice-preview-text.png")));
    Click(settings, 661, 112);
    const std::string popup = WaitWindow("^알림$", 15000);
    ASSERT_FALSE(popup.empty()) << "미리 보기 showed no notice\n" << ReadAll(dir.Str() + "/velodar.out");
    EXPECT_TRUE(Middle(ShotOfNotice(popup, "notice-preview.png"), kTextColour)) << "the preview shows no text";
    ExpectStillRunning(program);
    ClickClose(popup);
    EXPECT_TRUE(test::WaitFor([&] { return FindWindow("^알림$").empty(); }, 5000));
    EXPECT_FALSE(FindWindow("^환경 설정$").empty()) << "the settings closed with the preview";
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(20000), 1);
}

namespace {

// The client windows from the bottom of the stack to its top, as the
// window manager keeps them.
std::vector<unsigned long> Stacking(const std::string& display) {
    const std::string text = Shell("DISPLAY=" + display + " xprop -root _NET_CLIENT_LIST_STACKING 2>/dev/null");
    std::vector<unsigned long> ids;
    for (size_t at = text.find("0x"); at != std::string::npos; at = text.find("0x", at + 2))
        ids.push_back(std::stoul(text.substr(at), nullptr, 16));
    return ids;
}

} // namespace

// Under a window manager: a notice typed on two lines previews on two lines;
// the preview stays above the settings dialog when that is clicked; Escape
// and Enter close it while its page has the focus.
TEST_F(NoticeEndToEndTest, ThePreviewShowsLineBreaksStaysAboveTheSettingsAndClosesByKeys) {
    ASSERT_TRUE(StartWindowManager());
    PrepareAliceKeepingNotices();
    CChild program;
    std::string main;
    ASSERT_TRUE(StartLoggedIn(program, &main));
    const std::string settings = OpenSettings();
    ASSERT_FALSE(settings.empty()) << "the settings button opened no dialog";
    for (int page = 0; page < 3; ++page)
        Key(settings, "ctrl+Tab");
    ASSERT_TRUE(ClickUntilItChanges(settings, 29, 113)) << "the box was not ticked";
    Click(settings, 360, 300);
    TypeText(settings, "<span style=\"background:#ffe040;font-size:30px\">first line</span>");
    Key(settings, "Return");
    TypeText(settings, "<span style=\"background:#e02020;font-size:30px\">second line</span>");
    Shot(settings, "settings-notice-two-lines.png");

    const auto preview = [&] {
        std::string shown;
        for (int attempt = 0; attempt < 3 && shown.empty(); ++attempt) {
            Click(settings, 661, 112);
            shown = WaitWindow("^알림$", 6000);
        }
        return shown;
    };
    std::string popup = preview();
    ASSERT_FALSE(popup.empty()) << "미리 보기 showed no notice\n" << ReadAll(dir.Str() + "/velodar.out");
    const QImage shot = ShotOfNotice(popup, "notice-preview-line-breaks.png");
    const auto first = Middle(shot, kTextColour);
    const auto second = Middle(shot, kFileColour);
    ASSERT_TRUE(first && second) << "the preview does not show both lines";
    EXPECT_GT(second->y() - first->y(), 20) << "the two lines show on one line";

    // A click on the settings dialog (in its text, beside the preview)
    // leaves the preview above it.
    Click(settings, 640, 480);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const std::vector<unsigned long> stack = Stacking(display);
    const auto settingsAt = std::find(stack.begin(), stack.end(), std::stoul(settings));
    const auto popupAt = std::find(stack.begin(), stack.end(), std::stoul(popup));
    ASSERT_TRUE(settingsAt != stack.end() && popupAt != stack.end());
    EXPECT_GT(popupAt - stack.begin(), settingsAt - stack.begin()) << "the preview went behind the settings";
    if (const std::string root = Shell("DISPLAY=" + display + " xwininfo -root | grep 'Window id'");
        root.find("0x") != std::string::npos)
        Shot(std::to_string(std::stoul(root.substr(root.find("0x")), nullptr, 16)), "preview-above-settings.png");

    // The keys close it with the focus in its page.
    for (const char* key : {"Return", "Escape"}) {
        SCOPED_TRACE(key);
        if (popup.empty())
            popup = preview();
        ASSERT_FALSE(popup.empty());
        const QImage page = ShotOfNotice(popup, std::string("notice-before-") + key + ".png");
        ASSERT_TRUE(ClickBlock(popup, page, kTextColour)) << "the preview shows no text";
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        // A key as a person presses it: to the window that has the focus.
        Shell("DISPLAY=" + display + " xdotool key " + key + " 2>/dev/null");
        EXPECT_TRUE(test::WaitFor([&] { return FindWindow("^알림$").empty(); }, 5000)) << "the key did not close it";
        if (!FindWindow("^알림$").empty())
            WmCloseUntilGone("^알림$");
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        ASSERT_FALSE(FindWindow("^환경 설정$").empty()) << "the key closed the settings too";
        popup.clear();
    }
    EXPECT_FALSE(FindWindow("^환경 설정$").empty()) << "the settings closed with the preview";
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(20000), 1);
}

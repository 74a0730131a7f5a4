// The real program under a window manager at its default 800x600: page 2
// searches every online server and finds the file that bob (a velodar-node)
// shares, a 200-byte name; 검색 and 취소 look their states during the search
// and after it (their pictures differ); the cut name reads whole in a
// tooltip that fits the screen, and the tooltip goes when the window is
// maximised; a double click downloads the file whole and shows my
// transfers; the event log's cut line about points reads whole in its
// tooltip; and 취소 at the question for a name already in the list leaves
// the page where it was. The program reports its lists and the tooltip on
// show through VELODAR_LAYOUT_REPORT; every step is pictured.

#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/WaitFor.h"
#include "ui/program/ProgramFixture.h"

using namespace velodar;
using namespace velodar::e2e;
namespace fs = std::filesystem;

namespace {

// One list of the layout report: its line, and the lines that follow it.
struct ReportList {
    std::string name;
    int x = 0, y = 0, width = 0, height = 0, header = 0;
    std::vector<std::string> lines;
};

std::vector<std::string> Fields(const std::string& text) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, '|'))
        parts.push_back(part);
    return parts;
}

class SearchEndToEndTest : public ProgramFixture {
protected:
    // Where the main window shows its parts (window coordinates): page 2's
    // button, then the page's words edit and its first result row, the page
    // starting 74 pixels down; 검색 and 취소 at the page's (262, 2) and
    // (324, 2), 60x22 each.
    static constexpr int kPageButtonX = 291, kPageButtonY = 34;
    static constexpr int kWordsX = 160, kWordsY = 74 + 13;
    static constexpr int kExtCheckX = 400, kExtCheckY = 74 + 13;
    static constexpr int kExtComboX = 490, kExtComboY = 74 + 13;
    static constexpr int kFirstRowX = 120, kFirstRowY = 74 + 52 + 30;
    const QRect kSearchButton{262, 74 + 2, 60, 22};
    const QRect kCancelButton{324, 74 + 2, 60, 22};

    std::vector<ReportList> Lists() {
        std::vector<ReportList> lists;
        std::istringstream in(ReadAll(report));
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("list ", 0) == 0) {
                const auto f = Fields(line.substr(5));
                if (f.size() < 9)
                    continue;
                ReportList l;
                l.name = f[1];
                l.x = std::atoi(f[2].c_str());
                l.y = std::atoi(f[3].c_str());
                l.width = std::atoi(f[4].c_str());
                l.height = std::atoi(f[5].c_str());
                l.header = std::atoi(f[8].c_str());
                lists.push_back(l);
            } else if (!lists.empty()) {
                lists.back().lines.push_back(line);
            }
        }
        return lists;
    }
    bool Shown(const std::string& name) {
        for (const ReportList& l : Lists())
            if (l.name == name)
                return true;
        return false;
    }
    // The report's line that begins so, empty when there is none.
    std::string ReportLine(const std::string& start) {
        std::istringstream in(ReadAll(report));
        for (std::string line; std::getline(in, line);)
            if (line.rfind(start, 0) == 0)
                return line;
        return {};
    }
    // Whether a line of the report begins with start and holds text.
    bool ReportHas(const std::string& start, const std::string& text) {
        std::istringstream in(ReadAll(report));
        for (std::string line; std::getline(in, line);)
            if (line.rfind(start, 0) == 0 && line.find(text) != std::string::npos)
                return true;
        return false;
    }
    // The mouse comes to rest at (x, y) of the window; true once the
    // tooltip on show holds text.
    bool TooltipAt(const std::string& id, int x, int y, const std::string& text, int attempts = 3) {
        for (int attempt = 0; attempt < attempts; ++attempt) {
            // Away and back: a tooltip comes for a mouse that came to rest.
            Shell("DISPLAY=" + display + " xdotool mousemove --window " + id + " 400 40 2>/dev/null");
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            Shell("DISPLAY=" + display + " xdotool mousemove --window " + id + " " + std::to_string(x + attempt) +
                  " " + std::to_string(y) + " 2>/dev/null");
            if (test::WaitFor([&] { return ReportHas("tooltip ", text); }, 3000))
                return true;
        }
        return false;
    }
    std::string report;
};

bool SamePicture(const QImage& a, const QImage& b) {
    return !a.isNull() && !b.isNull() &&
           a.convertToFormat(QImage::Format_RGB32) == b.convertToFormat(QImage::Format_RGB32);
}

} // namespace

TEST_F(SearchEndToEndTest, ASearchFromPageTwoFindsBobsFileAndDownloadsIt) {
    ASSERT_TRUE(StartWindowManager());
    report = dir.Str() + "/layout.txt";
    extraEnv["VELODAR_LAYOUT_REPORT"] = report;
    nodetest::NodeProcess bob;
    const std::string bobHome = dir.Str() + "/bob";
    fs::create_directories(bobHome + "/share/music");
    // 200 bytes of Latin letters without a blank: wider than any screen here.
    const std::string name = "melody" + std::string(190, 'x') + ".mp3";
    ASSERT_EQ(name.size(), 200u);
    std::string data(250000, '\0');
    std::mt19937 gen(11);
    for (auto& ch : data)
        ch = static_cast<char>(gen());
    std::ofstream(bobHome + "/share/music/" + name, std::ios::binary) << data;
    ASSERT_TRUE(StartBob(bob, bobHome));
    ASSERT_TRUE(test::WaitFor(
        [&] {
            const std::string r = bob.Command("index");
            return r.rfind("ok index ", 0) == 0 && std::stoi(r.substr(9)) >= 1;
        },
        10000));

    PrepareAlice();
    CChild program;
    std::string id;
    ASSERT_TRUE(StartLoggedIn(program, &id));

    Click(id, kPageButtonX, kPageButtonY);
    // Limited to one extension, which the history keeps.
    Click(id, kExtCheckX, kExtCheckY);
    Click(id, kExtComboX, kExtComboY);
    TypeText(id, "mp3");
    Click(id, kWordsX, kWordsY);
    TypeText(id, "melody");
    const QImage idle = Shot(id, "search-buttons-idle.png");
    ASSERT_FALSE(idle.isNull());
    const QImage searchIdle = idle.copy(kSearchButton), cancelIdle = idle.copy(kCancelButton);
    EXPECT_FALSE(SamePicture(searchIdle, cancelIdle));
    Key(id, "Return");
    // During the search 검색 is disabled and 취소 enabled: both pictures change.
    QImage during;
    EXPECT_TRUE(test::WaitFor(
        [&] {
            during = Shot(id, "search-buttons-searching.png");
            return !SamePicture(during.copy(kSearchButton), searchIdle) &&
                   !SamePicture(during.copy(kCancelButton), cancelIdle);
        },
        5000))
        << "검색 and 취소 look the same during the search as before it";
    // After it, each looks as before the search again.
    QImage after;
    EXPECT_TRUE(test::WaitFor(
        [&] {
            after = Shot(id, "search-page.png");
            return SamePicture(after.copy(kSearchButton), searchIdle) &&
                   SamePicture(after.copy(kCancelButton), cancelIdle);
        },
        15000))
        << "검색 and 취소 do not look idle after the search";
    EXPECT_TRUE(ProgramFixture::Varied(after));
    // The two buttons' crops, during and after, for a person to compare.
    const fs::path shots = fs::path(BinDir()).parent_path() / "ui-shots";
    const QRect buttons = kSearchButton.united(kCancelButton);
    during.copy(buttons).save(QString::fromStdString((shots / "search-buttons-during-crop.png").string()));
    after.copy(buttons).save(QString::fromStdString((shots / "search-buttons-after-crop.png").string()));
    ASSERT_TRUE(test::WaitFor([&] { return ReportHas("first ", name); }, 10000))
        << "the row did not come:\n" << ReadAll(report);

    // The cut name reads whole in a tooltip inside the screen.
    EXPECT_TRUE(TooltipAt(id, kFirstRowX, kFirstRowY, name)) << "no whole tooltip of the name\n" << ReadAll(report);
    const auto box = Fields(ReportLine("tipbox ").substr(std::string("tipbox ").size()));
    // Where it stands and the screen's size; then the lines it is drawn in.
    ASSERT_EQ(box.size(), 7u) << ReadAll(report);
    const int tx = std::atoi(box[0].c_str()), ty = std::atoi(box[1].c_str()), tw = std::atoi(box[2].c_str()),
              th = std::atoi(box[3].c_str()), sw = std::atoi(box[4].c_str()), sh = std::atoi(box[5].c_str());
    EXPECT_GE(tx, 0);
    EXPECT_GE(ty, 0);
    EXPECT_LE(tx + tw, sw) << "the tooltip runs off the screen's right edge";
    EXPECT_LE(ty + th, sh);
    ScreenShot("search-long-name-tooltip.png");
    // Maximised, the window takes its tooltip away.
    WmMaximise(id, true);
    EXPECT_TRUE(test::WaitFor([&] { return ReportLine("tooltip ").empty(); }, 4000))
        << "the tooltip stayed behind after the window was maximised";
    ScreenShot("search-maximised.png");
    WmMaximise(id, false);
    EXPECT_TRUE(test::WaitFor(
        [&] {
            for (const ReportList& l : Lists())
                if (l.name == "resultList")
                    return l.width <= 800;
            return false;
        },
        10000))
        << "the window did not come back to its size";

    Shell("DISPLAY=" + display + " xdotool mousemove --window " + id + " " + std::to_string(kFirstRowX) + " " +
          std::to_string(kFirstRowY) + " click --repeat 2 --delay 60 1 2>/dev/null");
    EXPECT_TRUE(test::WaitFor([&] { return ReadAll(home + "/down/" + name) == data; }, 20000))
        << "the file found by the search did not arrive whole";
    EXPECT_TRUE(test::WaitFor([&] { return Shown("transferList"); }, 5000)) << "a queued file shows no page 4";
    Shot(id, "search-page-downloaded.png");

    // The event log's line about points is cut at this size; it reads
    // whole in its tooltip. The rows are tried from the last one up.
    const std::string pointsLine = "10MB미만의 파일이나 전송량이1MB미만인경우 포인트가 지불되지 않습니다.";
    EXPECT_TRUE(test::WaitFor([&] { return LogHas(home + "/Log", "10MB미만의 파일이나"); }, 10000));
    ReportList log;
    for (const ReportList& l : Lists())
        if (l.name == "logList")
            log = l;
    ASSERT_FALSE(log.name.empty()) << ReadAll(report);
    bool logTip = false;
    for (int y = log.y + log.height - 8; !logTip && y > log.y + log.header; y -= 8)
        logTip = TooltipAt(id, log.x + log.width / 2, y, pointsLine, 1);
    EXPECT_TRUE(logTip) << "the event log's line has no whole tooltip\n" << ReadAll(report);
    ScreenShot("search-log-tooltip.png");
    Shell("DISPLAY=" + display + " xdotool mousemove --window " + id + " 400 40 2>/dev/null");

    // The same name again, once the file has gone from the download folder:
    // the question for a name already in the list, answered 취소, leaves
    // page 2 where it was.
    Click(id, kPageButtonX, kPageButtonY);
    ASSERT_TRUE(test::WaitFor([&] { return Shown("resultList"); }, 5000));
    fs::remove(home + "/down/" + name);
    Shell("DISPLAY=" + display + " xdotool mousemove --window " + id + " " + std::to_string(kFirstRowX) + " " +
          std::to_string(kFirstRowY) + " click --repeat 2 --delay 60 1 2>/dev/null");
    std::string question;
    ASSERT_TRUE(test::WaitFor(
        [&] {
            for (const std::string& w : Windows("Build 501"))
                if (w != id)
                    question = w;
            return !question.empty();
        },
        10000))
        << "no question for the name already in the list";
    Shot(question, "search-duplicate-question.png");
    Key(question, "Escape");
    ASSERT_TRUE(test::WaitFor(
        [&] {
            for (const std::string& w : Windows("Build 501"))
                if (w == question)
                    return false;
            return true;
        },
        10000))
        << "the question stayed";
    // What must not come: page 4, for nothing was queued.
    EXPECT_FALSE(test::WaitFor([&] { return Shown("transferList"); }, 2000))
        << "취소 at the question still switched to my transfers";
    EXPECT_TRUE(Shown("resultList"));
    Shot(id, "search-after-duplicate-cancel.png");

    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(20000), 1);
    // The extension history is written at exit.
    const std::string profile = ReadAll(home + "/velodar.ini");
    EXPECT_NE(profile.find("__findfile_ext__0=mp3"), std::string::npos) << profile;
    bob.Quit();
}

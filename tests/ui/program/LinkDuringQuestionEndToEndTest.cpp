// The real program under a window manager, bob's node serving files: bob's
// b_1.bin waits stopped in alice's transfer list. A second start hands its
// link over and the program asks "동일한 이름의 파일이 목록에 존재합니다…";
// while the box is up a third start hands over a link to another of bob's
// files. Whatever the answer (예, 아니요, 취소 or Escape), that file is
// queued and comes: a row on the page 파일 전송, its download's line in
// the event log, its bytes in the download folder.

#include <signal.h>
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/WaitFor.h"
#include "ui/program/ProgramFixture.h"
#include "ui/program/ProgramSteps.h"

using namespace velodar;
using namespace velodar::e2e;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kSize = 5242880;
// A download under 10 MB pays nothing; the event log says so once for each.
constexpr const char* kFreeDownloadLog = "10MB미만의 파일이나 전송량이1MB미만인경우 포인트가 지불되지 않습니다.";

std::string FileLink(const std::string& name) {
    return "vel://|file|bob|\\s|" + name + "|" + std::to_string(kSize) + "|/";
}

std::size_t Occurrences(const std::string& text, const std::string& needle) {
    std::size_t count = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size()))
        ++count;
    return count;
}

// The rows of the page's transfer list as the program reports them drawn.
std::vector<std::string> TransferRows(const std::string& report) {
    std::vector<std::string> rows;
    std::istringstream in(report);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("row ", 0) == 0 && line.find("|transferList|") != std::string::npos)
            rows.push_back(line);
    return rows;
}

class LinkDuringQuestionEndToEndTest : public ProgramFixture {
protected:
    // The program's message boxes: its windows named like the main window
    // but for the main window itself.
    std::string Box(const std::string& mainId) {
        for (const std::string& w : Windows("Build 501"))
            if (w != mainId)
                return w;
        return {};
    }
    bool BoxGone(const std::string& box) {
        const auto open = Windows("Build 501");
        return std::find(open.begin(), open.end(), box) == open.end();
    }
    // Answers the box as a person does, again until it has gone: a click
    // or key made while the window manager still settles the box may be
    // passed over. A click lands at a share of the box's width on its
    // button row; no share means the Escape key.
    bool AnswerUntilGone(const std::string& box, const QImage& picture, double xShare) {
        return test::WaitFor(
            [&] {
                if (BoxGone(box))
                    return true;
                if (xShare > 0)
                    Click(box, static_cast<int>(picture.width() * xShare), picture.height() - 24);
                else
                    Key(box, "Escape");
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                return false;
            },
            15000);
    }
    // Bob's b_1.bin in alice's list, stopped (after PrepareAlice).
    void RestoreStoppedItem(const std::string& name) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((home + "/rtfl.db").c_str(), &db), SQLITE_OK);
        const std::string insert = "INSERT INTO RTFL VALUES ('bob', '" + name + "', '\\s', " + std::to_string(kSize) +
                                   ", 0, 0, 1, 8, '')";
        EXPECT_EQ(sqlite3_exec(db, insert.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
};

} // namespace

TEST_F(LinkDuringQuestionEndToEndTest, ALinkHandedOverDuringTheDuplicateQuestionArrivesWhateverTheAnswer) {
    ASSERT_TRUE(StartWindowManager());
    nodetest::NodeProcess bob;
    const std::string bobHome = dir.Str() + "/bob";
    ASSERT_TRUE(StartBob(bob, bobHome));
    const std::string first = ShareRandomFile(bobHome, "b_1.bin", kSize, 1);

    PrepareAlice();
    ASSERT_NO_FATAL_FAILURE(RestoreStoppedItem("b_1.bin"));
    const std::string report = dir.Str() + "/layout.txt";
    extraEnv["VELODAR_LAYOUT_REPORT"] = report;
    CChild program;
    std::string id;
    ASSERT_TRUE(StartLoggedIn(program, &id));
    ASSERT_TRUE(test::WaitFor([&] { return LogHas(home + "/Log", "모든 사용자 리스트를 받았습니다."); }, 15000));

    struct Case {
        const char* answer;
        double xShare; // where on the box's button row; 0: the Escape key
        const char* handedOverMeanwhile;
        bool firstFetchedAgain;
    };
    // 예 last: it fetches b_1.bin, which then no longer asks.
    const Case cases[] = {
        {"아니요", 0.54, "b_5.bin", false},
        {"취소", 0.86, "b_6.bin", false},
        {"Escape", 0, "b_7.bin", false},
        {"예", 0.22, "b_8.bin", true},
    };
    std::size_t downloads = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        const std::string name = c.handedOverMeanwhile;
        const std::string data = ShareRandomFile(bobHome, name, kSize, static_cast<unsigned>(name[2]));
        // The second start: b_1.bin is in the list already, the box asks.
        CChild second;
        ASSERT_TRUE(StartProgram(second, {FileLink("b_1.bin")}));
        EXPECT_EQ(second.Wait(15000), 1);
        std::string box;
        ASSERT_TRUE(test::WaitFor([&] { return !(box = Box(id)).empty(); }, 30000)) << "no box came";
        // The third start while the box is up.
        CChild third;
        ASSERT_TRUE(StartProgram(third, {FileLink(name)}));
        EXPECT_EQ(third.Wait(15000), 1);
        const QImage picture = Shot(box, std::string("link-question-box-") + (c.xShare > 0 ? "click" : "escape") +
                                             "-" + name + ".png");
        ASSERT_TRUE(ProgramFixture::Varied(picture));
        ASSERT_TRUE(AnswerUntilGone(box, picture, c.xShare)) << "the box stayed";

        // The file handed over meanwhile comes whole, with its line in the
        // event log and its row on 파일 전송.
        ASSERT_TRUE(test::WaitFor([&] { return ReadAll(home + "/down/" + name) == data; }, 30000))
            << "the link handed over during the question was lost\n" << LogText(home + "/Log");
        downloads += c.firstFetchedAgain ? 2 : 1;
        if (c.firstFetchedAgain) {
            EXPECT_TRUE(test::WaitFor([&] { return ReadAll(home + "/down/b_1.bin") == first; }, 30000))
                << "예 did not fetch b_1.bin again";
        }
        EXPECT_TRUE(test::WaitFor([&] { return Occurrences(LogText(home + "/Log"), kFreeDownloadLog) == downloads; },
                                  15000))
            << LogText(home + "/Log");
        EXPECT_TRUE(test::WaitFor(
            [&] {
                for (const std::string& row : TransferRows(ReadAll(report)))
                    if (row.find("|" + name + "|") != std::string::npos)
                        return true;
                return false;
            },
            15000))
            << ReadAll(report);
        EXPECT_TRUE(Box(id).empty()) << "a box came after the answer";
        if (!c.firstFetchedAgain) {
            EXPECT_FALSE(fs::exists(home + "/down/b_1.bin")) << "b_1.bin was fetched without a 예";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_TRUE(ProgramFixture::Varied(Shot(id, "link-question-after-" + name + ".png")));
    }
    // b_1.bin's stopped row stayed for the answers that left it and went
    // with 예's download; nothing else of bob's waits.
    EXPECT_TRUE(test::WaitFor([&] { return RtflCount(home, "UserID='bob'") == 0; }, 15000));
    EXPECT_FALSE(LogHas(home + "/Log", "요청하신 서버정보가 리스트에 없습니다."));

    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(20000), 1);
    bob.Quit();
}

// The real program under Xvfb: page 2 searches every online server, finds
// the file that bob (a velodar-node) shares, shows it as a row (pictured),
// and a double click on the row downloads it whole.

#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "support/WaitFor.h"
#include "ui/program/ProgramFixture.h"

using namespace velodar;
using namespace velodar::e2e;
namespace fs = std::filesystem;

namespace {

class SearchEndToEndTest : public ProgramFixture {
protected:
    // Where the main window shows its parts (window coordinates): page 2's
    // button, then the page's words edit and its first result row, the page
    // starting 74 pixels down.
    static constexpr int kPageButtonX = 291, kPageButtonY = 34;
    static constexpr int kWordsX = 160, kWordsY = 74 + 13;
    static constexpr int kExtCheckX = 400, kExtCheckY = 74 + 13;
    static constexpr int kExtComboX = 490, kExtComboY = 74 + 13;
    static constexpr int kFirstRowX = 120, kFirstRowY = 74 + 52 + 30;
};

} // namespace

TEST_F(SearchEndToEndTest, ASearchFromPageTwoFindsBobsFileAndDownloadsIt) {
    nodetest::NodeProcess bob;
    const std::string bobHome = dir.Str() + "/bob";
    fs::create_directories(bobHome + "/share/music");
    std::string data(250000, '\0');
    std::mt19937 gen(11);
    for (auto& ch : data)
        ch = static_cast<char>(gen());
    std::ofstream(bobHome + "/share/music/melody.mp3", std::ios::binary) << data;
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
    Key(id, "Return");
    // The search asks for about a second and a half; the row is there then
    // (the download below tells whether it was).
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_TRUE(ProgramFixture::Varied(Shot(id, "search-page.png")));

    Shell("DISPLAY=" + display + " xdotool mousemove --window " + id + " " + std::to_string(kFirstRowX) + " " +
          std::to_string(kFirstRowY) + " click --repeat 2 --delay 60 1 2>/dev/null");
    EXPECT_TRUE(test::WaitFor([&] { return ReadAll(home + "/down/melody.mp3") == data; }, 20000))
        << "the file found by the search did not arrive whole";
    Shot(id, "search-page-downloaded.png");

    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(20000), 1);
    // The extension history is written at exit.
    const std::string profile = ReadAll(home + "/velodar.ini");
    EXPECT_NE(profile.find("__findfile_ext__0=mp3"), std::string::npos) << profile;
    bob.Quit();
}

// The real program under Xvfb against the test service and one velodar-node:
// the automatic login, the log file, the window and a screenshot of it, a
// second start that hands over a file link, the notice that the same ID
// logged in elsewhere, and the end on SIGTERM.

#include <signal.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "support/WaitFor.h"
#include "ui/program/ProgramFixture.h"

using namespace velodar;
using namespace velodar::e2e;
namespace fs = std::filesystem;

namespace {
class ProgramEndToEndTest : public ProgramFixture {};
} // namespace

TEST_F(ProgramEndToEndTest, LogsInShowsItsWindowTakesALinkAndEnds) {
    // Bob serves one file from a node.
    nodetest::NodeProcess bob;
    const std::string bobHome = dir.Str() + "/bob";
    ASSERT_TRUE(StartBob(bob, bobHome));
    std::string data(200000, '\0');
    std::mt19937 gen(7);
    for (auto& ch : data)
        ch = static_cast<char>(gen());
    std::ofstream(bobHome + "/share/f.bin", std::ios::binary) << data;

    PrepareAlice();
    CChild first;
    ASSERT_TRUE(StartProgram(first));
    // The automatic login: the list server sees the record, its port answers.
    ASSERT_TRUE(service.List().WaitForLogin("alice", 30000)) << ReadAll(dir.Str() + "/velodar.out");
    const auto record = service.List().LastLoginRecord("alice");
    ASSERT_TRUE(record.has_value());
    EXPECT_TRUE(test::WaitFor([&] { return CanConnect(record->tcpPort); }, 10000));
    EXPECT_TRUE(test::WaitFor([&] { return LogHas(home + "/Log", "서버 인증작업이 끝났습니다. 서버를 시작합니다."); },
                              10000));

    // One window of 800 x 600, and a picture of it.
    std::string id;
    ASSERT_TRUE(test::WaitFor([&] { return !(id = WindowId()).empty(); }, 15000));
    const std::string geometry = Shell("DISPLAY=" + display + " xdotool getwindowgeometry --shell " + id);
    EXPECT_NE(geometry.find("WIDTH=800"), std::string::npos) << geometry;
    EXPECT_NE(geometry.find("HEIGHT=600"), std::string::npos) << geometry;
    EXPECT_TRUE(ProgramFixture::Varied(Shot(id, "main-window.png"))) << "the window is one colour";

    // A second start hands its file link over and ends with 1; the file comes.
    CChild second;
    ASSERT_TRUE(StartProgram(second, {"vel://|file|bob|\\s|f.bin|200000|/"}));
    EXPECT_EQ(second.Wait(15000), 1);
    EXPECT_TRUE(test::WaitFor([&] { return ReadAll(home + "/down/f.bin") == data; }, 20000))
        << "the linked file did not arrive whole";
    EXPECT_TRUE(first.Running());

    // Logged in elsewhere: the text in the log, the own port closed.
    ASSERT_TRUE(service.List().PushNotice("alice", 0xFFFFFFFFu));
    EXPECT_TRUE(test::WaitFor(
        [&] { return LogHas(home + "/Log", "다른곳에서 동일한 아이디로 로그인 하였습니다. 접속을 해제합니다."); }, 10000));
    EXPECT_TRUE(test::WaitFor([&] { return !CanConnect(record->tcpPort); }, 10000));

    // The session's end: exit code 1; the next start is the first copy.
    first.Signal(SIGTERM);
    EXPECT_EQ(first.Wait(20000), 1);
    CChild again;
    ASSERT_TRUE(StartProgram(again));
    EXPECT_EQ(again.Wait(3000), -1) << "the next start did not become the first copy";
    EXPECT_TRUE(service.List().WaitForLogin("alice", 30000));
    again.Signal(SIGTERM);
    EXPECT_EQ(again.Wait(20000), 1);
    bob.Quit();
}

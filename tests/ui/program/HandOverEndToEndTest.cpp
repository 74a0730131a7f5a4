// The real program and its second starts: links handed over while logged
// out, a second start while the hand-over is crowded by connections that
// say nothing, and a second copy on the same program folder from another
// session folder.

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/store/AppDatabase.h"
#include "support/WaitFor.h"
#include "ui/instance/InstancePlace.h"
#include "ui/program/ProgramFixture.h"

using namespace velodar;
using namespace velodar::e2e;
namespace fs = std::filesystem;

namespace {

class HandOverEndToEndTest : public ProgramFixture {
protected:
    // Bob serves f.bin (200,000 bytes) from a node; its bytes.
    std::string ServeBobsFile() {
        const std::string bobHome = dir.Str() + "/bob";
        if (!StartBob(bob, bobHome)) {
            ADD_FAILURE() << "bob's node did not come up";
            return {};
        }
        std::string data(200000, '\0');
        std::mt19937 gen(11);
        for (auto& ch : data)
            ch = static_cast<char>(gen());
        std::ofstream(bobHome + "/share/f.bin", std::ios::binary) << data;
        return data;
    }
    void TearDown() override {
        bob.Quit();
        ProgramFixture::TearDown();
    }
    std::string Out() { return ReadAll(dir.Str() + "/velodar.out"); }

    nodetest::NodeProcess bob;
};

const std::string kFileLink = "vel://|file|bob|\\s|f.bin|200000|/";

// A double click on a link while logged out hands it over twice: one login
// dialog shows, and its login opens the link (no second dialog that an
// Escape would lose the link in).
TEST_F(HandOverEndToEndTest, TwoLinksWhileLoggedOutShowOneLoginAndTheLinkIsOpenedAfterIt) {
    ASSERT_TRUE(StartWindowManager());
    const std::string data = ServeBobsFile();
    ASSERT_FALSE(data.empty());
    PrepareAlice();
    InAliceSettings([] { g_AppDatabase.SetAutoLogin(0); });
    CChild program;
    ASSERT_TRUE(StartProgram(program));
    // The start's own login dialog, closed: logged out, no dialog.
    std::string login = WaitWindow("^로그인$", 30000);
    ASSERT_FALSE(login.empty()) << Out();
    ASSERT_TRUE(WmCloseUntilGone("^로그인$")) << "the start's login dialog stayed";

    CChild first, second;
    ASSERT_TRUE(StartProgram(first, {"vel://|server|bob|/"}));
    EXPECT_EQ(first.Wait(15000), 1);
    login = WaitWindow("^로그인$", 15000);
    ASSERT_FALSE(login.empty()) << "the hand-over showed no login dialog";
    ASSERT_TRUE(StartProgram(second, {kFileLink}));
    EXPECT_EQ(second.Wait(15000), 1);
    // Both hand-overs are in (the second start ended after its answer).
    EXPECT_EQ(Windows("^로그인$").size(), 1u);
    Shot(login, "handover-one-login.png");

    // 로그인 (the dialog's default button, its fields the saved ones).
    Key(login, "Return");
    ASSERT_TRUE(service.List().WaitForLogin("alice", 30000)) << "no login started after 로그인";
    EXPECT_TRUE(test::WaitFor([&] { return ReadAll(home + "/down/f.bin") == data; }, 30000))
        << "the linked file did not come after the login";
    EXPECT_TRUE(Windows("^로그인$").empty()) << "a second login dialog opened";
    EXPECT_TRUE(program.Running());
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(20000), 1);
}

// Connections to the hand-over socket that say nothing, kept at the server's
// bound: a real second start still gets its link through.
TEST_F(HandOverEndToEndTest, ASecondStartsLinkGetsThroughWhileEightConnectionsStall) {
    const std::string data = ServeBobsFile();
    ASSERT_FALSE(data.empty());
    PrepareAlice();
    CChild program;
    std::string main;
    ASSERT_TRUE(StartLoggedIn(program, &main));

    const std::string socketPath = runtime + "/" + kInstanceName + ".sock";
    std::atomic<bool> stop{false};
    std::mutex fdsLock;
    std::vector<int> fds;
    auto connectStalled = [&] {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, socketPath.data(), socketPath.size());
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    };
    // Eight stalled connections, each one put back as soon as the program
    // drops it, so the hand-over is always full.
    std::thread staller([&] {
        while (!stop) {
            std::lock_guard<std::mutex> lock(fdsLock);
            for (auto it = fds.begin(); it != fds.end();) {
                char c;
                const ssize_t n = ::recv(*it, &c, 1, MSG_DONTWAIT);
                if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
                    ::close(*it);
                    it = fds.erase(it);
                } else {
                    ++it;
                }
            }
            while (fds.size() < 8) {
                const int fd = connectStalled();
                if (fd < 0)
                    break;
                fds.push_back(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    ASSERT_TRUE(test::WaitFor([&] {
        std::lock_guard<std::mutex> lock(fdsLock);
        return fds.size() == 8;
    }, 10000));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    CChild second;
    ASSERT_TRUE(StartProgram(second, {kFileLink}));
    EXPECT_EQ(second.Wait(15000), 1);
    stop = true;
    staller.join();
    for (int fd : fds)
        ::close(fd);
    EXPECT_TRUE(test::WaitFor([&] { return ReadAll(home + "/down/f.bin") == data; }, 30000))
        << "the second start's link was lost";
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(20000), 1);
}

// A start with another session folder on the same program folder is a
// second copy like any other: it hands its link over and ends with 1; the
// copy that runs takes the link.
TEST_F(HandOverEndToEndTest, ASecondCopyWithAnotherSessionFolderIsRefusedAndHandsItsLinkOver) {
    const std::string data = ServeBobsFile();
    ASSERT_FALSE(data.empty());
    PrepareAlice();
    CChild program;
    std::string main;
    ASSERT_TRUE(StartLoggedIn(program, &main));

    const std::string otherRuntime = dir.Str() + "/rt2";
    fs::create_directories(otherRuntime);
    fs::permissions(otherRuntime, fs::perms::owner_all, fs::perm_options::replace);
    extraEnv["XDG_RUNTIME_DIR"] = otherRuntime;
    CChild second;
    ASSERT_TRUE(StartProgram(second, {kFileLink}));
    const int code = second.Wait(15000);
    extraEnv.erase("XDG_RUNTIME_DIR");
    EXPECT_EQ(code, 1) << "a second full copy ran on the same program folder";
    EXPECT_TRUE(test::WaitFor([&] { return ReadAll(home + "/down/f.bin") == data; }, 30000))
        << "the running copy did not take the link";
    EXPECT_TRUE(program.Running());
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(20000), 1);
}

} // namespace

// A second start with a link of 9,000 characters, over the hand-over's
// bound: it still ends with 1, and the running program's event log says
// that a link came too long to take. A link within the bound still opens.
TEST_F(HandOverEndToEndTest, ALinkTooLongToTakeIsSaidInTheEventLog) {
    ASSERT_TRUE(StartWindowManager());
    const std::string data = ServeBobsFile();
    ASSERT_FALSE(data.empty());
    PrepareAlice();
    CChild program;
    std::string main;
    ASSERT_TRUE(StartLoggedIn(program, &main));
    ASSERT_TRUE(test::WaitFor([&] { return LogHas(home + "/Log", "모든 사용자 리스트를 받았습니다."); }, 15000));

    const std::string head = "vel://|file|bob|\\s|", tail = "|200000|/";
    const std::string tooLong = head + std::string(9000 - head.size() - tail.size(), 'a') + tail;
    ASSERT_EQ(tooLong.size(), 9000u);
    CChild second;
    ASSERT_TRUE(StartProgram(second, {tooLong}));
    EXPECT_EQ(second.Wait(15000), 1);
    EXPECT_TRUE(test::WaitFor(
        [&] { return LogHas(home + "/Log", "다시 실행하면서 전달된 링크가 너무 길어서 열수 없습니다."); }, 15000))
        << LogText(home + "/Log");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(ProgramFixture::Varied(Shot(main, "handover-too-long-log.png")));

    // The hand-over still takes what fits: bob's file comes by its link.
    CChild third;
    ASSERT_TRUE(StartProgram(third, {kFileLink}));
    EXPECT_EQ(third.Wait(15000), 1);
    EXPECT_TRUE(test::WaitFor([&] { return ReadAll(home + "/down/f.bin") == data; }, 30000))
        << "the link after the too-long one did not come";
    EXPECT_TRUE(program.Running());
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(20000), 1);
}

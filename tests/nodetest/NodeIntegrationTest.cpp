// Two velodar-node processes against the test service on loopback: the
// login chain end to end, the server list as the nodes see it, a note from
// one to the other, a refused login and the user's disconnect.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "NodeProcess.h"
#include "service/TestService.h"
#include "support/FreePorts.h"
#include "support/TempDir.h"

using namespace velodar;
using namespace velodar::nodetest;
using namespace velodar::testservice;

namespace {

// Opens a new TCP socket to the loopback port and is true only when connect succeeds; the socket
// is closed either way, so a port that was found listening stays free for the node.
bool TcpConnects(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

using velodar::test::FreeUdpPort;

// Sets up a test service and a temporary folder of its own; each test runs with alice (password
// "secret12", 1000) and bob (password "pw2", 500) added before any node starts.
class NodeIntegrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The ASSERT stops the test here if the service cannot start, so no node is started
        // against ports that do not answer.
        ASSERT_TRUE(service.Start());
        service.AddUser("alice", "secret12", 1000);
        service.AddUser("bob", "pw2", 500);
    }

    // A node in its own program folder, set up so that a login may start.
    std::unique_ptr<NodeProcess> StartNode(const std::string& name) {
        auto node = std::make_unique<NodeProcess>();
        const std::string home = dir.Str() + "/" + name;
        const auto p = service.Ports();
        // Points the node at the service's list, cash and probe ports on loopback; the short poll,
        // connect timeout and reset pause keep each wait in the tests brief. A failed start gives
        // nullptr, which the tests' ASSERT_TRUE turns into a failure.
        if (!node->Start({"--home", home, "--list-host", "127.0.0.1", "--list-port", std::to_string(p.list),
                          "--cash-port", std::to_string(p.cash), "--probe-port", std::to_string(p.probe),
                          "--poll-ms", "2", "--connect-timeout-ms", "2000", "--reset-pause-ms", "5"}))
            return nullptr;
        const std::string share = home + "/share";
        // The share folder has to exist before "share add" names it.
        std::filesystem::create_directories(share);
        // Runs the commands in order and gives up at the first reply not starting with "ok ". For
        // alice the server name is "alice's files", and the login record later shows it as "alice
        // s files".
        for (const std::string& cmd : {"set ServerName " + name + "'s files", std::string("set AUTOPORT 1"),
                                       "share add s " + share, "set DownloadPath " + home}) {
            const std::string r = node->Command(cmd);
            if (r.rfind("ok ", 0) != 0) {
                ADD_FAILURE() << cmd << " -> " << r;
                return nullptr;
            }
        }
        return node;
    }

    // Connects and waits for the end of the chain and the first list.
    void LogIn(NodeProcess& node, const std::string& id, const std::string& pw) {
        // Counting lines before "connect" keeps each WaitFor from matching lines of an earlier
        // login.
        const size_t from = node.LineCount();
        ASSERT_EQ(node.Command("connect " + id + " " + pw), "ok connect " + id);
        // Each of the two lines is given 8 s; only after both does the status have to start with
        // "ok status loggedin 1 state 1 user <id>".
        ASSERT_FALSE(node.WaitFor("event progress 4 0", 8000, from).empty());
        ASSERT_FALSE(node.WaitFor("host log 2 모든 사용자 리스트를 받았습니다.", 8000, from).empty());
        EXPECT_EQ(node.Command("status").rfind("ok status loggedin 1 state 1 user " + id, 0), 0u);
    }

    test::TempDir dir;
    TestService service;
};

} // namespace

TEST_F(NodeIntegrationTest, TwoNodesLogInSeeEachOtherAndExchangeANote) {
    auto a = StartNode("alice");
    auto b = StartNode("bob");
    ASSERT_TRUE(a && b);

    // Alice probes first; her login record carries the answer.
    EXPECT_EQ(a->Command("probe " + std::to_string(FreeUdpPort())).rfind("ok probe 1 ", 0), 0u);
    LogIn(*a, "alice", "secret12");
    LogIn(*b, "bob", "pw2");

    // The chain's steps in the order of the system overview.
    std::vector<std::string> order = {"host status 2", "event progress 1 0", "event progress 3 0",
                                      "event progress 4 0", "host status 1"};
    // Each line is searched from just after the one found before it, with only 100 ms, since LogIn
    // already waited; a step printed out of order is not found and fails the test.
    size_t at = 0;
    for (const auto& line : order) {
        size_t found = 0;
        ASSERT_FALSE(a->WaitFor(line, 100, at, &found).empty()) << line;
        at = found + 1;
    }

    // These records hold what each node sent at login; their ports are compared below with the
    // servers lists and the real sockets.
    const auto recA = service.List().LastLoginRecord("alice");
    const auto recB = service.List().LastLoginRecord("bob");
    ASSERT_TRUE(recA && recB);
    EXPECT_EQ(recA->udpReachable, 1u);
    EXPECT_GE(recA->udpResponseMs, 0);
    EXPECT_EQ(recB->udpReachable, 0u) << "bob never probed";
    // The apostrophe of "alice's files" shows up as a space in the record.
    EXPECT_EQ(recA->title, "alice s files");

    // Alice's list was taken before bob came: she asks again.
    const size_t from = a->LineCount();
    ASSERT_EQ(a->Command("list"), "ok list");
    ASSERT_FALSE(a->WaitFor("event listdone", 8000, from).empty());
    const std::string seenByA = a->Command("servers");
    const std::string seenByB = b->Command("servers");
    const std::string bobEntry =
        "bob@127.0.0.1:" + std::to_string(recB->tcpPort) + "/" + std::to_string(recB->udpPort);
    const std::string aliceEntry =
        "alice@127.0.0.1:" + std::to_string(recA->tcpPort) + "/" + std::to_string(recA->udpPort);
    // The count 2 means alice's refreshed list holds two servers.
    EXPECT_EQ(seenByA.rfind("ok servers 2 ", 0), 0u) << seenByA;
    EXPECT_NE(seenByA.find(bobEntry), std::string::npos) << seenByA;
    EXPECT_NE(seenByB.find(aliceEntry), std::string::npos) << seenByB;
    // The ports are real: the own server listens on them.
    EXPECT_TRUE(TcpConnects(recA->tcpPort));
    EXPECT_TRUE(TcpConnects(recB->tcpPort));

    // A note from alice reaches bob and is stored whole, "|" included.
    const size_t bFrom = b->LineCount();
    EXPECT_EQ(a->Command("note bob 안녕 | 반가워"), "ok note bob");
    ASSERT_FALSE(b->WaitFor("event note", 8000, bFrom).empty());
    // Bob's single note is shown in brackets with the sender alice and the full text, " | " and
    // all; alice, who only sent, has none.
    EXPECT_EQ(b->Command("notes"), "ok notes 1 [0 alice 0 안녕 | 반가워]");
    EXPECT_EQ(a->Command("notes"), "ok notes 0");

    EXPECT_EQ(a->Quit(), 0);
    // The service is given up to 20 s to see alice leave after her process has quit.
    EXPECT_TRUE(service.List().WaitForOffline("alice", 20000));
    EXPECT_EQ(b->Quit(), 0);
}

TEST_F(NodeIntegrationTest, RefusedLoginPrintsTheProgressAndItsText) {
    auto a = StartNode("alice");
    ASSERT_TRUE(a);
    // The service refuses alice's login with -2, and the node prints that code as "event progress
    // 2 -2".
    service.List().RefuseLogin(-2, "alice", 1);
    ASSERT_EQ(a->Command("connect alice secret12"), "ok connect alice");
    ASSERT_FALSE(a->WaitFor("event progress 2 -2").empty());
    EXPECT_FALSE(a->WaitFor("host log 1 서버에 연결하지 못했습니다. 잘못된 인증정보").empty());
    EXPECT_FALSE(a->WaitFor("host notifier \\n\\n인증 실패:아이디와 패스워드를 확인하세요!").empty());
    EXPECT_EQ(a->Command("status").rfind("ok status loggedin 0 state 0", 0), 0u);
    // The refusal leaves the node logged out with "barred 1" in its status.
    EXPECT_NE(a->Command("status").find("barred 1"), std::string::npos);
    // Every line printed so far is checked, so a reconnect timer started at any point fails the
    // test.
    for (const auto& line : a->Lines())
        EXPECT_NE(line.rfind("host timer", 0), 0u) << "a refusal starts no reconnect";

    // The next attempt is accepted.
    LogIn(*a, "alice", "secret12");
    EXPECT_EQ(a->Quit(), 0);
}

TEST_F(NodeIntegrationTest, DisconnectLogsOutAndClosesThePorts) {
    auto a = StartNode("alice");
    ASSERT_TRUE(a);
    LogIn(*a, "alice", "secret12");
    const auto rec = service.List().LastLoginRecord("alice");
    ASSERT_TRUE(rec);
    ASSERT_TRUE(TcpConnects(rec->tcpPort));

    EXPECT_EQ(a->Command("disconnect"), "ok disconnect");
    EXPECT_FALSE(a->WaitFor("host log 1 사용자에 의해 서버가 종료되었습니다.").empty());
    EXPECT_TRUE(service.List().WaitForOffline("alice", 20000));
    // The port that accepted connections before the disconnect must now refuse them.
    EXPECT_FALSE(TcpConnects(rec->tcpPort));
    EXPECT_EQ(a->Command("status").rfind("ok status loggedin 0 state 0", 0), 0u);
    // Once logged out, sending a note answers with an error.
    EXPECT_EQ(a->Command("note bob hi"), "error note bob");
    EXPECT_EQ(a->Quit(), 0);
}

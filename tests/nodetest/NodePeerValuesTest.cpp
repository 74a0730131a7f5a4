// Values a peer controls, against a velodar-node: a forged search responder
// listed as a user answers with sizes beyond the transfer's and floods one
// search; links carry sizes beyond 64 bits; a user browses with two
// sessions at once; shared names hold control characters.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "ForgedResponder.h"
#include "NodeFixture.h"
#include "engine/net/PacketSocket.h"
#include "engine/peer/PeerAnswerCodec.h"
#include "engine/peer/PeerProtocol.h"
#include "engine/peer/PeerRequestCodec.h"
#include "support/FreePorts.h"
#include "support/WaitFor.h"

using namespace velodar::nodetest;
namespace fs = std::filesystem;

namespace {

// A browse visitor written by hand on a raw socket: its hello, then
// whatever the server says until it closes.
class RawVisitor {
public:
    RawVisitor(std::uint16_t port, const std::string& userId) {
        if (m_socket.ConnectTcp("127.0.0.1", port, 0) != 0)
            return;
        m_socket.SetRecvTimeoutMs(5000);
        const auto hello = velodar::BuildHello(velodar::CPeerHello{userId, velodar::PEER_SESSION_BROWSE});
        velodar::CPeerHelloAnswer answer;
        m_accepted = hello &&
                     m_socket.SendPacket(static_cast<std::uint16_t>(hello->payload.size()), hello->code,
                                         hello->payload.data()) >= 0 &&
                     m_socket.RecvPacket() >= 0 && m_socket.RecvCode() == velodar::PEER_HELLO_ANSWER &&
                     velodar::ParseHelloAnswer(velodar::PeerPayload(m_socket.RecvPayload(), m_socket.RecvLength()),
                                               &answer).IsOk() &&
                     answer.status == velodar::PEER_OK;
    }
    ~RawVisitor() { m_socket.Close(); }
    RawVisitor(const RawVisitor&) = delete;
    RawVisitor& operator=(const RawVisitor&) = delete;
    bool Accepted() const { return m_accepted; }
    // True when the server closed the connection within the bound; what it
    // sent before (the status after the hello) is read past.
    bool ClosedByServer(int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            if (m_socket.WaitReadableMs(50) <= 0)
                continue;
            char c[512];
            if (m_socket.Recv(c, sizeof c) <= 0)
                return true;
        }
        return false;
    }

private:
    velodar::CPacketSocket m_socket;
    bool m_accepted = false;
};

constexpr const char* kDroppedLog = "event log 4 검색 결과가 한꺼번에 너무 많이 와서 ";

class NodePeerValuesTest : public NodeFixture {
protected:
    void SetUp() override {
        NodeFixture::SetUp();
        service.AddUser("alice", "secret12", 1000);
    }

    // Lists the responder as the user mallory, whose file server is a port
    // where nothing listens, and logs alice in.
    void StartAlice(ForgedResponder& responder, const std::vector<std::string>& extra = {}) {
        ASSERT_NE(responder.Port(), 0);
        velodar::testservice::ServerRecord rec;
        rec.userId = "mallory";
        rec.title = "mallory";
        rec.ipv4 = 0x7F000001;
        rec.tcpPort = velodar::test::ClosedPort();
        rec.udpPort = responder.Port();
        rec.shareable = 1;
        service.List().AddListedServer(rec);
        alice = StartNode("alice", extra);
        ASSERT_TRUE(alice);
        LogIn(*alice, "alice", "secret12");
    }

    // Searches and waits for the end; the lines the search printed.
    std::vector<std::string> Search(const std::string& args) {
        const size_t from = alice->LineCount();
        EXPECT_EQ(alice->Command("search " + args).rfind("ok search", 0), 0u) << args;
        size_t end = 0;
        EXPECT_FALSE(alice->WaitFor("event searching 0", 20000, from, &end).empty()) << args;
        const auto lines = alice->Lines();
        return std::vector<std::string>(lines.begin() + static_cast<long>(from),
                                        lines.begin() + static_cast<long>(std::max(from, end + 1)));
    }

    // The index of the result named `name` in the "results" answer, -1 when absent.
    static int ResultIndex(const std::string& results, const std::string& name) {
        int index = 0;
        for (size_t at = results.find('['); at != std::string::npos; at = results.find('[', at + 1), ++index) {
            const size_t end = results.find(']', at);
            const std::string entry = results.substr(at + 1, end - at - 1);
            if (entry.size() > name.size() && entry.compare(entry.size() - name.size() - 1, std::string::npos,
                                                            " " + name) == 0)
                return index;
        }
        return -1;
    }

    std::unique_ptr<NodeProcess> alice;
};

} // namespace

TEST_F(NodePeerValuesTest, ASearchAnswersSizeBeyondTheItemsIsRefusedWhenQueuedWithALogLine) {
    ForgedResponder responder("mallory", {{"huge.bin", "\\s", "bin", std::numeric_limits<std::uint64_t>::max(), 0},
                                          {"top.bin", "\\s", "bin", std::uint64_t{1} << 63, 0},
                                          {"max.bin", "\\s", "bin", std::numeric_limits<std::int64_t>::max(), 0},
                                          {"small.bin", "\\s", "bin", 5, 0}});
    StartAlice(responder);
    // Every answer was read: no line of lost answers.
    for (const std::string& line : Search("- bin"))
        EXPECT_NE(line.rfind(kDroppedLog, 0), 0u) << line;
    const std::string results = alice->Command("results");
    ASSERT_EQ(results.rfind("ok results 4 ", 0), 0u) << results;
    EXPECT_NE(results.find("[mallory 0 18446744073709551615 \\s huge.bin]"), std::string::npos) << results;

    for (const char* name : {"huge.bin", "top.bin", "max.bin", "small.bin"}) {
        const int index = ResultIndex(results, name);
        ASSERT_GE(index, 0) << name;
        EXPECT_EQ(alice->Command("fetch " + std::to_string(index)),
                  "ok fetch " + std::to_string(index) + " " + name);
    }
    // The two sizes beyond the item's are refused, each with its line; the
    // others are queued with their sizes (and fail at the closed port).
    const std::string q = alice->Command("queue");
    EXPECT_EQ(q.rfind("ok queue 2 ", 0), 0u) << q;
    EXPECT_EQ(QueueEntry(q, "huge.bin"), "") << q;
    EXPECT_EQ(QueueEntry(q, "top.bin"), "") << q;
    EXPECT_EQ(QueueEntry(q, "max.bin").rfind("mallory 1 ", 0), 0u) << q;
    EXPECT_NE(QueueEntry(q, "max.bin").find(" 9223372036854775807 "), std::string::npos) << q;
    EXPECT_NE(QueueEntry(q, "small.bin").find(" 5 "), std::string::npos) << q;
    for (const char* name : {"huge.bin", "top.bin"}) {
        EXPECT_FALSE(alice->WaitFor(std::string("event log 4 '") + name + "' 은(는) 크기가 올바르지 않아 예약할수 없습니다.",
                                    2000)
                         .empty())
            << name;
        EXPECT_EQ(RtflRows(Home("alice"), std::string("FileName='") + name + "'"), 0) << name;
    }
    EXPECT_EQ(RtflRows(Home("alice")), 2);
}

TEST_F(NodePeerValuesTest, AFloodOfAnswersFromOneAddressIsCountedInOneLogLine) {
    // Far more than a search reads in its steps.
    std::vector<ForgedResponder::CAnswer> flood;
    for (int i = 0; i < 12000; ++i)
        flood.push_back({"flood" + std::to_string(i) + ".bin", "\\s", "bin", 1, 0});
    ForgedResponder responder("mallory", flood);
    StartAlice(responder, {"--search-late-steps", "1000"});

    const std::vector<std::string> lines = Search("- flood");
    // The burst was sent long before the search's second of late replies ended.
    ASSERT_EQ(responder.Answered(), 1);
    const std::string results = alice->Command("results");
    ASSERT_EQ(results.rfind("ok results ", 0), 0u);
    const int kept = std::stoi(results.substr(11));
    EXPECT_GT(kept, 0);
    EXPECT_LT(kept, responder.Sent());
    int dropLines = 0;
    for (const std::string& line : lines) {
        if (line.rfind(kDroppedLog, 0) != 0)
            continue;
        ++dropLines;
        EXPECT_EQ(line, kDroppedLog + std::to_string(responder.Sent() - kept) + "개는 받지 못했습니다.");
    }
    EXPECT_EQ(dropLines, 1);
}

// Two browse sessions of one user on bob's server: the box shows the ID
// once beside a count of 2, and when the second ends the first is stopped
// too and the ID goes.
TEST_F(NodePeerValuesTest, WhenAUsersSecondBrowseEndsTheFirstIsStoppedAndTheIdGoes) {
    service.AddUser("bob", "pw2", 500);
    auto bob = StartNode("bob");
    alice = StartNode("alice");
    ASSERT_TRUE(alice && bob);
    LogIn(*bob, "bob", "pw2");
    LogIn(*alice, "alice", "secret12");
    // Bob's file server port, as alice's list has it.
    const std::string servers = alice->Command("servers");
    const size_t at = servers.find("bob@127.0.0.1:");
    ASSERT_NE(at, std::string::npos) << servers;
    const auto port = static_cast<std::uint16_t>(std::stoi(servers.substr(at + 14)));

    size_t from = alice->LineCount();
    Ok(*alice, "browse bob");
    ASSERT_FALSE(alice->WaitFor("event browse server bob", 20000, from).empty());
    {
        RawVisitor second(port, "alice");
        ASSERT_TRUE(second.Accepted());
        EXPECT_EQ(bob->Command("visitors"), "ok visitors 2 alice");
        from = alice->LineCount();
    }
    // The second is gone: alice's first session is ended by bob.
    EXPECT_FALSE(alice->WaitFor("event browse connected 0", 20000, from).empty());
    std::string visitors;
    EXPECT_TRUE(velodar::test::WaitFor([&] { return (visitors = bob->Command("visitors")) == "ok visitors 0"; }, 20000))
        << visitors;

    // The listed session ending first leaves the second open, unlisted.
    from = alice->LineCount();
    Ok(*alice, "browse bob");
    ASSERT_FALSE(alice->WaitFor("event browse server bob", 20000, from).empty());
    RawVisitor second(port, "alice");
    ASSERT_TRUE(second.Accepted());
    Ok(*alice, "unbrowse");
    EXPECT_TRUE(velodar::test::WaitFor([&] { return (visitors = bob->Command("visitors")) == "ok visitors 1"; }, 20000))
        << visitors;
    EXPECT_FALSE(second.ClosedByServer(300));
}

// Names a visitor cannot be given are left out of bob's listings and his
// index alike, and his scan's one line counts every one of them.
TEST_F(NodePeerValuesTest, SharedNamesWithControlCharactersAreLeftOutAndCountedInTheScansLine) {
    service.AddUser("bob", "pw2", 500);
    for (const std::string& name : {std::string("tab\tplan.txt"), std::string("bel\aplan.txt"),
                                   std::string("esc\x1bplan.txt"), std::string("rlo\xE2\x80\xAEtxt.plan"),
                                   std::string("colon:plan.txt"), std::string("plan ok.txt")})
        WriteFile(Share("bob") / name, 10, 1);
    auto bob = StartNode("bob");
    ASSERT_TRUE(bob);
    size_t from = bob->LineCount();
    LogIn(*bob, "bob", "pw2");
    const std::string line = bob->WaitFor("event log 4 5개의 공유 파일과 폴더는 이름에 \\ 나 : 나 제어 문자가", 8000, from);
    EXPECT_FALSE(line.empty());
    EXPECT_EQ(line.find('\t'), std::string::npos);
    EXPECT_EQ(line.find('\x1b'), std::string::npos);
    alice = StartNode("alice");
    ASSERT_TRUE(alice);
    LogIn(*alice, "alice", "secret12");

    from = alice->LineCount();
    Ok(*alice, "browse bob");
    ASSERT_FALSE(alice->WaitFor("event browse share s", 20000, from).empty());
    from = alice->LineCount();
    Ok(*alice, "ls \\s");
    ASSERT_FALSE(alice->WaitFor("event browse entry 3 10 plan ok.txt", 20000, from).empty());
    Ok(*alice, "bstatus");
    ASSERT_FALSE(alice->WaitFor("event browse counters", 20000, from).empty());
    int entries = 0;
    const auto lines = alice->Lines();
    for (size_t i = from; i < lines.size(); ++i)
        entries += lines[i].rfind("event browse entry 3 ", 0) == 0; // files; the ".." link aside
    EXPECT_EQ(entries, 1);

    Search("- plan");
    EXPECT_EQ(alice->Command("results"), "ok results 1 [bob 0 10 \\s plan ok.txt]");
}

// A file link whose size does not fit 64 bits is refused with a line that
// names the file, not dropped without a word.
TEST_F(NodePeerValuesTest, AFileLinkWithASizeBeyondSixtyFourBitsIsRefusedWithALogLine) {
    alice = StartNode("alice");
    ASSERT_TRUE(alice);
    LogIn(*alice, "alice", "secret12");
    for (const char* link : {"vel://|file|bob|\\s|big*file.bin|18446744073709551616|/",
                             "vel://%7Cfile%7Cbob|\\s|big*file.bin|9223372036854775808|/"}) {
        const size_t from = alice->LineCount();
        EXPECT_EQ(alice->Command(std::string("link ") + link), "error link badsize") << link;
        EXPECT_FALSE(
            alice->WaitFor("event log 4 'big file.bin' 은 크기가 너무 커서 받을수 없는 파일 링크입니다.", 2000, from)
                .empty())
            << link;
    }
    EXPECT_EQ(alice->Command("queue"), "ok queue 0");
    EXPECT_EQ(RtflRows(Home("alice")), 0);
}

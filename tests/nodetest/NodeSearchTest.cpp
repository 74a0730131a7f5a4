// File search between three velodar-node processes and the test service on
// loopback: a search from one node reaches the two others, which answer
// from their share indexes; the index refresh; links that queue a download
// or browse a server, and a hostile link refused.

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "NodeFixture.h"

using namespace velodar::nodetest;
namespace fs = std::filesystem;

namespace {

class NodeSearchTest : public NodeFixture {
protected:
    void SetUp() override {
        NodeFixture::SetUp();
        service.AddUser("alice", "secret12", 1000);
        service.AddUser("bob", "pw2", 500);
        service.AddUser("carol", "pw3", 500);
        WriteFile(Share("bob") / "song 노래.mp3", 1234, 1);
        WriteFile(Share("bob") / "other.txt", 10, 2);
        WriteFile(Share("carol") / "dir" / "노래모음.MP3", 4321, 3);
        WriteFile(Share("carol") / "notes.txt", 20, 4);
        WriteFile(Share("alice") / "노래 mine.mp3", 5, 5);
        bob = StartNode("bob");
        carol = StartNode("carol");
        alice = StartNode("alice");
        ASSERT_TRUE(alice && bob && carol);
        LogIn(*bob, "bob", "pw2");
        LogIn(*carol, "carol", "pw3");
        // Alice searches but shares nothing through search: she comes last
        // so her list holds both others.
        Ok(*alice, "share remove s");
        Ok(*alice, "share add t " + (fs::path(Home("alice")) / "empty").string());
        fs::create_directories(fs::path(Home("alice")) / "empty");
        LogIn(*alice, "alice", "secret12");
        ASSERT_TRUE(WaitBuilds(*bob, 1));
        ASSERT_TRUE(WaitBuilds(*carol, 1));
    }

    // Waits (bounded) until the node's responder has built its index n times.
    static bool WaitBuilds(NodeProcess& node, int n) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            const std::string r = node.Command("index");
            if (r.rfind("ok index ", 0) == 0 && std::stoi(r.substr(9)) >= n)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // Runs a search and waits for its end; the "results" line.
    std::string Search(const std::string& args) {
        const size_t from = alice->LineCount();
        EXPECT_EQ(alice->Command("search " + args).rfind("ok search", 0), 0u) << args;
        EXPECT_FALSE(alice->WaitFor("event searchprogress 100", 8000, from).empty()) << args;
        EXPECT_FALSE(alice->WaitFor("event searching 0", 8000, from).empty()) << args;
        return alice->Command("results");
    }

    std::unique_ptr<NodeProcess> alice;
    std::unique_ptr<NodeProcess> bob;
    std::unique_ptr<NodeProcess> carol;
};

} // namespace

TEST_F(NodeSearchTest, ASearchReachesBothOthersAndReturnsTheirFiles) {
    const std::string r = Search("- 노래");
    EXPECT_EQ(r.rfind("ok results 2 ", 0), 0u) << r;
    EXPECT_NE(r.find("[bob 0 1234 \\s song 노래.mp3]"), std::string::npos) << r;
    EXPECT_NE(r.find("[carol 0 4321 \\s\\dir 노래모음.MP3]"), std::string::npos) << r;
    EXPECT_EQ(r.find("[alice "), std::string::npos) << r;

    // Each answering node once: no reply counted twice.
    int hits = 0;
    for (const auto& l : alice->Lines())
        hits += l.rfind("event searchhit ", 0) == 0;
    EXPECT_EQ(hits, 2);
}

TEST_F(NodeSearchTest, ExtensionFilterIgnoresLetterCase) {
    std::string r = Search("mp3 노래");
    EXPECT_EQ(r.rfind("ok results 2 ", 0), 0u) << r;
    r = Search("MP3 노래");
    EXPECT_EQ(r.rfind("ok results 2 ", 0), 0u) << r;
    r = Search("txt 노래");
    EXPECT_EQ(r, "ok results 0");
    r = Search("TXT other");
    EXPECT_EQ(r, "ok results 1 [bob 0 10 \\s other.txt]");
}

TEST_F(NodeSearchTest, WildcardCharactersMatchOnlyThemselves) {
    EXPECT_EQ(Search("- %"), "ok results 0");
    EXPECT_EQ(Search("- _"), "ok results 0");
    EXPECT_EQ(Search("- it's"), "ok results 0");
}

TEST_F(NodeSearchTest, IndexRefreshFindsANewFile) {
    EXPECT_EQ(Search("- fresh"), "ok results 0");
    WriteFile(Share("bob") / "fresh.ogg", 77, 6);
    const std::string before = bob->Command("refresh");
    ASSERT_EQ(before.rfind("ok refresh ", 0), 0u);
    ASSERT_TRUE(WaitBuilds(*bob, std::stoi(before.substr(11)) + 1));
    EXPECT_EQ(Search("- fresh"), "ok results 1 [bob 0 77 \\s fresh.ogg]");
}

TEST_F(NodeSearchTest, FileLinkQueuesTheDownloadAndHostileLinksAreRefused) {
    const std::string link = "vel://|file|bob|\\s|song*노래.mp3|1234|/";
    EXPECT_EQ(alice->Command("link " + link), "ok link done");
    const std::string q =
        WaitQueue(*alice, [](const std::string& s) { return QueueState(s, "song 노래.mp3") == 16; });
    ASSERT_EQ(QueueState(q, "song 노래.mp3"), 16) << q;
    EXPECT_EQ(Sha256(Down("alice") / "song 노래.mp3"), Sha256(Share("bob") / "song 노래.mp3"));

    EXPECT_EQ(alice->Command("link vel://|file|bob|\\s|..\\..\\evil|5|/"), "error link hostile");
    EXPECT_EQ(alice->Command("link vel://|file|bob|\\s\\..\\..|evil|5|/"), "error link hostile");
    EXPECT_EQ(alice->Command("link vel://|file|nobody|\\s|a.bin|5|/"), "error link unknownuser");
    EXPECT_EQ(alice->Command("link not a link"), "error link notparsed");

    // A server link browses that server.
    const size_t from = alice->LineCount();
    EXPECT_EQ(alice->Command("link VEL://|server|carol|/"), "ok link done");
    EXPECT_FALSE(alice->WaitFor("event browse server carol", 20000, from).empty());
}

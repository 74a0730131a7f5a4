// The application core in a real process: the total speeds of running
// transfers on both sides, and a quit while a download, a browse session and
// a search are all running, which ends within its bound and leaves no thread
// behind.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "NodeFixture.h"
#include "support/TempDir.h"
#include "support/WaitFor.h"

using namespace velodar::nodetest;

namespace {

class NodeCoreTest : public NodeFixture {
protected:
    void SetUp() override {
        NodeFixture::SetUp();
        service.AddUser("alice", "secret12", 1000);
        service.AddUser("bob", "pw2", 500);
    }

    // The node's answer to its quit ("" when none came).
    static std::string QuitAnswer(const NodeProcess& node) {
        for (const auto& line : node.Lines())
            if (line.rfind("ok quit", 0) == 0)
                return line;
        return "";
    }
};

} // namespace

TEST_F(NodeCoreTest, QuitDuringADownloadABrowseAndASearchEndsEveryThread) {
    // Bob's speed limit keeps the download running for many seconds.
    WriteFile(Share("bob") / "big.bin", 8 * 1024 * 1024, 3);
    auto bob = StartNode("bob");
    auto alice = StartNode("alice", {"--search-late-steps", "100000"});
    ASSERT_TRUE(alice && bob);
    Ok(*bob, "set LimitSpeed 10");
    LogIn(*bob, "bob", "pw2");
    LogIn(*alice, "alice", "secret12");
    // Bob's responder answers from its index once it was built.
    ASSERT_TRUE(velodar::test::WaitFor([&] {
        const std::string r = bob->Command("index");
        return r.rfind("ok index ", 0) == 0 && std::stoi(r.substr(9)) >= 1;
    }, 5000));

    size_t from = alice->LineCount();
    Ok(*alice, "download bob 8388608 \\s big.bin");
    const std::string q = WaitQueue(*alice, [](const std::string& s) { return QueueDone(s, "big.bin") > 0; });
    ASSERT_GT(QueueDone(q, "big.bin"), 0);
    ASSERT_EQ(QueueState(q, "big.bin"), 1);
    Ok(*alice, "browse bob");
    ASSERT_FALSE(alice->WaitFor("event browse server bob", 20000, from).empty());
    Ok(*alice, "search - big");
    ASSERT_FALSE(alice->WaitFor("event searchhit bob", 20000, from).empty());

    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(alice->Quit(20000), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(20));
    EXPECT_EQ(QuitAnswer(*alice), "ok quit threads 0");
    // The partial file stays for a resume, its row in "rtfl.db" too.
    EXPECT_EQ(RtflRows(Home("alice"), "filename LIKE '%big.bin'"), 1);
    EXPECT_TRUE(service.List().WaitForOffline("alice", 20000));
}

// The node's set-up runs on the user's own desktop (the README's command):
// with AutoStart at its default and the settings saved, it writes no
// autostart entry into the home it was given.
TEST_F(NodeCoreTest, TheNodeLeavesTheDesktopsAutostartAlone) {
    velodar::test::TempDir userHome;
    const std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    const std::string oldConfig = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
    setenv("HOME", userHome.Str().c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    auto node = StartNode("alice");
    setenv("HOME", oldHome.c_str(), 1);
    setenv("XDG_CONFIG_HOME", oldConfig.c_str(), 1);
    ASSERT_TRUE(node);
    Ok(*node, "set WriteLog 1"); // saved settings are read again
    LogIn(*node, "alice", "secret12");
    EXPECT_EQ(node->Quit(), 0);
    EXPECT_FALSE(std::filesystem::exists(userHome.Path() / ".config"))
        << "the node wrote into the desktop's configuration";
}

TEST_F(NodeCoreTest, SpeedsCountTheRunningTransferOnBothSides) {
    WriteFile(Share("bob") / "big.bin", 8 * 1024 * 1024, 4);
    auto bob = StartNode("bob");
    auto alice = StartNode("alice");
    ASSERT_TRUE(alice && bob);
    Ok(*bob, "set LimitSpeed 10");
    LogIn(*bob, "bob", "pw2");
    LogIn(*alice, "alice", "secret12");
    EXPECT_EQ(alice->Command("speeds"), "ok speeds 0 0");

    Ok(*alice, "download bob 8388608 \\s big.bin");
    // More than one second of the run must pass before it counts.
    std::string aliceSpeeds;
    std::string bobSpeeds;
    ASSERT_TRUE(velodar::test::WaitFor([&] {
        aliceSpeeds = alice->Command("speeds");
        bobSpeeds = bob->Command("speeds");
        return aliceSpeeds != "ok speeds 0 0" && bobSpeeds != "ok speeds 0 0";
    }, 10000)) << aliceSpeeds << " / " << bobSpeeds;
    // Alice only receives, bob only sends.
    EXPECT_EQ(aliceSpeeds.rfind("ok speeds 0 ", 0), 0u) << aliceSpeeds;
    EXPECT_NE(aliceSpeeds, "ok speeds 0 0");
    EXPECT_EQ(bobSpeeds.substr(bobSpeeds.size() - 2), " 0") << bobSpeeds;
}

// A whole session in both directions: each node browses, searches,
// downloads from and uploads to the other, and serves the other's browse,
// download and upload. Every transfer ends first; then each quit leaves no
// thread of the engine.
TEST_F(NodeCoreTest, AfterBrowsesSearchesDownloadsAndUploadsBothWaysQuitLeavesNoThread) {
    WriteFile(Share("bob") / "from-bob.bin", 300000, 5);
    WriteFile(Share("alice") / "from-alice.bin", 200000, 6);
    const std::filesystem::path aliceUp = std::filesystem::path(Home("alice")) / "up-alice.bin";
    const std::filesystem::path bobUp = std::filesystem::path(Home("bob")) / "up-bob.bin";
    WriteFile(aliceUp, 100000, 7);
    WriteFile(bobUp, 120000, 8);
    auto bob = StartNode("bob");
    auto alice = StartNode("alice");
    ASSERT_TRUE(alice && bob);
    Ok(*bob, "right set s [all] 7");
    Ok(*alice, "right set s [all] 7");
    LogIn(*bob, "bob", "pw2");
    LogIn(*alice, "alice", "secret12");
    RefreshList(*bob); // bob's list holds alice too

    struct CSide {
        NodeProcess& node;
        std::string peer;
        std::string file;
        int size;
        std::string up;
    };
    const CSide sides[] = {{*alice, "bob", "from-bob.bin", 300000, aliceUp.string()},
                           {*bob, "alice", "from-alice.bin", 200000, bobUp.string()}};
    for (const CSide& side : sides) {
        NodeProcess& peer = &side.node == alice.get() ? *bob : *alice;
        ASSERT_TRUE(velodar::test::WaitFor([&] {
            const std::string r = peer.Command("index");
            return r.rfind("ok index ", 0) == 0 && std::stoi(r.substr(9)) >= 1;
        }, 5000));
        size_t from = side.node.LineCount();
        Ok(side.node, "browse " + side.peer);
        ASSERT_FALSE(side.node.WaitFor("event browse share s", 20000, from).empty());
        Ok(side.node, "ls \\s");
        ASSERT_FALSE(side.node.WaitFor("event browse entry 3 " + std::to_string(side.size), 20000, from).empty());
        from = side.node.LineCount();
        Ok(side.node, "search - from");
        ASSERT_FALSE(side.node.WaitFor("event searchhit " + side.peer, 20000, from).empty());
        ASSERT_FALSE(side.node.WaitFor("event searching 0", 8000, from).empty());
        Ok(side.node, "download " + side.peer + " " + std::to_string(side.size) + " \\s " + side.file);
        Ok(side.node, "upload " + side.peer + " \\s " + side.up);
        const std::string q = WaitQueue(side.node, [&](const std::string& s) {
            return QueueState(s, side.file) == 16 && QueueState(s, side.up) == 16;
        });
        ASSERT_EQ(QueueState(q, side.file), 16) << q;
        ASSERT_EQ(QueueState(q, side.up), 16) << q;
        Ok(side.node, "unbrowse");
    }
    EXPECT_EQ(Sha256(Down("alice") / "from-bob.bin"), Sha256(Share("bob") / "from-bob.bin"));
    EXPECT_EQ(Sha256(Down("bob") / "from-alice.bin"), Sha256(Share("alice") / "from-alice.bin"));
    // The uploader is done once it has sent the bytes; the receiver may
    // still be writing them.
    EXPECT_TRUE(velodar::test::WaitFor([&] { return Sha256(Share("alice") / "up-bob.bin") == Sha256(bobUp); }, 20000));
    EXPECT_TRUE(velodar::test::WaitFor([&] { return Sha256(Share("bob") / "up-alice.bin") == Sha256(aliceUp); }, 20000));

    for (NodeProcess* node : {alice.get(), bob.get()}) {
        EXPECT_EQ(node->Quit(20000), 0);
        EXPECT_EQ(QuitAnswer(*node), "ok quit threads 0");
    }
}

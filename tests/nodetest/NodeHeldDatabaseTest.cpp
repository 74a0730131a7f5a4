// Another process holds alice's "velodar.dat" while bob browses her: her
// own server's session waits for the file without keeping her process
// from answering, and bob's listing comes once the hold ends.

#include <chrono>
#include <memory>
#include <string>

#include "NodeFixture.h"
#include "support/HeldDatabaseFile.h"

using namespace velodar::nodetest;

namespace {

using Clock = std::chrono::steady_clock;

class NodeHeldDatabaseTest : public NodeFixture {
protected:
    void SetUp() override {
        NodeFixture::SetUp();
        service.AddUser("alice", "secret12", 1000);
        service.AddUser("bob", "pw2", 500);
    }
};

} // namespace

TEST_F(NodeHeldDatabaseTest, BobsListingOfAliceComesAfterTheHoldAndAliceAnswersMeanwhile) {
    WriteFile(Share("alice") / "a.bin", 1000, 1);
    auto alice = StartNode("alice");
    auto bob = StartNode("bob");
    ASSERT_TRUE(alice && bob);
    LogIn(*alice, "alice", "secret12");
    LogIn(*bob, "bob", "pw2");

    auto hold = std::make_unique<velodar::test::CHeldDatabaseFile>(Home("alice") + "/velodar.dat");
    ASSERT_TRUE(hold->ok);
    const size_t from = bob->LineCount();
    Ok(*bob, "browse alice");
    ASSERT_FALSE(bob->WaitFor("event browse connected 1", 20000, from).empty());
    // Alice's process answers while her server's session waits for the file
    // (well within the session's own wait of 5 s).
    // For a second: by then bob's hello has reached her session.
    const auto until = Clock::now() + std::chrono::seconds(1);
    do {
        const auto start = Clock::now();
        EXPECT_EQ(alice->Command("status", 2000).rfind("ok status loggedin 1", 0), 0u);
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
    } while (Clock::now() < until);
    // Her deny-list check waits for the file: no answer to the hello yet.
    EXPECT_TRUE(bob->WaitFor("event browse server", 0, from).empty()) << "alice answered during the hold";
    EXPECT_TRUE(bob->WaitFor("event browse share s", 0, from).empty()) << "alice listed during the hold";
    hold->Release();
    ASSERT_FALSE(bob->WaitFor("event browse share s", 8000, from).empty());
    Ok(*bob, "ls \\s");
    ASSERT_FALSE(bob->WaitFor("event browse entry 3 1000 a.bin", 8000, from).empty());
    Ok(*bob, "unbrowse");
    EXPECT_EQ(alice->Quit(), 0);
    EXPECT_EQ(bob->Quit(), 0);
}

// The own file server while another process holds "velodar.dat": a
// visitor's hello and listing wait for the hold and are answered after it,
// while a window's try on another thread answers at once; past the wait a
// visitor is denied and shown nothing, never let in because a check could
// not be read; a stop of the server ends a session's wait at once.

#include "FileServerFixture.h"

#include "platform/sync/HeldFileWait.h"
#include "support/HeldDatabaseFile.h"

#include <chrono>
#include <memory>

namespace velodar {
namespace {

using Clock = std::chrono::steady_clock;
using test::CHeldDatabaseFile;
using test::CTestPeer;
using test::FileServerTest;
using test::kHeldFileAtOnce;

class PeerHeldDatabaseTest : public FileServerTest {
protected:
    std::string Dat() const { return (home / kAppDatabaseFile).string(); }

    // The window's part of a step for a while (the visitor's session waits
    // meanwhile): each try meets the hold and none waits for the session.
    void WindowTriesAnswerAtOnce(CTestPeer& peer) {
        const auto until = Clock::now() + std::chrono::milliseconds(800);
        do {
            const auto start = Clock::now();
            bool listed = true;
            CHeldFileTry held;
            EXPECT_EQ(g_AppDatabase.IsBlackListed(&listed, "alice"), 0);
            EXPECT_TRUE(held.Met());
            EXPECT_LT(Clock::now() - start, kHeldFileAtOnce) << "the window's try waited for a served peer";
        } while (Clock::now() < until);
        EXPECT_TRUE(peer.Silent(0)) << "the session answered during the hold";
    }
};

TEST_F(PeerHeldDatabaseTest, AVisitorIsAnsweredAfterTheHoldAndTheWindowsTryIsNotHeldUp) {
    g_Timing.workerDatabaseWaitMs = 120000;
    auto hold = std::make_unique<CHeldDatabaseFile>(Dat());
    ASSERT_TRUE(hold->ok);
    CTestPeer peer(port);
    ASSERT_TRUE(peer.Send(BuildHello(CPeerHello{"alice", PEER_SESSION_BROWSE})));
    WindowTriesAnswerAtOnce(peer);
    hold->Release();
    auto answer = peer.Recv();
    CPeerHelloAnswer hello;
    ASSERT_TRUE(answer && answer->code == PEER_HELLO_ANSWER && ParseHelloAnswer(answer->payload, &hello));
    EXPECT_EQ(hello.status, PEER_OK);
    ASSERT_TRUE(peer.Recv()); // the server status after an accepted browse hello

    // The root listing reads the rights rows the same way.
    hold = std::make_unique<CHeldDatabaseFile>(Dat());
    ASSERT_TRUE(hold->ok);
    ASSERT_TRUE(peer.Send(BuildPathRequest(PEER_LIST_REQUEST, "\\")));
    ASSERT_TRUE(peer.Recv()); // the root header goes before the read
    WindowTriesAnswerAtOnce(peer);
    hold->Release();
    auto folder = peer.Recv();
    CPeerSharedFolder shared;
    ASSERT_TRUE(folder && folder->code == PEER_SHARED_FOLDER && ParseSharedFolder(folder->payload, &shared));
    EXPECT_EQ(shared.name, "Music");
}

TEST_F(PeerHeldDatabaseTest, PastTheWaitAVisitorIsDeniedAndShownNothing) {
    g_Timing.workerDatabaseWaitMs = 300;
    {
        // alice is not on the deny list, but the list could not be read.
        CHeldDatabaseFile hold(Dat());
        ASSERT_TRUE(hold.ok);
        CTestPeer peer(port);
        EXPECT_EQ(peer.Hello("alice", PEER_SESSION_BROWSE), PEER_DENIED);
    }
    CTestPeer peer(port);
    ASSERT_EQ(peer.Hello("alice", PEER_SESSION_BROWSE), PEER_OK);
    CHeldDatabaseFile hold(Dat());
    ASSERT_TRUE(hold.ok);

    // A folder whose path could not be read is an unknown one.
    ASSERT_TRUE(peer.Send(BuildPathRequest(PEER_SUMMARY_REQUEST, "\\Music")));
    auto summary = peer.Recv();
    CPeerFolderSummary s;
    ASSERT_TRUE(summary && ParseFolderSummary(summary->payload, &s));
    EXPECT_EQ(s.status, PEER_NO_DOWNLOAD_RIGHT);
    ASSERT_TRUE(peer.Send(BuildPathRequest(PEER_LIST_REQUEST, "\\Music")));
    auto failure = peer.Recv();
    std::uint8_t status = 0;
    ASSERT_TRUE(failure && failure->code == PEER_LISTING_FAILURE && ParseStatusOnly(failure->payload, &status));
    EXPECT_EQ(status, PEER_BAD_PATH);
    // Rights that could not be read list no folder and end the session.
    ASSERT_TRUE(peer.Send(BuildPathRequest(PEER_LIST_REQUEST, "\\")));
    ASSERT_TRUE(peer.Recv()); // the root header
    failure = peer.Recv();
    ASSERT_TRUE(failure && failure->code == PEER_LISTING_FAILURE && ParseStatusOnly(failure->payload, &status));
    EXPECT_EQ(status, PEER_BAD_TYPE);
    EXPECT_TRUE(peer.ClosedByServer());
}

TEST_F(PeerHeldDatabaseTest, AStopOfTheServerEndsASessionsWaitAtOnce) {
    g_Timing.workerDatabaseWaitMs = 120000;
    CHeldDatabaseFile hold(Dat());
    ASSERT_TRUE(hold.ok);
    CTestPeer peer(port);
    ASSERT_TRUE(peer.Send(BuildHello(CPeerHello{"alice", PEER_SESSION_BROWSE})));
    WindowTriesAnswerAtOnce(peer);
    const auto start = Clock::now();
    EXPECT_EQ(g_pPeerListener->StopAcceptThread(), 0);
    EXPECT_LT(Clock::now() - start, kHeldFileAtOnce) << "the stop waited for the held file";
    EXPECT_EQ(g_pPeerListener->AcceptedSessions(), 0);
}

} // namespace
} // namespace velodar

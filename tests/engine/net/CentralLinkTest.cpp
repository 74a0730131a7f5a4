// The list server's link thread against a loopback server.

#include "engine/net/CentralLink.h"

#include <gtest/gtest.h>

#include <thread>

#include "NetTestSupport.h"
#include "engine/core/EngineTiming.h"
#include "support/WaitFor.h"

using namespace velodar;
using namespace velodar::test;

namespace {

// Test link that turns each callback into a text line in log, so tests can wait for and compare
// what the link thread reported and in what order.
class CTestLink : public CCentralLink {
public:
    CEventLog log;
    // Counts OnIdle calls; the test thread reads it while the link thread increments it.
    std::atomic<int> idles{0};
    // When set, each idle call blocks in a 60-second read wait, so a test can check that Stop
    // breaks such a wait.
    std::atomic<bool> blockInIdle{false};

    // Stops the thread while log and the overrides still exist; the derived members are destroyed
    // right after this body, before any base destructor runs.
    ~CTestLink() override { Stop(); }

protected:
    int OnPacket() override {
        // Logged as "packet <code> <length>", e.g. "packet 3000 0" for an empty packet with code
        // 3000.
        log.Add("packet " + std::to_string(RecvCode()) + " " + std::to_string(RecvLength()));
        return 0;
    }
    void OnIdle() override {
        ++idles;
        if (blockInIdle)
            WaitReadableMs(60000); // the server never sends: only a stop ends this
    }
    void OnClose(int reason) override {
        // A close caused by Stop sees m_running already changed and logs "stopped"; a lost
        // connection or a bad packet logs "running".
        log.Add("close " + std::to_string(reason) + (m_running == 1 ? " running" : " stopped"));
    }
    void OnConnect(int ok, const char* userId, const char* password) override {
        // On a failed connect the credentials arrive empty, which gives "connect 0  " with two
        // trailing spaces.
        log.Add("connect " + std::to_string(ok) + " " + userId + " " + password);
    }
};

class CentralLinkTest : public ::testing::Test {
protected:
    // A 2 ms poll period makes idle calls frequent, so the idle checks finish fast.
    void SetUp() override { g_Timing.sessionPollMs = 2; }
    // g_Timing is global and several tests change it, so Reset restores the defaults for the next
    // test.
    void TearDown() override {
        m_link.Stop();
        CloseFd(m_peer);
        g_Timing.Reset();
    }

    // Declared before m_link, so it is destroyed only after the link has stopped.
    CTestListener m_listener;
    CTestLink m_link;
    // -1 means no accepted connection; CloseFd ignores it.
    int m_peer = -1;
};

} // namespace

TEST_F(CentralLinkTest, ConnectsRunsIdleExchangesAndStopsSilently) {
    ASSERT_EQ(m_link.SetServer("127.0.0.1", m_listener.Port()), 0);
    ASSERT_EQ(m_link.Start("someuser-with-a-long-name", "password12345"), 0);
    m_peer = m_listener.Accept();
    ASSERT_GE(m_peer, 0);
    // Credentials of this start, cut to 20 and 12 characters.
    ASSERT_TRUE(m_link.log.WaitFor("connect 1 someuser-with-a-long password1234"));
    EXPECT_TRUE(m_link.IsRunning());

    // Header for length 0, code 3000 (0x0BB8); with length 0 the scramble key is 0, so these bytes
    // are read as they stand.
    ASSERT_TRUE(WriteBytes(m_peer, {0x00, 0x00, 0xB8, 0x0B}));
    EXPECT_TRUE(m_link.log.WaitFor("packet 3000 0"));
    const Bytes zeros(115, 0);
    ASSERT_EQ(m_link.SendPacket(115, 1001, zeros.data()), 0);
    // 115 zero bytes with code 1001 on the wire: key 0x73, code 0x03E9 ^ 0x73 = 0x039A, each byte
    // ~(0 ^ 0x73) = 0x8C.
    EXPECT_EQ(ReadExactly(m_peer, 119), Concat({{0x73, 0x00, 0x9A, 0x03}, Bytes(115, 0x8C)}));

    // Three idle calls beyond the count seen here show the loop still turns while connected.
    const int idlesSeen = m_link.idles;
    EXPECT_TRUE(test::WaitFor([&] { return m_link.idles >= idlesSeen + 3; }));

    m_link.Stop();
    EXPECT_FALSE(m_link.IsRunning());
    // Stop is synchronous: its close event is already the last entry when it returns, and the
    // socket is closed, so the peer reads end of stream.
    EXPECT_EQ(m_link.log.Events().back(), "close 1 stopped");
    EXPECT_TRUE(WaitPeerClosed(m_peer));
}

TEST_F(CentralLinkTest, ConnectFailureIsReportedAndClearsRunning) {
    struct {
        const char* name;
        bool hang; // a handshake nobody answers, else a refused port
    } cases[] = {{"refused", false}, {"timedOut", true}};
    for (const auto& c : cases) {
        CTestLink link;
        // Backlog 0 is what FillBacklog needs; in the refused case this listener goes unused.
        CTestListener full(0);
        // A short connect timeout makes the hanging case fail within 150 ms.
        g_Timing.listConnectTimeoutMs = 150;
        std::uint16_t port = ClosedPort();
        if (c.hang) {
            full.FillBacklog();
            port = full.Port();
        }
        ASSERT_EQ(link.SetServer("127.0.0.1", port), 0);
        ASSERT_EQ(link.Start("u", "p"), 0);
        EXPECT_TRUE(link.log.WaitFor("connect 0  ")) << c.name;
        EXPECT_TRUE(test::WaitFor([&] { return !link.IsRunning(); })) << c.name;
        // Only the failed connect is logged: no close follows a connection that never opened.
        EXPECT_EQ(link.log.Events().size(), 1u) << c.name;
    }
}

TEST_F(CentralLinkTest, StopReturnsWhileThreadIsBlockedInConnect) {
    CTestListener full(0);
    full.FillBacklog();
    // A long timeout, so only Stop can end the blocked connect.
    g_Timing.listConnectTimeoutMs = 60000;
    ASSERT_EQ(m_link.SetServer("127.0.0.1", full.Port()), 0);
    ASSERT_EQ(m_link.Start("u", "p"), 0);
    // Gives the thread time to reach its connect before Stop is called.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(ReturnsWithin([&] { m_link.Stop(); }, 20000));
    EXPECT_TRUE(m_link.log.Events().empty()); // a stop is no connect failure
}

TEST_F(CentralLinkTest, StopReturnsWhileThreadIsBlockedInWait) {
    m_link.blockInIdle = true;
    ASSERT_EQ(m_link.SetServer("127.0.0.1", m_listener.Port()), 0);
    ASSERT_EQ(m_link.Start("u", "p"), 0);
    m_peer = m_listener.Accept();
    ASSERT_TRUE(m_link.log.WaitFor("connect 1 u p"));
    // Once an idle call has run, the thread is in or about to enter the 60-second wait of OnIdle.
    ASSERT_TRUE(test::WaitFor([&] { return m_link.idles > 0; }));
    EXPECT_TRUE(ReturnsWithin([&] { m_link.Stop(); }, 20000));
    EXPECT_EQ(m_link.log.Events().back(), "close 1 stopped");
}

TEST_F(CentralLinkTest, LostConnectionAndBadLengthEndTheThread) {
    struct {
        const char* name;
        Bytes sent; // then the server closes (or leaves it to the client)
        bool serverCloses;
    } cases[] = {{"peerCloses", {}, true}, {"overlongLength", Header(16383, 0), false}};
    for (const auto& c : cases) {
        CTestLink link;
        ASSERT_EQ(link.SetServer("127.0.0.1", m_listener.Port()), 0);
        ASSERT_EQ(link.Start("u", "p"), 0);
        int peer = m_listener.Accept();
        ASSERT_GE(peer, 0);
        ASSERT_TRUE(link.log.WaitFor("connect 1 u p"));
        // Empty in the peer-close case; in the other, a header claiming 16383 bytes, above the
        // 16380 limit, with no payload.
        ASSERT_TRUE(WriteBytes(peer, c.sent));
        if (c.serverCloses)
            CloseFd(peer);
        // Neither end came from Stop, so the close is logged as "running".
        EXPECT_TRUE(link.log.WaitFor("close 1 running")) << c.name;
        EXPECT_TRUE(test::WaitFor([&] { return !link.IsRunning(); })) << c.name;
        // Stop is still called after the thread has ended by itself.
        link.Stop();
        if (!c.serverCloses)
            CloseFd(peer);
    }
}

TEST_F(CentralLinkTest, RestartAfterStopConnectsAgainWithNewCredentials) {
    ASSERT_EQ(m_link.SetServer("127.0.0.1", m_listener.Port()), 0);
    ASSERT_EQ(m_link.Start("first", "one"), 0);
    m_peer = m_listener.Accept();
    ASSERT_TRUE(m_link.log.WaitFor("connect 1 first one"));
    // Start on a running link ends the first session, logged once as "close 1 stopped", before
    // connecting with the new credentials.
    ASSERT_EQ(m_link.Start("second", "two"), 0);
    int second = m_listener.Accept();
    EXPECT_GE(second, 0);
    EXPECT_TRUE(m_link.log.WaitFor("connect 1 second two"));
    EXPECT_EQ(m_link.log.Count("close 1 stopped"), 1u);
    m_link.Stop();
    CloseFd(second);
}

namespace {

// A link whose idle work is due only after `dueMs`, woken by queued packets:
// the shape of the list session at rest.
class CSleepingLink : public CTestLink {
public:
    // Idle interval in milliseconds handed back by IdleWaitMs; the test changes it while the link
    // thread reads it.
    std::atomic<int> dueMs{600000};

    // Queued outgoing packets wake the wait, so a send does not sit behind the idle interval.
    CSleepingLink() { SetWakeOnQueue(true); }
    ~CSleepingLink() override { Stop(); }

protected:
    int IdleWaitMs() const override { return dueMs.load(); }
};

} // namespace

TEST_F(CentralLinkTest, AQuietLinkSleepsUntilDataASendAStopOrItsIdleDuty) {
    CSleepingLink link;
    ASSERT_EQ(link.SetServer("127.0.0.1", m_listener.Port()), 0);
    ASSERT_EQ(link.Start("u", "p"), 0);
    const int peer = m_listener.Accept();
    ASSERT_GE(peer, 0);
    ASSERT_TRUE(link.log.WaitFor("connect 1 u p"));

    // A second of quiet: the fixed 2 ms period would turn the loop hundreds
    // of times.
    int before = link.idles;
    std::this_thread::sleep_for(std::chrono::seconds(1));
    // With the 600000 ms interval, at most two idle calls fit in the second.
    EXPECT_LE(link.idles - before, 2);

    // Arriving data, a queued packet: each is handled although the wait
    // would last ten minutes.
    ASSERT_TRUE(WriteBytes(peer, {0x00, 0x00, 0xB8, 0x0B}));
    EXPECT_TRUE(link.log.WaitFor("packet 3000 0"));
    const Bytes zeros(115, 0);
    ASSERT_EQ(link.SendPacket(115, 1001, zeros.data()), 0);
    EXPECT_EQ(ReadExactly(peer, 119), Concat({{0x73, 0x00, 0x9A, 0x03}, Bytes(115, 0x8C)}));

    // A due duty ends the wait by itself.
    link.dueMs = 5;
    ASSERT_EQ(link.SendPacket(0, 1, nullptr), 0); // ends the long wait in progress
    // Drains the empty packet's 4-byte header so that later reads start at a packet boundary.
    ReadExactly(peer, 4);
    before = link.idles;
    // With a 5 ms interval, idle calls resume without any traffic.
    EXPECT_TRUE(test::WaitFor([&] { return link.idles >= before + 5; }));

    // And a stop ends it at once, silently.
    link.dueMs = 600000;
    // Wakes the thread so it starts a fresh 10-minute wait, which Stop must then cut short.
    ASSERT_EQ(link.SendPacket(0, 1, nullptr), 0);
    ReadExactly(peer, 4);
    EXPECT_TRUE(ReturnsWithin([&] { link.Stop(); }, 20000));
    EXPECT_EQ(link.log.Events().back(), "close 1 stopped");
    CloseFd(peer);
}

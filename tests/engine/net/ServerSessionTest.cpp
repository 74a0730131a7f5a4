// The cash server's session thread: fallback address, the single
// reconnect while logged in, silent stop.

#include "engine/net/ServerSession.h"

#include <gtest/gtest.h>

#include <thread>

#include "NetTestSupport.h"
#include "engine/core/EngineTiming.h"
#include "engine/core/Globals.h"

using namespace velodar;
using namespace velodar::test;

namespace {

// Records every callback as one line of text in `log`, so each test can compare the exact order of
// connects, packets and closes the session thread reports.
class CTestSession : public CServerSession {
public:
    CEventLog log;

    // Stops the thread in this destructor body, while `log` still exists, because the thread's
    // callbacks write into `log`.
    ~CTestSession() override { StopThread(); }

protected:
    int OnPacket() override {
        // Copies the received payload before the call returns, so the logged bytes do not depend
        // on what the receive buffer holds later.
        Bytes payload(RecvPayload(), RecvPayload() + RecvLength());
        std::string text = "packet " + std::to_string(RecvCode());
        for (auto b : payload)
            text += " " + std::to_string(b);
        log.Add(text);
        return 0;
    }
    void OnIdle() override {}
    void OnClose(int reason) override {
        // Checking `m_running == 1` tells apart a connection lost while the thread still runs
        // ("running") from one closed by `StopThread` ("stopped").
        log.Add("close " + std::to_string(reason) + (m_running == 1 ? " running" : " stopped"));
    }
    void OnConnect(int ok, const char* userId, const char* password) override {
        // With both addresses failing, `userId` and `password` arrive empty, which gives the line
        // "connect 0" followed by two spaces.
        log.Add("connect " + std::to_string(ok) + " " + userId + " " + password);
    }
};

class ServerSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Short poll and reconnect delays keep each test fast, and the two-second connect limit
        // bounds the failing connects.
        g_Timing.sessionPollMs = 2;
        g_Timing.reconnectDelayMs = 20;
        g_Timing.cashConnectTimeoutMs = 2000;
    }
    void TearDown() override {
        // Stops the session before the globals are reset, so a running thread never sees the
        // restored timing or login flag.
        m_session.StopThread();
        g_bLoggedIn = false;
        // Restores the timing that `SetUp` changed, so later tests start from the defaults.
        g_Timing.Reset();
    }
    bool WaitStopped() {
        // Polls for up to 2500 × 2 ms, about five seconds, for the thread to end by itself.
        for (int i = 0; i < 2500 && m_session.IsRunning(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return !m_session.IsRunning();
    }

    // Declared before `m_session`, so the session is destroyed, and its thread stopped, before the
    // listener closes.
    CTestListener m_listener;
    CTestSession m_session;
};

} // namespace

TEST_F(ServerSessionTest, FallsBackToSecondAddressOnSamePort) {
    // The `.invalid` name is reserved and never resolves, so only the fallback host on the same
    // port can reach the listener.
    ASSERT_EQ(m_session.SetServer("no-such-host.invalid", m_listener.Port()), 0);
    ASSERT_EQ(m_session.SetFallbackHost("127.0.0.1"), 0);
    ASSERT_EQ(m_session.StartThread("user", "pw"), 0);
    int peer = m_listener.Accept();
    EXPECT_GE(peer, 0);
    EXPECT_TRUE(m_session.log.WaitFor("connect 1 user pw"));
    m_session.StopThread();
    // An explicit `StopThread` must give "stopped", not "running", in the final close.
    EXPECT_EQ(m_session.log.Events().back(), "close 1 stopped");
    CloseFd(peer);
}

TEST_F(ServerSessionTest, BothAddressesFailingReportsConnectZeroThenClose) {
    ASSERT_EQ(m_session.SetServer("127.0.0.1", ClosedPort()), 0);
    ASSERT_EQ(m_session.SetFallbackHost("no-such-host.invalid"), 0);
    ASSERT_EQ(m_session.StartThread("user", "pw"), 0);
    // Neither address connects, so the thread reports one failed connect, then a close while still
    // running, and ends by itself.
    ASSERT_TRUE(m_session.log.WaitFor("close 1 running"));
    EXPECT_EQ(m_session.log.Events(), (std::vector<std::string>{"connect 0  ", "close 1 running"}));
    EXPECT_TRUE(WaitStopped());
}

TEST_F(ServerSessionTest, ReconnectsOnceWhileLoggedInWithCleanReceiveState) {
    g_bLoggedIn = true;
    ASSERT_EQ(m_session.SetServer("127.0.0.1", m_listener.Port()), 0);
    ASSERT_EQ(m_session.StartThread("user", "pw"), 0);
    int first = m_listener.Accept();
    ASSERT_GE(first, 0);
    ASSERT_TRUE(m_session.log.WaitFor("connect 1 user pw"));
    // Half a packet, then the connection drops.
    ASSERT_TRUE(WriteBytes(first, {0x05, 0x00, 0x01}));
    CloseFd(first);

    int second = m_listener.Accept();
    ASSERT_GE(second, 0);
    // The second "connect 1" line shows that the session reconnected once, because `g_bLoggedIn`
    // is set.
    ASSERT_TRUE(m_session.log.WaitFor("connect 1 user pw", 2));
    // Length 1, k = 1: code 3000 ^ 1, payload ~(0x2A ^ 1).
    ASSERT_TRUE(WriteBytes(second, {0x01, 0x00, 0xB9, 0x0B, 0xD4}));
    EXPECT_TRUE(m_session.log.WaitFor("packet 3000 42"));
    EXPECT_TRUE(m_session.IsRunning());

    CloseFd(second);
    // A second loss while logged in does not reconnect again; the thread closes and stops.
    ASSERT_TRUE(m_session.log.WaitFor("close 1 running"));
    EXPECT_TRUE(WaitStopped());
    EXPECT_EQ(m_session.log.Events(), (std::vector<std::string>{"connect 1 user pw", "connect 1 user pw",
                                                                "packet 3000 42", "close 1 running"}));
    // `Accept(200)` returning -1 shows that nothing connected within 200 ms.
    EXPECT_EQ(m_listener.Accept(200), -1); // no third connection
}

TEST_F(ServerSessionTest, FailedReconnectReportsClose) {
    g_bLoggedIn = true;
    ASSERT_EQ(m_session.SetServer("127.0.0.1", m_listener.Port()), 0);
    ASSERT_EQ(m_session.StartThread("user", "pw"), 0);
    int first = m_listener.Accept();
    ASSERT_GE(first, 0);
    ASSERT_TRUE(m_session.log.WaitFor("connect 1 user pw"));
    // Closing the listener first makes the reconnect attempt fail.
    m_listener.Close();
    CloseFd(first);
    ASSERT_TRUE(m_session.log.WaitFor("close 1 running"));
    // The failed reconnect is reported as "connect 0" with empty credentials before the close.
    EXPECT_EQ(m_session.log.Events(),
              (std::vector<std::string>{"connect 1 user pw", "connect 0  ", "close 1 running"}));
    EXPECT_TRUE(WaitStopped());
}

// `g_bLoggedIn` keeps its false value from `TearDown`, so a lost connection ends the thread with
// no retry.
TEST_F(ServerSessionTest, LossWhileLoggedOutEndsWithoutReconnect) {
    ASSERT_EQ(m_session.SetServer("127.0.0.1", m_listener.Port()), 0);
    ASSERT_EQ(m_session.StartThread("user", "pw"), 0);
    int first = m_listener.Accept();
    ASSERT_TRUE(m_session.log.WaitFor("connect 1 user pw"));
    CloseFd(first);
    ASSERT_TRUE(m_session.log.WaitFor("close 1 running"));
    EXPECT_TRUE(WaitStopped());
    EXPECT_EQ(m_listener.Accept(200), -1);
}

TEST_F(ServerSessionTest, StopWhileLoggedInNeverReconnects) {
    g_bLoggedIn = true;
    ASSERT_EQ(m_session.SetServer("127.0.0.1", m_listener.Port()), 0);
    ASSERT_EQ(m_session.StartThread("user", "pw"), 0);
    int first = m_listener.Accept();
    ASSERT_TRUE(m_session.log.WaitFor("connect 1 user pw"));
    // A stop while logged in must end the thread without the reconnect path opening a new
    // connection.
    EXPECT_TRUE(ReturnsWithin([&] { m_session.StopThread(); }, 20000));
    EXPECT_EQ(m_session.log.Events().back(), "close 1 stopped");
    EXPECT_EQ(m_listener.Accept(200), -1);
    CloseFd(first);
}

TEST_F(ServerSessionTest, StopReturnsWhileThreadIsBlockedInConnect) {
    CTestListener full(0);
    // With the backlog full, the handshake is never answered, so the connect blocks for up to the
    // 60-second limit set next.
    full.FillBacklog();
    g_Timing.cashConnectTimeoutMs = 60000;
    ASSERT_EQ(m_session.SetServer("127.0.0.1", full.Port()), 0);
    ASSERT_EQ(m_session.SetFallbackHost("127.0.0.1"), 0);
    ASSERT_EQ(m_session.StartThread("user", "pw"), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(ReturnsWithin([&] { m_session.StopThread(); }, 20000));
    // Stopping inside the blocked connect reports nothing: no failed connect and no close.
    EXPECT_TRUE(m_session.log.Events().empty());
}

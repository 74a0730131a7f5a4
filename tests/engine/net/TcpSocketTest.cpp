// Connecting: refused ports, time-outs, blocking mode, names, interrupts.

#include "engine/net/TcpSocket.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <thread>

#include "NetTestSupport.h"

using namespace velodar;
using namespace velodar::test;

TEST(TcpSocket, NewObjectHoldsNoSocketAndCloseIsSafe) {
    CTcpSocket s;
    EXPECT_FALSE(s.IsOpen());
    // A second `Close` on an object that holds no socket must be harmless.
    s.Close();
    s.Close();
    // With no socket, a zero-timeout wait reports not readable, and both transfers fail with -1.
    EXPECT_EQ(s.WaitReadableMs(0), 0);
    std::uint8_t b = 0;
    EXPECT_EQ(s.RecvAll(&b, 1), -1);
    EXPECT_EQ(s.SendAll(&b, 1), -1);
}

TEST(TcpSocket, RefusedConnectFailsWithAndWithoutTimeout) {
    // Linux reports a refused non-blocking connect as writable.
    const std::uint16_t port = ClosedPort();
    // Covers the blocking path (0) and the timed non-blocking path (2000), since each detects a
    // refusal in its own way.
    for (int timeoutMs : {0, 2000}) {
        CTcpSocket s;
        EXPECT_EQ(s.ConnectTcpMs("127.0.0.1", port, timeoutMs), -1) << timeoutMs;
        EXPECT_FALSE(s.IsOpen());
    }
    CTcpSocket s;
    // `ConnectTcp` takes its timeout in seconds, here 2.
    EXPECT_EQ(s.ConnectTcp("127.0.0.1", port, 2), -1);
}

TEST(TcpSocket, TimeoutDecidesBlockingModeAfterConnect) {
    CTestListener listener;
    struct {
        int timeoutMs;
        int nonBlocking;
    } cases[] = {{0, 0}, {2000, 1}};
    for (const auto& c : cases) {
        CTcpSocket s;
        ASSERT_EQ(s.ConnectTcpMs("127.0.0.1", listener.Port(), c.timeoutMs), 0);
        EXPECT_EQ(SockIsNonBlocking(s.Handle()), c.nonBlocking) << c.timeoutMs;
        // Close-on-exec is expected in both modes, so the socket does not leak into child
        // processes.
        EXPECT_NE(fcntl(s.Handle(), F_GETFD) & FD_CLOEXEC, 0);
        int peer = listener.Accept();
        EXPECT_GE(peer, 0);
        CloseFd(peer);
        s.Close();
    }
}

TEST(TcpSocket, ConnectResolvesNamesAndFailsOnUnresolvable) {
    CTestListener listener;
    CTcpSocket s;
    EXPECT_EQ(s.ConnectTcpMs("localhost", listener.Port(), 2000), 0);
    int peer = listener.Accept();
    EXPECT_GE(peer, 0);
    CloseFd(peer);
    // The object held a live connection just before this call; the failed connect must leave it
    // closed, not still holding the old socket.
    EXPECT_EQ(s.ConnectTcpMs("no-such-host.invalid", listener.Port(), 2000), -1);
    EXPECT_FALSE(s.IsOpen());
    // A null host fails with -1 rather than being resolved.
    EXPECT_EQ(s.ConnectTcpMs(nullptr, listener.Port(), 2000), -1);
}

TEST(TcpSocket, ConnectTimesOutWhenHandshakeIsNeverAnswered) {
    CTestListener listener(0);
    listener.FillBacklog();
    CTcpSocket s;
    // The handshake is never answered, so the connect has to give up at the 150 ms limit and leave
    // no socket behind.
    EXPECT_EQ(s.ConnectTcpMs("127.0.0.1", listener.Port(), 150), -1);
    EXPECT_FALSE(s.IsOpen());
}

TEST(TcpSocket, InterruptEndsBlockedConnectAndLaterConnects) {
    CTestListener listener(0);
    listener.FillBacklog();
    CTcpSocket s;
    int result = 0;
    std::thread t([&] { result = s.ConnectTcpMs("127.0.0.1", listener.Port(), 60000); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // `Interrupt` must end a connect blocked under a 60-second limit long before that; 20000 ms is
    // the upper bound.
    EXPECT_TRUE(ReturnsWithin([&] { s.Interrupt(); t.join(); }, 20000));
    EXPECT_EQ(result, -1);

    // Still interrupted: no new connection until cleared.
    CTestListener open;
    // The interrupt stays set after the blocked call returns, so even a listener that would accept
    // is refused until `ClearInterrupt`.
    EXPECT_EQ(s.ConnectTcpMs("127.0.0.1", open.Port(), 2000), -1);
    s.ClearInterrupt();
    EXPECT_EQ(s.ConnectTcpMs("127.0.0.1", open.Port(), 2000), 0);
    s.Close();
}

TEST(TcpSocket, InterruptWakesBlockedWait) {
    CTestListener listener;
    CTcpSocket s;
    ASSERT_EQ(s.ConnectTcpMs("127.0.0.1", listener.Port(), 2000), 0);
    int peer = listener.Accept();
    int ready = -1;
    std::thread t([&] { ready = s.WaitReadableMs(60000); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(ReturnsWithin([&] { s.Interrupt(); t.join(); }, 20000));
    // The interrupt wakes the wait, which reports readable; the following `RecvAll` then returns
    // 0, as at end of stream.
    EXPECT_EQ(ready, 1); // woken as readable; the receive then sees the end
    std::uint8_t b;
    EXPECT_EQ(s.RecvAll(&b, 1), 0);
    s.Close();
    CloseFd(peer);
}

TEST(TcpSocket, WaitReadableSeesDataAndSecondsApiTimesOut) {
    CTestListener listener;
    CTcpSocket s;
    ASSERT_EQ(s.ConnectTcpMs("127.0.0.1", listener.Port(), 2000), 0);
    int peer = listener.Accept();
    // The seconds-based wait with 0 returns at once: nothing has been sent yet.
    EXPECT_EQ(s.WaitReadable(0), 0);
    // A fresh connection has room to send, so it is writable within one second.
    EXPECT_EQ(s.WaitWritable(1), 1);
    ASSERT_TRUE(WriteBytes(peer, {9}));
    EXPECT_EQ(s.WaitReadableMs(5000), 1);
    std::uint8_t b = 0;
    EXPECT_EQ(s.Recv(&b, 1), 1);
    EXPECT_EQ(b, 9);
    s.Close();
    CloseFd(peer);
}

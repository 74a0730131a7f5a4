// The POSIX socket helpers: error classes, descriptor flags, time-outs,
// waits, name resolution and sends to a closed peer.

#include "platform/net/SocketApi.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <future>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace velodar;

namespace {

// A connected TCP pair on 127.0.0.1, built with raw calls.
struct LoopbackPair {
    int client = -1;
    int server = -1;

    // The listener binds port 0 on loopback, so the kernel picks a free port, which getsockname
    // writes back into the same address before the client connects. A backlog of 1 lets connect
    // finish before accept.
    LoopbackPair() {
        int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listener, 1);
        socklen_t len = sizeof a;
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
        client = SockCreate(AF_INET, SOCK_STREAM, 0);
        ::connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a);
        server = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        ::close(listener);
    }
    // Both ends are closed here. A test that closes one end itself sets it to INVALID_SOCKET,
    // which SockClose accepts and answers with 0.
    ~LoopbackPair() {
        SockClose(client);
        SockClose(server);
    }
};

struct ErrnoCase {
    int error;
    SockStatus expected;
};

} // namespace

// Non-negative results are Ok whatever errno holds. A -1 is classed by errno: the would-block
// kinds as WouldBlock, EINTR as Retry, the rest as Error.
TEST(SocketApi, CheckClassifiesResultsAndErrno) {
    EXPECT_EQ(SockCheck(0), SockStatus::Ok);
    EXPECT_EQ(SockCheck(17), SockStatus::Ok);
    const ErrnoCase cases[] = {
        {EAGAIN, SockStatus::WouldBlock},      {EWOULDBLOCK, SockStatus::WouldBlock},
        {EINPROGRESS, SockStatus::WouldBlock}, {EINTR, SockStatus::Retry},
        {ECONNREFUSED, SockStatus::Error},     {ECONNRESET, SockStatus::Error},
        {EPIPE, SockStatus::Error},            {EBADF, SockStatus::Error},
    };
    for (const auto& c : cases) {
        // errno is set by hand because SockCheck(-1) takes its answer from errno.
        errno = c.error;
        EXPECT_EQ(SockCheck(-1), c.expected) << c.error;
    }
}

TEST(SocketApi, CreatedSocketsAreCloseOnExec) {
    SOCKET s = SockCreate(AF_INET, SOCK_STREAM, 0);
    ASSERT_NE(s, INVALID_SOCKET);
    EXPECT_NE(::fcntl(s, F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_EQ(SockClose(s), 0);
    EXPECT_EQ(SockClose(INVALID_SOCKET), 0);
    EXPECT_EQ(SockCreate(-5, SOCK_STREAM, 0), INVALID_SOCKET);
}

TEST(SocketApi, NonBlockingModeAndTimeoutsRoundTrip) {
    SOCKET s = SockCreate(AF_INET, SOCK_STREAM, 0);
    EXPECT_EQ(SockIsNonBlocking(s), 0);
    EXPECT_EQ(SockSetNonBlocking(s, true), 0);
    EXPECT_EQ(SockIsNonBlocking(s), 1);
    EXPECT_EQ(SockSetNonBlocking(s, false), 0);
    EXPECT_EQ(SockIsNonBlocking(s), 0);

    // A fresh socket has no time-out, read back as 0; setting 0 later clears one again.
    EXPECT_EQ(SockGetTimeoutMs(s, SO_RCVTIMEO), 0);
    EXPECT_EQ(SockSetTimeoutMs(s, SO_RCVTIMEO, 1500), 0);
    // The kernel keeps time-outs in clock ticks: a few ms of rounding.
    EXPECT_NEAR(SockGetTimeoutMs(s, SO_RCVTIMEO), 1500, 20);
    EXPECT_EQ(SockSetTimeoutMs(s, SO_SNDTIMEO, 250), 0);
    EXPECT_NEAR(SockGetTimeoutMs(s, SO_SNDTIMEO), 250, 20);
    EXPECT_EQ(SockSetTimeoutMs(s, SO_RCVTIMEO, 0), 0);
    EXPECT_EQ(SockGetTimeoutMs(s, SO_RCVTIMEO), 0);
    SockClose(s);
    // The closed descriptor gives -1, as long as nothing has reused its number since.
    EXPECT_EQ(SockIsNonBlocking(s), -1);
}

TEST(SocketApi, WaitReportsTimeoutDataAndPeerClose) {
    LoopbackPair pair;
    // With nothing sent yet, a read wait runs to its 10 ms bound and gives 0, while a write wait
    // on the connected socket is ready at once and gives 1.
    EXPECT_EQ(SockWait(pair.client, POLLIN, 10), 0);
    EXPECT_EQ(SockWait(pair.client, POLLOUT, 1000), 1);
    ASSERT_EQ(SockSend(pair.server, "x", 1), 1);
    EXPECT_EQ(SockWait(pair.client, POLLIN, 5000), 1);
    char c = 0;
    EXPECT_EQ(SockRecv(pair.client, &c, 1), 1);
    ::shutdown(pair.server, SHUT_WR);
    // After the server's SHUT_WR the client becomes readable and recv gives 0, the end of the
    // stream.
    EXPECT_EQ(SockWait(pair.client, POLLIN, 5000), 1);
    EXPECT_EQ(SockRecv(pair.client, &c, 1), 0);
    EXPECT_EQ(SockWait(INVALID_SOCKET, POLLIN, 0), -1);
}

TEST(SocketApi, AWakeEndsTheWaitAndSaysSo) {
    LoopbackPair pair;
    int wake[2];
    ASSERT_EQ(::pipe(wake), 0);
    bool woken = true;
    // With neither data nor a wake, the wait times out with 0 and clears woken. woken starts true
    // to show that the call writes it.
    EXPECT_EQ(SockWaitOrWake(pair.client, POLLIN, wake[0], 10, &woken), 0);
    EXPECT_FALSE(woken);
    // A pending wake byte ends the wait with 0 and sets woken. The call does not read the byte, so
    // it stays in the pipe for the next call.
    ASSERT_EQ(::write(wake[1], "w", 1), 1);
    EXPECT_EQ(SockWaitOrWake(pair.client, POLLIN, wake[0], 60000, &woken), 0); // at once
    EXPECT_TRUE(woken);
    // Once data has arrived the return is 1, even though the wake also fires.
    ASSERT_EQ(SockSend(pair.server, "x", 1), 1);
    EXPECT_EQ(SockWaitOrWake(pair.client, POLLIN, wake[0], 5000, &woken), 1); // data and the unread wake
    EXPECT_TRUE(woken);
    EXPECT_EQ(SockWaitOrWake(pair.client, POLLIN, -1, 5000, &woken), 1); // no wake descriptor
    EXPECT_FALSE(woken);
    ::close(wake[0]);
    ::close(wake[1]);
}

TEST(SocketApi, ShutdownWakesWaitInAnotherThread) {
    LoopbackPair pair;
    // The waiter blocks with a 60 s bound, and the 20 ms sleep lets it start before the shutdown.
    // If the shutdown does not wake it, the 5 s wait_for fails the test instead of hanging it.
    auto waited = std::async(std::launch::async, [&] { return SockWait(pair.client, POLLIN, 60000); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(SockShutdown(pair.client), 0);
    ASSERT_EQ(waited.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    // The shutdown leaves the socket ready, so the other thread's wait returns 1.
    EXPECT_EQ(waited.get(), 1);
}

TEST(SocketApi, SendToClosedPeerFailsWithoutSignal) {
    LoopbackPair pair;
    SockClose(pair.server);
    // Marked invalid so the destructor does not close the number again, since it may have been
    // reused by then.
    pair.server = INVALID_SOCKET;
    // The first send may still be taken; a later one meets the reset. A
    // SIGPIPE here would end the test program.
    long rc = 0;
    // Up to 50 sends 5 ms apart, about 250 ms in all, stopping at the first failure.
    for (int i = 0; i < 50 && rc >= 0; ++i) {
        rc = SockSend(pair.client, "abc", 3);
        if (rc >= 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(SockCheck(rc), SockStatus::Error);
}

TEST(SocketApi, ResolvesDottedAndNamedHosts) {
    sockaddr_in addr{};
    ASSERT_EQ(SockResolveIPv4("127.0.0.1", 8080, &addr), 0);
    EXPECT_EQ(addr.sin_family, AF_INET);
    EXPECT_EQ(ntohl(addr.sin_addr.s_addr), 0x7F000001u);
    EXPECT_EQ(ntohs(addr.sin_port), 8080);

    ASSERT_EQ(SockResolveIPv4("localhost", 21, &addr), 0);
    // localhost may resolve to any 127.x address, so only the first octet is checked.
    EXPECT_EQ(ntohl(addr.sin_addr.s_addr) >> 24, 127u);
    EXPECT_EQ(ntohs(addr.sin_port), 21);

    // The reserved .invalid domain never resolves; empty and null names also give -1.
    EXPECT_EQ(SockResolveIPv4("no-such-host.invalid", 1, &addr), -1);
    EXPECT_EQ(SockResolveIPv4("", 1, &addr), -1);
    EXPECT_EQ(SockResolveIPv4(nullptr, 1, &addr), -1);
}

TEST(SocketApi, PendingErrorAndPeerOfConnectedAndUnconnectedSockets) {
    LoopbackPair pair;
    EXPECT_EQ(SockPendingError(pair.client), 0);
    EXPECT_TRUE(SockIsConnected(pair.client));
    SOCKET lone = SockCreate(AF_INET, SOCK_STREAM, 0);
    EXPECT_FALSE(SockIsConnected(lone));
    // Binding port 0 lets the kernel choose the port, so the local port read back is nonzero.
    EXPECT_EQ(SockBindAny(lone, 0), 0);
    EXPECT_NE(SockLocalPort(lone), 0);
    SockClose(lone);
}

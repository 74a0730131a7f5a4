/*
 * Tests the UDP probe and the socket, time and response-time helpers it uses. ProbeEcho runs a
 * thread on a loopback socket that takes each probe, checks its length and leading word, and sends
 * a reply to the probed port, shaped by its Mode. UdpProbeTest shortens the global g_Timing probe
 * rounds in SetUp and restores them in TearDown. RunProbe sets the port and server, starts the
 * probe, polls WaitResult until the probe thread has ended and then reads GetResult. The other
 * tests cover the response-time arithmetic, the time encoding and CUdpSocket's bind, send,
 * receive, drop count, closed state, shutdown and local address.
 */
#include "engine/core/EngineTiming.h"
#include "engine/udp/UdpProbe.h"
#include "support/FreePorts.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <unistd.h>
#include <vector>

namespace velodar {
namespace {

// The list server's side of the probe, on 127.0.0.1: takes each probe and
// answers on the probed port in the way the test asks.
class ProbeEcho {
public:
    // Correct answers normally, Silent never answers, Short25 and Long27 change the reply length
    // from 26, WrongTime alters one echoed byte, and WrongThenCorrect spoils only its first reply
    // and answers every later probe.
    enum class Mode { Correct, Silent, Short25, Long27, WrongTime, WrongThenCorrect };

    // Binding port 0 lets the system pick a free port, which getsockname reads back; the thread
    // starts last, once m_port is set.
    explicit ProbeEcho(Mode mode, int delayMs = 0) : m_mode(mode), m_delayMs(delayMs) {
        m_socket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_socket, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        getsockname(m_socket, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    // m_stop is set before shutdown so the recvfrom it wakes ends Serve, and join comes before
    // close so the thread never uses a closed descriptor.
    ~ProbeEcho() {
        m_stop = true;
        shutdown(m_socket, SHUT_RDWR);
        m_thread.join();
        close(m_socket);
    }
    uint16_t Port() const { return m_port; }
    int Probes() const { return m_probes; }
    bool SentFromProbedPort() const { return m_fromProbedPort; }
    bool BadProbe() const { return m_badProbe; }

private:
    void Serve() {
        while (!m_stop) {
            uint8_t buf[64];
            sockaddr_in from{};
            socklen_t len = sizeof from;
            long n = recvfrom(m_socket, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
            // Zero or a negative count is what the destructor's shutdown produces.
            if (n <= 0 || m_stop)
                return;
            uint32_t magic;
            std::memcpy(&magic, buf, 4);
            // A valid probe is exactly 22 bytes: a 4-byte leading word compared with 7296 in host
            // order, a 2-byte probed port, then 16 bytes that the reply echoes.
            if (n != 22 || magic != 7296) {
                m_badProbe = true;
                continue;
            }
            // The port is read low byte first: bytes 0x39, 0x30 give 0x3039, which is 12345.
            uint16_t probedPort = static_cast<uint16_t>(buf[4] | (buf[5] << 8));
            if (ntohs(from.sin_port) == probedPort)
                m_fromProbedPort = true;
            // The count is raised before the mode is looked at, so Silent probes are counted too;
            // past the first probe only WrongThenCorrect replies.
            if (++m_probes > 1 && m_mode != Mode::WrongThenCorrect)
                continue; // one answer (of whatever kind) is enough
            if (m_delayMs)
                std::this_thread::sleep_for(std::chrono::milliseconds(m_delayMs));

            // The reply is 26 bytes: bytes 4 to 19 copy the probe's 16 echoed bytes, bytes 20 to
            // 23 hold the sender's address as seen, in network order, and the rest stay 0xEE.
            std::vector<uint8_t> answer(26, 0xEE);
            std::memcpy(answer.data() + 4, buf + 6, 16);
            uint32_t seen = from.sin_addr.s_addr;
            std::memcpy(answer.data() + 20, &seen, 4);
            switch (m_mode) {
            case Mode::Silent: continue;
            case Mode::Short25: answer.resize(25); break;
            case Mode::Long27: answer.resize(27); break;
            // Flipping one bit of the echoed data makes it differ from what the probe sent.
            case Mode::WrongTime: answer[4 + 14] ^= 0x01; break;
            case Mode::WrongThenCorrect:
                if (m_probes == 1)
                    answer[4 + 12] ^= 0x01;
                break;
            case Mode::Correct: break;
            }
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            // The reply goes to the probed port rather than back to the sending port, so only the
            // socket listening on the probed port can receive it.
            to.sin_port = htons(probedPort);
            sendto(m_socket, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        }
    }

    Mode m_mode;
    int m_delayMs;
    int m_socket = -1;
    uint16_t m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_probes{0};
    std::atomic<bool> m_fromProbedPort{false};
    std::atomic<bool> m_badProbe{false};
};

using velodar::test::FreeUdpPort;

class UdpProbeTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_Timing.Reset();
        // Short rounds so an unanswered probe gives up in about 0.3 s.
        g_Timing.probeRounds = 3;
        g_Timing.probeReceiveTries = 10;
        g_Timing.probeWaitMs = 10;
    }
    void TearDown() override { g_Timing.Reset(); }

    // Runs one probe to completion (bounded) and returns GetResult's result.
    int RunProbe(uint16_t echoPort, int* answered, int* ms, uint16_t port = 0) {
        // A port of 0 means any free port from FreeUdpPort.
        probe.SetPort(port ? port : FreeUdpPort());
        probe.SetServer("127.0.0.1", echoPort);
        probe.Start();
        // Waits at most 200 times 100 ms, 20 s, stopping once WaitResult returns anything other
        // than kWaitTimeout.
        for (int i = 0; i < 200 && probe.WaitResult(100) == CUdpProbe::kWaitTimeout; ++i) {
        }
        // WaitResult(0) returns 0 only once the probe thread has ended.
        EXPECT_EQ(probe.WaitResult(0), 0) << "probe thread did not end";
        return probe.GetResult(answered, ms);
    }

    CUdpProbe probe;
};

TEST_F(UdpProbeTest, AnsweredFromTheServerWithResponseTime) {
    // The 150 ms delay makes the reply arrive only after the probe has begun waiting.
    ProbeEcho echo(ProbeEcho::Mode::Correct, 150);
    int answered = -5, ms = -5;
    EXPECT_EQ(RunProbe(echo.Port(), &answered, &ms), 0);
    EXPECT_EQ(answered, 1);
    EXPECT_GE(ms, 0);
    EXPECT_LT(ms, 60000);
    EXPECT_FALSE(echo.SentFromProbedPort()) << "the probe must come from a second socket";
    EXPECT_FALSE(echo.BadProbe());
    EXPECT_EQ(probe.SeenAddress(), htonl(INADDR_LOOPBACK));
}

// The first reply echoes data that does not match, so the probe must ignore it and probe again; a
// second probe is the proof.
TEST_F(UdpProbeTest, AnswerToAStaleProbeIsIgnoredThenTheRightOneCounts) {
    ProbeEcho echo(ProbeEcho::Mode::WrongThenCorrect);
    int answered = 0, ms = -5;
    EXPECT_EQ(RunProbe(echo.Port(), &answered, &ms), 0);
    EXPECT_EQ(answered, 1);
    EXPECT_GE(echo.Probes(), 2);
}

struct IgnoredCase {
    const char* name;
    ProbeEcho::Mode mode;
};

class UdpProbeIgnored : public UdpProbeTest, public ::testing::WithParamInterface<IgnoredCase> {};

TEST_P(UdpProbeIgnored, NotAnswered) {
    ProbeEcho echo(GetParam().mode);
    // ms starts at 12345 to show GetResult leaves it unchanged when nothing was answered.
    int answered = -5, ms = 12345;
    EXPECT_EQ(RunProbe(echo.Port(), &answered, &ms), -1);
    EXPECT_EQ(answered, 0);
    EXPECT_EQ(ms, 12345);
    // Every round sends twice (the last datagrams may still be on their way).
    const int expected = 2 * g_Timing.probeRounds;
    EXPECT_TRUE(test::WaitFor([&] { return echo.Probes() >= expected; }));
    // Waiting first and then checking equality catches late datagrams and any send beyond the
    // expected count, 2 times 3, which is 6.
    EXPECT_EQ(echo.Probes(), expected);
}

INSTANTIATE_TEST_SUITE_P(Answers, UdpProbeIgnored,
                         ::testing::Values(IgnoredCase{"Silent", ProbeEcho::Mode::Silent},
                                           IgnoredCase{"Short25", ProbeEcho::Mode::Short25},
                                           IgnoredCase{"Long27", ProbeEcho::Mode::Long27},
                                           IgnoredCase{"WrongTime", ProbeEcho::Mode::WrongTime}),
                         [](const auto& p) { return std::string(p.param.name); });

// Binding a zeroed address takes any free port; the probe is then told to use that same port, so
// it cannot bind, sends nothing, and ProbeEcho counts no probe.
TEST_F(UdpProbeTest, PortInUseCountsAsNotAnswered) {
    ProbeEcho echo(ProbeEcho::Mode::Correct);
    // Held without SO_REUSEADDR, so the probe cannot bind it.
    int holder = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    getsockname(holder, reinterpret_cast<sockaddr*>(&a), &len);
    int answered = -5, ms = 0;
    EXPECT_EQ(RunProbe(echo.Port(), &answered, &ms, ntohs(a.sin_port)), -1);
    EXPECT_EQ(answered, 0);
    EXPECT_EQ(echo.Probes(), 0);
    close(holder);
}

// A server port of 0 and then an empty host each finish with -1, and the thread still ends.
TEST_F(UdpProbeTest, UnresolvableServerCountsAsNotAnswered) {
    int answered = -5, ms = 0;
    EXPECT_EQ(RunProbe(0, &answered, &ms), -1);
    probe.SetServer("", 7296);
    probe.Start();
    EXPECT_EQ(probe.WaitResult(5000), 0);
    EXPECT_EQ(probe.GetResult(&answered, &ms), -1);
}

TEST_F(UdpProbeTest, WaitResultTimesOutWhileRunningAndDestructorStopsTheThread) {
    ProbeEcho echo(ProbeEcho::Mode::Silent);
    // With about 100 ms per round, 1000 rounds would take some 100 s, so the reset must stop the
    // thread early.
    g_Timing.probeRounds = 1000; // far longer than the test
    auto p = std::make_unique<CUdpProbe>();
    p->SetPort(FreeUdpPort());
    p->SetServer("127.0.0.1", echo.Port());
    p->Start();
    EXPECT_EQ(p->WaitResult(0), CUdpProbe::kWaitTimeout);
    EXPECT_EQ(p->WaitResult(30), CUdpProbe::kWaitTimeout);
    p.reset(); // must end without waiting for all rounds
}

TEST(ProbeResponseTime, MinutesSecondsAndMillisecondsOnly) {
    auto at = [](int h, int m, int s, int ms) {
        CSystemTime t;
        t.hour = static_cast<uint16_t>(h);
        t.minute = static_cast<uint16_t>(m);
        t.second = static_cast<uint16_t>(s);
        t.milliseconds = static_cast<uint16_t>(ms);
        return t;
    };
    // Only minutes, seconds and milliseconds count: 10:05:01.800 to 10:05:03.000 gives 1200, while
    // a negative difference, as across the hour or when the clock goes back, gives 0.
    const struct { CSystemTime sent, arrived; int expected; } cases[] = {
        {at(10, 5, 1, 800), at(10, 5, 3, 0), 1200},
        {at(10, 5, 59, 900), at(10, 6, 0, 100), 200},
        {at(10, 59, 59, 900), at(11, 0, 0, 100), 0}, // across the hour: hours do not count
        {at(3, 0, 0, 0), at(3, 0, 0, 0), 0},
        {at(3, 0, 1, 0), at(3, 0, 0, 500), 0}, // clock went back
        {at(3, 0, 0, 0), at(4, 0, 0, 7), 7},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProbeResponseMs(c.sent, c.arrived), c.expected);
}

TEST(SystemTimeWire, EncodesSixteenLittleEndianBytes) {
    CSystemTime t;
    t.year = 2024;
    t.month = 12;
    t.dayOfWeek = 1;
    t.day = 16;
    t.hour = 23;
    t.minute = 59;
    t.second = 58;
    t.milliseconds = 999;
    uint8_t b[16];
    t.Encode(b);
    const uint8_t expected[16] = {0xE8, 0x07, 12, 0, 1, 0, 16, 0, 23, 0, 59, 0, 58, 0, 0xE7, 0x03};
    EXPECT_EQ(std::memcmp(b, expected, 16), 0);
    // Decode of the encoded bytes must give back the fields that were set.
    CSystemTime back = CSystemTime::Decode(b);
    EXPECT_EQ(back.year, 2024);
    EXPECT_EQ(back.milliseconds, 999);
    EXPECT_EQ(back.minute, 59);
}

class UdpSocketTest : public ::testing::Test {};

TEST_F(UdpSocketTest, BindAnyPortSendReceiveAndOversizedDatagramRefused) {
    CUdpSocket a, b;
    ASSERT_EQ(a.Bind(0), 1);
    ASSERT_EQ(b.Bind(0), 1);
    // GetPort's network-order value can go straight into sin_port.
    uint16_t portA = a.GetPort(); // network order
    ASSERT_NE(portA, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = portA;
    b.SetPeer(to);
    ASSERT_EQ(b.SendTo("hello", 5), 5);
    ASSERT_EQ(a.WaitReadable(2000000), 1);
    char buf[8] = {};
    EXPECT_EQ(a.RecvFrom(buf, sizeof buf), 5);
    EXPECT_EQ(std::string(buf, 5), "hello");
    EXPECT_EQ(a.Peer().sin_port, b.GetPort()); // the sender became the peer

    ASSERT_EQ(b.SendTo("0123456789", 10), 10);
    ASSERT_EQ(a.WaitReadable(2000000), 1);
    // A 10-byte datagram sent to an 8-byte buffer is refused with -1 and discarded, so the next
    // WaitReadable(0) finds nothing.
    EXPECT_EQ(a.RecvFrom(buf, sizeof buf), -1); // did not fit: not taken cut short
    EXPECT_EQ(a.WaitReadable(0), 0);            // and it is gone
}

TEST_F(UdpSocketTest, DropsCountWhatAFullReceiveBufferThrewAway) {
    CUdpSocket a, b;
    ASSERT_EQ(a.Bind(0), 1);
    ASSERT_EQ(b.Bind(0), 1);
    EXPECT_EQ(a.Drops(), 0);
    // Sending 500 datagrams of 200 bytes into so small a buffer makes the system discard some of
    // them.
    a.SetReceiveBuffer(4096); // the system's least: a few datagrams
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = a.GetPort();
    b.SetPeer(to);
    const int sent = 500;
    char datagram[200] = {};
    for (int i = 0; i < sent; ++i)
        ASSERT_EQ(b.SendTo(datagram, sizeof datagram), static_cast<long>(sizeof datagram));
    // Each datagram is either read here or counted as thrown away, once the
    // system has handed all of them over.
    int received = 0;
    char buf[256];
    // Draining again on each poll lets the count settle; every datagram must end up either read or
    // counted by Drops.
    EXPECT_TRUE(test::WaitFor([&] {
        while (a.WaitReadable(0) == 1 && a.RecvFrom(buf, sizeof buf) >= 0)
            ++received;
        return received + a.Drops() == sent;
    }, 5000)) << received << " read, " << a.Drops() << " dropped";
    EXPECT_GT(received, 0);
    EXPECT_LT(received, sent);
    a.Close();
    // Drops returns -1 once the socket is closed.
    EXPECT_EQ(a.Drops(), -1);
}

TEST_F(UdpSocketTest, ClosedSocketFailsCleanly) {
    // A socket that was never bound returns 0 for its port and -1 from each call.
    CUdpSocket s;
    EXPECT_EQ(s.GetPort(), 0);
    char buf[4];
    EXPECT_EQ(s.RecvFrom(buf, sizeof buf), -1);
    EXPECT_EQ(s.SendTo(buf, sizeof buf), -1);
    EXPECT_EQ(s.WaitReadable(1000), -1);
    s.Close();
}

TEST_F(UdpSocketTest, ShutdownWakesABlockedReceive) {
    CUdpSocket s;
    ASSERT_EQ(s.Bind(0), 1);
    // -2 is never a RecvFrom result, so a changed value shows the blocked call returned.
    std::atomic<long> result{-2};
    std::thread t([&] {
        char buf[4];
        result = s.RecvFrom(buf, sizeof buf);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    s.Shutdown();
    t.join();
    EXPECT_NE(result.load(), -2);
}

TEST_F(UdpSocketTest, LocalAddressIsNeverLoopback) {
    // addr starts at 1 so the test can see that GetLocalAddress overwrites it, with 0 when it
    // fails.
    uint32_t addr = 1;
    int ok = CUdpSocket::GetLocalAddress(&addr);
    if (ok) {
        EXPECT_NE(addr, 0u);
        EXPECT_NE(ntohl(addr) >> 24, 127u);
    } else {
        EXPECT_EQ(addr, 0u);
    }
}

} // namespace
} // namespace velodar

// The session socket: receive assembly over polls, the length limit, the
// send ring's space rule and its wrap-around, against a raw peer.

#include "engine/net/BufferedSocket.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <future>
#include <thread>

#include "NetTestSupport.h"
#include "engine/core/EngineTiming.h"

using namespace velodar;
using namespace velodar::test;

namespace {

struct Received {
    std::uint16_t length;
    std::uint16_t code;
    Bytes payload;
};

class CRecordingSocket : public CBufferedSocket {
public:
    using CBufferedSocket::CloseRingWaits;
    using CBufferedSocket::SetDispatchAllWaiting;
    using CBufferedSocket::SetWakeOnQueue;

    std::vector<Received> packets;
    int result = 0;

protected:
    int OnPacket() override {
        // Copies the packet the base class is dispatching, reading RecvLength payload bytes from
        // RecvPayload, then returns `result`. Tests set `result` to -1 to check that a negative
        // handler result ends the connection.
        packets.push_back({RecvLength(), RecvCode(), Bytes(RecvPayload(), RecvPayload() + RecvLength())});
        return result;
    }
};

// The test's own decoder of a scrambled stream: k = low byte of length.
std::vector<Received> DecodeStream(const Bytes& wire, bool* clean) {
    // Undoes the scrambling of a sent stream. Each packet is a little-endian 16-bit length and a
    // 16-bit code, then the payload. Packets are read one after another until fewer than four
    // bytes remain.
    std::vector<Received> out;
    std::size_t at = 0;
    while (at + 4 <= wire.size()) {
        const std::uint16_t length = static_cast<std::uint16_t>(wire[at] | (wire[at + 1] << 8));
        // A trailing packet that is cut short stops decoding and is not returned. It also leaves
        // `clean` false.
        if (at + 4 + length > wire.size())
            break;
        const std::uint8_t k = static_cast<std::uint8_t>(length & 0xFF);
        // Sign-extends k into the 16-bit code key. For length 200 (0xC8) the key is 0xFFC8; for
        // length 115 (0x73) it stays 0x0073.
        const std::uint16_t key = k < 0x80 ? k : static_cast<std::uint16_t>(0xFF00 | k);
        const std::uint16_t code = static_cast<std::uint16_t>((wire[at + 2] | (wire[at + 3] << 8)) ^ key);
        Bytes payload(length);
        for (std::size_t i = 0; i < length; ++i)
            payload[i] = static_cast<std::uint8_t>(~wire[at + 4 + i] ^ k);
        out.push_back({length, code, payload});
        at += 4 + length;
    }
    *clean = at == wire.size();
    return out;
}

class BufferedSocketTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Every fixture test gets a fresh central-size send ring before anything is queued.
        ASSERT_EQ(m_sock.AllocSendRing(CBufferedSocket::kCentralRingSize), 0);
    }
    void Open(CTestListener& listener) {
        ASSERT_EQ(m_sock.ConnectTcpMs("127.0.0.1", listener.Port(), 2000), 0);
        m_peer = listener.Accept();
        ASSERT_GE(m_peer, 0);
    }
    void TearDown() override {
        m_sock.Close();
        CloseFd(m_peer);
        // Restores the poll period that some tests change through g_Timing.sessionPollMs, so later
        // tests see the default.
        g_Timing.Reset();
    }
    // Polls until a result is negative or n packets came; the last result.
    int PollUntil(std::size_t n, int maxPolls = 500) {
        int rc = 0;
        // The loop stops at the first nonzero result, once at least n packets are recorded, or
        // after maxPolls polls. Callers check the packet count separately.
        for (int i = 0; i < maxPolls && rc == 0 && m_sock.packets.size() < n; ++i)
            rc = m_sock.RecvPoll();
        return rc;
    }

    CTestListener m_listener;
    CRecordingSocket m_sock;
    int m_peer = -1;
};

} // namespace

TEST_F(BufferedSocketTest, ReceivesFixedWireBytes) {
    Open(m_listener);
    // First packet, traced through the decoder. Length 0x73 = 115, so k = 0x73. The code is 0x039A
    // ^ 0x0073 = 0x03E9 = 1001. Each payload byte is ~0x8C ^ 0x73 = 0. The second packet has
    // length 0 and k = 0, so its code is plainly 0x0BB8 = 3000.
    ASSERT_TRUE(WriteBytes(m_peer, Concat({{0x73, 0x00, 0x9A, 0x03}, Bytes(115, 0x8C), {0x00, 0x00, 0xB8, 0x0B}})));
    EXPECT_EQ(PollUntil(2), 0);
    ASSERT_EQ(m_sock.packets.size(), 2u);
    EXPECT_EQ(m_sock.packets[0].code, 1001);
    EXPECT_EQ(m_sock.packets[0].payload, Bytes(115, 0));
    EXPECT_EQ(m_sock.packets[1].code, 3000);
    EXPECT_EQ(m_sock.packets[1].length, 0);
}

TEST_F(BufferedSocketTest, TwoPacketsInOneSegmentComeOutOnTwoPolls) {
    Open(m_listener);
    // Length 1, k = 1: code 5 ^ 1 = 4; payload 0x10 -> ~(0x10 ^ 1) = 0xEE.
    ASSERT_TRUE(WriteBytes(m_peer, Concat({{0x01, 0x00, 0x04, 0x00, 0xEE}, {0x01, 0x00, 0x07, 0x00, 0xEF}})));
    // Waits for the peer's bytes to arrive before polling, so the first RecvPoll has data to read.
    ASSERT_EQ(m_sock.WaitReadableMs(5000), 1);
    // Both packets arrived together, yet by default one poll hands out only one packet.
    EXPECT_EQ(m_sock.RecvPoll(), 0);
    ASSERT_EQ(m_sock.packets.size(), 1u);
    EXPECT_EQ(m_sock.packets[0].code, 5);
    EXPECT_EQ(m_sock.packets[0].payload, Bytes{0x10});
    // No new data is written, so the second packet is dispatched from bytes kept since the first
    // poll.
    EXPECT_EQ(m_sock.RecvPoll(), 0);
    ASSERT_EQ(m_sock.packets.size(), 2u);
    EXPECT_EQ(m_sock.packets[1].code, 6);
    EXPECT_EQ(m_sock.packets[1].payload, Bytes{0x11});
}

TEST_F(BufferedSocketTest, DispatchingAllWaitingHandsOutEveryCompletePacketOnOnePoll) {
    m_sock.SetDispatchAllWaiting(true);
    Open(m_listener);
    // Two whole packets and the first byte of a third in one segment.
    ASSERT_TRUE(WriteBytes(m_peer, Concat({{0x01, 0x00, 0x04, 0x00, 0xEE}, {0x01, 0x00, 0x07, 0x00, 0xEF}, {0x01}})));
    ASSERT_EQ(m_sock.WaitReadableMs(5000), 1);
    EXPECT_EQ(m_sock.RecvPoll(), 0);
    ASSERT_EQ(m_sock.packets.size(), 2u);
    EXPECT_EQ(m_sock.packets[0].code, 5);
    EXPECT_EQ(m_sock.packets[1].code, 6);
    // The half packet waits for the rest of it.
    ASSERT_TRUE(WriteBytes(m_peer, {0x00, 0x04, 0x00, 0xEE}));
    // The last four bytes complete the header and payload of the third packet. It decodes as
    // length 1 with code 4 ^ 1 = 5.
    EXPECT_EQ(PollUntil(3), 0);
    ASSERT_EQ(m_sock.packets.size(), 3u);
    EXPECT_EQ(m_sock.packets[2].code, 5);
    EXPECT_EQ(m_sock.packets[2].payload, Bytes{0x10});
    // A close behind complete packets: they are handed out, then the end.
    ASSERT_TRUE(WriteBytes(m_peer, {0x01, 0x00, 0x07, 0x00, 0xEF}));
    ::shutdown(m_peer, SHUT_WR);
    ASSERT_EQ(m_sock.WaitReadableMs(5000), 1);
    int rc = 0;
    // Polls until the first nonzero result. The fourth packet must be dispatched before the peer's
    // close is reported as -1.
    for (int i = 0; i < 100 && rc == 0; ++i)
        rc = m_sock.RecvPoll();
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(m_sock.packets.size(), 4u);
}

TEST_F(BufferedSocketTest, AFullRingMakesAWaitingSenderWaitForRoomNotFail) {
    Open(m_listener);
    const Bytes payload(36, 0x5A);
    int queued = 0;
    // Each packet takes 36 payload bytes plus a 4-byte header, so 40 bytes of free space are
    // needed. The loop fills the ring until less than one packet fits.
    while (m_sock.SendRingFree() >= 40) {
        ASSERT_EQ(m_sock.SendPacket(36, static_cast<std::uint16_t>(100 + queued), payload.data()), 0);
        ++queued;
    }
    EXPECT_EQ(m_sock.SendPacket(36, 999, payload.data()), -1); // the plain send still refuses
    // Runs on another thread because SendPacketWaiting blocks until ring space frees up. The 60 s
    // limit is far longer than the test waits.
    auto waiting = std::async(std::launch::async, [&] { return m_sock.SendPacketWaiting(36, 777, payload.data(), 60000); });
    // Nothing flushes the ring yet, so the sender cannot be done.
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    // Flushing moves queued bytes to the socket, which frees ring space. That lets the waiting
    // sender store its packet.
    ASSERT_EQ(m_sock.FlushSend(), 0);
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(waiting.get(), 0);
    // A second flush sends the packet the waiting sender stored after the first flush.
    ASSERT_EQ(m_sock.FlushSend(), 0);
    EXPECT_EQ(m_sock.SendRingCount(), 0);
    // Counts every packet the loop queued plus the waiting sender's packet, at 40 bytes each. The
    // refused code 999 is not included.
    const std::size_t total = static_cast<std::size_t>(queued + 1) * 40;
    Bytes wire;
    while (wire.size() < total) {
        pollfd p{m_peer, POLLIN, 0};
        ASSERT_EQ(::poll(&p, 1, 5000), 1);
        std::uint8_t buf[4096];
        const long n = ::recv(m_peer, buf, sizeof buf, 0);
        ASSERT_GT(n, 0);
        wire.insert(wire.end(), buf, buf + n);
    }
    bool clean = false;
    const auto got = DecodeStream(wire, &clean);
    EXPECT_TRUE(clean);
    ASSERT_EQ(got.size(), static_cast<std::size_t>(queued + 1));
    // Order is kept: the first queued code comes out first, and the waiter's 777 comes out after
    // every earlier packet.
    EXPECT_EQ(got.front().code, 100);
    EXPECT_EQ(got.back().code, 777);
    EXPECT_EQ(got.back().payload, payload);
}

TEST_F(BufferedSocketTest, AQueuedPacketEndsAWaitingPollAndTheWakeIsUsedUp) {
    ASSERT_EQ(m_sock.SetWakeOnQueue(true), 0);
    Open(m_listener);
    // A poll that would otherwise wait a minute.
    g_Timing.sessionPollMs = 60000;
    // RecvPoll blocks for up to sessionPollMs, so it runs on another thread.
    auto poll = std::async(std::launch::async, [&] { return m_sock.RecvPoll(); });
    EXPECT_EQ(poll.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    // Queuing an empty packet must end the pending wait. The poll then returns 0 with no packet
    // dispatched.
    ASSERT_EQ(m_sock.SendPacket(0, 3000, nullptr), 0);
    ASSERT_EQ(poll.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(poll.get(), 0);
    EXPECT_TRUE(m_sock.packets.empty());
    // The wake was consumed: the next poll waits its whole period again
    // (a wake left behind would end every poll at once).
    g_Timing.sessionPollMs = 150;
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(m_sock.RecvPoll(), 0);
    // 140 ms rather than 150 leaves slack for timer granularity.
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(140));
    // Data still ends the wait, and the queued packet goes out whole.
    ASSERT_TRUE(WriteBytes(m_peer, {0x01, 0x00, 0x04, 0x00, 0xEE}));
    g_Timing.sessionPollMs = 60000;
    // Incoming data ends even a 60 s wait, so this poll returns as soon as the peer's packet is
    // read.
    EXPECT_EQ(m_sock.RecvPoll(), 0);
    ASSERT_EQ(m_sock.packets.size(), 1u);
    EXPECT_EQ(m_sock.packets[0].code, 5);
    // The packet queued while the earlier poll waited is still in the ring. It leaves only when
    // flushed.
    ASSERT_EQ(m_sock.FlushSend(), 0);
    EXPECT_EQ(m_sock.SendRingCount(), 0);
    // A closed socket fails the wait instead of sleeping through it.
    m_sock.Close();
    // After Close, RecvPoll returns -1 instead of waiting for the poll period.
    EXPECT_EQ(m_sock.RecvPoll(), -1);
}

TEST_F(BufferedSocketTest, ClosingTheRingWaitsFailsAWaitingSenderAndLaterOnesAtOnce) {
    Open(m_listener);
    const Bytes payload(36, 1);
    while (m_sock.SendRingFree() >= 40)
        ASSERT_EQ(m_sock.SendPacket(36, 1, payload.data()), 0);
    const int count = m_sock.SendRingCount();
    auto waiting = std::async(std::launch::async, [&] { return m_sock.SendPacketWaiting(36, 2, payload.data(), 60000); });
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    m_sock.CloseRingWaits(); // returns once no sender waits any more
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(waiting.get(), -1);
    // Once the ring waits are closed, a new waiting send fails at once instead of blocking for its
    // 60 s.
    EXPECT_EQ(m_sock.SendPacketWaiting(36, 3, payload.data(), 60000), -1);
    // Neither refused packet reached the ring, so the queued byte count is unchanged.
    EXPECT_EQ(m_sock.SendRingCount(), count);
    // A packet that could never fit the ring does not wait either.
    const Bytes big(3000, 0);
    // 3000 payload bytes plus the header exceed the whole ring, so no amount of flushing could
    // make room.
    EXPECT_EQ(m_sock.SendPacketWaiting(3000, 4, big.data(), 60000), -1);
}

TEST_F(BufferedSocketTest, PacketInManyDelayedPiecesIsAssembledWhole) {
    Open(m_listener);
    // Length 200 = 0xC8 (k sign-extended): wire code 0xFFC8 is code 0; ~k = 0x37 is 0.
    const Bytes wire = Concat({Header(200, 0xFFC8), Bytes(200, 0x37)});
    std::thread writer([&] {
        for (std::size_t at = 0; at < wire.size();) {
            // Piece sizes follow 1 + at % 5, so each is one to five bytes. For example, at = 0
            // gives 1, at = 1 gives 2 and at = 3 gives 4.
            std::size_t n = std::min<std::size_t>(1 + at % 5, wire.size() - at);
            WriteBytes(m_peer, Bytes(wire.begin() + static_cast<long>(at), wire.begin() + static_cast<long>(at + n)));
            at += n;
            // The pause spreads the 204 bytes over many receive polls.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    int rc = 0;
    int polls = 0;
    for (; polls < 3000 && rc == 0 && m_sock.packets.empty(); ++polls)
        rc = m_sock.RecvPoll();
    writer.join();
    EXPECT_EQ(rc, 0);
    // More than one poll shows the packet was assembled from several reads, not taken in one.
    EXPECT_GT(polls, 1);
    ASSERT_EQ(m_sock.packets.size(), 1u);
    EXPECT_EQ(m_sock.packets[0].code, 0);
    EXPECT_EQ(m_sock.packets[0].payload, Bytes(200, 0));
}

TEST_F(BufferedSocketTest, LengthLimitIs16382) {
    Open(m_listener);
    // 16382 = 0x3FFE, k = 0xFE sign-extended: wire code 0xFFFE is 0; ~k = 0x01 is 0.
    ASSERT_TRUE(WriteBytes(m_peer, Concat({Header(16382, 0xFFFE), Bytes(16382, 0x01)})));
    EXPECT_EQ(PollUntil(1), 0);
    ASSERT_EQ(m_sock.packets.size(), 1u);
    EXPECT_EQ(m_sock.packets[0].length, 16382);
    EXPECT_EQ(m_sock.packets[0].payload, Bytes(16382, 0));

    // A header announcing 16383 bytes fails the poll without waiting for any payload. No packet is
    // recorded for it.
    ASSERT_TRUE(WriteBytes(m_peer, Header(16383, 0)));
    EXPECT_EQ(PollUntil(2), -1);
    EXPECT_EQ(m_sock.packets.size(), 1u);
}

TEST_F(BufferedSocketTest, NegativeHandlerEndsConnection) {
    Open(m_listener);
    m_sock.result = -1;
    // An empty packet whose code decodes to 3000. With length 0, k is 0, so the code is the wire
    // value itself.
    ASSERT_TRUE(WriteBytes(m_peer, {0x00, 0x00, 0xB8, 0x0B}));
    // The handler runs exactly once and its -1 becomes the poll's result.
    EXPECT_EQ(PollUntil(1), -1);
    EXPECT_EQ(m_sock.packets.size(), 1u);
}

struct CloseCase {
    const char* name;
    Bytes sent; // the peer closes after these bytes
};

class BufferedPeerCloses : public BufferedSocketTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(BufferedPeerCloses, IsFailureAndNoHalfPacket) {
    Open(m_listener);
    ASSERT_TRUE(WriteBytes(m_peer, GetParam().sent));
    ::shutdown(m_peer, SHUT_WR);
    // Each case's bytes stop short of a whole packet. The close is reported as -1, and OnPacket
    // never sees a partial packet.
    EXPECT_EQ(PollUntil(1), -1);
    EXPECT_TRUE(m_sock.packets.empty());
}

// The cases cut off after no bytes, inside the length, inside a 10-byte payload, and inside the
// code of an empty packet. The lambda uses each case's name as the test name.
INSTANTIATE_TEST_SUITE_P(BufferedSocket, BufferedPeerCloses,
                         ::testing::Values(CloseCase{"nothing", {}}, CloseCase{"halfLength", {0x0A}},
                                           CloseCase{"halfPayload", {0x0A, 0x00, 0x01, 0x00, 1, 2, 3, 4, 5}},
                                           CloseCase{"emptyPacketHalfCode", {0x00, 0x00, 0xB8}}),
                         [](const auto& p) { return std::string(p.param.name); });

struct RingCase {
    const char* name;
    int capacity;
    // `capacity` is the ring size given to AllocSendRing. `expected` is SendPacket's result for a
    // payload of `payload` bytes.
    int queuedFirst;   // payload of a packet queued before, -1 for none
    int payload;
    int expected;
};

class SendRingSpace : public ::testing::TestWithParam<RingCase> {};

TEST_P(SendRingSpace, RefusesPacketLargerThanFreeSpace) {
    const RingCase& c = GetParam();
    CRecordingSocket sock;
    ASSERT_EQ(sock.AllocSendRing(c.capacity), 0);
    const Bytes data(4096, 0x42);
    if (c.queuedFirst >= 0) {
        ASSERT_EQ(sock.SendPacket(static_cast<std::uint16_t>(c.queuedFirst), 1, data.data()), 0);
    }
    const int before = sock.SendRingCount();
    EXPECT_EQ(sock.SendPacket(static_cast<std::uint16_t>(c.payload), 2, data.data()), c.expected);
    // An accepted packet takes its payload plus 4 header bytes. A refused one leaves the count
    // unchanged.
    EXPECT_EQ(sock.SendRingCount(), before + (c.expected == 0 ? c.payload + 4 : 0));
}

// The cases show a packet is accepted exactly when payload + 4 is no more than the free space.
// Capacity 2047 takes 2043 + 4 = 2047 but not 2044 + 4 = 2048. After an empty 4-byte packet, a
// 2048-byte ring has 2044 free, so it takes 2040 but not 2041.
INSTANTIATE_TEST_SUITE_P(BufferedSocket, SendRingSpace,
                         ::testing::Values(RingCase{"free2047_refuses2044", 2047, -1, 2044, -1},
                                           RingCase{"free2047_accepts2043", 2047, -1, 2043, 0},
                                           RingCase{"free2048_accepts2044", 2048, -1, 2044, 0},
                                           RingCase{"free2044_refuses2041", 2048, 0, 2041, -1},
                                           RingCase{"free2044_accepts2040", 2048, 0, 2040, 0}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(BufferedSocket, SendPacketWithoutRingOrOverlongFails) {
    CRecordingSocket sock;
    const Bytes data(16381, 0);
    // With no ring allocated, even an empty packet is refused.
    EXPECT_EQ(sock.SendPacket(0, 1, nullptr), -1);
    ASSERT_EQ(sock.AllocSendRing(32768), 0);
    // The send side accepts payloads up to 16380 bytes. 16381 is refused even though a 32768-byte
    // ring has room for it.
    EXPECT_EQ(sock.SendPacket(16381, 1, data.data()), -1);
    EXPECT_EQ(sock.SendPacket(16380, 1, data.data()), 0);
    // A nonzero length with a null payload pointer is refused.
    EXPECT_EQ(sock.SendPacket(3, 1, nullptr), -1);
    sock.FreeSendRing();
    EXPECT_EQ(sock.SendPacket(0, 1, nullptr), -1);
    // A zero-sized ring cannot be allocated.
    EXPECT_EQ(sock.AllocSendRing(0), -1);
}

TEST_F(BufferedSocketTest, FlushSendsFixedWireBytesAcrossWrapAround) {
    Open(m_listener);
    // Move the read position near the end so the next packet wraps.
    const Bytes filler(2000, 0);
    ASSERT_EQ(m_sock.SendPacket(2000, 9, filler.data()), 0);
    ASSERT_EQ(m_sock.FlushSend(), 0);
    ASSERT_EQ(m_sock.SendRingCount(), 0);
    ASSERT_EQ(ReadExactly(m_peer, 2004).size(), 2004u);
    // From read position 2004, too few bytes remain before the ring's end for the next 119-byte
    // packet. It is stored in two pieces.
    ASSERT_EQ(m_sock.SendRingReadPos(), 2004);

    const Bytes zeros(115, 0);
    ASSERT_EQ(m_sock.SendPacket(115, 1001, zeros.data()), 0);
    ASSERT_EQ(m_sock.FlushSend(), 0);
    EXPECT_EQ(m_sock.SendRingCount(), 0);
    // The wrapped packet reaches the peer with the same bytes as the unwrapped one checked in
    // ReceivesFixedWireBytes.
    EXPECT_EQ(ReadExactly(m_peer, 119), Concat({{0x73, 0x00, 0x9A, 0x03}, Bytes(115, 0x8C)}));
}

TEST(BufferedSocket, PartialSendAcrossWrapAroundIsNeverSentTwice) {
    // A tiny receive buffer on the peer and a tiny send buffer here make the
    // socket refuse bytes often; the ring wraps every 2048 bytes.
    CTestListener listener(8, 1024);
    CRecordingSocket sock;
    ASSERT_EQ(sock.AllocSendRing(CBufferedSocket::kCentralRingSize), 0);
    ASSERT_EQ(sock.ConnectTcpMs("127.0.0.1", listener.Port(), 2000), 0);
    int small = 1024;
    // Shrinks this side's kernel send buffer so FlushSend often sends only part of what it offers.
    ASSERT_EQ(::setsockopt(sock.Handle(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);
    const int peer = listener.Accept();
    ASSERT_GE(peer, 0);

    std::vector<Received> queued;
    Bytes received;
    bool sawWrapPartial = false;
    std::uint16_t next = 0;
    // Stops once a partial flush across the wrap was seen and more than 300 packets were queued,
    // or after 20000 rounds.
    for (int round = 0; round < 20000 && !(sawWrapPartial && queued.size() > 300); ++round) {
        for (;;) {
            // Payload lengths cycle through 0 to 599. For example, next = 7 gives 679 % 600 = 79.
            // Payload bytes follow next + i, so a byte sent twice or skipped shows up in decoding.
            const auto length = static_cast<std::uint16_t>((next * 97u) % 600u);
            Bytes payload(length);
            for (std::size_t i = 0; i < length; ++i)
                payload[i] = static_cast<std::uint8_t>(next + i);
            if (sock.SendPacket(length, next, payload.data()) != 0)
                break;
            queued.push_back({length, next, payload});
            ++next;
        }
        const int posBefore = sock.SendRingReadPos();
        // The queued bytes run past the end of the ring when the read position plus the count
        // exceed the ring size.
        const bool wrapped = posBefore + sock.SendRingCount() > CBufferedSocket::kCentralRingSize;
        ASSERT_EQ(sock.FlushSend(), 0);
        // The first part went out whole and the rest did not.
        if (wrapped && sock.SendRingCount() > 0 && sock.SendRingReadPos() < posBefore)
            sawWrapPartial = true;
        if (round % 3 == 0) {
            // Every third round the peer reads a varying amount, at most 1500 bytes. This keeps
            // the socket buffers mostly full so flushes stay partial.
            Bytes got = ReadAvailable(peer, 1 + static_cast<std::size_t>(round * 131 % 1500));
            received.insert(received.end(), got.begin(), got.end());
        }
    }
    EXPECT_TRUE(sawWrapPartial);

    // Drains the ring. A flush is followed by a read on the peer, and a round that reads nothing
    // waits briefly for the socket to become writable.
    for (int i = 0; i < 20000 && sock.SendRingCount() > 0; ++i) {
        ASSERT_EQ(sock.FlushSend(), 0);
        Bytes got = ReadAvailable(peer, 65536);
        received.insert(received.end(), got.begin(), got.end());
        if (got.empty())
            sock.WaitWritableMs(5);
    }
    ASSERT_EQ(sock.SendRingCount(), 0);
    std::size_t total = 0;
    for (const auto& p : queued)
        total += 4 + p.length;
    // The peer cannot have received more than was queued. The remaining bytes are still in transit
    // and are read exactly.
    ASSERT_GE(total, received.size());
    Bytes rest = ReadExactly(peer, total - received.size());
    received.insert(received.end(), rest.begin(), rest.end());

    bool clean = false;
    std::vector<Received> decoded = DecodeStream(received, &clean);
    EXPECT_TRUE(clean);
    // Every queued packet is decoded once, in order. A repeated or missing byte range would shift
    // the stream and break this count or the comparison below.
    ASSERT_EQ(decoded.size(), queued.size());
    for (std::size_t i = 0; i < queued.size(); ++i) {
        ASSERT_EQ(decoded[i].code, queued[i].code) << i;
        ASSERT_EQ(decoded[i].payload, queued[i].payload) << i;
    }
    sock.Close();
    CloseFd(peer);
}

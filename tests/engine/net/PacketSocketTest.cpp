// CPacketSocket and the RecvAll/SendAll loops under it, against a raw peer.

#include "engine/net/PacketSocket.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <thread>

#include "NetTestSupport.h"
#include "engine/core/EngineTiming.h"

using namespace velodar;
using namespace velodar::test;

namespace {

// The listener is declared before the socket, so it outlives the socket's teardown.
class PacketSocketTest : public ::testing::Test {
protected:
    // timeoutMs 0 gives a blocking socket, anything else a non-blocking one.
    void Open(int timeoutMs) {
        // Asserts that ConnectTcpMs returns 0 and then accepts the server side of the connection
        // into m_peer.
        ASSERT_EQ(m_sock.ConnectTcpMs("127.0.0.1", m_listener.Port(), timeoutMs), 0);
        m_peer = m_listener.Accept();
        ASSERT_GE(m_peer, 0);
    }
    void TearDown() override {
        m_sock.Close();
        CloseFd(m_peer);
        // Tests change socketStallTimeoutMs in the global g_Timing, so it is restored for the next
        // test.
        g_Timing.Reset();
    }

    CTestListener m_listener;
    CPacketSocket m_sock;
    int m_peer = -1;
};

// A raw packet whose scrambled payload bytes all read 0x00 after
// unscrambling: ~0x00 ^ k = ~k.
Bytes ZeroPacketOnWire(std::uint16_t length, std::uint16_t wireCode) {
    // Example: length 300 gives k = 0x2C and payload bytes 0xD3; the caller picks wireCode so that
    // it unscrambles to the code it wants.
    const auto k = static_cast<std::uint8_t>(length & 0xFF);
    return Concat({Header(length, wireCode), Bytes(length, static_cast<std::uint8_t>(~k))});
}

} // namespace

TEST_F(PacketSocketTest, SendsFixedWireBytes) {
    Open(0);
    const Bytes zeros(115, 0);
    // 119 = 4 header bytes + 115 payload bytes.
    ASSERT_EQ(m_sock.SendPacket(115, 1001, zeros.data()), 119);
    EXPECT_EQ(ReadExactly(m_peer, 119), Concat({{0x73, 0x00, 0x9A, 0x03}, Bytes(115, 0x8C)}));

    // Length 0 means key 0, so code 3000 leaves as B8 0B unchanged.
    ASSERT_EQ(m_sock.SendPacket(0, 3000, nullptr), 4);
    EXPECT_EQ(ReadExactly(m_peer, 4), (Bytes{0x00, 0x00, 0xB8, 0x0B}));
}

TEST_F(PacketSocketTest, SendRefusesOverlongPayload) {
    Open(0);
    const Bytes big(16381, 0);
    // One byte over the 16380 limit, and then a nonzero length with no payload: both are refused
    // with -1.
    EXPECT_EQ(m_sock.SendPacket(16381, 1, big.data()), -1);
    EXPECT_EQ(m_sock.SendPacket(5, 1, nullptr), -1);
}

TEST_F(PacketSocketTest, ReceivesFixedWireBytes) {
    Open(0);
    ASSERT_TRUE(WriteBytes(m_peer, Concat({{0x73, 0x00, 0x9A, 0x03}, Bytes(115, 0x8C)})));
    // Returns the whole packet size; length, code and payload are read back unscrambled.
    ASSERT_EQ(m_sock.RecvPacket(), 119);
    EXPECT_EQ(m_sock.RecvLength(), 115);
    EXPECT_EQ(m_sock.RecvCode(), 1001);
    EXPECT_EQ(Bytes(m_sock.RecvPayload(), m_sock.RecvPayload() + 115), Bytes(115, 0));
}

TEST_F(PacketSocketTest, LengthLimitIs16380) {
    Open(0);
    // 16380 = 0x3FFC, k = 0xFC sign-extended: wire code 0xFFFC unscrambles to 0.
    ASSERT_TRUE(WriteBytes(m_peer, ZeroPacketOnWire(16380, 0xFFFC)));
    // 16384 = 4 + 16380; index 16379 is the last payload byte.
    EXPECT_EQ(m_sock.RecvPacket(), 16384);
    EXPECT_EQ(m_sock.RecvCode(), 0);
    EXPECT_EQ(m_sock.RecvPayload()[16379], 0);

    ASSERT_TRUE(WriteBytes(m_peer, Header(16381, 0)));
    // A header over the limit fails and leaves the received length at 0.
    EXPECT_EQ(m_sock.RecvPacket(), -1);
    EXPECT_EQ(m_sock.RecvLength(), 0);
}

struct TruncatedCase {
    const char* name;
    Bytes sent; // the peer closes after these bytes
};

class RecvPacketTruncated : public PacketSocketTest, public ::testing::WithParamInterface<TruncatedCase> {};

TEST_P(RecvPacketTruncated, PeerClosingMidPacketFails) {
    Open(0);
    ASSERT_TRUE(WriteBytes(m_peer, GetParam().sent));
    ::shutdown(m_peer, SHUT_WR);
    // Any truncation, even inside the header, gives -1 with length and code cleared.
    EXPECT_EQ(m_sock.RecvPacket(), -1);
    EXPECT_EQ(m_sock.RecvLength(), 0);
    EXPECT_EQ(m_sock.RecvCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(PacketSocket, RecvPacketTruncated,
                         ::testing::Values(TruncatedCase{"nothing", {}}, TruncatedCase{"halfLength", {0x05}},
                                           TruncatedCase{"lengthOnly", {0x05, 0x00}},
                                           TruncatedCase{"halfPayload", {0x05, 0x00, 0x01, 0x00, 0xAA, 0xBB}},
                                           TruncatedCase{"emptyPacketHalfCode", {0x00, 0x00, 0x01}}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(PacketSocketTest, PacketInManyDelayedPiecesArrivesWholeOnNonBlockingSocket) {
    // A non-blocking socket, so RecvPacket itself must wait between pieces.
    Open(1000);
    ASSERT_EQ(SockIsNonBlocking(m_sock.Handle()), 1);
    const Bytes wire = ZeroPacketOnWire(300, 0x002C); // k = 0x2C: code 0
    std::thread writer([&] {
        for (std::size_t at = 0; at < wire.size();) {
            // Pieces of 1 to 7 bytes: at 0, 1, 3 and 7 the sizes are 1, 2, 4 and 1.
            std::size_t n = std::min<std::size_t>(1 + at % 7, wire.size() - at);
            WriteBytes(m_peer, Bytes(wire.begin() + static_cast<long>(at), wire.begin() + static_cast<long>(at + n)));
            at += n;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    // 304 = 4 + 300, returned only once every piece has arrived.
    EXPECT_EQ(m_sock.RecvPacket(), 304);
    writer.join();
    EXPECT_EQ(m_sock.RecvCode(), 0);
    EXPECT_EQ(Bytes(m_sock.RecvPayload(), m_sock.RecvPayload() + 300), Bytes(300, 0));
}

TEST_F(PacketSocketTest, RecvAllStallIsBoundedByReceiveTimeout) {
    Open(0);
    // A blocking socket with a 100 ms receive timeout: 3 of the 8 bytes arrive, and RecvAll fails
    // instead of waiting forever.
    ASSERT_EQ(m_sock.SetRecvTimeoutMs(100), 0);
    ASSERT_TRUE(WriteBytes(m_peer, {1, 2, 3}));
    std::uint8_t buf[8];
    EXPECT_EQ(m_sock.RecvAll(buf, 8), -1);
}

TEST_F(PacketSocketTest, RecvAllStallOnNonBlockingSocketIsBoundedByStallSetting) {
    // On a non-blocking socket the stall limit comes from this global setting.
    g_Timing.socketStallTimeoutMs = 100;
    Open(1000);
    ASSERT_TRUE(WriteBytes(m_peer, {1, 2, 3}));
    std::uint8_t buf[8];
    EXPECT_EQ(m_sock.RecvAll(buf, 8), -1);
}

TEST_F(PacketSocketTest, RecvAllReportsCloseAsZero) {
    Open(1000);
    ASSERT_TRUE(WriteBytes(m_peer, {1, 2, 3}));
    ::shutdown(m_peer, SHUT_WR);
    std::uint8_t buf[8];
    // End of stream before the full count gives 0, not -1, although 3 bytes did arrive.
    EXPECT_EQ(m_sock.RecvAll(buf, 8), 0);
}

TEST_F(PacketSocketTest, SendAllMovesLargeBlockToSlowReaderOnNonBlockingSocket) {
    Open(1000);
    Bytes block(1 << 20);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<std::uint8_t>(i * 7 + i / 4096);
    Bytes received;
    // The reader drains the peer side alongside the send, so SendAll has to resume each time the
    // buffer empties.
    std::thread reader([&] { received = ReadExactly(m_peer, block.size(), 20000); });
    EXPECT_EQ(m_sock.SendAll(block.data(), static_cast<int>(block.size())), static_cast<int>(block.size()));
    reader.join();
    EXPECT_TRUE(received == block);
}

TEST_F(PacketSocketTest, SendAllToPeerThatNeverReadsFailsAfterStall) {
    g_Timing.socketStallTimeoutMs = 100;
    Open(1000);
    // A 16 MiB block that the peer never reads: sending stalls once the buffers fill, and the 100
    // ms stall limit ends it with -1.
    Bytes block(16 << 20, 0x55);
    EXPECT_EQ(m_sock.SendAll(block.data(), static_cast<int>(block.size())), -1);
}

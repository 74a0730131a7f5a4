// The service's framing, cipher and record layouts against fixed bytes, so
// that a fault shared with the program's own code cannot hide.

#include "service/Framing.h"
#include "service/LoginRecord.h"
#include "service/PasswordCipher.h"
#include "service/ServerRecord.h"

#include <gtest/gtest.h>

namespace velodar::testservice {
namespace {

using Bytes = std::vector<uint8_t>;

// One fixed case: a code, a payload and the exact wire bytes they must encode to, written by hand.
struct FrameVector {
    const char* name;
    uint16_t code;
    Bytes payload;
    Bytes wire;
};

Bytes Repeat(uint8_t b, size_t n) { return Bytes(n, b); }

// Takes the first part by value and appends to it, so both arguments can be brace lists.
Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class FramingVectors : public ::testing::TestWithParam<FrameVector> {};

// Encodes, then decodes the fixed bytes with a new assembler. One whole frame must give one packet
// and leave nothing buffered.
TEST_P(FramingVectors, EncodesToTheFixedBytesAndBack) {
    const FrameVector& v = GetParam();
    EXPECT_EQ(EncodePacket(v.code, v.payload), v.wire);

    PacketAssembler assembler;
    assembler.Feed(v.wire.data(), v.wire.size());
    Packet p;
    ASSERT_EQ(assembler.Next(&p), PacketAssembler::Result::Packet);
    EXPECT_EQ(p.code, v.code);
    EXPECT_EQ(p.payload, v.payload);
    EXPECT_EQ(assembler.Buffered(), 0u);
}

// Worked numbers for the vectors below: 1002 = 0x03EA. With key 0x80 sign-extended to 0xFF80, the
// code becomes 0xFC6A, sent as 6A FC, and zero bytes become 0x7F. For 256 bytes the length is 00
// 01, with low byte 0, so 2003 = 0x07D3 goes as D3 07 and 0x11 inverts to 0xEE. For one byte,
// 0x03EA ^ 1 = 0x03EB and ~(0 ^ 1) = 0xFE. 3000 = 0x0BB8 goes as B8 0B.
INSTANTIATE_TEST_SUITE_P(
    Fixed, FramingVectors,
    ::testing::Values(
        // 115 = 0x73: code 0x03E9 ^ 0x0073; each zero byte becomes ~0x73.
        FrameVector{"Login115", 1001, Repeat(0, 115), Concat({0x73, 0x00, 0x9A, 0x03}, Repeat(0x8C, 115))},
        // Length 0: the code travels unchanged.
        FrameVector{"EmptyKeepAlive", 3000, {}, {0x00, 0x00, 0xB8, 0x0B}},
        // Low byte 0x80 or more: the key is sign-extended, the code's high byte inverts.
        FrameVector{"HighKeyInvertsCodeHigh", 1002, Repeat(0, 0x80),
                    Concat({0x80, 0x00, 0x6A, 0xFC}, Repeat(0x7F, 0x80))},
        // Low byte 0 with a non-zero high byte: code unchanged, payload just inverted.
        FrameVector{"LowByteZero", 2003, Concat({0x00, 0xFF, 0x5A}, Repeat(0x11, 253)),
                    Concat(Concat({0x00, 0x01, 0xD3, 0x07}, {0xFF, 0x00, 0xA5}), Repeat(0xEE, 253))},
        FrameVector{"OneByte", 1002, {0x00}, {0x01, 0x00, 0xEB, 0x03, 0xFE}}),
    [](const ::testing::TestParamInfo<FrameVector>& p) { return std::string(p.param.name); });

// Applying ScrambleWire twice gives the bytes back, including payload bytes 0x80 and 0xFF.
TEST(Framing, ScrambleIsItsOwnInverse) {
    Bytes wire = EncodePacket(2017, Bytes{1, 2, 3, 0x80, 0xFF});
    Bytes copy = wire;
    ScrambleWire(copy.data(), copy.size());
    ScrambleWire(copy.data(), copy.size());
    EXPECT_EQ(copy, wire);
}

// The first packet is 4 header bytes + 4 payload bytes = 8. After each of its first seven bytes
// the assembler must wait. The rest of the stream, from byte 7, completes it and carries the whole
// second packet.
TEST(Framing, AssemblesByteByByteAndTwoPacketsAtOnce) {
    Bytes stream = Concat(EncodePacket(4000, Bytes{1, 2, 3, 4}), EncodePacket(3000, {}));
    PacketAssembler assembler;
    Packet p;
    for (size_t i = 0; i + 1 < 8; ++i) {
        assembler.Feed(&stream[i], 1);
        EXPECT_EQ(assembler.Next(&p), PacketAssembler::Result::NeedMore) << "after byte " << i;
    }
    assembler.Feed(&stream[7], stream.size() - 7);
    ASSERT_EQ(assembler.Next(&p), PacketAssembler::Result::Packet);
    EXPECT_EQ(p.code, 4000);
    EXPECT_EQ(p.payload, (Bytes{1, 2, 3, 4}));
    ASSERT_EQ(assembler.Next(&p), PacketAssembler::Result::Packet);
    EXPECT_EQ(p.code, 3000);
    EXPECT_TRUE(p.payload.empty());
    // Nothing is left after the two packets.
    EXPECT_EQ(assembler.Next(&p), PacketAssembler::Result::NeedMore);
}

// The limit is 16380 = 0x3FFC, judged from the two length bytes alone, before any body arrives.
TEST(Framing, RefusesAnAnnouncedLengthOverTheLimitBeforeItsBody) {
    PacketAssembler assembler;
    Packet p;
    const uint8_t limit[] = {0xFC, 0x3F}; // 16380: still waits for the body
    assembler.Feed(limit, sizeof limit);
    EXPECT_EQ(assembler.Next(&p), PacketAssembler::Result::NeedMore);

    PacketAssembler over;
    const uint8_t tooLong[] = {0xFD, 0x3F}; // 16381
    over.Feed(tooLong, sizeof tooLong);
    EXPECT_EQ(over.Next(&p), PacketAssembler::Result::Bad);
    // After Bad, even a valid empty packet fed later is not decoded.
    Bytes good = EncodePacket(3000, {});
    over.Feed(good.data(), good.size());
    EXPECT_EQ(over.Next(&p), PacketAssembler::Result::Bad) << "a broken stream stays broken";
}

TEST(PasswordCipher, MatchesAVectorComputedApart) {
    // RC4 with MD5("0123456789abcdefghijklmnopqrs")[0..5] + 11 zero bytes,
    // over "secret12" and four zero bytes, computed outside this code.
    const Bytes field = {'s', 'e', 'c', 'r', 'e', 't', '1', '2', 0, 0, 0, 0};
    const Bytes expected = {0xFC, 0xAF, 0xA0, 0xCE, 0x8F, 0x47, 0xD0, 0xFB, 0x05, 0xDD, 0x7D, 0x48};
    // Applying the cipher again with the same phrase gives back the plain field.
    EXPECT_EQ(ApplyPasswordCipher(kDefaultPassPhrase, field), expected);
    EXPECT_EQ(ApplyPasswordCipher(kDefaultPassPhrase, expected), field);
    EXPECT_NE(ApplyPasswordCipher("another phrase", field), expected);
}

// Offsets: version at 0, low byte first; user id at 4 to 23; the enciphered 12-byte password from
// 36; the TCP and UDP ports at 48 and 50, high byte first; data group at 52; title from 53; power
// mode at 103; UDP reachable at 107; response time at 111. 115 bytes in all.
TEST(LoginRecord, LaysOutEveryFieldAtItsOffset) {
    LoginRecord rec;
    rec.version = 0x01020304;
    rec.userId = "abcdefghijklmnopqrstuvwxyz"; // cut to 20, no terminator
    rec.password = "secret12";
    rec.tcpPort = 0x1234;
    rec.udpPort = 0xABCD;
    rec.dataGroup = 5;
    rec.title = "t";
    rec.powerMode = 1;
    rec.udpReachable = 1;
    rec.udpResponseMs = -1;
    Bytes b = BuildLoginRecord(rec, kDefaultPassPhrase);
    ASSERT_EQ(b.size(), 115u);
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 4), (Bytes{4, 3, 2, 1}));
    EXPECT_EQ(b[4], 'a');
    EXPECT_EQ(b[23], 't');
    // 0xFC is the first byte of the PasswordCipher vector for "secret12".
    EXPECT_EQ(b[36], 0xFC);
    EXPECT_EQ(Bytes(b.begin() + 48, b.begin() + 52), (Bytes{0x12, 0x34, 0xAB, 0xCD})) << "network order";
    EXPECT_EQ(b[52], 5);
    EXPECT_EQ(b[53], 't');
    EXPECT_EQ(b[54], 0);
    EXPECT_EQ(b[103], 1);
    EXPECT_EQ(b[107], 1);
    // -1 as a 32-bit value is four FF bytes.
    EXPECT_EQ(Bytes(b.begin() + 111, b.end()), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));

    LoginRecord back;
    ASSERT_TRUE(ParseLoginRecord(b, &back));
    // Parsing gives back only the 20 bytes that were stored.
    EXPECT_EQ(back.userId, "abcdefghijklmnopqrst");
    EXPECT_EQ(back.tcpPort, 0x1234);
    EXPECT_EQ(back.udpPort, 0xABCD);
    EXPECT_EQ(back.udpResponseMs, -1);
    // One byte short of 115 must fail to parse.
    b.pop_back();
    EXPECT_FALSE(ParseLoginRecord(b, &back));
}

// 96 bytes: channel at 0; category at 1 (-1 as 0xFF); user id from 2; title from 22; opening time
// at 72, low byte first; address and both ports at 76, 80 and 82, high byte first; icon flag at
// 84; shareable at 88; ping at 92, low byte first.
TEST(ServerRecord, LaysOutEveryFieldAtItsOffset) {
    ServerRecord rec;
    rec.channel = 1;
    rec.category = -1;
    rec.userId = "u";
    rec.title = "x";
    rec.openedAt = 0x11223344;
    rec.ipv4 = 0x7F000001;
    rec.tcpPort = 0x0102;
    rec.udpPort = 0x0304;
    rec.iconFlag = 1;
    rec.shareable = 0;
    rec.ping = -2;
    Bytes b = EncodeServerRecord(rec);
    ASSERT_EQ(b.size(), 96u);
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(b[1], 0xFF);
    EXPECT_EQ(b[2], 'u');
    EXPECT_EQ(b[22], 'x');
    EXPECT_EQ(Bytes(b.begin() + 72, b.begin() + 84),
              (Bytes{0x44, 0x33, 0x22, 0x11, 127, 0, 0, 1, 0x01, 0x02, 0x03, 0x04}));
    EXPECT_EQ(b[84], 1);
    EXPECT_EQ(b[88], 0);
    EXPECT_EQ(Bytes(b.begin() + 92, b.end()), (Bytes{0xFE, 0xFF, 0xFF, 0xFF}));
    ServerRecord back;
    ASSERT_TRUE(DecodeServerRecord(b.data(), b.size(), &back));
    EXPECT_EQ(back.ipv4, rec.ipv4);
    EXPECT_EQ(back.tcpPort, rec.tcpPort);
    EXPECT_EQ(back.ping, -2);
}

} // namespace
} // namespace velodar::testservice

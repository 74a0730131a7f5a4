// The scramble transform against byte vectors worked out by hand.

#include "engine/net/Packet.h"

#include <gtest/gtest.h>

#include "NetTestSupport.h"

using velodar::ScramblePacket;
using velodar::UnscramblePacket;
using velodar::test::Bytes;
using velodar::test::Concat;
using velodar::test::Header;

namespace {

struct ScrambleCase {
    const char* name;
    std::uint16_t length;
    std::uint16_t code;
    std::uint8_t plainByte; // every payload byte
    Bytes wireHeader;
    std::uint8_t wireByte;
};

// k = low byte of the length; code ^= k sign-extended; byte = ~(byte ^ k).
const ScrambleCase kCases[] = {
    {"len115_code1001", 115, 1001, 0x00, {0x73, 0x00, 0x9A, 0x03}, 0x8C},
    {"len0_code3000", 0, 3000, 0x00, {0x00, 0x00, 0xB8, 0x0B}, 0x00},
    // Low byte 0x80: the code's high byte is inverted too.
    {"len128_highByteInverted", 128, 0x1234, 0x00, {0x80, 0x00, 0xB4, 0xED}, 0x7F},
    {"len511_lowByteFF", 511, 0x0000, 0x0F, {0xFF, 0x01, 0xFF, 0xFF}, 0x0F},
    // Low byte 0: the code is unchanged and each byte simply inverted.
    {"len256_codeUnchanged", 256, 0x0102, 0x5A, {0x00, 0x01, 0x02, 0x01}, 0xA5},
    {"len1_codeFFFF", 1, 0xFFFF, 0x01, {0x01, 0x00, 0xFE, 0xFF}, 0xFF},
};

class ScrambleVector : public ::testing::TestWithParam<ScrambleCase> {};

} // namespace

TEST_P(ScrambleVector, MatchesHandWorkedBytes) {
    const ScrambleCase& c = GetParam();
    Bytes packet = Concat({Header(c.length, c.code), Bytes(c.length, c.plainByte)});
    ScramblePacket(packet.data());
    Bytes expected = Concat({c.wireHeader, Bytes(c.length, c.wireByte)});
    EXPECT_EQ(packet, expected);

    UnscramblePacket(packet.data());
    EXPECT_EQ(packet, Concat({Header(c.length, c.code), Bytes(c.length, c.plainByte)}));
}

INSTANTIATE_TEST_SUITE_P(Packet, ScrambleVector, ::testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(Packet, ScrambleTouchesOnlyLengthBytesOfPayload) {
    // Two bytes behind a 2-byte payload must stay as they are.
    Bytes packet = Concat({Header(2, 7), {0x10, 0x20}, {0xAA, 0xBB}});
    ScramblePacket(packet.data());
    EXPECT_EQ(packet, Concat({{0x02, 0x00, 0x05, 0x00}, {0xED, 0xDD}, {0xAA, 0xBB}}));
}

TEST(Packet, TransformTwiceIsIdentityForEveryLowByte) {
    for (int length : {0, 1, 2, 127, 128, 129, 255, 256, 383, 16380}) {
        Bytes payload(static_cast<std::size_t>(length));
        for (int i = 0; i < length; ++i)
            payload[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 131 + 7);
        const Bytes original = Concat({Header(static_cast<std::uint16_t>(length), 0xC3A5), payload});
        Bytes packet = original;
        ScramblePacket(packet.data());
        if (length > 0) {
            EXPECT_NE(packet, original) << length;
        }
        ScramblePacket(packet.data());
        EXPECT_EQ(packet, original) << length;
    }
}

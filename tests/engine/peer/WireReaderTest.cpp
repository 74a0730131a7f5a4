/*
 * Tests CWireReader against bytes produced by CWireWriter. The fields come back in the order they
 * were written, with a fixed little-endian layout. A read that does not fit fails, and once failed
 * the reader stays failed and reports nothing left. An empty view allows zero-byte reads but fails
 * on a skip.
 */
#include "engine/peer/WireReader.h"
#include "engine/peer/WireWriter.h"

#include <gtest/gtest.h>

#include <vector>

namespace velodar {
namespace {

TEST(WireReaderTest, ReadsLittleEndianFieldsWrittenByTheWriter) {
    CWireWriter w;
    w.U8(0xAB);
    w.I8(-9);
    w.U16(0x1234);
    w.I16(-2);
    w.U32(0xDEADBEEF);
    w.U64(0x0102030405060708ULL);
    w.Bytes("xy");
    std::vector<std::uint8_t> bytes = w.Take();
    // Twenty bytes in all, so Bytes writes its two characters with no length in front.
    ASSERT_EQ(bytes.size(), 1u + 1 + 2 + 2 + 4 + 8 + 2);
    // The wire order is fixed, not the host's.
    EXPECT_EQ(bytes[2], 0x34);
    EXPECT_EQ(bytes[3], 0x12);
    EXPECT_EQ(bytes[6], 0xEF);
    EXPECT_EQ(bytes[10], 0x08);

    CWireReader r(bytes);
    EXPECT_EQ(r.U8(), 0xAB);
    EXPECT_EQ(r.I8(), -9);
    EXPECT_EQ(r.U16(), 0x1234);
    EXPECT_EQ(r.I16(), -2);
    EXPECT_EQ(r.U32(), 0xDEADBEEFu);
    EXPECT_EQ(r.U64(), 0x0102030405060708ULL);
    auto tail = r.Bytes(2);
    ASSERT_EQ(tail.size(), 2u);
    EXPECT_EQ(tail[0], 'x');
    EXPECT_FALSE(r.Failed());
    EXPECT_EQ(r.Remaining(), 0u);
}

TEST(WireReaderTest, ShortReadFailsAndTheFailureStays) {
    const std::vector<std::uint8_t> bytes = {1, 2, 3};
    CWireReader r(bytes);
    // A failed read returns zero and consumes nothing that could be read afterwards.
    EXPECT_EQ(r.U32(), 0u); // 3 bytes cannot give 4
    EXPECT_TRUE(r.Failed());
    // Later reads that would fit read nothing either.
    EXPECT_EQ(r.U8(), 0);
    EXPECT_TRUE(r.Bytes(1).empty());
    EXPECT_TRUE(r.Failed());
    // Three bytes were never consumed, yet a failed reader reports none remaining.
    EXPECT_EQ(r.Remaining(), 0u);
}

TEST(WireReaderTest, HugeByteCountDoesNotWrap) {
    const std::vector<std::uint8_t> bytes = {1, 2, 3, 4};
    CWireReader r(bytes);
    r.U8();
    // After one byte, three remain. Adding SIZE_MAX to the position would overflow, so the test
    // requires the request to be refused instead of passing a wrapped bounds check.
    EXPECT_TRUE(r.Bytes(SIZE_MAX).empty());
    EXPECT_TRUE(r.Failed());
}

TEST(WireReaderTest, EmptyViewReadsNothing) {
    CWireReader r(std::span<const std::uint8_t>{});
    // Reading zero bytes from nothing is not a failure; only the skip past the end is.
    EXPECT_TRUE(r.Bytes(0).empty());
    EXPECT_FALSE(r.Failed());
    r.Skip(1);
    EXPECT_TRUE(r.Failed());
}

} // namespace
} // namespace velodar

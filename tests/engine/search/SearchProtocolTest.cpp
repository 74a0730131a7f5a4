/*
 * Checks the search wire format on its own. EncodeQuery and DecodeQuery round-trip a query and
 * refuse malformed ones. EncodeReply and DecodeReply round-trip a reply and refuse any reply whose
 * length fields go past the limits or promise more bytes than arrived. RawReply encodes an empty
 * reply and then overwrites its three length fields by hand, so the decoder's bounds are tested
 * without the encoder's own checks in the way.
 */
#include "engine/search/SearchProtocol.h"

#include <gtest/gtest.h>

namespace velodar {
namespace {

// Every field gets a recognisable value; the size 3000000000 is above the signed 32-bit range, so
// the round trip shows it comes back whole.
CSearchReply SampleReply(size_t n, size_t p, size_t e) {
    CSearchReply r;
    r.userId = "owner";
    r.sendTime = {2024, 5, 3, 17, 12, 34, 56, 789};
    r.size = 3000000000ULL;
    r.type = 0;
    r.name.assign(n, 'n');
    r.path.assign(p, 'p');
    r.ext.assign(e, 'e');
    return r;
}

// A reply whose length fields are written by hand, bypassing the encoder's
// bounds.
std::vector<uint8_t> RawReply(uint16_t n, uint16_t p, uint16_t e, size_t bodyBytes) {
    std::vector<uint8_t> out = EncodeReply(SampleReply(0, 0, 0));
    // Bytes 46 to 51 hold n, p and e, low byte first. bodyBytes is then appended without regard to
    // n + p + e, so a case can carry fewer bytes than its fields promise.
    out[46] = n & 0xFF, out[47] = n >> 8;
    out[48] = p & 0xFF, out[49] = p >> 8;
    out[50] = e & 0xFF, out[51] = e >> 8;
    out.insert(out.end(), bodyBytes, 'x');
    return out;
}

TEST(SearchProtocol, QueryLayout) {
    CSearchQuery q;
    q.sendTime = {2024, 5, 3, 17, 12, 34, 56, 789};
    q.keyword = "abc def";
    q.ext = "mp3";
    std::vector<uint8_t> bytes = EncodeQuery(q);
    // The query is 22 header bytes followed by the keyword and the extension with nothing after
    // them: 22 + 7 + 3 = 32.
    ASSERT_EQ(bytes.size(), 22u + 7 + 3);
    EXPECT_EQ(bytes[0], 0x96);
    EXPECT_EQ(bytes[1], 0x72);
    EXPECT_EQ(bytes[2] | bytes[3] << 8, 2024);
    // Byte 18 holds k, the keyword length, and byte 20 holds e, the extension length; their high
    // bytes are zero for these short strings.
    EXPECT_EQ(bytes[18], 7);
    EXPECT_EQ(bytes[20], 3);
    CSearchQuery back;
    ASSERT_TRUE(DecodeQuery(bytes, &back));
    EXPECT_EQ(back.keyword, "abc def");
    EXPECT_EQ(back.ext, "mp3");
    EXPECT_EQ(back.sendTime, q.sendTime);
    // 261 is one above the keyword limit, so the encoder returns an empty vector instead of a
    // shortened query.
    q.keyword.assign(261, 'k');
    EXPECT_TRUE(EncodeQuery(q).empty());
}

TEST(SearchProtocol, QueryRefusals) {
    CSearchQuery q;
    q.keyword = "ab";
    std::vector<uint8_t> ok = EncodeQuery(q);
    CSearchQuery out;
    EXPECT_TRUE(DecodeQuery(ok, &out));

    q.keyword = "a"; // k = 1
    EXPECT_FALSE(DecodeQuery(EncodeQuery(q), &out));
    std::vector<uint8_t> noMagic = ok;
    noMagic[0] = 0;
    EXPECT_FALSE(DecodeQuery(noMagic, &out));
    std::vector<uint8_t> shortOne(ok.begin(), ok.end() - 1); // k promises more than came
    EXPECT_FALSE(DecodeQuery(shortOne, &out));
    std::vector<uint8_t> bigExt = ok;
    bigExt[20] = 0x01, bigExt[21] = 0x01; // e = 257
    EXPECT_FALSE(DecodeQuery(bigExt, &out));
    // Ten bytes is shorter than the 22-byte header itself.
    EXPECT_FALSE(DecodeQuery(std::span<const uint8_t>(ok.data(), 10), &out));
}

TEST(SearchProtocol, ReplyRoundTripAndBounds) {
    CSearchReply r = SampleReply(260, 260, 256);
    std::vector<uint8_t> bytes = EncodeReply(r);
    // With the largest name, path and extension (260, 260, 256), the encoding fills
    // kReplyBufferSize exactly.
    ASSERT_EQ(bytes.size(), kReplyBufferSize);
    CSearchReply back;
    ASSERT_EQ(DecodeReply(bytes, &back), EReplyDecode::Ok);
    EXPECT_EQ(back.userId, "owner");
    EXPECT_EQ(back.size, 3000000000ULL);
    EXPECT_EQ(back.sendTime, r.sendTime);
    EXPECT_EQ(back.name.size(), 260u);
    EXPECT_TRUE(EncodeReply(SampleReply(261, 0, 0)).empty());

    // A reply needs n + p + e body bytes. In {10,10,10,29} the body is one byte short of 30, and
    // decoding must refuse it rather than read past the end.
    struct Case {
        uint16_t n, p, e;
        size_t body;
        EReplyDecode want;
    } cases[] = {
        {260, 0, 0, 260, EReplyDecode::Ok},
        {261, 0, 0, 261, EReplyDecode::Refused},
        {0, 261, 0, 261, EReplyDecode::Refused},
        {0, 0, 257, 257, EReplyDecode::Refused},
        {10, 10, 10, 29, EReplyDecode::Refused}, // one byte short: never read past the end
        {10, 10, 10, 30, EReplyDecode::Ok},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeReply(RawReply(c.n, c.p, c.e, c.body), &back), c.want) << c.n << "/" << c.p << "/" << c.e;
    std::vector<uint8_t> cut = EncodeReply(SampleReply(1, 1, 1));
    EXPECT_EQ(DecodeReply(std::span<const uint8_t>(cut.data(), 30), &back), EReplyDecode::Refused);
    // Clearing the second magic byte gives NoMagic, a result separate from Refused.
    cut[1] = 0;
    EXPECT_EQ(DecodeReply(cut, &back), EReplyDecode::NoMagic);

    CSearchReply full = SampleReply(1, 1, 0);
    full.userId.assign(20, 'u'); // a 20-byte ID has no terminator
    // The decoder must stop after 20 bytes rather than look for a terminator.
    ASSERT_EQ(DecodeReply(EncodeReply(full), &back), EReplyDecode::Ok);
    EXPECT_EQ(back.userId, std::string(20, 'u'));
}

} // namespace
} // namespace velodar

// The two search datagrams arrive from anyone on the network. Mutated
// queries and replies (bytes flipped, cut, grown, lengths at their extremes)
// must never make a decoder read past the bytes received, and whatever is
// accepted keeps within the wire limits.

#include "engine/search/SearchProtocol.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace velodar {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Mutate(const Bytes& seed, std::mt19937& rng) {
    Bytes b = seed;
    auto at = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    switch (rng() % 5) {
    case 0:
        for (int i = 0; i < 3 && !b.empty(); ++i)
            b[at(b.size())] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
        break;
    case 1:
        if (!b.empty())
            b.resize(at(b.size()));
        break;
    case 2:
        for (int i = 0, n = static_cast<int>(rng() % 40); i < n; ++i)
            b.push_back(static_cast<std::uint8_t>(rng()));
        break;
    case 3: // a length byte pair set to all ones
        if (b.size() >= 2) {
            std::size_t i = at(b.size() - 1);
            b[i] = 0xFF;
            b[i + 1] = 0xFF;
        }
        break;
    default:
        for (std::size_t i = 2; i < b.size(); ++i)
            b[i] = static_cast<std::uint8_t>(rng());
        break;
    }
    return b;
}

TEST(SearchDatagramMutation, DecodersStayWithinTheDatagram) {
    CSearchQuery q;
    q.keyword = "abc def";
    q.ext = "mp3";
    CSearchReply r;
    r.userId = "alice";
    r.size = 1234567;
    r.name = "a.mp3";
    r.path = "\\Music\\";
    r.ext = "mp3";
    const Bytes query = EncodeQuery(q);
    const Bytes reply = EncodeReply(r);
    ASSERT_FALSE(query.empty());
    ASSERT_FALSE(reply.empty());

    std::mt19937 rng(7296);
    int queries = 0, replies = 0;
    for (int round = 0; round < 20000; ++round) {
        const Bytes a = Mutate(round % 2 ? query : reply, rng);
        const Bytes exact(a.begin(), a.end());
        CSearchQuery oq;
        if (DecodeQuery(exact, &oq)) {
            ++queries;
            EXPECT_GE(oq.keyword.size(), 2u);
            EXPECT_LE(oq.keyword.size(), kMaxKeywordBytes);
            EXPECT_LE(oq.ext.size(), kMaxExtBytes);
        }
        CSearchReply orep;
        if (DecodeReply(exact, &orep) == EReplyDecode::Ok) {
            ++replies;
            EXPECT_LE(orep.userId.size(), kSearchUserIdBytes);
            EXPECT_LE(orep.name.size(), kMaxNameBytes);
            EXPECT_LE(orep.path.size(), kMaxPathBytes);
            EXPECT_LE(orep.ext.size(), kMaxExtBytes);
        }
    }
    EXPECT_GT(queries, 0);
    EXPECT_GT(replies, 0);
}

} // namespace
} // namespace velodar

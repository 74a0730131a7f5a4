// Every decoder fed thousands of mutated messages: valid messages with bytes
// flipped, cut, grown, and length fields set to extremes. The decoders must
// never read outside the payload (the sanitizer build turns any such read
// into a failure), and whatever they accept must be within the wire limits.

#include "engine/peer/PeerAnswerCodec.h"
#include "engine/peer/PeerProtocol.h"
#include "engine/peer/PeerRequestCodec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <vector>

namespace velodar {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Each decoder, reduced to "accepts or refuses", with a check of what an
// accepted message may hold.
struct CDecoder {
    const char* name;
    std::function<bool(PeerPayload)> decode;
};

std::vector<CDecoder> Decoders() {
    return {
        {"hello", [](PeerPayload p) { CPeerHello h; return ParseHello(p, &h).IsOk(); }},
        {"path", [](PeerPayload p) {
             CPeerPathRequest r;
             bool ok = ParsePathRequest(p, &r).IsOk();
             if (ok) {
                 EXPECT_LE(r.path.size(), 3u * kPeerMaxPath);
             }
             return ok;
         }},
        {"download", [](PeerPayload p) { CPeerDownloadRequest r; return ParseDownloadRequest(p, &r).IsOk(); }},
        {"upload start", [](PeerPayload p) { CPeerUploadStart r; return ParseUploadStart(p, &r).IsOk(); }},
        {"folder listing", [](PeerPayload p) { CPeerFolderListingRequest r; return ParseFolderListingRequest(p, &r).IsOk(); }},
        {"hello answer", [](PeerPayload p) {
             CPeerHelloAnswer a;
             return ParseHelloAnswer(p, &a).IsOk();
         }},
        {"list header", [](PeerPayload p) { CPeerListHeader h; return ParseListHeader(p, &h).IsOk(); }},
        {"shared folder", [](PeerPayload p) { CPeerSharedFolder f; return ParseSharedFolder(p, &f).IsOk(); }},
        {"folder entry", [](PeerPayload p) { CPeerFolderEntry e; return ParseFolderEntry(p, &e).IsOk(); }},
        {"server status", [](PeerPayload p) { CPeerServerStatus s; return ParseServerStatus(p, &s).IsOk(); }},
        {"file info", [](PeerPayload p) { CPeerFileInfo i; return ParseFileInfo(p, &i).IsOk(); }},
        {"status only", [](PeerPayload p) { std::uint8_t s = 0; return ParseStatusOnly(p, &s).IsOk(); }},
        {"offset answer", [](PeerPayload p) { CPeerOffsetAnswer a; return ParseOffsetAnswer(p, &a).IsOk(); }},
        {"folder summary", [](PeerPayload p) { CPeerFolderSummary s; return ParseFolderSummary(p, &s).IsOk(); }},
        {"folder file", [](PeerPayload p) { CPeerFolderFile f; return ParseFolderFile(p, &f).IsOk(); }},
    };
}

// Valid messages of every kind, the starting points of the mutations.
std::vector<Bytes> Seeds() {
    std::vector<Bytes> seeds;
    auto add = [&](const std::optional<CPeerMessage>& m) {
        if (m)
            seeds.push_back(m->payload);
    };
    add(BuildHello({"alice", 2}));
    add(BuildPathRequest(PEER_LIST_REQUEST, "\\Music\\노래"));
    CPeerDownloadRequest d;
    d.ticket = 0x1122334455667788ull;
    d.offset = 12345;
    d.path = "\\Music\\a.mp3";
    add(BuildDownloadRequest(d));
    add(BuildUploadStart({"\\Up\\b.bin", 1ull << 33}));
    add(BuildFolderListingRequest({"\\Music\\sub", "받은폴더"}));
    add(BuildHelloAccepted(7, "어서 오세요"));
    add(BuildListHeaderFolder("\\Music"));
    add(BuildSharedFolder({"Music", "음악 모음", 3}));
    CPeerFolderEntry e;
    e.name = "a.mp3";
    e.size = 4096;
    e.type = 1;
    add(BuildFolderEntry(e));
    add(BuildServerStatus({}));
    add(BuildFileInfo({}));
    CPeerFolderSummary s;
    s.files = 3;
    s.path = "\\Music";
    add(BuildFolderSummary(s));
    add(BuildFolderSummaryRefusal(255, "\\Music"));
    CPeerFolderFile f;
    f.size = 99;
    f.localFolder = "받은폴더\\sub";
    f.path = "\\Music\\sub\\x.txt";
    add(BuildFolderFile(f));
    seeds.push_back({});
    return seeds;
}

Bytes Mutate(const Bytes& seed, std::mt19937& rng) {
    Bytes b = seed;
    std::uniform_int_distribution<int> kind(0, 5);
    auto at = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    switch (kind(rng)) {
    case 0: // flip some bytes
        for (int i = 0; i < 4 && !b.empty(); ++i)
            b[at(b.size())] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
        break;
    case 1: // cut
        if (!b.empty())
            b.resize(at(b.size()));
        break;
    case 2: // grow with noise
        for (int i = 0, n = static_cast<int>(rng() % 64); i < n; ++i)
            b.push_back(static_cast<std::uint8_t>(rng()));
        break;
    case 3: // a 16-bit field set to an extreme
        if (b.size() >= 2) {
            std::size_t i = at(b.size() - 1);
            const std::uint16_t v = (rng() % 2) ? 0xFFFF : static_cast<std::uint16_t>(kPeerMaxPath + 1);
            b[i] = static_cast<std::uint8_t>(v);
            b[i + 1] = static_cast<std::uint8_t>(v >> 8);
        }
        break;
    case 4: // a 32-bit field set to all ones
        if (b.size() >= 4) {
            std::size_t i = at(b.size() - 3);
            for (int k = 0; k < 4; ++k)
                b[i + k] = 0xFF;
        }
        break;
    default: // pure noise of the seed's length
        for (auto& c : b)
            c = static_cast<std::uint8_t>(rng());
        break;
    }
    return b;
}

TEST(PeerCodecMutation, DecodersStayWithinThePayload) {
    std::mt19937 rng(20261216);
    const auto decoders = Decoders();
    const auto seeds = Seeds();
    ASSERT_GE(seeds.size(), 14u);
    int accepted = 0;
    for (int round = 0; round < 20000; ++round) {
        const Bytes input = Mutate(seeds[round % seeds.size()], rng);
        // The decoder reads from an exactly sized copy, so any read past
        // the end lands outside the allocation.
        const std::vector<std::uint8_t> exact(input.begin(), input.end());
        for (const auto& d : decoders) {
            SCOPED_TRACE(d.name);
            if (d.decode(PeerPayload(exact.data(), exact.size())))
                ++accepted;
        }
    }
    // Some mutations keep a message valid; if none did, the seeds were wrong.
    EXPECT_GT(accepted, 0);
}

TEST(PeerCodecMutation, EverySeedDecodesAsItself) {
    // The seeds themselves must be accepted by at least one decoder, or the
    // mutation test above would only ever exercise refusals.
    const auto decoders = Decoders();
    for (const Bytes& seed : Seeds()) {
        if (seed.empty())
            continue;
        bool any = false;
        for (const auto& d : decoders)
            any = d.decode(PeerPayload(seed.data(), seed.size())) || any;
        EXPECT_TRUE(any) << "seed of " << seed.size() << " bytes";
    }
}

} // namespace
} // namespace velodar

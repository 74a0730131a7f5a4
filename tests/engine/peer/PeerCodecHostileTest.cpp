// Every decoder against truncated payloads, oversized lengths and garbage.
// Each payload is copied into a buffer of exactly its own size, so the
// sanitizer build catches any read beyond it.

#include "engine/peer/PeerAnswerCodec.h"
#include "engine/peer/PeerRequestCodec.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace velodar {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Parser = std::function<CPeerDecodeResult(PeerPayload)>;

// Runs the parser over a heap copy holding exactly these bytes.
CPeerDecodeResult RunExact(const Parser& parse, const std::uint8_t* data, std::size_t n) {
    // A zero-length prefix still gets a one-byte allocation, while the payload handed to the
    // parser stays empty.
    std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[n == 0 ? 1 : n]);
    std::copy(data, data + n, copy.get());
    // The parser sees only `n` bytes of a heap block of that size, so any read past the end falls
    // outside the allocation.
    return parse(PeerPayload(copy.get(), n));
}

// One entry per decoder, with its name for failure messages, a parser that hides the output type,
// and a valid sample to cut or change.
struct Decoder {
    const char* name;
    Parser parse;
    Bytes sample; // a full, valid message
    // Bytes at the end that a sender may leave out (the upload start's
    // terminator, which the server does not read).
    std::size_t optionalTail = 0;
};

// The samples come from the builders, so each one is a message the codec itself accepts in full.
std::vector<Decoder> AllDecoders() {
    CPeerFolderEntry entry{"홍길동.mp3", 99, CPeerSystemTime::FromUtc(std::timespec{1110812966, 0}),
                           PEER_ENTRY_FILE};
    // The upload start sample is the only one with `optionalTail` 1: its last byte may be missing.
    return {
        {"hello", [](PeerPayload p) { CPeerHello o; return ParseHello(p, &o); },
         BuildHello({"홍길동", 1})->payload},
        {"path request", [](PeerPayload p) { CPeerPathRequest o; return ParsePathRequest(p, &o); },
         BuildPathRequest(PEER_LIST_REQUEST, "\\Music\\가")->payload},
        {"download request", [](PeerPayload p) { CPeerDownloadRequest o; return ParseDownloadRequest(p, &o); },
         BuildDownloadRequest({1, 2, 3, "\\Music\\a.mp3"})->payload},
        {"upload start", [](PeerPayload p) { CPeerUploadStart o; return ParseUploadStart(p, &o); },
         BuildUploadStart({"\\Up\\a", 10})->payload, 1},
        {"folder listing request",
         [](PeerPayload p) { CPeerFolderListingRequest o; return ParseFolderListingRequest(p, &o); },
         BuildFolderListingRequest({"\\Music", "음악"})->payload},
        {"hello answer", [](PeerPayload p) { CPeerHelloAnswer o; return ParseHelloAnswer(p, &o); },
         BuildHelloAccepted(5, "안녕").payload},
        {"hello refusal", [](PeerPayload p) { CPeerHelloAnswer o; return ParseHelloAnswer(p, &o); },
         BuildHelloRefused(PEER_DENIED).payload},
        {"root list header", [](PeerPayload p) { CPeerListHeader o; return ParseListHeader(p, &o); },
         BuildListHeaderRoot().payload},
        {"folder list header", [](PeerPayload p) { CPeerListHeader o; return ParseListHeader(p, &o); },
         BuildListHeaderFolder("\\Music\\x")->payload},
        {"shared folder", [](PeerPayload p) { CPeerSharedFolder o; return ParseSharedFolder(p, &o); },
         BuildSharedFolder({"음악", "설명", 3})->payload},
        {"folder entry", [](PeerPayload p) { CPeerFolderEntry o; return ParseFolderEntry(p, &o); },
         BuildFolderEntry(entry)->payload},
        {"server status", [](PeerPayload p) { CPeerServerStatus o; return ParseServerStatus(p, &o); },
         BuildServerStatus({1, 2, 3}).payload},
        {"file info", [](PeerPayload p) { CPeerFileInfo o; return ParseFileInfo(p, &o); },
         BuildFileInfo({PEER_OK, 10, 3}).payload},
        {"download answer", [](PeerPayload p) { std::uint8_t s; return ParseStatusOnly(p, &s); },
         BuildDownloadAnswer(PEER_OK).payload},
        {"upload answer", [](PeerPayload p) { CPeerOffsetAnswer o; return ParseOffsetAnswer(p, &o); },
         BuildUploadAnswer({PEER_OK, 7}).payload},
        {"folder summary", [](PeerPayload p) { CPeerFolderSummary o; return ParseFolderSummary(p, &o); },
         BuildFolderSummary({PEER_OK, 1, 2, 3, "\\Music"})->payload},
        {"folder file", [](PeerPayload p) { CPeerFolderFile o; return ParseFolderFile(p, &o); },
         BuildFolderFile({5, "음악", "\\Music\\\\a"})->payload},
    };
}

TEST(PeerCodecHostileTest, EveryPrefixOfEveryMessageIsRefused) {
    for (const Decoder& d : AllDecoders()) {
        // Each full sample must decode before its prefixes mean anything.
        ASSERT_TRUE(RunExact(d.parse, d.sample.data(), d.sample.size())) << d.name;
        // The bound `n + optionalTail < size` skips prefixes that lack only the optional tail. For
        // upload start, the prefix without its last byte is not tested, because it is valid.
        for (std::size_t n = 0; n + d.optionalTail < d.sample.size(); ++n) {
            CPeerDecodeResult r = RunExact(d.parse, d.sample.data(), n);
            EXPECT_FALSE(r) << d.name << " accepted a prefix of " << n << " of " << d.sample.size() << " bytes";
            // A refusal must also carry a non-empty reason.
            EXPECT_NE(std::string(r.Reason()), "") << d.name;
        }
    }
}

TEST(PeerCodecHostileTest, FixedMessagesRefuseExtraBytes) {
    // These names pick the decoders whose messages have a fixed length, so one extra byte makes
    // the length wrong.
    const char* fixed[] = {"hello", "hello refusal", "root list header", "server status", "file info",
                           "download answer", "upload answer"};
    for (const Decoder& d : AllDecoders()) {
        if (std::find_if(std::begin(fixed), std::end(fixed), [&](const char* n) { return d.name == std::string(n); }) ==
            std::end(fixed))
            continue;
        Bytes longer = d.sample;
        longer.push_back(0);
        CPeerDecodeResult r = RunExact(d.parse, longer.data(), longer.size());
        EXPECT_FALSE(r) << d.name;
        // The extra byte must give `WrongSize` in particular, not merely some failure.
        EXPECT_EQ(r.Error(), EPeerDecodeError::WrongSize) << d.name;
    }
}

TEST(PeerCodecHostileTest, GarbageNeverReadsBeyondThePayload) {
    // A fixed seed makes every run feed the same garbage, so a failure can be replayed.
    std::mt19937 rng(7296);
    for (const Decoder& d : AllDecoders()) {
        for (int i = 0; i < 3000; ++i) {
            // Mostly short payloads, where the declared lengths run past the end.
            std::size_t n = rng() % (i % 10 == 0 ? 2100 : 48);
            Bytes junk(n);
            for (auto& b : junk)
                b = static_cast<std::uint8_t>(rng());
            (void)RunExact(d.parse, junk.data(), junk.size());
        }
        // Mutations of the valid sample: flips of single bytes.
        for (std::size_t at = 0; at < d.sample.size() && at < 64; ++at) {
            Bytes m = d.sample;
            // XOR with a value from 1 to 255 never leaves the byte as it was; only the first 64
            // bytes are changed.
            m[at] ^= static_cast<std::uint8_t>(1 + rng() % 255);
            (void)RunExact(d.parse, m.data(), m.size());
        }
    }
}

struct OverCase {
    const char* name;
    Parser parse;
    Bytes payload;
    EPeerDecodeError error;
};

TEST(PeerCodecHostileTest, OversizedLengthsAndCounts) {
    auto path = [](PeerPayload p) { CPeerPathRequest o; return ParsePathRequest(p, &o); };
    auto download = [](PeerPayload p) { CPeerDownloadRequest o; return ParseDownloadRequest(p, &o); };
    auto upload = [](PeerPayload p) { CPeerUploadStart o; return ParseUploadStart(p, &o); };
    auto listing = [](PeerPayload p) { CPeerFolderListingRequest o; return ParseFolderListingRequest(p, &o); };
    auto hello = [](PeerPayload p) { CPeerHelloAnswer o; return ParseHelloAnswer(p, &o); };
    auto summary = [](PeerPayload p) { CPeerFolderSummary o; return ParseFolderSummary(p, &o); };
    auto file = [](PeerPayload p) { CPeerFolderFile o; return ParseFolderFile(p, &o); };
    auto shared = [](PeerPayload p) { CPeerSharedFolder o; return ParseSharedFolder(p, &o); };
    auto entry = [](PeerPayload p) { CPeerFolderEntry o; return ParseFolderEntry(p, &o); };

    auto withTail = [](Bytes head, std::size_t tail) {
        head.resize(head.size() + tail, 'a');
        return head;
    };
    // Each case sets one length or count field past its bound, or past the bytes present, and
    // names the exact error expected.
    const OverCase cases[] = {
        // 261 bytes declared and present: over the bound, not merely short.
        {"path 261", path, withTail({0x05, 0x01}, 261), EPeerDecodeError::TooLong},
        {"path 65535 in 10 bytes", path, withTail({0xFF, 0xFF}, 8), EPeerDecodeError::TooLong},
        {"path 10 in 5 bytes", path, withTail({10, 0}, 5), EPeerDecodeError::Truncated},
        {"download path 261", download, withTail([] { Bytes b(20, 0); b.push_back(0x05); b.push_back(0x01); return b; }(), 261),
         EPeerDecodeError::TooLong},
        {"download path beyond payload", download, withTail([] { Bytes b(20, 0); b.push_back(40); b.push_back(0); return b; }(), 39),
         EPeerDecodeError::Truncated},
        {"upload path 300", upload, withTail({0x2C, 0x01, 1, 0, 0, 0, 0, 0, 0, 0}, 300), EPeerDecodeError::TooLong},
        {"listing l2 261", listing, withTail({1, 0, 0x05, 0x01}, 262), EPeerDecodeError::TooLong},
        {"listing l1 beyond payload", listing, withTail({200, 0, 0, 0}, 100), EPeerDecodeError::Truncated},
        {"welcome 2000", hello, withTail({0, 0, 0, 0, 0, 0xD0, 0x07}, 2000), EPeerDecodeError::TooLong},
        {"welcome negative", hello, withTail({0, 0, 0, 0, 0, 0xFF, 0xFF}, 4), EPeerDecodeError::BadValue},
        {"summary without path length", summary, Bytes(17, 0), EPeerDecodeError::Truncated},
        {"folder file l1 261", file, withTail({1, 0, 0, 0, 0, 0, 0, 0, 0x05, 0x01, 0, 0}, 261),
         EPeerDecodeError::TooLong},
        {"shared name beyond payload", shared, withTail({0xFF, 0xFF, 0, 0, 3, 0, 0, 0, 0}, 10),
         EPeerDecodeError::Truncated},
        {"entry name beyond payload", entry, withTail([] { Bytes b(27, 0); b[0] = 50; b[26] = 3; return b; }(), 10),
         EPeerDecodeError::Truncated},
        {"entry of unknown type", entry, [] { Bytes b(27, 0); b[26] = 2; return b; }(), EPeerDecodeError::BadValue},
    };
    for (const OverCase& c : cases) {
        CPeerDecodeResult r = RunExact(c.parse, c.payload.data(), c.payload.size());
        EXPECT_FALSE(r) << c.name;
        EXPECT_EQ(r.Error(), c.error) << c.name << ": " << r.Reason();
    }

    // The server treats both ways of overreaching alike.
    CPeerPathRequest o;
    // `IsOverBound` holds both for a length over the limit (`TooLong`) and for one past the end of
    // the payload (`Truncated`).
    EXPECT_TRUE(ParsePathRequest(withTail({0x05, 0x01}, 261), &o).IsOverBound());
    EXPECT_TRUE(ParsePathRequest(withTail({10, 0}, 5), &o).IsOverBound());
}

TEST(PeerCodecHostileTest, SummaryPathOver260IsRefused) {
    // The 17 zero bytes are the fixed part of a folder summary, and the path length that follows
    // is 0x0105 = 261.
    Bytes b(17, 0);
    b.push_back(0x05);
    b.push_back(0x01);
    b.resize(b.size() + 261, 'a');
    CPeerFolderSummary o;
    EXPECT_EQ(ParseFolderSummary(b, &o).Error(), EPeerDecodeError::TooLong);
}

TEST(PeerCodecHostileTest, TextsThatAreNotCp949OrHoldZeroAreRefused) {
    CPeerPathRequest o;
    // A lead byte without its trail byte.
    EXPECT_EQ(ParsePathRequest(Bytes{3, 0, '\\', 'a', 0xB0}, &o).Error(), EPeerDecodeError::BadText);
    // A zero inside the path would cut it short wherever it meets C.
    EXPECT_EQ(ParsePathRequest(Bytes{4, 0, '\\', 'a', 0, 'b'}, &o).Error(), EPeerDecodeError::BadText);

    CPeerHello h;
    Bytes hello(21, 0);
    hello[0] = 0xFF; // never a CP949 byte
    hello[20] = 1;
    // The id field is 20 bytes and byte 20 is the type, so only the bad first byte can cause the
    // refusal.
    EXPECT_EQ(ParseHello(hello, &h).Error(), EPeerDecodeError::BadText);
}

TEST(PeerCodecHostileTest, HelloIdStopsAtTheFirstZero) {
    // Bytes after the first zero in the 20-byte id field, here 'x' and 'y', are ignored.
    Bytes hello = {'b', 'o', 'b', 0, 'x', 'y'};
    hello.resize(20, 0);
    // -3 is stored as the byte 0xFD and read back signed.
    hello.push_back(static_cast<std::uint8_t>(-3));
    CPeerHello h;
    ASSERT_TRUE(ParseHello(hello, &h));
    EXPECT_EQ(h.userId, "bob");
    EXPECT_EQ(h.type, -3); // unknown types reach the server, which refuses them
}

TEST(PeerCodecHostileTest, AcceptedFileInfoWithoutSizeIsBroken) {
    CPeerFileInfo o;
    // Status 0 (`PEER_OK`) needs the size and rights, so a lone status byte is refused.
    EXPECT_FALSE(ParseFileInfo(Bytes{0}, &o));
    // 254 is a refusal status, which is complete as a single byte.
    EXPECT_TRUE(ParseFileInfo(Bytes{254}, &o));
    // Five bytes match neither the 1-byte nor the 13-byte form.
    EXPECT_FALSE(ParseFileInfo(Bytes(5, 0), &o));
}

} // namespace
} // namespace velodar

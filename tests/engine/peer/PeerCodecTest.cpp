// Round trips and exact layouts of every peer message.

#include "engine/peer/PeerAnswerCodec.h"
#include "engine/peer/PeerRequestCodec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velodar {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds bytes from ints, so tests can write layouts in decimal or hex and keep only the low eight
// bits of each value.
Bytes B(std::initializer_list<int> v) {
    Bytes out;
    for (int x : v)
        out.push_back(static_cast<std::uint8_t>(x));
    return out;
}

void Append(Bytes& b, const std::string& s) {
    b.insert(b.end(), s.begin(), s.end());
}

// "홍길동" in CP949.
const std::string kHongCp949 = "\xC8\xAB\xB1\xE6\xB5\xBF";
// Six CP949 bytes, which is why path and name lengths in the layouts below count it as 6.
const std::string kHong = "홍길동";

TEST(PeerCodecTest, StatusBytesAreNegativeForTheClients) {
    // Status bytes go on the wire as unsigned but are negative when read as signed: 0xFF is -1,
    // 0xFB is -5 and 0xF7 is -9.
    EXPECT_EQ(static_cast<std::int8_t>(PEER_BAD_PATH), -1);
    EXPECT_EQ(static_cast<std::int8_t>(PEER_BAD_TYPE), -5);
    EXPECT_EQ(static_cast<std::int8_t>(PEER_TICKET_REFUSED), -9);
    EXPECT_EQ(kPeerStreamPiece, 16384u);
}

TEST(PeerCodecTest, HelloLayoutAndRoundTrip) {
    auto m = BuildHello({kHong, PEER_SESSION_DOWNLOAD});
    ASSERT_TRUE(m);
    EXPECT_EQ(m->code, PEER_HELLO);
    Bytes expected;
    Append(expected, kHongCp949);
    // The id field is padded with zeros to 20 bytes, and the session type byte, 2 here, follows at
    // offset 20.
    expected.resize(20, 0);
    expected.push_back(2);
    EXPECT_EQ(m->payload, expected);

    CPeerHello back;
    ASSERT_TRUE(ParseHello(m->payload, &back));
    EXPECT_EQ(back.userId, kHong);
    EXPECT_EQ(back.type, PEER_SESSION_DOWNLOAD);
}

TEST(PeerCodecTest, HelloIdOfTwentyBytesHasNoTerminatorAndLongerIsRefused) {
    const std::string ten = "가나다라마바사아자차"; // 10 characters, 20 CP949 bytes
    auto m = BuildHello({ten, PEER_SESSION_BROWSE});
    ASSERT_TRUE(m);
    // Ten Hangul fill all 20 bytes, so the last one is not a zero terminator.
    EXPECT_NE(m->payload[19], 0);
    CPeerHello back;
    ASSERT_TRUE(ParseHello(m->payload, &back));
    EXPECT_EQ(back.userId, ten);

    // Adding one more Hangul makes 22 bytes; 21 ASCII letters make 21. Both exceed the field.
    EXPECT_FALSE(BuildHello({ten + "카", PEER_SESSION_BROWSE}));
    EXPECT_FALSE(BuildHello({"abcdefghijklmnopqrstu", PEER_SESSION_BROWSE}));
}

TEST(PeerCodecTest, TextWithoutCp949FormIsRefusedByEveryBuilder) {
    const std::string emoji = "\\Music\\\xF0\x9F\x8E\xB5.mp3"; // a musical note: no CP949 form
    EXPECT_FALSE(BuildHello({"\xF0\x9F\x8E\xB5", PEER_SESSION_BROWSE}));
    EXPECT_FALSE(BuildPathRequest(PEER_LIST_REQUEST, emoji));
    EXPECT_FALSE(BuildDownloadRequest({0, 0, 0, emoji}));
    EXPECT_FALSE(BuildUploadStart({emoji, 1}));
    EXPECT_FALSE(BuildFolderListingRequest({"\\Music", emoji}));
    EXPECT_FALSE(BuildListHeaderFolder(emoji));
    EXPECT_FALSE(BuildSharedFolder({emoji, "", 1}));
    EXPECT_FALSE(BuildFolderEntry({"\xF0\x9F\x8E\xB5", 0, {}, PEER_ENTRY_FILE}));
    EXPECT_FALSE(BuildFolderSummaryRefusal(PEER_BAD_PATH, emoji));
    EXPECT_FALSE(BuildFolderFile({1, "dl", emoji}));
    // A zero byte cannot travel inside a text either.
    EXPECT_FALSE(BuildPathRequest(PEER_LIST_REQUEST, std::string("\\a\0b", 4)));
}

TEST(PeerCodecTest, EmptyMessages) {
    EXPECT_EQ(BuildBye().code, PEER_BYE);
    EXPECT_TRUE(BuildBye().payload.empty());
    EXPECT_EQ(BuildStatusRequest().code, PEER_STATUS_REQUEST);
    EXPECT_TRUE(ParseEmpty({}));
    EXPECT_EQ(ParseEmpty(B({0})).Error(), EPeerDecodeError::WrongSize);
}

TEST(PeerCodecTest, PathRequestsOfEveryCode) {
    for (EPeerCode code : {PEER_LIST_REQUEST, PEER_FILE_INFO_REQUEST, PEER_UPLOAD_REQUEST, PEER_SUMMARY_REQUEST}) {
        auto m = BuildPathRequest(code, "\\Music\\" + kHong);
        ASSERT_TRUE(m);
        EXPECT_EQ(m->code, code);
        // The length 13 is the seven bytes of "\Music\" plus the six CP949 bytes of the name, sent
        // low byte first.
        Bytes expected = B({13, 0});
        Append(expected, "\\Music\\" + kHongCp949);
        EXPECT_EQ(m->payload, expected);
        CPeerPathRequest back;
        ASSERT_TRUE(ParsePathRequest(m->payload, &back));
        EXPECT_EQ(back.path, "\\Music\\" + kHong);
    }
    // `PEER_BYE` is not a path request code, so the builder refuses it even with a valid path.
    EXPECT_FALSE(BuildPathRequest(PEER_BYE, "\\"));
}

TEST(PeerCodecTest, PathOf260BytesPassesAnd261IsRefused) {
    // One backslash plus 259 letters is exactly 260 bytes, the largest path allowed.
    EXPECT_TRUE(BuildPathRequest(PEER_LIST_REQUEST, "\\" + std::string(259, 'a')));
    EXPECT_FALSE(BuildPathRequest(PEER_LIST_REQUEST, "\\" + std::string(260, 'a')));
    // Limits count CP949 bytes, not UTF-8 bytes: 130 Hangul are 260 bytes.
    std::string hangul;
    for (int i = 0; i < 130; ++i)
        hangul += "가";
    EXPECT_TRUE(BuildPathRequest(PEER_LIST_REQUEST, hangul));
}

TEST(PeerCodecTest, DownloadRequestLayoutAndRoundTrip) {
    CPeerDownloadRequest req;
    req.ticket = 0x1122334455667788ULL;
    req.ticketValue = 7;
    req.offset = 5'000'000'000ULL;
    req.path = "\\A\\B\\\\x.txt";
    auto m = BuildDownloadRequest(req);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->code, PEER_DOWNLOAD_REQUEST);
    // The first eight bytes are the ticket, low byte first. Then come the value 7 as four bytes
    // and 5,000,000,000 = 0x012A05F200 as eight bytes. The path length 11 follows.
    Bytes expected = B({0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 7, 0, 0, 0,
                        0x00, 0xF2, 0x05, 0x2A, 0x01, 0, 0, 0, 11, 0});
    Append(expected, req.path);
    EXPECT_EQ(m->payload, expected);

    CPeerDownloadRequest back;
    ASSERT_TRUE(ParseDownloadRequest(m->payload, &back));
    EXPECT_EQ(back.ticket, req.ticket);
    EXPECT_EQ(back.ticketValue, 7u);
    EXPECT_EQ(back.offset, req.offset);
    EXPECT_EQ(back.path, req.path);
}

TEST(PeerCodecTest, UploadStartCarriesSixtyFourBitSizeAndTerminator) {
    auto m = BuildUploadStart({"\\Up\\big.iso", 5'000'000'000ULL});
    ASSERT_TRUE(m);
    // Two length bytes, eight size bytes, the 11-byte path and one terminator make 22.
    EXPECT_EQ(m->payload.size(), 11u + 11u);
    EXPECT_EQ(m->payload.back(), 0);
    CPeerUploadStart back;
    ASSERT_TRUE(ParseUploadStart(m->payload, &back));
    EXPECT_EQ(back.size, 5'000'000'000ULL);
    EXPECT_EQ(back.path, "\\Up\\big.iso");
    // The terminator is not needed to read the request.
    m->payload.pop_back();
    ASSERT_TRUE(ParseUploadStart(m->payload, &back));
    EXPECT_EQ(back.path, "\\Up\\big.iso");
}

TEST(PeerCodecTest, FolderListingRequestRoundTrip) {
    auto m = BuildFolderListingRequest({"\\Music\\" + kHong, kHong});
    ASSERT_TRUE(m);
    // The two lengths, 13 for the path and 6 for the local name, both come before the two texts.
    Bytes expected = B({13, 0, 6, 0});
    Append(expected, "\\Music\\" + kHongCp949);
    Append(expected, kHongCp949);
    EXPECT_EQ(m->payload, expected);
    CPeerFolderListingRequest back;
    ASSERT_TRUE(ParseFolderListingRequest(m->payload, &back));
    EXPECT_EQ(back.path, "\\Music\\" + kHong);
    EXPECT_EQ(back.localName, kHong);
}

TEST(PeerCodecTest, HelloAnswerAcceptedWithWelcome) {
    CPeerMessage m = BuildHelloAccepted(0x01020304, "어서오세요");
    EXPECT_EQ(m.code, PEER_HELLO_ANSWER);
    // One status byte, a four-byte account value, a two-byte welcome length, then the ten CP949
    // bytes of five Hangul.
    ASSERT_EQ(m.payload.size(), 7u + 10u);
    EXPECT_EQ(m.payload[0], 0);
    // Byte 1 is 0x04, the low byte of 0x01020304, so the value is sent low byte first right after
    // the status.
    EXPECT_EQ(m.payload[1], 0x04);
    EXPECT_EQ(m.payload[5], 10);
    CPeerHelloAnswer back;
    ASSERT_TRUE(ParseHelloAnswer(m.payload, &back));
    EXPECT_EQ(back.status, PEER_OK);
    EXPECT_EQ(back.accountValue, 0x01020304u);
    EXPECT_EQ(back.welcome, "어서오세요");
}

TEST(PeerCodecTest, WelcomeTravelsOnlyBelowTwoThousandBytes) {
    struct Case {
        std::string welcome;
        std::size_t sent;
    } cases[] = {
        {"", 0},
        {std::string(1999, 'w'), 1999},
        {std::string(2000, 'w'), 0},
        {"\xF0\x9F\x8E\xB5", 0}, // no CP949 form
    };
    for (const Case& c : cases) {
        CPeerMessage m = BuildHelloAccepted(1, c.welcome);
        // A welcome of 2000 bytes or more, or one with no CP949 form, is left out instead of
        // failing the answer: only the seven fixed bytes remain.
        EXPECT_EQ(m.payload.size(), 7u + c.sent);
        CPeerHelloAnswer back;
        ASSERT_TRUE(ParseHelloAnswer(m.payload, &back));
        EXPECT_EQ(back.welcome.size(), c.sent);
    }
}

TEST(PeerCodecTest, HelloRefusalIs2007BytesWhateverTheStatus) {
    for (std::uint8_t status : {PEER_DENIED, PEER_LIMIT_REACHED, PEER_BAD_TYPE}) {
        CPeerMessage m = BuildHelloRefused(status);
        ASSERT_EQ(m.payload.size(), 2007u);
        EXPECT_EQ(m.payload[0], status);
        // Everything but the status byte is zero, which shows each status here is non-zero.
        EXPECT_EQ(std::count(m.payload.begin(), m.payload.end(), 0), 2006);
        CPeerHelloAnswer back;
        ASSERT_TRUE(ParseHelloAnswer(m.payload, &back));
        EXPECT_EQ(back.status, status);
    }
    // A refusal of another length is broken.
    CPeerHelloAnswer back;
    // A refusal must be 2007 bytes, so a lone status byte is broken.
    EXPECT_EQ(ParseHelloAnswer(B({249}), &back).Error(), EPeerDecodeError::WrongSize);
}

TEST(PeerCodecTest, ListHeaders) {
    CPeerMessage root = BuildListHeaderRoot();
    EXPECT_EQ(root.code, PEER_LIST_HEADER);
    EXPECT_EQ(root.payload, B({1, 1, 0, '\\', 0, 0, 0}));
    CPeerListHeader back;
    ASSERT_TRUE(ParseListHeader(root.payload, &back));
    EXPECT_TRUE(back.root);
    EXPECT_EQ(back.path, "\\");

    auto folder = BuildListHeaderFolder("\\Music\\" + kHong);
    ASSERT_TRUE(folder);
    ASSERT_TRUE(ParseListHeader(folder->payload, &back));
    EXPECT_FALSE(back.root);
    EXPECT_EQ(back.path, "\\Music\\" + kHong);
}

TEST(PeerCodecTest, SharedFolderRecord) {
    auto m = BuildSharedFolder({"음악", "좋은 노래", 1 | 2 | 8});
    ASSERT_TRUE(m);
    EXPECT_EQ(m->code, PEER_SHARED_FOLDER);
    // Name length 4 and description length 9 (two Hangul, a space, two Hangul) come first; the
    // permissions 1|2|8 = 11 follow as 11 0 0 0.
    Bytes expected = B({4, 0, 9, 0, 11, 0, 0, 0, 0});
    Append(expected, "\xC0\xBD\xBE\xC7");
    Append(expected, "\xC1\xC1\xC0\xBA \xB3\xEB\xB7\xA1");
    EXPECT_EQ(m->payload, expected);
    CPeerSharedFolder back;
    ASSERT_TRUE(ParseSharedFolder(m->payload, &back));
    EXPECT_EQ(back.name, "음악");
    EXPECT_EQ(back.description, "좋은 노래");
    EXPECT_EQ(back.permissions, 11);
    // A description too long for one packet gives no record.
    EXPECT_FALSE(BuildSharedFolder({"a", std::string(kPeerMaxPayload, 'd'), 1}));
}

TEST(PeerCodecTest, FolderEntryWithTime) {
    CPeerFolderEntry e;
    e.name = kHong + ".mp3";
    e.size = 0x100000000ULL;
    e.time = CPeerSystemTime::FromUtc(std::timespec{1110812966, 0});
    e.type = PEER_ENTRY_FILE;
    auto m = BuildFolderEntry(e);
    ASSERT_TRUE(m);
    // 27 fixed bytes plus the ten bytes of "홍길동.mp3" (six CP949 bytes and ".mp3").
    ASSERT_EQ(m->payload.size(), 27u + 10u);
    EXPECT_EQ(m->payload[0], 10);
    // The size 0x100000000 starts at offset 2, so its fifth byte, at offset 6, is 1.
    EXPECT_EQ(m->payload[6], 1); // high half of the 64-bit size
    EXPECT_EQ(m->payload[26], PEER_ENTRY_FILE);
    CPeerFolderEntry back;
    ASSERT_TRUE(ParseFolderEntry(m->payload, &back));
    EXPECT_EQ(back.name, e.name);
    EXPECT_EQ(back.size, e.size);
    EXPECT_EQ(back.time, e.time);
    EXPECT_EQ(back.type, PEER_ENTRY_FILE);

    // The leading ".." row: folder type, size and time zero.
    auto up = BuildFolderEntry({"..", 0, {}, PEER_ENTRY_FOLDER});
    ASSERT_TRUE(up);
    Bytes expected(27, 0);
    expected[0] = 2;
    // The ".." row has name length 2 at offset 0 and type 1 (folder) at offset 26; everything
    // between is zero.
    expected[26] = 1;
    Append(expected, "..");
    EXPECT_EQ(up->payload, expected);
}

TEST(PeerCodecTest, ServerStatus) {
    CPeerMessage m = BuildServerStatus({3, 6, 125});
    EXPECT_EQ(m.code, PEER_SERVER_STATUS);
    // Three 32-bit counts, each sent low byte first.
    EXPECT_EQ(m.payload, B({3, 0, 0, 0, 6, 0, 0, 0, 125, 0, 0, 0}));
    CPeerServerStatus back;
    ASSERT_TRUE(ParseServerStatus(m.payload, &back));
    EXPECT_EQ(back.downloadSessions, 3u);
    EXPECT_EQ(back.downloadLimit, 6u);
    EXPECT_EQ(back.uploadSpeedKBps, 125u);
}

TEST(PeerCodecTest, FileInfoLengthDependsOnTheStatus) {
    struct Case {
        std::uint8_t status;
        std::size_t length;
        std::uint64_t size;
        std::uint32_t rights;
    } cases[] = {
        {PEER_OK, 13, 12345, 3},
        {PEER_NO_DOWNLOAD_RIGHT, 13, 0, 0}, // size and rights zeroed
        {PEER_BAD_PATH, 1, 0, 0},
        {PEER_NO_FILE, 1, 0, 0},
    };
    for (const Case& c : cases) {
        // The same size 12345 and rights 3 go to every case, so any zeros come from the builder's
        // handling of the status.
        CPeerMessage m = BuildFileInfo({c.status, 12345, 3});
        EXPECT_EQ(m.code, PEER_FILE_INFO);
        ASSERT_EQ(m.payload.size(), c.length) << int(c.status);
        CPeerFileInfo back;
        ASSERT_TRUE(ParseFileInfo(m.payload, &back));
        EXPECT_EQ(back.status, c.status);
        EXPECT_EQ(back.size, c.size);
        EXPECT_EQ(back.permissions, c.rights);
    }
}

TEST(PeerCodecTest, StatusAndOffsetAnswers) {
    std::uint8_t status = 0;
    CPeerMessage dl = BuildDownloadAnswer(PEER_TICKET_REFUSED);
    EXPECT_EQ(dl.code, PEER_DOWNLOAD_ANSWER);
    ASSERT_TRUE(ParseStatusOnly(dl.payload, &status));
    EXPECT_EQ(status, PEER_TICKET_REFUSED);

    CPeerMessage lf = BuildListingFailure(PEER_BAD_TYPE);
    EXPECT_EQ(lf.code, PEER_LISTING_FAILURE);
    // `PEER_BAD_TYPE` is -5, which as an unsigned byte is 256 - 5 = 251.
    EXPECT_EQ(lf.payload, B({251}));

    CPeerMessage ua = BuildUploadAnswer({PEER_OK, 5'000'000'000ULL});
    EXPECT_EQ(ua.code, PEER_UPLOAD_ANSWER);
    CPeerOffsetAnswer back;
    ASSERT_TRUE(ParseOffsetAnswer(ua.payload, &back));
    EXPECT_EQ(back.offset, 5'000'000'000ULL);

    CPeerMessage usa = BuildUploadStartAnswer({PEER_CANNOT_WRITE, 99});
    EXPECT_EQ(usa.code, PEER_UPLOAD_START_ANSWER);
    // `PEER_CANNOT_WRITE` goes out as 250, and the offset 99 is replaced with eight zero bytes.
    EXPECT_EQ(usa.payload, B({250, 0, 0, 0, 0, 0, 0, 0, 0})); // offset 0 on refusal
}

TEST(PeerCodecTest, FolderSummaryAndRefusal) {
    auto m = BuildFolderSummary({PEER_OK, 2000, 12, 1ULL << 40, "\\Music"});
    ASSERT_TRUE(m);
    EXPECT_EQ(m->code, PEER_FOLDER_SUMMARY);
    // 19 fixed bytes plus the six bytes of "\Music".
    EXPECT_EQ(m->payload.size(), 19u + 6u);
    CPeerFolderSummary back;
    ASSERT_TRUE(ParseFolderSummary(m->payload, &back));
    EXPECT_EQ(back.files, 2000u);
    EXPECT_EQ(back.folders, 12u);
    EXPECT_EQ(back.totalSize, 1ULL << 40);
    EXPECT_EQ(back.path, "\\Music");

    auto refusal = BuildFolderSummaryRefusal(PEER_NO_FILE, "\\");
    ASSERT_TRUE(refusal);
    // The refusal keeps the 19-byte layout. The status 254 comes first, then four 0xFF bytes and
    // twelve zeros, with path length 1 at offset 17 before the backslash.
    EXPECT_EQ(refusal->payload, B({254, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, '\\'}));
}

TEST(PeerCodecTest, FolderFileWithDoubledBackslashRoundTrips) {
    auto m = BuildFolderFile({77, "Live\\C", "\\A\\B\\\\C\\x.txt"});
    ASSERT_TRUE(m);
    EXPECT_EQ(m->code, PEER_FOLDER_FILE);
    // The size 77 is sent as eight bytes, followed by the local folder length 6 and the path
    // length 13.
    Bytes expected = B({77, 0, 0, 0, 0, 0, 0, 0, 6, 0, 13, 0});
    Append(expected, "Live\\C");
    Append(expected, "\\A\\B\\\\C\\x.txt");
    EXPECT_EQ(m->payload, expected);
    CPeerFolderFile back;
    ASSERT_TRUE(ParseFolderFile(m->payload, &back));
    EXPECT_EQ(back.size, 77u);
    EXPECT_EQ(back.localFolder, "Live\\C");
    EXPECT_EQ(back.path, "\\A\\B\\\\C\\x.txt");
    // The path that came back is a valid request path again.
    auto again = BuildPathRequest(PEER_FILE_INFO_REQUEST, back.path);
    ASSERT_TRUE(again);
    CPeerPathRequest req;
    ASSERT_TRUE(ParsePathRequest(again->payload, &req));
    EXPECT_EQ(req.path, "\\A\\B\\\\C\\x.txt");
    // A deep file whose virtual path would pass 260 bytes cannot be named.
    EXPECT_FALSE(BuildFolderFile({1, "x", "\\" + std::string(260, 'p')}));
}

} // namespace
} // namespace velodar

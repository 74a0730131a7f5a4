#include "engine/badword/BadWordDB.h"
#include "engine/core/EventSink.h"
#include "engine/link/Clipboard.h"
#include "engine/link/Link.h"
#include "engine/link/LinkOpener.h"
#include "engine/serverlist/ServerList.h"
#include "engine/util/VirtualPath.h"
#include "platform/text/Cp949.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <arpa/inet.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace velodar {
namespace {

// Each case says only whether a link comes back. The scheme and the kind word match in any case, a
// server link needs a '|' after the user ID, and an extra field or another scheme refuses the
// text.
TEST(LinkParse, ServerLinkForms) {
    struct Case {
        const char* text;
        bool parses;
    } cases[] = {
        {"VEL://|SERVER|user1|/", true}, {"vel://|server|user1|/", true}, {"Vel://|Server|user1|", true},
        {"vel://|server|user1", false},  {"vel://|server|user1|x|/", false}, {"http://|server|user1|/", false},
        {"vel://|server", false},        {"", false},
    };
    for (const auto& c : cases) {
        std::unique_ptr<CLink> link = ParseLink(c.text);
        ASSERT_EQ(link != nullptr, c.parses) << c.text;
        if (link) {
            // Type 0 is the server kind, and for it only the server view is non-null.
            EXPECT_EQ(link->GetType(), 0);
            ASSERT_NE(link->AsServerLink(), nullptr);
            EXPECT_EQ(link->AsFileLink(), nullptr);
            EXPECT_EQ(link->AsServerLink()->GetUserId(), "user1");
        }
    }
    // ParseLink takes a null text and returns no link.
    EXPECT_EQ(ParseLink(nullptr), nullptr);
}

// Blanks in the folder and file name go on the wire as '*' and come back as spaces. 3000000000 is
// above the 32-bit signed range, so the size must be kept as a 64-bit value.
TEST(LinkParse, FileLinkRoundTripKeepsBlanksAndLargeSize) {
    const std::string text = MakeFileLink("user2", "\\my docs", "a b.txt", 3000000000LL);
    EXPECT_EQ(text, "vel://|file|user2|\\my*docs|a*b.txt|3000000000|/");
    std::unique_ptr<CLink> link = ParseLink(text.c_str());
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->GetType(), 1);
    CFileLink* f = link->AsFileLink();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetUserId(), "user2");
    EXPECT_EQ(f->GetFolderPath(), "\\my docs");
    EXPECT_EQ(f->GetFileName(), "a b.txt");
    EXPECT_EQ(f->GetSize(), 3000000000LL);

    // UTF-8 Korean fields come through MakeFileLink and ParseLink unchanged, blanks included.
    std::unique_ptr<CLink> korean = ParseLink(MakeFileLink("사용자", "\\음악 모음", "노래 1.mp3", 5).c_str());
    ASSERT_NE(korean, nullptr);
    EXPECT_EQ(korean->AsFileLink()->GetFileName(), "노래 1.mp3");
    EXPECT_EQ(korean->AsFileLink()->GetFolderPath(), "\\음악 모음");
}

// Each text either has no valid sixth field or uses another scheme; the size must be a
// non-negative decimal that fits in 64 bits.
TEST(LinkParse, FileLinkRefusals) {
    const char* refused[] = {
        "vel://|file|u|\\d|n|/",             // five fields
        "vel://|file|u|\\d|n|-1|/",          // negative size
        "vel://|file|u|\\d|n|12abc|/",       // not a number
        "vel://|file|u|\\d|n||/",            // empty size
        "vel://|file|u|\\d|n|99999999999999999999|/", // beyond 64 bits
        "ftp://|file|u|\\d|n|1|/",
    };
    for (const char* t : refused)
        EXPECT_EQ(ParseLink(t), nullptr) << t;
    // Text after the sixth field is not looked at.
    std::unique_ptr<CLink> extra = ParseLink("VEL://|FILE|u|\\d|n|7|junk|more|/");
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(extra->AsFileLink()->GetSize(), 7);
}

// Over-long fields are truncated: the file name and folder to 260 bytes, the user ID to 20.
TEST(LinkParse, LongFieldsAreCut) {
    const std::string longName(300, 'n'), longFolder = "\\" + std::string(300, 'f'), longId(30, 'i');
    std::unique_ptr<CLink> link = ParseLink(MakeFileLink(longId, longFolder, longName, 1).c_str());
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->AsFileLink()->GetFileName().size(), 260u);
    EXPECT_EQ(link->AsFileLink()->GetFolderPath().size(), 260u);
    EXPECT_EQ(link->AsFileLink()->GetUserId().size(), 20u);
    // Korean is cut by its two-byte wire form, never inside a character.
    std::string korean;
    for (int i = 0; i < 140; ++i)
        korean += "가";
    link = ParseLink(MakeFileLink("u", "\\d", korean, 1).c_str());
    ASSERT_NE(link, nullptr);
    // Each "가" is 3 UTF-8 bytes but 2 wire bytes. So 260 wire bytes hold 130 characters, which
    // come back as 130 × 3 = 390 UTF-8 bytes; the 140 given would need 280 wire bytes.
    EXPECT_EQ(link->AsFileLink()->GetFileName().size(), 130u * 3);
}

TEST(LinkBuild, ServerLinks) {
    EXPECT_EQ(MakeServerLink("user1"), "vel://|server|user1|/");
    // The HTML form wraps the link in an anchor whose text is the user ID plus a fixed suffix,
    // followed by one blank.
    EXPECT_EQ(MakeServerLinkHtml("user1"), "<A HREF=vel://|server|user1|/>user1의 서버</A> ");
}

// '<' and '>' reach the HTML only as "&lt;" and "&gt;", in the link target and in the anchor text
// alike. Blanks in the target still become '*'.
TEST(LinkBuild, HtmlEscapesHostileText) {
    const std::string html = MakeServerLinkHtml("<b>x");
    EXPECT_EQ(html.find("<b>"), std::string::npos);
    EXPECT_NE(html.find("&lt;b&gt;x의 서버"), std::string::npos);

    const std::string file = MakeFileLinkHtml("u", "\\d", "a b<script>.txt", 10);
    EXPECT_EQ(file, "<A HREF=vel://|file|u|\\d|a*b&lt;script&gt;.txt|10|/>a b&lt;script&gt;.txt</A>");
    // No double or single quote survives into the HTML, so a name cannot close an attribute.
    EXPECT_EQ(MakeFileLinkHtml("u", "\\d", "x\"y&'z", 1).find_first_of("\"'"), std::string::npos);
}

// "%" plus two hex digits of either case becomes that byte. A '%' with fewer than two hex digits
// after it is kept as it stands, as in "%zz" or a trailing "%4".
TEST(LinkUnescape, Table) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"%41%zz%4", "A%zz%4"}, {"%7C%7c", "||"}, {"abc", "abc"}, {"%", "%"}, {"%4", "%4"}, {"%e1%EB", "\xe1\xeb"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UrlUnescape(c.in), c.out) << c.in;
    // "%257c" unescapes to "%7c", which the outside-link rule turns into "|".
    EXPECT_EQ(PrepareOutsideLink("vel://%257cserver%7Cu1|/"), "vel://|server|u1|/");
    EXPECT_TRUE(IsHexDigit('f'));
    EXPECT_FALSE(IsHexDigit('g'));
}

// Fails the first failFirst calls while counting every call, and keeps the text of the first call
// that succeeds.
struct FakeClipboard : IClipboard {
    bool SetText(const std::string& text) override {
        ++calls;
        if (calls <= failFirst)
            return false;
        held = text;
        return true;
    }
    int calls = 0, failFirst = 0;
    std::string held;
};

// With no clipboard installed the copy fails at once. A failing clipboard is retried, but never
// more than kClipboardAttempts times.
TEST(LinkClipboard, RetriesThenGivesUp) {
    EXPECT_FALSE(CopyToClipboard("x")); // none installed
    FakeClipboard busy;
    busy.failFirst = 2;
    SetClipboard(&busy);
    // Two failures are within the bound, so the third call stores the text.
    EXPECT_TRUE(CopyToClipboard("vel://|server|u|/"));
    EXPECT_EQ(busy.held, "vel://|server|u|/");
    FakeClipboard never;
    never.failFirst = 1000;
    SetClipboard(&never);
    EXPECT_FALSE(CopyToClipboard("y"));
    EXPECT_EQ(never.calls, kClipboardAttempts);
    // The installed clipboard is a global pointer to a local object, so it is cleared before that
    // object goes out of scope.
    SetClipboard(nullptr);
}

// A link's file name and folder are read by the peer-name rule: the name as
// one plain name, the folder as a folder on the peer's server.
TEST(LinkPaths, DownloadFolderRule) {
    // The name mode accepts one plain name: no separator, colon, control byte, "." or "..",
    // nothing the wire form cannot carry, and at most 260 bytes. The folder mode needs a leading
    // '\' and at most 260 bytes in all, so "\" plus 260 bytes fails.
    struct Case {
        std::string text;
        bool name, folder;
    } cases[] = {
        {"a.txt", true, false},        {"..", false, false},     {".", false, false},
        {"", false, false},            {"a\\..\\b", false, false}, {"c:x", false, false},
        {"/etc/passwd", false, false}, {"a/b", false, false},    {"\\", false, true},
        {"\\Movies", false, true},     {"\\Movies\\old\\", false, true}, {"\\Movies\\..", false, false},
        {"\\..\\..\\etc", false, false}, {"\\C:\\x", false, false},
        {"Movies", true, false},       {"x\ny", false, false},   {"영화.avi", true, false},
        // Empty and "." components are skipped, '/' separates as '\' does.
        {"\\a\\\\b", false, true},     {"\\Movies/./old", false, true}, {"\\Movies/../x", false, false},
        // Nothing that could not be asked for on the wire.
        {"\xf0\x9f\x98\x80.avi", false, false}, {"\\\xf0\x9f\x98\x80", false, false},
        {std::string(260, 'n'), true, false}, {std::string(261, 'n'), false, false},
        {"\\" + std::string(260, 'f'), false, false}, {"a\x7f", false, false},
    };
    // Every text is checked under both modes, so a valid name is also shown not to pass as a
    // folder, and the reverse.
    for (const auto& c : cases) {
        EXPECT_EQ(SplitPeerName(c.text, EPeerName::Name), c.name) << c.text;
        EXPECT_EQ(SplitPeerName(c.text, EPeerName::RemoteFolder), c.folder) << c.text;
    }
}

// Records each request as one '|'-joined line. The port arrives in network order and is shown in
// host order via ntohs; the address is shown as its raw 32-bit value.
struct RecordingOpener : ILinkOpener {
    void RequestDownload(const std::string& userId, const std::string& folderPath, const std::string& fileName,
                         int64_t size, uint32_t address, uint16_t tcpPort) override {
        downloads.push_back(userId + "|" + folderPath + "|" + fileName + "|" + std::to_string(size) + "|" +
                            std::to_string(address) + "|" + std::to_string(ntohs(tcpPort)));
    }
    void ExplorePeer(uint32_t address, uint16_t tcpPort, const std::string& userId) override {
        explored.push_back(userId + "|" + std::to_string(address) + "|" + std::to_string(ntohs(tcpPort)));
    }
    std::vector<std::string> downloads, explored;
};

// Keeps each log line as "kind:text", so a test can compare both parts at once.
struct LogSink : IEventSink {
    void AddLog(const std::string& text, int kind) override { lines.push_back(std::to_string(kind) + ":" + text); }
    std::vector<std::string> lines;
};

class LinkOpenTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_pServerList = &list;
        SetEventSink(&sink);
        // The first listed server is "owner" at loopback, TCP port 4321, with address and port
        // stored in network byte order.
        CServerRecord r{};
        r.channel = 1;
        std::memcpy(r.userId, "owner", 5);
        r.address = htonl(INADDR_LOOPBACK);
        r.tcpPort = htons(4321);
        ASSERT_TRUE(list.Add(&r));
        CServerRecord k{};
        k.channel = 0;
        // PutFixedField must write at least one byte. ServerLinkBrowses later finds this user from
        // its UTF-8 form, percent-escaped in a link.
        ASSERT_GT(PutFixedField(k.userId, sizeof k.userId, "김철수"), 0); // filed in CP949
        k.address = htonl(INADDR_LOOPBACK);
        k.tcpPort = htons(777);
        ASSERT_TRUE(list.Add(&k));

        sqlite3* db = nullptr;
        path = (dir / kBadWordFile).string();
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        // Each badword row holds a word and a class. The tests show that the first word refuses a
        // download and the second does not.
        sqlite3_exec(db,
                     "CREATE TABLE badword(oneword, req); INSERT INTO badword VALUES('warez','협회');"
                     "INSERT INTO badword VALUES('야동','음란물');",
                     nullptr, nullptr, nullptr);
        sqlite3_close(db);
        badwords = std::make_unique<CBadWordDB>(path);
        // The globals point into this fixture's members, so TearDown clears them before those
        // members are destroyed.
        g_pBadWordDB = badwords.get();
    }
    void TearDown() override {
        g_pBadWordDB = nullptr;
        g_pServerList = nullptr;
        SetEventSink(nullptr);
    }

    test::TempDir dir;
    std::string path;
    CServerList list;
    LogSink sink;
    RecordingOpener opener;
    std::unique_ptr<CBadWordDB> badwords;
};

TEST_F(LinkOpenTest, FileLinkQueuesDownloadFromListedServer) {
    // The separators after the scheme come as "%7c" and "%7C" and still parse. '*' turns back into
    // blanks, and the listed server's address and port 4321 are passed on.
    EXPECT_EQ(OpenLinkText("vel://%7cfile%7Cowner|\\my*docs|a*b.txt|3000000000|/", opener), ELinkOpen::Done);
    ASSERT_EQ(opener.downloads.size(), 1u);
    EXPECT_EQ(opener.downloads[0],
              "owner|\\my docs|a b.txt|3000000000|" + std::to_string(htonl(INADDR_LOOPBACK)) + "|4321");
}

TEST_F(LinkOpenTest, ServerLinkBrowses) {
    EXPECT_EQ(OpenLinkText("VEL://|SERVER|owner|/", opener), ELinkOpen::Done);
    ASSERT_EQ(opener.explored.size(), 1u);
    // The ID is percent-escaped UTF-8 for the user filed in CP949. explored[1] carries port 777
    // from that user's record.
    EXPECT_EQ(OpenLinkText("vel://|server|%EA%B9%80%EC%B2%A0%EC%88%98|/", opener), ELinkOpen::Done);
    ASSERT_EQ(opener.explored.size(), 2u);
    EXPECT_EQ(opener.explored[1], "김철수|" + std::to_string(htonl(INADDR_LOOPBACK)) + "|777");
    // An ID that is not listed returns UnknownUser and logs kLinkUserNotListed with kind 2.
    EXPECT_EQ(OpenLinkText("vel://|server|nobody|/", opener), ELinkOpen::UnknownUser);
    ASSERT_FALSE(sink.lines.empty());
    EXPECT_EQ(sink.lines.back(), std::string("2:") + kLinkUserNotListed);
}

// Every case is refused before the opener is called. The causes are a name or folder failing the
// peer-name rule (also after unescaping, as with "%2e%2e"), a word of the refusing class, an
// unlisted user, or a text that does not parse.
TEST_F(LinkOpenTest, HostileOrListedNamesQueueNothing) {
    struct Case {
        std::string text;
        ELinkOpen result;
    } cases[] = {
        {"vel://|file|owner|\\d|..|1|/", ELinkOpen::HostileName},
        {"vel://|file|owner|\\d|..\\..\\.bashrc|1|/", ELinkOpen::HostileName},
        {"vel://|file|owner|\\d|/etc/passwd|1|/", ELinkOpen::HostileName},
        {"vel://|file|owner|\\..\\..|x.txt|1|/", ELinkOpen::HostileName},
        {"vel://|file|owner|C:\\Windows|x.txt|1|/", ELinkOpen::HostileName},
        {"vel://|file|owner|\\d|%2e%2e|1|/", ELinkOpen::HostileName},
        {"vel://|file|owner|\\d|a:b.avi|1|/", ELinkOpen::HostileName},
        {"vel://|file|owner|\\d|a%01b.avi|1|/", ELinkOpen::HostileName},
        {"vel://|file|owner|\\d|a\\b.avi|1|/", ELinkOpen::HostileName},
        {"vel://|file|owner|\\d\\..|x.avi|1|/", ELinkOpen::HostileName},
        {"vel://|file|owner|\\d|new_warez_(1).avi|1|/", ELinkOpen::BadWord},
        {"vel://|file|nobody|\\d|x.avi|1|/", ELinkOpen::UnknownUser},
        {"vel://|file|owner|\\d|x.avi|-5|/", ELinkOpen::NotParsed},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OpenLinkText(c.text, opener), c.result) << c.text;
    EXPECT_TRUE(opener.downloads.empty());
    // An obscene-class word alone does not refuse a download.
    EXPECT_EQ(OpenLinkText("vel://|file|owner|\\d|야동.avi|1|/", opener), ELinkOpen::Done);
    EXPECT_EQ(opener.downloads.size(), 1u);
    // Folders as peers write them: '/' separates, "." and empty parts are
    // skipped; the folder goes to the queue as the link gave it.
    EXPECT_EQ(OpenLinkText("vel://|file|owner|\\d/./sub\\\\x|x.avi|1|/", opener), ELinkOpen::Done);
    ASSERT_EQ(opener.downloads.size(), 2u);
    // The queued folder keeps its "/./" and "\\" exactly as given, even though the rule checked it
    // with those parts skipped.
    EXPECT_EQ(opener.downloads[1], "owner|\\d/./sub\\\\x|x.avi|1|" + std::to_string(htonl(INADDR_LOOPBACK)) + "|4321");
    // A name of exactly 260 bytes is the longest that still queues.
    EXPECT_EQ(OpenLinkText("vel://|file|owner|\\d|" + std::string(260, 'n') + "|1|/", opener), ELinkOpen::Done);
    EXPECT_EQ(opener.downloads.size(), 3u);
}

// A size beyond 64 bits queues nothing and says so, naming the file; the
// largest size that fits is queued as it stands.
TEST_F(LinkOpenTest, ASizeBeyondSixtyFourBitsIsRefusedWithALogLine) {
    // These sizes run from 2^63, the first value past the signed 64-bit range, up to values past
    // the unsigned range. Each text is written with blanks as '*', which the log line shows as
    // blanks.
    const char* refused[] = {
        "vel://|file|owner|\\d|big*one.bin|9223372036854775808|/",
        "vel://|file|owner|\\d|big*one.bin|18446744073709551615|/",
        "VEL://|FILE|owner|\\d|big*one.bin|99999999999999999999999|/",
        "vel://%7cfile%7cowner|\\d|big*one.bin|18446744073709551616|/",
    };
    for (const char* text : refused) {
        // The sink is cleared per text, so each one must add exactly one line.
        sink.lines.clear();
        EXPECT_EQ(OpenLinkText(text, opener), ELinkOpen::BadSize) << text;
        EXPECT_EQ(sink.lines, std::vector<std::string>{"4:'big one.bin' 은 크기가 너무 커서 받을수 없는 파일 링크입니다."})
            << text;
    }
    EXPECT_TRUE(opener.downloads.empty());
    // Not sizes at all stay texts that are no link, as before.
    sink.lines.clear();
    // A negative size, an exponent, a file link with five fields and a server link with an extra
    // field are not links at all. They return NotParsed and log nothing.
    for (const char* text : {"vel://|file|owner|\\d|x|-99999999999999999999|/", "vel://|file|owner|\\d|x|1e99|/",
                             "vel://|file|owner|\\d|99999999999999999999|/", "vel://|server|99999999999999999999|x|/"})
        EXPECT_EQ(OpenLinkText(text, opener), ELinkOpen::NotParsed) << text;
    EXPECT_TRUE(sink.lines.empty());
    // 2^63 − 1, the largest signed 64-bit value, is queued unchanged.
    EXPECT_EQ(OpenLinkText("vel://|file|owner|\\d|x.bin|9223372036854775807|/", opener), ELinkOpen::Done);
    ASSERT_EQ(opener.downloads.size(), 1u);
    EXPECT_EQ(opener.downloads[0].rfind("owner|\\d|x.bin|9223372036854775807|", 0), 0u);
}

} // namespace
} // namespace velodar

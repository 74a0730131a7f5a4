// The browse session against a scripted raw server: refusals, the start
// path, the welcome text, and hostile or malformed answers.
#include "BrowseFixture.h"

namespace velodar {
namespace {

using test::BrowseTest;
using test::CRawPeer;
using Bytes = std::vector<std::uint8_t>;

// Little-endian field writers, low byte first: U16(0x1234) appends 0x34 and then 0x12. Every
// payload builder below lays out its fields this way.
void U16(Bytes& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void U32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void U64(Bytes& b, std::uint64_t v) {
    for (int i = 0; i < 8; ++i)
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void Text(Bytes& b, const std::string& s) {
    b.insert(b.end(), s.begin(), s.end());
}

// Hello answer: status byte 0 (accepted), a 4-byte account, a 16-bit text length and the text. The
// length is written as given, so a test can send one that is negative or does not match the text.
Bytes HelloAnswer(std::uint32_t account, std::int16_t n, const std::string& text) {
    Bytes b{0};
    U32(b, account);
    U16(b, static_cast<std::uint16_t>(n));
    Text(b, text);
    return b;
}
// Header of a folder view: kind byte 0, a 16-bit path length, then the path. The root view uses
// kRootHeader instead.
Bytes FolderHeader(const std::string& path) {
    Bytes b{0};
    U16(b, static_cast<std::uint16_t>(path.size()));
    Text(b, path);
    return b;
}
// Folder entry: name length, 64-bit size, 16 zero bytes and a type byte, which makes 27 fixed
// bytes before the name.
Bytes Entry(const std::string& name, std::uint8_t type, std::uint64_t size = 0) {
    Bytes b;
    U16(b, static_cast<std::uint16_t>(name.size()));
    U64(b, size);
    b.insert(b.end(), 16, 0);
    b.push_back(type);
    Text(b, name);
    return b;
}
// Shared folder: name length, description length, a permission byte and four zero bytes (9 fixed
// bytes), then the name and the description.
Bytes Share(const std::string& name, const std::string& desc, std::uint8_t perm) {
    Bytes b;
    U16(b, static_cast<std::uint16_t>(name.size()));
    U16(b, static_cast<std::uint16_t>(desc.size()));
    b.push_back(perm);
    b.insert(b.end(), 4, 0);
    Text(b, name);
    Text(b, desc);
    return b;
}
// Folder file: 64-bit size and two 16-bit lengths (12 fixed bytes), then the local name and the
// remote path.
Bytes FolderFile(std::uint64_t size, const std::string& local, const std::string& path) {
    Bytes b;
    U64(b, size);
    U16(b, static_cast<std::uint16_t>(local.size()));
    U16(b, static_cast<std::uint16_t>(path.size()));
    Text(b, local);
    Text(b, path);
    return b;
}
// Folder summary: a status byte, the fixed counts 3, 1 and 42, and the path. An accepted summary
// reaches the page as "summary:3,1,42,<path>".
Bytes Summary(std::uint8_t status, const std::string& path) {
    Bytes b{status};
    U32(b, 3);
    U32(b, 1);
    U64(b, 42);
    U16(b, static_cast<std::uint16_t>(path.size()));
    Text(b, path);
    return b;
}
// Server status answer of three 32-bit values, 12 bytes in all, shown on the page as
// "counters:a,b,c".
Bytes Status(std::uint32_t a, std::uint32_t b_, std::uint32_t c) {
    Bytes b;
    U32(b, a);
    U32(b, b_);
    U32(b, c);
    return b;
}
// Root header: kind 1, path length 1, the path "\" and three zero bytes, exactly 7 bytes.
// MalformedAnswersEndTheSession shows that a root header of another size is fatal.
const Bytes kRootHeader{1, 1, 0, '\\', 0, 0, 0};

class BrowseRawTest : public BrowseTest {
protected:
    // Starts a session against the raw peer and accepts its hello.
    void Connect(const std::string& startPath = "\\") {
        // Port 0 means the raw peer is not listening.
        ASSERT_NE(raw.Port(), 0);
        ASSERT_EQ(StartAt(raw.Port(), "peer", startPath), 1);
        // The local side must introduce itself as "me" with a browse session type before the peer
        // answers anything.
        CPeerHello hello;
        ASSERT_TRUE(raw.AcceptHello(&hello));
        EXPECT_EQ(hello.userId, "me");
        EXPECT_EQ(hello.type, PEER_SESSION_BROWSE);
    }
    // Connect, then accept the hello; the session shows the server.
    void ConnectAccepted() {
        Connect();
        ASSERT_TRUE(raw.Send(PEER_HELLO_ANSWER, HelloAnswer(5, 0, "")));
        ASSERT_TRUE(sink.WaitFor("server:peer:5"));
        // With the default start path "\", the only request after acceptance is a listing of the
        // root.
        ASSERT_EQ(raw.RecvListRequest(), std::optional<std::string>("\\"));
    }
    // A status answer with a marker value, and its arrival: everything sent
    // before it has been handled and the session is alive.
    void Marker() {
        // Once this status shows up as counters, the earlier frames have been processed, whether
        // dropped or shown, and the connection is still up.
        ASSERT_TRUE(raw.Send(PEER_SERVER_STATUS, Status(7, 8, 9)));
        ASSERT_TRUE(sink.WaitFor("counters:7,8,9"));
    }

    CRawPeer raw;
};

// A path that starts with a backslash becomes every prefix that ends before a backslash, plus the
// whole path. So a trailing backslash gives both "\music" and "\music\". A path without a leading
// backslash, including the empty one, gives no requests at all.
TEST(BrowseStartPath, RequestsEveryLevelOnTheWay) {
    const struct {
        const char* start;
        std::vector<std::string> requests;
    } cases[] = {
        {"\\", {"\\"}},
        {"\\music\\2005", {"\\", "\\music", "\\music\\2005"}},
        {"\\music\\", {"\\", "\\music", "\\music\\"}},
        {"\\a\\b\\", {"\\", "\\a", "\\a\\b", "\\a\\b\\"}},
        {"music", {}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CPeerBrowser::StartPathRequests(c.start), c.requests) << c.start;
}

TEST_F(BrowseRawTest, ListingWaitsForTheHelloThenFollowsTheStartPath) {
    Connect("\\a\\b\\");
    // Until the hello answer arrives, RequestList returns 0 and sends nothing.
    EXPECT_EQ(browser.RequestList("\\early"), 0); // before the answer: refused locally
    ASSERT_TRUE(raw.Send(PEER_HELLO_ANSWER, HelloAnswer(0, 0, "")));
    for (const char* expected : {"\\", "\\a", "\\a\\b", "\\a\\b\\"})
        EXPECT_EQ(raw.RecvListRequest(), std::optional<std::string>(expected));
    // No request is sent beyond the four levels of the start path.
    EXPECT_TRUE(raw.Silent(100));
    EXPECT_TRUE(browser.HelloAccepted());
    // The return is only checked to be at least -1. The silence that follows is what shows a
    // 261-character path is never sent.
    EXPECT_GE(browser.RequestList(std::string(261, 'x')), -1); // never sent
    EXPECT_TRUE(raw.Silent(100));
}

// Each refusal status ends the session before any listing. Denied, limit reached and bad type each
// add one log2 refusal line, while cannot-write adds none.
TEST_F(BrowseRawTest, RefusedHelloLogsKnownRefusalsAndEnds) {
    const struct {
        std::uint8_t status;
        const char* line; // nullptr: no refusal line
    } cases[] = {
        {PEER_DENIED, "접속하고자하는 서버에서 당신을 접근거부하였습니다. 접속할수 없습니다."},
        {PEER_LIMIT_REACHED, "접속하고자하는 서버에 허용된 접속자가 초과되었습니다. 잠시후 다시 시도해주십시오."},
        {PEER_BAD_TYPE, "상대 서버에 접속중 서비스 장애가 발생했습니다. 잠시후 다시 시도해보세요."},
        {PEER_CANNOT_WRITE, nullptr},
    };
    for (const auto& c : cases) {
        sink.Clear();
        CRawPeer peer;
        ASSERT_EQ(StartAt(peer.Port()), 1);
        ASSERT_TRUE(peer.AcceptHello());
        // A refusal is kPeerHelloRefusalSize bytes, with the status in the first byte and zeros
        // after it.
        Bytes refusal(kPeerHelloRefusalSize, 0);
        refusal[0] = c.status;
        ASSERT_TRUE(peer.Send(PEER_HELLO_ANSWER, refusal));
        ASSERT_TRUE(WaitEnded()) << int(c.status);
        // The start line "... 서버를 탐색합니다." is of the same kind.
        EXPECT_EQ(sink.With("log2:").size(), c.line ? 2u : 1u) << int(c.status);
        if (c.line) {
            EXPECT_TRUE(sink.Has(std::string("log2:") + c.line));
        }
        EXPECT_TRUE(sink.With("server:").empty());
        // nullopt: no list request arrived before the connection closed.
        EXPECT_EQ(peer.RecvListRequest(), std::nullopt); // nothing listed, connection closed
        // Stopped before the next case so the next StartAt begins a fresh session.
        browser.Stop();
    }
}

TEST_F(BrowseRawTest, StartPathWithoutLeadingBackslashEndsAfterTheHello) {
    // A start path without a leading backslash yields no list requests. After the hello the
    // session ends: the welcome text is still shown, but there is no server line and no listing.
    Connect("music");
    ASSERT_TRUE(raw.Send(PEER_HELLO_ANSWER, HelloAnswer(0, 3, "hi!")));
    ASSERT_TRUE(WaitEnded());
    EXPECT_TRUE(sink.Has("welcome:peer:hi!"));
    EXPECT_TRUE(sink.With("server:").empty());
    EXPECT_EQ(raw.RecvListRequest(), std::nullopt);
}

// The welcome text is shown only for an announced length of 1 to 2000. Lengths 0, 2001 and -5 show
// nothing and leave WelcomeText() empty. The hello is still accepted, as the "server:peer:1" line
// shows.
TEST_F(BrowseRawTest, WelcomeTextOnlyWhenOneToTwoThousandBytes) {
    const struct {
        std::int16_t length;
        bool shown;
    } cases[] = {{0, false}, {1, true}, {2000, true}, {2001, false}, {-5, false}};
    for (const auto& c : cases) {
        sink.Clear();
        CRawPeer peer;
        ASSERT_EQ(StartAt(peer.Port()), 1);
        ASSERT_TRUE(peer.AcceptHello());
        // For a negative length no text bytes follow the length field.
        const std::string text(c.length > 0 ? static_cast<std::size_t>(c.length) : 0, 'w');
        ASSERT_TRUE(peer.Send(PEER_HELLO_ANSWER, HelloAnswer(1, c.length, text)));
        ASSERT_TRUE(sink.WaitFor("server:peer:1")) << c.length;
        EXPECT_EQ(sink.Has("welcome:peer:" + text), c.shown) << c.length;
        EXPECT_EQ(sink.With("welcome:").size(), c.shown ? 1u : 0u) << c.length;
        EXPECT_EQ(browser.WelcomeText(), c.shown ? text : "") << c.length;
        browser.Stop();
    }
}

// Names that cannot stand as one safe component, paths that climb out and
// records over the page's buffers never reach the page; the session goes on.
TEST_F(BrowseRawTest, HostileNamesAreDroppedAndTheSessionGoesOn) {
    ConnectAccepted();
    // A header whose path climbs out: it and its entries are dropped.
    ASSERT_TRUE(raw.Send(PEER_LIST_HEADER, FolderHeader("\\Music\\..\\x")));
    ASSERT_TRUE(raw.Send(PEER_FOLDER_ENTRY, Entry("lost.txt", PEER_ENTRY_FILE)));
    // A backslash plus 259 'p' makes a 260-byte path, one too long. That header and the lost2.txt
    // entry after it are dropped until the valid "\Music" header arrives.
    ASSERT_TRUE(raw.Send(PEER_LIST_HEADER, FolderHeader("\\" + std::string(259, 'p'))));
    ASSERT_TRUE(raw.Send(PEER_FOLDER_ENTRY, Entry("lost2.txt", PEER_ENTRY_FILE)));
    ASSERT_TRUE(raw.Send(PEER_LIST_HEADER, FolderHeader("\\Music")));
    // Each of these file names is dropped: climbing, absolute, a drive, '/', a single dot, a
    // control byte, 260 bytes, a colon and two 0xFF bytes.
    for (const std::string& name : {std::string("..\\..\\x"), std::string("/etc/x"), std::string("C:\\x"),
                                    std::string("a/b"), std::string("."), std::string("bad\x01"),
                                    std::string(260, 'n'), std::string("a:b"), std::string("\xff\xff")})
        ASSERT_TRUE(raw.Send(PEER_FOLDER_ENTRY, Entry(name, PEER_ENTRY_FILE)));
    // ".." is dropped as a file but kept as a folder, shown as "entry:..|0|1". The accepted
    // 259-byte name shows the name limit falls between 259 and 260.
    ASSERT_TRUE(raw.Send(PEER_FOLDER_ENTRY, Entry("..", PEER_ENTRY_FILE)));
    ASSERT_TRUE(raw.Send(PEER_FOLDER_ENTRY, Entry("..", PEER_ENTRY_FOLDER)));
    ASSERT_TRUE(raw.Send(PEER_FOLDER_ENTRY, Entry("ok.txt", PEER_ENTRY_FILE, 12)));
    ASSERT_TRUE(raw.Send(PEER_FOLDER_ENTRY, Entry(std::string(259, 'n'), PEER_ENTRY_FILE)));
    // A share that arrives while a folder view is current is dropped.
    ASSERT_TRUE(raw.Send(PEER_SHARED_FOLDER, Share("Music", "", 1))); // not in the root view

    // In the root view, shares named "..", containing a backslash, empty or 261 bytes long are
    // dropped.
    ASSERT_TRUE(raw.Send(PEER_LIST_HEADER, kRootHeader));
    for (const std::string& name : {std::string(".."), std::string("x\\y"), std::string(""), std::string(261, 's')})
        ASSERT_TRUE(raw.Send(PEER_SHARED_FOLDER, Share(name, "d", 1)));
    // "Good" is kept, and its 60-byte description reaches the page cut to 50 bytes.
    ASSERT_TRUE(raw.Send(PEER_SHARED_FOLDER, Share("Good", std::string(60, 'd'), 3)));
    ASSERT_TRUE(raw.Send(PEER_FOLDER_ENTRY, Entry("root-entry", PEER_ENTRY_FILE))); // not in a folder view

    // Accepted remote paths here take the form folder, double backslash, relative part, as in
    // "\A\\x.txt". Each pair breaks the local name or the remote path (climbing, absolute, a
    // drive, no separator, a trailing separator or dot, a control byte), so every one is dropped.
    for (const auto& [local, path] : std::vector<std::pair<std::string, std::string>>{
             {"..\\x", "\\A\\\\x"}, {"\\abs", "\\A\\\\x"}, {"dl\\..", "\\A\\\\x"}, {"C:", "\\A\\\\x"},
             {"dl", "\\A\\..\\x"}, {"dl", "A\\\\x"}, {"dl", "\\A"}, {"dl", "\\A\\x\\"}, {"dl", "\\A\\\\C:x"},
             {"/abs", "\\A\\\\x"}, {"dl/../x", "\\A\\\\x"}, {"dl\x01", "\\A\\\\x"}, {".", "\\A\\\\x"},
             {"dl", "\\A\\\\x/.."}, {"dl", "\\A\\x/"}, {"dl", "\\A\\x\\."}})
        ASSERT_TRUE(raw.Send(PEER_FOLDER_FILE, FolderFile(1, local, path)));
    ASSERT_TRUE(raw.Send(PEER_FOLDER_FILE, FolderFile(5, "dl", "\\A\\\\x.txt")));
    ASSERT_TRUE(raw.Send(PEER_FOLDER_FILE, FolderFile(6, "dl\\sub", "\\A\\\\sub\\y.txt")));
    // As peers written by others send them: '/' separates, "." is skipped.
    ASSERT_TRUE(raw.Send(PEER_FOLDER_FILE, FolderFile(8, "dl/./s2", "\\A\\\\s2/./z.txt")));
    // Padding the record with zero bytes to 533 bytes makes it too large for the page, so it is
    // dropped without ending the session.
    Bytes oversized = FolderFile(7, "dl", "\\A\\\\z.txt");
    oversized.resize(533, 0);
    ASSERT_TRUE(raw.Send(PEER_FOLDER_FILE, oversized));

    // Summaries with status PEER_BAD_PATH, a drive path, a ".." step or the bare root "\" are
    // dropped. Only "\A" and "\A/./B\" reach the page.
    ASSERT_TRUE(raw.Send(PEER_FOLDER_SUMMARY, Summary(PEER_BAD_PATH, "\\A")));
    ASSERT_TRUE(raw.Send(PEER_FOLDER_SUMMARY, Summary(0, "C:\\x")));
    ASSERT_TRUE(raw.Send(PEER_FOLDER_SUMMARY, Summary(0, "\\A\\..")));
    ASSERT_TRUE(raw.Send(PEER_FOLDER_SUMMARY, Summary(0, "\\A")));
    ASSERT_TRUE(raw.Send(PEER_FOLDER_SUMMARY, Summary(0, "\\A/../x")));
    ASSERT_TRUE(raw.Send(PEER_FOLDER_SUMMARY, Summary(0, "\\")));
    ASSERT_TRUE(raw.Send(PEER_FOLDER_SUMMARY, Summary(0, "\\A/./B\\")));
    // A listing failure code and an unknown frame code 3000 both pass without ending the session,
    // as the marker after them shows.
    ASSERT_TRUE(raw.Send(PEER_LISTING_FAILURE, Bytes{251}));
    ASSERT_TRUE(raw.Send(3000, Bytes{1, 2, 3}));
    Marker();

    // Only the two valid headers switch the view, and their order on the page follows the order
    // they were sent.
    EXPECT_EQ(sink.With("path:"), (std::vector<std::string>{"path:folder:\\Music", "path:root:\\"}));
    EXPECT_EQ(sink.With("entry:"), (std::vector<std::string>{"entry:..|0|1", "entry:ok.txt|12|3",
                                                             "entry:" + std::string(259, 'n') + "|0|3"}));
    EXPECT_EQ(sink.With("share:"), std::vector<std::string>{"share:Good|" + std::string(50, 'd') + "|3"});
    EXPECT_EQ(sink.With("file:"),
              (std::vector<std::string>{"file:5|dl|\\A\\\\x.txt", "file:6|dl\\sub|\\A\\\\sub\\y.txt",
                                        "file:8|dl/./s2|\\A\\\\s2/./z.txt"}));
    EXPECT_EQ(sink.With("summary:"),
              (std::vector<std::string>{"summary:3,1,42,\\A", "summary:3,1,42,\\A/./B\\"}));
    // "noserver" would mean the page was reset by a session end, so its absence shows the session
    // went on.
    EXPECT_FALSE(sink.Has("noserver"));
}

// A record shorter than its fields, or one that breaks its layout, ends the
// session as a failure; nothing of it reaches the page.
TEST_F(BrowseRawTest, MalformedAnswersEndTheSession) {
    // Each payload is cut so that a length field points past the end: one name byte, two
    // description bytes and one path byte go missing.
    Bytes entryShortName = Entry("abc", PEER_ENTRY_FILE);
    entryShortName.pop_back();
    Bytes shareBeyond = Share("Name", "desc", 1);
    shareBeyond.resize(shareBeyond.size() - 2);
    Bytes fileBeyond = FolderFile(1, "dl", "\\A\\\\x");
    fileBeyond.pop_back();
    // A status answer must be exactly 12 bytes, a root header exactly 7 and a header at least the
    // kind and a 2-byte length. Any frame length that breaks a layout is fatal.
    const struct {
        const char* what;
        std::uint16_t code;
        Bytes payload;
    } cases[] = {
        {"header of 2 bytes", PEER_LIST_HEADER, {0, 1}},
        {"header path beyond payload", PEER_LIST_HEADER, {0, 5, 0, '\\', 'a'}},
        {"root header not 7 bytes", PEER_LIST_HEADER, {1, 1, 0, '\\'}},
        {"header kind 2", PEER_LIST_HEADER, {2, 1, 0, '\\'}},
        {"entry of 10 bytes", PEER_FOLDER_ENTRY, Bytes(10, 0)},
        {"entry name beyond payload", PEER_FOLDER_ENTRY, entryShortName},
        {"entry type 2", PEER_FOLDER_ENTRY, Entry("x", 2)},
        {"share of 5 bytes", PEER_SHARED_FOLDER, Bytes(5, 0)},
        {"share text beyond payload", PEER_SHARED_FOLDER, shareBeyond},
        {"status of 11 bytes", PEER_SERVER_STATUS, Bytes(11, 0)},
        {"status of 13 bytes", PEER_SERVER_STATUS, Bytes(13, 0)},
        {"summary of 10 bytes", PEER_FOLDER_SUMMARY, Bytes(10, 0)},
        {"folder file of 8 bytes", PEER_FOLDER_FILE, Bytes(8, 0)},
        {"folder file text beyond payload", PEER_FOLDER_FILE, fileBeyond},
        {"second hello answer of 3 bytes", PEER_HELLO_ANSWER, {0, 0, 0}},
    };
    // Each case uses a fresh peer and opens the folder view "\A" first. Entry and file records are
    // then in place, so only the malformation can end the session.
    for (const auto& c : cases) {
        sink.Clear();
        CRawPeer peer;
        ASSERT_EQ(StartAt(peer.Port()), 1);
        ASSERT_TRUE(peer.AcceptHello());
        ASSERT_TRUE(peer.Send(PEER_HELLO_ANSWER, HelloAnswer(5, 0, ""))) << c.what;
        ASSERT_TRUE(sink.WaitFor("server:peer:5")) << c.what;
        ASSERT_TRUE(peer.Send(PEER_LIST_HEADER, FolderHeader("\\A")));
        ASSERT_TRUE(peer.Send(c.code, c.payload)) << c.what;
        ASSERT_TRUE(WaitEnded()) << c.what;
        EXPECT_TRUE(sink.With("entry:").empty()) << c.what;
        EXPECT_TRUE(sink.With("share:").empty()) << c.what;
        EXPECT_TRUE(sink.With("file:").empty()) << c.what;
        EXPECT_TRUE(sink.With("counters:").empty()) << c.what;
        // After the failure the accepted flag is cleared as well.
        EXPECT_FALSE(browser.HelloAccepted()) << c.what;
        browser.Stop();
    }
}

TEST_F(BrowseRawTest, ShortHelloAnswerOrOversizedFrameEndsTheSession) {
    // Accepted status but no account value and length behind it.
    Connect();
    // Accepted status followed by only two bytes, where the account and length fields need six.
    ASSERT_TRUE(raw.Send(PEER_HELLO_ANSWER, Bytes{0, 1, 0}));
    ASSERT_TRUE(WaitEnded());
    EXPECT_TRUE(sink.With("server:").empty());
    browser.Stop();

    // A frame that announces more than any packet can hold.
    sink.Clear();
    CRawPeer peer;
    ASSERT_EQ(StartAt(peer.Port()), 1);
    ASSERT_TRUE(peer.AcceptHello());
    ASSERT_TRUE(peer.Send(PEER_HELLO_ANSWER, HelloAnswer(5, 0, "")));
    ASSERT_TRUE(sink.WaitFor("server:peer:5"));
    // Raw bytes sent without framing, so the frame header itself is what is under test.
    ASSERT_TRUE(peer.SendBytes(Bytes{0xFF, 0xFF, 0xEA, 0x03, 1, 2, 3, 4}));
    ASSERT_TRUE(WaitEnded());
}

TEST_F(BrowseRawTest, PeerClosingEndsTheSessionAndResetsThePage) {
    ConnectAccepted();
    raw.Close();
    ASSERT_TRUE(WaitEnded());
    EXPECT_TRUE(sink.Has("noserver"));
    // Either the session has stopped, or it no longer counts its hello as accepted.
    EXPECT_FALSE(browser.IsRunning() && browser.HelloAccepted());
}

} // namespace
} // namespace velodar

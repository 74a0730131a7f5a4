/*
 * Tests a peer file server's browse session: the share root, folder listings, folder summaries and
 * recursive folder listings, as seen through a CTestPeer connection. Ask sends one request, then a
 * status request, and collects the replies that arrive before the status answer. EntryNames turns
 * those replies into sorted entry names, and Summary reads a single summary reply. The ListingTest
 * fixture builds a share tree with dot names, links, a pipe and names the tests expect to be left
 * out. It also adds two share folders with their own grants, then connects as alice in browse mode
 * before each test. Several tests check that summary counts and sizes match what the recursive
 * folder listing actually sends.
 */
#include "FileServerFixture.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <set>

namespace velodar {
namespace {

namespace fs = std::filesystem;
using test::CTestPeer;
using test::FileServerTest;
using test::WriteFile;

// Every message that answers one request: a status request follows it, and
// its answer marks the end. Empty optional when the session ended instead.
std::optional<std::vector<CPeerMessage>> Ask(CTestPeer& peer, const std::optional<CPeerMessage>& request) {
    // A failed send on either message gives nullopt, the same result as a session that ends while
    // replies are being read.
    if (!peer.Send(request) || !peer.Send(BuildStatusRequest()))
        return std::nullopt;
    std::vector<CPeerMessage> out;
    // Every reply before the first PEER_SERVER_STATUS belongs to the request. A request the server
    // leaves unanswered gives an empty vector, not nullopt, and tests use that difference.
    while (auto m = peer.Recv()) {
        if (m->code == PEER_SERVER_STATUS)
            return out;
        out.push_back(std::move(*m));
    }
    return std::nullopt;
}

// Only PEER_FOLDER_ENTRY messages that parse and match the requested type are kept. The ".." row
// is dropped, and sorting makes the comparisons independent of the order the server sends.
std::vector<std::string> EntryNames(const std::vector<CPeerMessage>& messages, std::uint8_t type) {
    std::vector<std::string> names;
    for (const CPeerMessage& m : messages) {
        // The entry is declared inside the loop, so a message that fails to parse cannot reuse
        // fields from an earlier one.
        CPeerFolderEntry e;
        if (m.code == PEER_FOLDER_ENTRY && ParseFolderEntry(m.payload, &e) && e.type == type && e.name != "..")
            names.push_back(e.name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

class ListingTest : public FileServerTest {
protected:
    void SetUp() override {
        FileServerTest::SetUp();
        // sub/.deep is a dot-named folder below the top and .config is one at the top; the tests
        // expect the first to be left out and the second to be listed.
        fs::create_directories(music / "sub" / ".deep");
        fs::create_directories(music / ".config");
        fs::create_directories(shares.Path() / "outside");
        WriteFile(music / "a.txt", "hello");
        WriteFile(music / ".hidden.txt", "h");
        WriteFile(music / "sub" / "inner.txt", "inner");
        // This name and the next two are expected to be missing from listings and summaries: the
        // folder test at 116 sees only .hidden.txt and a.txt among the files.
        WriteFile(music / "bad:name.txt", "x");
        WriteFile(music / "back\\slash.txt", "x");
        WriteFile(music / "emoji\xf0\x9f\x98\x80.txt", "x");
        WriteFile(shares.Path() / "outside" / "secret.txt", "secret");
        // Both links point outside the share, one to a folder and one to a file; neither is
        // expected in any listing or count.
        fs::create_symlink(shares.Path() / "outside", music / "outLink");
        fs::create_symlink(shares.Path() / "outside" / "secret.txt", music / "secretLink.txt");
        // An ASSERT inside SetUp stops SetUp at that point, so a failed mkfifo leaves the rest of
        // the fixture unbuilt.
        ASSERT_EQ(::mkfifo((music / "pipe").c_str(), 0600), 0);
        bool exists = false;
        fs::create_directories(shares.Path() / "Private");
        fs::create_directories(shares.Path() / "Secret");
        // The description set here is the one the root test reads back from the Private row.
        ASSERT_EQ(g_AppDatabase.AddShareFolder(&exists, "Private", (shares.Path() / "Private").string(), "비밀"), 1);
        ASSERT_EQ(g_AppDatabase.AddShareFolder(&exists, "Secret", (shares.Path() / "Secret").string(), "x"), 1);
        Grant("Private", kAllUsers, 0);
        Grant("Private", "alice", 11, "mine");
        Grant("Secret", "bob", 1);
        long count = 0;
        ASSERT_EQ(g_AppDatabase.RemovePermission(&count, "Secret", kAllUsers), 1);
        // The peer connects only after the shares and grants exist, then says hello as alice in a
        // browse session.
        m_peer = std::make_unique<CTestPeer>(port);
        ASSERT_TRUE(peer().Connected());
        ASSERT_EQ(peer().Hello("alice", PEER_SESSION_BROWSE), PEER_OK);
    }
    void TearDown() override {
        // The test peer is closed before the base fixture's teardown runs.
        m_peer.reset();
        FileServerTest::TearDown();
    }
    CTestPeer& peer() { return *m_peer; }

    std::unique_ptr<CTestPeer> m_peer;
};

// Alice sees three messages: the header, then Private, then Music. Private comes first because
// alice has her own row there. Secret is absent because alice has no row and the all-users row was
// removed.
TEST_F(ListingTest, RootListsEachVisibleFolderOnceOwnRowsFirst) {
    auto answer = Ask(peer(), BuildPathRequest(PEER_LIST_REQUEST, "\\"));
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->size(), 3u);
    EXPECT_EQ((*answer)[0].code, PEER_LIST_HEADER);
    // The root header is compared byte for byte, unlike the folder headers, which are parsed.
    EXPECT_EQ((*answer)[0].payload, (std::vector<std::uint8_t>{1, 1, 0, '\\', 0, 0, 0}));
    CPeerSharedFolder first, second;
    ASSERT_TRUE(ParseSharedFolder((*answer)[1].payload, &first));
    ASSERT_TRUE(ParseSharedFolder((*answer)[2].payload, &second));
    EXPECT_EQ(first.name, "Private");
    EXPECT_EQ(first.permissions, 11);
    EXPECT_EQ(first.description, "비밀");
    EXPECT_EQ(second.name, "Music");
    EXPECT_EQ(second.permissions, 3);
}

TEST_F(ListingTest, AFolderListsDotDotFirstThenFoldersThenFilesThatCanBeNamed) {
    auto answer = Ask(peer(), BuildPathRequest(PEER_LIST_REQUEST, "\\Music"));
    ASSERT_TRUE(answer);
    // A folder answer must hold at least the header and the ".." entry, which are checked by
    // position.
    ASSERT_GE(answer->size(), 2u);
    CPeerListHeader header;
    ASSERT_TRUE(ParseListHeader((*answer)[0].payload, &header));
    EXPECT_FALSE(header.root);
    EXPECT_EQ(header.path, "\\Music");
    CPeerFolderEntry up;
    ASSERT_TRUE(ParseFolderEntry((*answer)[1].payload, &up));
    EXPECT_EQ(up.name, "..");
    EXPECT_EQ(up.type, PEER_ENTRY_FOLDER);
    EXPECT_EQ(up.size, 0u);
    // The ".." row carries zero size and a default-constructed time.
    EXPECT_EQ(up.time, CPeerSystemTime{});
    // At the top a dot-named folder is listed; links out of the share,
    // names that cannot travel and the pipe are not; "." and ".." never.
    EXPECT_EQ(EntryNames(*answer, PEER_ENTRY_FOLDER), (std::vector<std::string>{".config", "sub"}));
    EXPECT_EQ(EntryNames(*answer, PEER_ENTRY_FILE), (std::vector<std::string>{".hidden.txt", "a.txt"}));
    for (const CPeerMessage& m : *answer) {
        CPeerFolderEntry e;
        if (ParseFolderEntry(m.payload, &e) && e.name == "a.txt") {
            // Five is the length of "hello", written to a.txt in SetUp.
            EXPECT_EQ(e.size, 5u);
            EXPECT_GE(e.time.year, 2020);
        }
    }
}

// Under sub, the .deep folder is left out even though .config is listed one level up.
TEST_F(ListingTest, DotFoldersBelowTheTopAreLeftOut) {
    auto answer = Ask(peer(), BuildPathRequest(PEER_LIST_REQUEST, "\\Music\\sub"));
    ASSERT_TRUE(answer);
    EXPECT_TRUE(EntryNames(*answer, PEER_ENTRY_FOLDER).empty());
    EXPECT_EQ(EntryNames(*answer, PEER_ENTRY_FILE), std::vector<std::string>{"inner.txt"});
}

// Each spelling of the same folder must give the same entries, while the header echoes the path
// exactly as it was sent, not a normalized form.
TEST_F(ListingTest, SlashAndDotComponentsListLikeBackslashes) {
    fs::create_directories(music / "sub" / "deeper");
    WriteFile(music / "sub" / "deeper" / "h.txt", "hh");
    for (const char* path : {"\\Music\\.\\sub", "\\Music\\./sub", "\\Music\\sub\\."}) {
        auto answer = Ask(peer(), BuildPathRequest(PEER_LIST_REQUEST, path));
        ASSERT_TRUE(answer) << path;
        ASSERT_FALSE(answer->empty()) << path;
        CPeerListHeader header;
        ASSERT_TRUE(ParseListHeader((*answer)[0].payload, &header));
        EXPECT_EQ(header.path, path);
        EXPECT_EQ(EntryNames(*answer, PEER_ENTRY_FOLDER), std::vector<std::string>{"deeper"}) << path;
        EXPECT_EQ(EntryNames(*answer, PEER_ENTRY_FILE), std::vector<std::string>{"inner.txt"}) << path;
    }
    // A forward slash works as a separator even after backslash components.
    auto answer = Ask(peer(), BuildPathRequest(PEER_LIST_REQUEST, "\\Music\\sub/deeper"));
    ASSERT_TRUE(answer);
    EXPECT_EQ(EntryNames(*answer, PEER_ENTRY_FILE), std::vector<std::string>{"h.txt"});
    // "." alone is the shared folder itself.
    answer = Ask(peer(), BuildPathRequest(PEER_LIST_REQUEST, "\\Music\\."));
    ASSERT_TRUE(answer);
    EXPECT_EQ(EntryNames(*answer, PEER_ENTRY_FILE), (std::vector<std::string>{".hidden.txt", "a.txt"}));

    // The summary has one folder (deeper) and 7 bytes: 5 from "inner" plus 2 from "hh". Its path
    // echoes the request unchanged.
    answer = Ask(peer(), BuildPathRequest(PEER_SUMMARY_REQUEST, "\\Music\\./sub"));
    CPeerFolderSummary summary;
    ASSERT_TRUE(answer && answer->size() == 1 && ParseFolderSummary((*answer)[0].payload, &summary));
    EXPECT_EQ(summary.status, PEER_OK);
    EXPECT_EQ(summary.folders, 1u);
    EXPECT_EQ(summary.totalSize, 7u); // inner.txt and deeper/h.txt
    EXPECT_EQ(summary.path, "\\Music\\./sub");

    // Only h.txt lies under deeper, so exactly one PEER_FOLDER_ENTRY-style file message is
    // expected.
    answer = Ask(peer(), BuildFolderListingRequest(CPeerFolderListingRequest{"\\Music\\sub/deeper", "N"}));
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->size(), 1u);
    CPeerFolderFile file;
    ASSERT_TRUE(ParseFolderFile((*answer)[0].payload, &file));
    // The file path is built from the requested path, a doubled backslash and the file's path
    // relative to that folder. Here that gives "\Music\sub/deeper" + "\\" + "h.txt". localFolder
    // stays "N" because the file sits directly in the requested folder.
    EXPECT_EQ(file.path, "\\Music\\sub/deeper\\\\h.txt");
    EXPECT_EQ(file.localFolder, "N");
    EXPECT_EQ(file.size, 2u);
}

TEST_F(ListingTest, RightsDecideWhatAListingShows) {
    // This gives alice her own Music row with download only, which replaces the browse rights she
    // had before.
    Grant("Music", "alice", PERM_DOWNLOAD); // own row without browse
    fs::create_directories(shares.Path() / "Secret" / "deeper");
    // Bare folder without browse right: header and ".." only.
    for (const char* path : {"\\Music", "\\Secret"}) {
        auto answer = Ask(peer(), BuildPathRequest(PEER_LIST_REQUEST, path));
        ASSERT_TRUE(answer) << path;
        ASSERT_EQ(answer->size(), 2u) << path;
        EXPECT_EQ((*answer)[0].code, PEER_LIST_HEADER);
    }
    // One level deeper: nothing at all.
    for (const char* path : {"\\Music\\sub", "\\Secret\\deeper", "\\Nowhere\\x"}) {
        auto answer = Ask(peer(), BuildPathRequest(PEER_LIST_REQUEST, path));
        ASSERT_TRUE(answer) << path;
        EXPECT_TRUE(answer->empty()) << path;
    }
    // An unknown bare folder: the listing failure 255.
    auto answer = Ask(peer(), BuildPathRequest(PEER_LIST_REQUEST, "\\Nowhere"));
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->size(), 1u);
    EXPECT_EQ((*answer)[0].code, PEER_LISTING_FAILURE);
    EXPECT_EQ((*answer)[0].payload, std::vector<std::uint8_t>{PEER_BAD_PATH});
}

// Returns nullopt when the session ends, when the answer is not exactly one message, or when that
// message does not parse as a summary.
std::optional<CPeerFolderSummary> Summary(CTestPeer& peer, const std::string& path) {
    auto answer = Ask(peer, BuildPathRequest(PEER_SUMMARY_REQUEST, path));
    CPeerFolderSummary s;
    if (!answer || answer->size() != 1 || !ParseFolderSummary((*answer)[0].payload, &s))
        return std::nullopt;
    return s;
}

TEST_F(ListingTest, SummaryCountsNeitherDotEntriesNorLinksAndRefusesAsTheCodesSay) {
    auto s = Summary(peer(), "\\Music");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->status, PEER_OK);
    // a.txt, .hidden.txt and sub/inner.txt; sub is the one folder. The
    // pipe, the dot-named folders .config and sub/.deep, the links and the
    // names that cannot travel are not counted: the folder listing would
    // send none of them.
    EXPECT_EQ(s->files, 3u);
    // The sizes add up as 5 ("hello") + 1 ("h") + 5 ("inner") = 11.
    EXPECT_EQ(s->folders, 1u);
    EXPECT_EQ(s->totalSize, 11u);
    EXPECT_EQ(s->path, "\\Music");

    struct Case {
        const char* path;
        std::uint8_t status;
    };
    Grant("Music", "alice", PERM_DOWNLOAD);
    // Each case maps a path to the status the server must return. For example, Music with a
    // download-only row gives PEER_NO_UPLOAD_RIGHT, and a missing folder inside Private gives
    // PEER_BAD_PATH. Every refusal reports kPeerSummaryRefusedCount files and echoes the path.
    for (const Case c : {Case{"\\", PEER_NO_FILE}, Case{"\\Nowhere", PEER_NO_DOWNLOAD_RIGHT},
                         Case{"\\Music", PEER_NO_UPLOAD_RIGHT}, Case{"\\Private\\missing", PEER_BAD_PATH}}) {
        auto r = Summary(peer(), c.path);
        ASSERT_TRUE(r) << c.path;
        EXPECT_EQ(r->status, c.status) << c.path;
        EXPECT_EQ(r->files, kPeerSummaryRefusedCount);
        EXPECT_EQ(r->path, c.path);
    }
}

TEST_F(ListingTest, SummaryCountsWhatTheFolderListingSends) {
    // Dot-folders at the top and below, with files in them; hidden files,
    // empty folders, a pipe and links beside them.
    fs::create_directories(music / ".config" / "nested");
    fs::create_directories(music / "sub" / "empty");
    fs::create_directories(music / "sub" / "two" / ".cache");
    WriteFile(music / ".config" / "settings.ini", "123456");
    WriteFile(music / ".config" / "nested" / "x.txt", "1");
    WriteFile(music / "sub" / ".deep" / "in-dot.txt", "22");
    WriteFile(music / "sub" / "two" / ".cache" / "c.bin", "333");
    WriteFile(music / "sub" / "two" / "t.txt", "4444");
    WriteFile(music / "sub" / "two" / ".dotfile", "55555");
    // upLink points back at its own ancestor sub, so following it would loop; the count checks at
    // 265 show it is not followed.
    fs::create_symlink(music / "sub", music / "sub" / "two" / "upLink");
    // .config is summarized here by naming it directly, even though the summary of \Music leaves
    // it out. For each path, the summary's file count and totalSize must equal the folder
    // listing's message count and byte sum.
    for (const char* path : {"\\Music", "\\Music\\sub", "\\Music\\.config", "\\Music\\sub\\two"}) {
        SCOPED_TRACE(path);
        auto s = Summary(peer(), path);
        ASSERT_TRUE(s);
        ASSERT_EQ(s->status, PEER_OK);
        auto answer = Ask(peer(), BuildFolderListingRequest(CPeerFolderListingRequest{path, "N"}));
        ASSERT_TRUE(answer);
        std::uint64_t bytes = 0;
        for (const CPeerMessage& m : *answer) {
            CPeerFolderFile f;
            ASSERT_TRUE(ParseFolderFile(m.payload, &f));
            bytes += f.size;
        }
        EXPECT_EQ(s->files, answer->size());
        EXPECT_EQ(s->totalSize, bytes);
    }
    // The top of the share: a.txt, .hidden.txt, sub/inner.txt, two/t.txt
    // and two/.dotfile.
    auto s = Summary(peer(), "\\Music");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->files, 5u);
    EXPECT_EQ(s->folders, 3u); // sub, sub/empty, sub/two
    EXPECT_EQ(s->totalSize, 20u);
}

// A file's path on the wire has 260 CP949 bytes at most: an entry whose
// path would pass that is not listed, and a file whose folder-listing path
// (with its doubled backslash) would pass it is neither sent nor counted:
// no request could ask for it, whatever the name's own length. The summary
// counts exactly what the folder listing sends. Hangul counts two bytes.
TEST_F(FileServerTest, WhatNoRequestCouldNameIsNeitherListedNorCounted) {
    // Each Hangul syllable takes two CP949 bytes, so this two-syllable name adds 4 bytes to a
    // path.
    const std::string hangul = "음악"; // 4 CP949 bytes
    const fs::path files = shares.Path() / "files";
    const fs::path songs = shares.Path() / hangul;
    for (const auto& [name, path] : {std::pair{std::string("files"), files}, std::pair{hangul, songs}}) {
        fs::create_directories(path);
        bool exists = false;
        ASSERT_EQ(g_AppDatabase.AddShareFolder(&exists, name, path.string(), ""), 1);
        // Both shares are registered and granted to all users with 3, so alice can list and fetch
        // in them.
        Grant(name, kAllUsers, 3);
    }
    const std::string longdir = "\\" + hangul + "\\longdir";
    // Worked example: "\files\" is 7 bytes, so a 253-byte name makes a 260-byte listing path and
    // is listed. In the folder listing it becomes "\files\\" + 253 = 261 bytes, so it is not sent.
    // For longdir, "\음악\longdir\\" is 1+4+1+7+2 = 15 bytes, so 245 fits in 260.
    const struct {
        fs::path dir;       // where the file lies
        std::string listed; // the listing's path of that folder
        std::size_t bytes;  // the name's length
        bool inListing;     // listed + "\" + name fits
    } cases[] = {
        {files, "\\files", 252, true},  // "\files\\" + 252: 260, sent too
        {files, "\\files", 253, true},  // listed at 260, but 261 in the folder listing
        {files, "\\files", 254, false},
        {files, "\\files", 255, false},
        {songs, "\\" + hangul, 253, true}, // "\음악\\" + 253: 260, sent too
        {songs, "\\" + hangul, 254, true},
        {songs, "\\" + hangul, 255, false},
        {songs / "longdir", longdir, 245, true}, // "\음악\longdir\\" + 245: 260
        {songs / "longdir", longdir, 246, true},
        {songs / "longdir", longdir, 247, false},
    };
    // Each case gets its own letter, so names of different lengths in the same folder can never
    // collide.
    const auto nameOf = [&cases](std::size_t i) { return std::string(cases[i].bytes, static_cast<char>('a' + i)); };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        fs::create_directories(cases[i].dir);
        WriteFile(cases[i].dir / nameOf(i), "12345");
    }
    CTestPeer peer(port);
    ASSERT_EQ(peer.Hello("alice", PEER_SESSION_BROWSE), PEER_OK);
    CTestPeer fetch(port);
    ASSERT_EQ(fetch.Hello("alice", PEER_SESSION_DOWNLOAD), PEER_OK);
    // The file-info request goes over a separate download session. A path counts as fetchable when
    // the first reply parses and reports PEER_OK.
    const auto fetchable = [&](const std::string& path) {
        CPeerFileInfo info;
        if (!fetch.Send(BuildPathRequest(PEER_FILE_INFO_REQUEST, path)))
            return false;
        auto answer = fetch.Recv();
        return answer && ParseFileInfo(answer->payload, &info) && info.status == PEER_OK;
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].listed + " " + std::to_string(cases[i].bytes));
        auto answer = Ask(peer, BuildPathRequest(PEER_LIST_REQUEST, cases[i].listed));
        ASSERT_TRUE(answer);
        const std::vector<std::string> names = EntryNames(*answer, PEER_ENTRY_FILE);
        // A name is expected exactly once when it fits and not at all when it does not.
        EXPECT_EQ(std::count(names.begin(), names.end(), nameOf(i)), cases[i].inListing ? 1 : 0);
        if (cases[i].inListing) {
            EXPECT_TRUE(fetchable(cases[i].listed + "\\" + nameOf(i)));
        }
    }
    const struct {
        std::string path;
        std::uint32_t files;
    } folders[] = {{"\\files", 1}, {"\\" + hangul, 2}, {longdir, 1}};
    for (const auto& f : folders) {
        SCOPED_TRACE(f.path);
        auto summary = Summary(peer, f.path);
        ASSERT_TRUE(summary);
        ASSERT_EQ(summary->status, PEER_OK);
        EXPECT_EQ(summary->files, f.files);
        auto answer = Ask(peer, BuildFolderListingRequest(CPeerFolderListingRequest{f.path, "N"}));
        ASSERT_TRUE(answer);
        EXPECT_EQ(summary->files, answer->size());
        EXPECT_EQ(summary->totalSize, 5 * answer->size());
        for (const CPeerMessage& m : *answer) {
            CPeerFolderFile file;
            ASSERT_TRUE(ParseFolderFile(m.payload, &file));
            // Every path the folder listing sends must also be accepted by a file-info request,
            // including the doubled backslash.
            EXPECT_TRUE(fetchable(file.path)) << file.path;
        }
    }
}

// 1999 files in a plus "last" in a/b make exactly 2000 files. a and b are the two folders, and
// "12" gives the 2 bytes.
TEST_F(FileServerTest, SummaryCapsTheCountAtTwoThousandFiles) {
    fs::create_directories(music / "a" / "b");
    for (int i = 0; i < 1999; ++i)
        test::WriteFile(music / "a" / ("f" + std::to_string(i)), "");
    test::WriteFile(music / "a" / "b" / "last", "12");
    CTestPeer peer(port);
    ASSERT_EQ(peer.Hello("alice", PEER_SESSION_BROWSE), PEER_OK);
    auto s = Summary(peer, "\\Music");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->status, PEER_OK);
    EXPECT_EQ(s->files, 2000u);
    EXPECT_EQ(s->folders, 2u);
    EXPECT_EQ(s->totalSize, 2u);
    // One more file makes 2001, and the summary then reports PEER_BAD_PATH instead of a count.
    test::WriteFile(music / "a" / "b" / "one-more", "");
    s = Summary(peer, "\\Music");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->status, PEER_BAD_PATH);
}

// The folder listing is walked with 2100 files in D, unlike the 2000-file limit on summaries.
TEST_F(FileServerTest, FolderListingWalksTheWholeTreeWithTheDoubledBackslash) {
    fs::create_directories(music / "A" / "C" / "D");
    fs::create_directories(music / "A" / ".skip");
    test::WriteFile(music / "A" / "x.txt", "xx");
    test::WriteFile(music / "A" / ".skip" / "no.txt", "");
    test::WriteFile(music / "A" / "C" / "y.txt", "yyy");
    for (int i = 0; i < 2100; ++i)
        test::WriteFile(music / "A" / "C" / "D" / ("z" + std::to_string(i)), "");
    CTestPeer peer(port);
    ASSERT_EQ(peer.Hello("alice", PEER_SESSION_BROWSE), PEER_OK);
    auto answer = Ask(peer, BuildFolderListingRequest(CPeerFolderListingRequest{"\\Music\\A", "N"}));
    ASSERT_TRUE(answer);
    std::map<std::string, CPeerFolderFile> files;
    for (const CPeerMessage& m : *answer) {
        CPeerFolderFile f;
        ASSERT_TRUE(ParseFolderFile(m.payload, &f));
        files[f.path] = f;
    }
    // 2100 files in D plus x.txt and y.txt give 2102; no.txt is missing because .skip is a
    // dot-named folder below the top.
    EXPECT_EQ(files.size(), 2102u); // no cap
    ASSERT_TRUE(files.count("\\Music\\A\\\\x.txt"));
    EXPECT_EQ(files["\\Music\\A\\\\x.txt"].localFolder, "N");
    EXPECT_EQ(files["\\Music\\A\\\\x.txt"].size, 2u);
    ASSERT_TRUE(files.count("\\Music\\A\\\\C\\y.txt"));
    // localFolder is the requested local name followed by the file's relative folder, joined with
    // backslashes.
    EXPECT_EQ(files["\\Music\\A\\\\C\\y.txt"].localFolder, "N\\C");
    ASSERT_TRUE(files.count("\\Music\\A\\\\C\\D\\z7"));
    EXPECT_EQ(files["\\Music\\A\\\\C\\D\\z7"].localFolder, "N\\C\\D");

    // The root gets no answer; unknown folders and missing rights the refusal.
    answer = Ask(peer, BuildFolderListingRequest(CPeerFolderListingRequest{"\\", "N"}));
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->empty());
    answer = Ask(peer, BuildFolderListingRequest(CPeerFolderListingRequest{"\\Nowhere", "N"}));
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->size(), 1u);
    CPeerFolderSummary refusal;
    ASSERT_TRUE(ParseFolderSummary((*answer)[0].payload, &refusal));
    EXPECT_EQ(refusal.status, PEER_NO_DOWNLOAD_RIGHT);

    // The doubled path works for file information and download.
    CTestPeer fetch(port);
    ASSERT_EQ(fetch.Hello("alice", PEER_SESSION_DOWNLOAD), PEER_OK);
    // The doubled-backslash path taken from the folder listing is sent unchanged. The reply
    // reports size 3, the length of "yyy".
    ASSERT_TRUE(fetch.Send(BuildPathRequest(PEER_FILE_INFO_REQUEST, "\\Music\\A\\\\C\\y.txt")));
    auto info = fetch.Recv();
    CPeerFileInfo fi;
    ASSERT_TRUE(info && ParseFileInfo(info->payload, &fi));
    EXPECT_EQ(fi.status, PEER_OK);
    EXPECT_EQ(fi.size, 3u);
    EXPECT_EQ(fi.permissions, 3u);
}

} // namespace
} // namespace velodar

/*
 * Tests the responder's share index. Rebuild walks the shared folders listed in g_AppDatabase and
 * fills a table with name, extension, path, size and type rows. Search returns rows whose names
 * contain any of the given words, optionally filtered by extension and capped at a row limit. The
 * fixture opens the index after the base fixture has created the database, and running is the stop
 * flag passed to every build. The tests cover what is indexed and what is left out, how words
 * match, how rebuilds follow changes to the shares, the entry cap, and how a build behaves while
 * another process holds the database file.
 */
#include "engine/search/ShareIndex.h"
#include "SearchTestSupport.h"
#include "support/HeldDatabaseFile.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <tuple>

namespace velodar {
namespace {

using test::SearchFixture;

class ShareIndexTest : public SearchFixture {
protected:
    void SetUp() override {
        SearchFixture::SetUp();
        // Open must succeed before any Rebuild or Search; the database is already open from the
        // base fixture's SetUp.
        ASSERT_EQ(index.Open(), 1);
    }
    using Row = std::tuple<std::string, std::string, std::string, int64_t, int>;
    std::set<Row> AllRows() {
        std::vector<CShareIndex::CRow> rows;
        // A single empty word matches every name, so with a large limit this lists every row; the
        // return value is not checked here.
        index.Search({""}, "", 100000, &rows);
        std::set<Row> out;
        for (const auto& r : rows)
            out.insert({r.name, r.ext, r.path, r.size, r.type});
        return out;
    }
    std::vector<std::string> Names(const std::vector<std::string>& words, const std::string& ext = "") {
        std::vector<CShareIndex::CRow> rows;
        // 20 caps the rows. The names are sorted so the comparison does not depend on row order.
        EXPECT_EQ(index.Search(words, ext, 20, &rows), 1);
        std::vector<std::string> names;
        for (const auto& r : rows)
            names.push_back(r.name);
        std::sort(names.begin(), names.end());
        return names;
    }

    CShareIndex index;
    // Passed by pointer to every Rebuild; setting it to false stops a build, whether before it
    // starts or while it runs.
    std::atomic<bool> running{true};
};

TEST_F(ShareIndexTest, RowsOfAFolderTree) {
    auto movies = Share("Movies", "m");
    Touch(movies / "a.avi", 5);
    Touch(movies / "old" / "b.AVI", 7);
    Touch(movies / "README", 1);
    index.Rebuild(&running);
    // Folders are rows of their own with size 0 and type 1. The extension is lowercased ("b.AVI"
    // gives "avi"), a name without a dot gets none, and paths start at the share name with
    // backslashes.
    EXPECT_EQ(AllRows(), (std::set<Row>{{"a.avi", "avi", "\\Movies", 5, 0},
                                        {"old", "", "\\Movies", 0, 1},
                                        {"b.AVI", "avi", "\\Movies\\old", 7, 0},
                                        {"README", "", "\\Movies", 1, 0}}));
}

TEST_F(ShareIndexTest, EveryRowOfALargeBuildCarriesItsOwnValues) {
    auto s = Share("Big", "big");
    std::set<Row> expected;
    for (int i = 0; i < 600; ++i) {
        const std::string folder = "d" + std::to_string(i % 9);
        // Every fifth name has no dot; the others end in .E0 to .E6 and are stored lowercased as
        // e0 to e6. 600 files plus 9 folders make 609 rows.
        const std::string name = i % 5 == 0 ? "plain" + std::to_string(i) : "n" + std::to_string(i) + ".E" + std::to_string(i % 7);
        const std::string ext = i % 5 == 0 ? "" : "e" + std::to_string(i % 7);
        Touch(s / folder / name, static_cast<size_t>(i % 13));
        expected.insert({name, ext, "\\Big\\" + folder, i % 13, 0});
    }
    for (int d = 0; d < 9; ++d)
        expected.insert({"d" + std::to_string(d), "", "\\Big", 0, 1});
    index.Rebuild(&running);
    EXPECT_EQ(AllRows(), expected);
    EXPECT_EQ(index.RowCount(), 609);
    // A second build starts from an empty table with a fresh statement.
    index.Rebuild(&running);
    // Equal sets after the second build show that rows are neither duplicated nor kept from the
    // first build.
    EXPECT_EQ(AllRows(), expected);
}

TEST_F(ShareIndexTest, OnlyWhatAVisitorCouldBrowse) {
    auto pub = Share("Public", "pub");
    auto priv = Share("Private", "priv");
    // Private: "[all]" keeps no browse right.
    ASSERT_EQ(g_AppDatabase.UpdatePermission("Private", kAllUsers, kAllUsers, "d", PERM_DOWNLOAD), 1);
    bool exists = false;
    ASSERT_EQ(g_AppDatabase.AddPermission(&exists, "Private", "friend", PERM_BROWSE, "d"), 1);
    Touch(priv / "secret_plan.txt");
    Touch(pub / "plan.txt");
    Touch(pub / ".hidden_plan.txt");
    Touch(pub / ".git" / "plan_in_hidden.txt");
    Touch(pub / "back\\slash_plan.txt");
    Touch(pub / "colon:plan.txt");
    Touch(pub / "\xF0\x9F\x98\x80plan.txt"); // no CP949 form
    Touch(home / "outside" / "plan_outside.txt");
    std::filesystem::create_directory_symlink(home / "outside", pub / "link_out");
    std::filesystem::create_symlink(home / "outside" / "plan_outside.txt", pub / "file_link_out.txt");
    std::filesystem::create_directories(pub / "inner");
    Touch(pub / "inner" / "plan_inner.txt");
    std::filesystem::create_symlink(pub / "inner" / "plan_inner.txt", pub / "plan_link_in.txt");
    std::filesystem::create_directory_symlink(pub, pub / "inner" / "loop"); // back up the tree
    index.Rebuild(&running);
    // Only plan.txt and the two names under inner remain. Hidden names and folders, the names with
    // a backslash or a colon, the one with no CP949 form, links leading outside the share and the
    // private file are all absent. The file link inside the share is kept, and the loop back up to
    // pub adds no repeats.
    EXPECT_EQ(Names({"plan"}), (std::vector<std::string>{"plan.txt", "plan_inner.txt", "plan_link_in.txt"}));
    // Nothing reached through link_out or file_link_out.txt is indexed.
    EXPECT_EQ(Names({"out"}), std::vector<std::string>{});
    // The three names no visitor can be given are told to the owner once,
    // in one line for the whole scan; hidden names are left out on purpose.
    EXPECT_EQ(index.UnlistedCount(), 3);
    std::vector<std::pair<int, std::string>> logs;
    // Push copies the logs while holding the sink's mutex.
    sink.Push([&] { logs = sink.logs; });
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].first, LOG_WARNING);
    // The line must begin with the count, 3, and the fixed message, and its example path must
    // start with \Public\.
    EXPECT_EQ(logs[0].second.rfind("3개의 공유 파일과 폴더는 이름에 \\ 나 : 나 제어 문자가 있거나 한글 코드(CP949)로 "
                                   "나타낼 수 없는 글자가 있어 목록과 검색에서 빠집니다. (예: \\Public\\",
                                   0),
              0u)
        << logs[0].second;
    // The next scan tells it again, once.
    index.Rebuild(&running);
    sink.Push([&] { logs = sink.logs; });
    EXPECT_EQ(logs.size(), 2u);
}

// Names with control characters or a mark that turns the text's direction
// are left out of the index as the listings leave them out, and counted in
// the same line; the example shows them harmless.
TEST_F(ShareIndexTest, ControlCharactersAndDirectionMarksAreLeftOutAndCounted) {
    auto pub = Share("Public", "pub");
    Touch(pub / "tab\tplan.txt");
    Touch(pub / "bel\aplan.txt");
    Touch(pub / "esc\x1b[31mplan.txt");
    Touch(pub / "del\x7fplan.txt");
    Touch(pub / "rlo\xE2\x80\xAEtxt.exe_plan");
    Touch(pub / "plan ok.txt");
    index.Rebuild(&running);
    EXPECT_EQ(Names({"plan"}), std::vector<std::string>{"plan ok.txt"});
    // Five names are counted: those with a tab, a bell, an escape, a delete and the direction
    // mark. Only the plain name with a space remains.
    EXPECT_EQ(index.UnlistedCount(), 5);
    std::vector<std::pair<int, std::string>> logs;
    sink.Push([&] { logs = sink.logs; });
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].second.rfind("5개의 공유 파일과 폴더는 이름에 \\ 나 : 나 제어 문자가 있거나", 0), 0u) << logs[0].second;
    const std::string example = logs[0].second.substr(logs[0].second.find("(예: "));
    // The example in the log must contain none of the left-out control bytes and not the direction
    // mark, yet still show plan from the name.
    EXPECT_EQ(example.find_first_of(std::string("\t\a\x1b\x7f", 4)), std::string::npos) << example;
    EXPECT_EQ(example.find("\xE2\x80\xAE"), std::string::npos) << example;
    EXPECT_NE(example.find("plan"), std::string::npos) << example;
}

TEST_F(ShareIndexTest, WordsMatchLiterallyAndExtensionIgnoresCase) {
    auto s = Share("음악", "music");
    for (const char* n : {"rock'n roll.mp3", "100%.mp3", "1000.mp3", "a_b.txt", "axb.txt", "노래 모음.MP3",
                          "Live Show.ogg", "noext"})
        Touch(s / n);
    index.Rebuild(&running);
    // Quote, percent and underscore match as ordinary characters, not as pattern syntax: "a_b"
    // misses axb.txt and "0%" misses 1000.mp3.
    EXPECT_EQ(Names({"rock'n"}), std::vector<std::string>{"rock'n roll.mp3"});
    EXPECT_EQ(Names({"0%"}), std::vector<std::string>{"100%.mp3"});
    EXPECT_EQ(Names({"a_b"}), std::vector<std::string>{"a_b.txt"});
    EXPECT_EQ(Names({"노래"}), std::vector<std::string>{"노래 모음.MP3"});
    // Matching ignores case for this ASCII word: SHOW finds Live Show.ogg.
    EXPECT_EQ(Names({"SHOW"}), std::vector<std::string>{"Live Show.ogg"});
    // With the extension MP3, only names ending in mp3 in either case that also contain o qualify,
    // which leaves rock'n roll.mp3.
    EXPECT_EQ(Names({"o"}, "MP3"), (std::vector<std::string>{"rock'n roll.mp3"}));
    // Several words match any name that contains one of them: 0 finds 100%.mp3 and 1000.mp3, 노래
    // finds the third, and all three pass the extension filter.
    EXPECT_EQ(Names({"0", "노래"}, "mp3"), (std::vector<std::string>{"100%.mp3", "1000.mp3", "노래 모음.MP3"}));
    EXPECT_EQ(Names({"noext"}, "mp3"), std::vector<std::string>{});
    EXPECT_EQ(Names({"noext"}), std::vector<std::string>{"noext"});
    std::vector<CShareIndex::CRow> rows;
    // Three names contain o (rock'n roll.mp3, Live Show.ogg and noext); the limit of 2 trims them
    // to two rows, and rows[0] shows a path that is just the share name.
    EXPECT_EQ(index.Search({"o"}, "", 2, &rows), 1);
    EXPECT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].path, "\\음악");
}

TEST_F(ShareIndexTest, RebuildFollowsTheShares) {
    auto s = Share("Docs", "docs");
    Touch(s / "first.txt");
    index.Rebuild(&running);
    EXPECT_EQ(Names({"txt"}), std::vector<std::string>{"first.txt"});
    std::filesystem::remove(s / "first.txt");
    Touch(s / "second.txt");
    auto more = Share("More", "more");
    Touch(more / "third.txt");
    index.Rebuild(&running);
    EXPECT_EQ(Names({"txt"}), (std::vector<std::string>{"second.txt", "third.txt"}));
    // Deleting the share from the database drops its rows at the next rebuild, even though its
    // folder and files stay on disk.
    ASSERT_EQ(g_AppDatabase.DeleteShareFolder("Docs"), 1);
    index.Rebuild(&running);
    EXPECT_EQ(Names({"txt"}), std::vector<std::string>{"third.txt"});
    // A shared folder that no longer exists adds nothing and breaks nothing.
    std::filesystem::remove_all(more);
    index.Rebuild(&running);
    // RowCount 0 shows that the rebuild cleared the old third.txt row even though the folder is
    // gone.
    EXPECT_EQ(index.RowCount(), 0);
}

TEST_F(ShareIndexTest, BuildStopsAtTheEntryCap) {
    auto a = Share("A", "a");
    auto b = Share("B", "b");
    // A's files alone exceed the cap, so late.txt in B never gets in.
    for (int i = 0; i < CShareIndex::kMaxEntries + 50; ++i)
        Touch(a / ("f" + std::to_string(i)));
    Touch(b / "late.txt");
    index.Rebuild(&running);
    EXPECT_EQ(index.RowCount(), CShareIndex::kMaxEntries);
    EXPECT_EQ(index.EntryCount(), CShareIndex::kMaxEntries);
    EXPECT_TRUE(Names({"late"}).empty());
}

TEST_F(ShareIndexTest, StoppedBuildDoesNothing) {
    auto s = Share("S", "s");
    Touch(s / "x.txt");
    // The flag is cleared before the build starts, so Rebuild leaves the table empty.
    running = false;
    index.Rebuild(&running);
    EXPECT_EQ(index.RowCount(), 0);
}

// Another process holds "velodar.dat" as the responder builds (a login's
// first build): the shares are read once it lets go, even after longer than
// a statement's own wait; meanwhile the database's lock is free for the
// others (the windows, the login), and a stop (a logout, which the window
// thread waits for) ends the wait at once.
TEST_F(ShareIndexTest, ABuildDuringAHeldDatabaseWaitsWithoutItsLockAndStopsAtOnce) {
    auto s = Share("Docs", "docs");
    Touch(s / "held.txt");
    const std::string dat = (home / kAppDatabaseFile).string();
    {
        // The file stays held by another process until Release is called.
        test::CHeldDatabaseFile hold(dat);
        ASSERT_TRUE(hold.ok);
        std::thread build([this] { index.Rebuild(&running); });
        // Waiting 300 ms lets the build reach its wait on the held file before the lock is tried.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const auto asked = std::chrono::steady_clock::now();
        {
            // Taking and dropping g_AppDatabase's lock must finish within kHeldFileAtOnce, which
            // shows the build waits without holding it.
            auto lock = g_AppDatabase.Lock();
        }
        EXPECT_LT(std::chrono::steady_clock::now() - asked, test::kHeldFileAtOnce) << "the build kept the lock";
        // Holding the file for kBusyWaitMs + 500 ms outlasts one statement's busy wait, so the
        // build has to keep retrying instead of giving up.
        std::this_thread::sleep_for(std::chrono::milliseconds(CSqlDatabase::kBusyWaitMs + 500));
        hold.Release();
        build.join();
    }
    // The build that waited read the shares once the hold ended.
    EXPECT_EQ(Names({"held"}), std::vector<std::string>{"held.txt"}) << "the shares were not read after the hold";

    test::CHeldDatabaseFile hold(dat);
    ASSERT_TRUE(hold.ok);
    std::thread build([this] { index.Rebuild(&running); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto stopped = std::chrono::steady_clock::now();
    // Clearing running during the wait must end the build within kHeldFileAtOnce while the file is
    // still held.
    running = false;
    build.join();
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, test::kHeldFileAtOnce) << "the stop waited for the file";
}

} // namespace
} // namespace velodar

/*
 * Tests the bad-word list, a SQLite file with a table badword(oneword, req) kept in the folder
 * that VELODAR_HOME names. Each case points VELODAR_HOME at its own temporary folder and builds
 * the list there with MakeList. A default-built CBadWordDB or CBadWordCheck then finds the file
 * there, and the log goes to a Log folder beside it. The cases cover exact lookups (IsBadWord),
 * LIKE lookups (FindLike), splitting file names into parts, the messages a blocked search word
 * raises through IUserQuestions, and refusing and logging files that are not a readable list.
 */
#include "engine/badword/BadWordCheck.h"
#include "engine/badword/BadWordDB.h"
#include "engine/log/LogFile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

namespace velodar {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Answers every question with Ok and keeps each text and the last button set, so a test can read
// back what CheckSearchWord would have shown.
struct RecordingQuestions : IUserQuestions {
    EAnswer Ask(const std::string& text, EButtons buttons) override {
        asked.push_back(text);
        lastButtons = buttons;
        return EAnswer::Ok;
    }
    std::vector<std::string> asked;
    EButtons lastButtons = EButtons::YesNo;
};

// Collects each (oneword, req) pair that FindLike reports for a match.
struct RecordingMatches : IBadWordMatchSink {
    void AddMatch(const std::string& oneword, const std::string& req) override { rows.emplace_back(oneword, req); }
    std::vector<std::pair<std::string, std::string>> rows;
};

class BadWordTest : public ::testing::Test {
protected:
    // g_LogFile is global, so SetUp sends it into this case's Log folder, where LogText can read
    // it back.
    void SetUp() override {
        setenv("VELODAR_HOME", dir.Str().c_str(), 1);
        std::filesystem::create_directories(dir / "Log");
        g_LogFile.Init((dir / "Log").string() + "/", LOG_PER_DAY);
    }
    // Points the global log back at "./Log/" so later tests do not write into a temporary folder
    // that has been removed.
    void TearDown() override {
        g_LogFile.Init("./Log/", LOG_PER_DAY);
        unsetenv("VELODAR_HOME");
    }

    std::string ListPath() const { return (dir / kBadWordFile).string(); }

    // Creates the badword table and inserts each row with bound parameters; SQLITE_TRANSIENT makes
    // SQLite copy the strings. An empty row list leaves an existing but empty table.
    void MakeList(const std::vector<std::pair<std::string, std::string>>& rows) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(ListPath().c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE badword(oneword TEXT, req TEXT)", nullptr, nullptr, nullptr), SQLITE_OK);
        for (const auto& [word, req] : rows) {
            sqlite3_stmt* st = nullptr;
            ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO badword VALUES(?1, ?2)", -1, &st, nullptr), SQLITE_OK);
            sqlite3_bind_text(st, 1, word.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 2, req.c_str(), -1, SQLITE_TRANSIENT);
            ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
    }

    // The log file's name is not fixed here, so every file in the Log folder is read and joined.
    std::string LogText() const {
        std::string all;
        for (const auto& e : std::filesystem::directory_iterator(dir / "Log"))
            all += ReadFile(e.path());
        return all;
    }

    TempDir dir;
};

// Exact matches keep letter case ("Warez" gives 0). A row of the obscene class matches only when
// exclude is 0, while other classes match either way. "%" and "warez%" match nothing, so they are
// not patterns, and "rock'n" matches with its quote as it is.
TEST_F(BadWordTest, ExactAndClassRules) {
    MakeList({{"test", kObsceneClass}, {"warez", "한국저작권위원회"}, {"야동", kObsceneClass}, {"rock'n", "party"}});
    CBadWordDB db; // the program folder's list
    ASSERT_TRUE(db.IsOpen());
    struct Case {
        const char* word;
        int exclude;
        int expected;
    } cases[] = {
        {"warez", 0, 1},  {"warez", 1, 1},  {"Warez", 0, 0}, // "=" keeps letter case
        {"test", 0, 1},   {"test", 1, 0},                    // obscene class only masks
        {"Test", 0, 0},   {"야동", 0, 1},   {"야동", 1, 0},
        {"rock'n", 1, 1}, {"warez%", 0, 0}, {"%", 0, 0},     {"war", 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(db.IsBadWord(c.word, c.exclude), c.expected) << c.word << " exclude=" << c.exclude;
}

// Splits at ( ) . blank [ ] , - and _ and drops empty parts, so "__x__" gives just "x" and "()._"
// gives nothing.
TEST(BadWordNames, PartsSplitAtTheSeparatorsAndEmptyOnesAreLeftOut) {
    EXPECT_EQ(BadWordNameParts("a(b).c d[e],f-g_h"), (std::vector<std::string>{"a", "b", "c", "d", "e", "f", "g", "h"}));
    EXPECT_EQ(BadWordNameParts("my-bad-word.avi"), (std::vector<std::string>{"my", "bad", "word", "avi"}));
    EXPECT_EQ(BadWordNameParts("__x__"), std::vector<std::string>{"x"});
    EXPECT_EQ(BadWordNameParts("(x)"), std::vector<std::string>{"x"});
    EXPECT_EQ(BadWordNameParts("야동 모음.avi"), (std::vector<std::string>{"야동", "모음", "avi"}));
    EXPECT_TRUE(BadWordNameParts("").empty());
    EXPECT_TRUE(BadWordNameParts("()._").empty());
    EXPECT_EQ(HarmfulNameLog("x.avi"), "'x.avi' 은 유해 파일로 추측됩니다. (불법공유, 음란물)");
}

// A name is forbidden when any whole part is listed in a class other than the obscene one. A null
// database forbids nothing.
TEST_F(BadWordTest, ANameIsForbiddenByAnyOfItsPartsButNotByAnObsceneOne) {
    MakeList({{"warez", "한국저작권위원회"}, {"야동", kObsceneClass}});
    CBadWordDB db;
    ASSERT_TRUE(db.IsOpen());
    EXPECT_TRUE(NameHasBadWord(&db, "best-warez(2).avi"));
    EXPECT_FALSE(NameHasBadWord(&db, "bestwarez.avi")); // only whole parts count
    EXPECT_FALSE(NameHasBadWord(&db, "야동 모음.avi"));  // the obscene class only masks
    EXPECT_FALSE(NameHasBadWord(nullptr, "warez.avi"));
}

// FindLike ignores ASCII case ("WAREZ" finds "warez") but treats a listed or queried "_" or "%" as
// a plain character. It returns the number of matches and accepts a null sink.
TEST_F(BadWordTest, LikeIgnoresAsciiCaseButWildcardsMatchThemselves) {
    MakeList({{"warez", "party"}, {"a_c", "party"}, {"50%", "party"}, {"음란", kObsceneClass}});
    CBadWordDB db(ListPath());
    RecordingMatches sink;
    EXPECT_EQ(db.FindLike("WAREZ", &sink), 1);
    ASSERT_EQ(sink.rows.size(), 1u);
    EXPECT_EQ(sink.rows[0], std::make_pair(std::string("warez"), std::string("party")));
    EXPECT_EQ(db.FindLike("a_c", nullptr), 1);
    EXPECT_EQ(db.FindLike("abc", nullptr), 0); // a listed "_" is no wildcard either
    EXPECT_EQ(db.FindLike("50%", nullptr), 1);
    EXPECT_EQ(db.FindLike("%", nullptr), 0);
    EXPECT_EQ(db.FindLike("w_rez", nullptr), 0);
    EXPECT_EQ(db.FindLike("음란", nullptr), 1);
    EXPECT_EQ(db.FindLike("warezz", nullptr), 0);
}

// Only the two blocked words raise a question. The obscene class gives a message naming just the
// word, and other classes also name the req text. The check is scoped so it is gone before the
// questions are read.
TEST_F(BadWordTest, SearchWordCheckNamesTheListedWord) {
    MakeList({{"test", kObsceneClass}, {"warez", "협회"}});
    RecordingQuestions q;
    {
        CBadWordCheck check;
        EXPECT_EQ(check.CheckSearchWord("Test", &q), 1);
        EXPECT_EQ(check.CheckSearchWord("WAREZ", &q), 1);
        EXPECT_EQ(check.CheckSearchWord("%", &q), 0);
        EXPECT_EQ(check.CheckSearchWord("t_st", &q), 0);
        EXPECT_EQ(check.CheckSearchWord("it's", &q), 0);
    }
    ASSERT_EQ(q.asked.size(), 2u);
    EXPECT_EQ(q.asked[0], "'test'는(은) 음란물을 찾기위한 검색으로 검색을 진행할수 없습니다.");
    EXPECT_EQ(q.asked[1], "'warez'는(은) '협회'에서 요청한 제한검색어 목록에서 발견되었습니다.\r\n검색을 진행할수 없습니다..");
    EXPECT_EQ(q.lastButtons, EButtons::Ok);
}

// A missing file is not an error: nothing is blocked, nothing is asked and the unreadable message
// is never logged.
TEST_F(BadWordTest, MissingListPassesEverythingQuietly) {
    CBadWordDB db;
    CBadWordCheck check;
    RecordingQuestions q;
    EXPECT_FALSE(db.IsOpen());
    EXPECT_EQ(db.IsBadWord("warez", 0), 0);
    EXPECT_EQ(db.FindLike("warez", nullptr), 0);
    EXPECT_EQ(check.CheckSearchWord("warez", &q), 0);
    EXPECT_TRUE(q.asked.empty());
    EXPECT_EQ(LogText().find(kBadWordUnreadable), std::string::npos);
}

// An empty table opens, and even "%" finds nothing.
TEST_F(BadWordTest, EmptyTablePassesEverything) {
    MakeList({});
    CBadWordDB db;
    EXPECT_TRUE(db.IsOpen());
    EXPECT_EQ(db.IsBadWord("warez", 0), 0);
    EXPECT_EQ(db.FindLike("%", nullptr), 0);
}

// A list in the old file format, a cut download or a database without the
// table: it is never read as a list, the file is left as it was, and the log
// file says so.
TEST_F(BadWordTest, UnreadableListIsRefusedAndLogged) {
    const std::string old = "** This file contains an SQLite 2.1 database **\0\x28\x75\xe3\xda" + std::string(2000, 'x');
    const std::string cases[] = {old, std::string("SQLite format 3\0", 16) + std::string(84, '\xff'), "garbage"};
    // Each case writes its bytes, checks that the list is refused, the file is left byte for byte
    // and the message is logged. It then empties the Log folder so the next case's log check sees
    // only its own message.
    for (const auto& bytes : cases) {
        WriteFile(dir / kBadWordFile, bytes);
        {
            CBadWordDB db;
            CBadWordCheck check;
            EXPECT_FALSE(db.IsOpen());
            EXPECT_FALSE(check.IsOpen());
            EXPECT_EQ(db.IsBadWord("warez", 0), 0);
        }
        EXPECT_EQ(ReadFile(dir / kBadWordFile), bytes);
        EXPECT_NE(LogText().find(kBadWordUnreadable), std::string::npos);
        std::filesystem::remove_all(dir / "Log");
        std::filesystem::create_directories(dir / "Log");
    }
    // An SQLite 3 file without the table is not a list either.
    std::filesystem::remove(dir / kBadWordFile);
    // A valid SQLite 3 file holding only a table "other" is refused and logged as well.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(ListPath().c_str(), &raw), SQLITE_OK);
    sqlite3_exec(raw, "CREATE TABLE other(x)", nullptr, nullptr, nullptr);
    sqlite3_close(raw);
    CBadWordDB db;
    EXPECT_FALSE(db.IsOpen());
    EXPECT_NE(LogText().find(kBadWordUnreadable), std::string::npos);
}

// After the file is made owner-read-only, a second CBadWordDB still opens it and finds "warez", so
// opening needs no write access.
TEST_F(BadWordTest, OpenedReadOnly) {
    MakeList({{"warez", "p"}});
    CBadWordDB db;
    ASSERT_TRUE(db.IsOpen());
    std::filesystem::permissions(dir / kBadWordFile, std::filesystem::perms::owner_read,
                                 std::filesystem::perm_options::replace);
    CBadWordDB again;
    EXPECT_TRUE(again.IsOpen());
    EXPECT_EQ(again.IsBadWord("warez", 0), 1);
}

} // namespace
} // namespace velodar

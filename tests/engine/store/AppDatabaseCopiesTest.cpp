// The copy-out reads of the shared folders, the rights, the friends and the
// deny list, on a real "velodar.dat" in the case's own program folder.

#include "StoreFixture.h"

#include <sqlite3.h>

#include <future>
#include <string>
#include <vector>

namespace velodar::test {
namespace {

// Each case runs on the g_AppDatabase of StoreFixture, opened on datPath; test 180 closes it and
// then reopens that file.
class AppDatabaseCopiesTest : public StoreFixture {
protected:
    // True when another thread can take the database lock at once: a copy
    // must never return with the lock still held.
    static bool LockIsFree() {
        // Lock is taken on a second thread through std::async. If this thread still held the lock,
        // that call would block, wait_for would time out after 5 s, and the check would give
        // false.
        return std::async(std::launch::async, [] {
                   auto lock = g_AppDatabase.Lock();
                   return true;
               })
                   .wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    }
};

// Each row is flattened to "name|path|description" so a whole copy compares in one EXPECT_EQ. An
// empty description shows as a trailing "|".
std::vector<std::string> Names(const std::vector<CShareFolderRow>& rows) {
    std::vector<std::string> names;
    for (const auto& r : rows)
        names.push_back(r.name + "|" + r.path + "|" + r.description);
    return names;
}

// The permission is written as a decimal number, so the four flags together show as 15 in test
// 137.
std::vector<std::string> Rights(const std::vector<CFolderRightRow>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows)
        out.push_back(r.userId + "|" + std::to_string(r.permission) + "|" + r.description);
    return out;
}

std::vector<std::string> Users(const std::vector<CUserListRow>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows)
        out.push_back(r.userId + "|" + r.description);
    return out;
}

// An empty table gives an engaged optional holding an empty vector. nullopt is left for a closed
// database, as test 202 shows. A folder that does not exist also gives an empty vector.
TEST_F(AppDatabaseCopiesTest, EmptyTablesGiveEmptyCopies) {
    ASSERT_TRUE(g_AppDatabase.Friends().has_value());
    EXPECT_TRUE(g_AppDatabase.Friends()->empty());
    ASSERT_TRUE(g_AppDatabase.DenyList().has_value());
    EXPECT_TRUE(g_AppDatabase.DenyList()->empty());
    ASSERT_TRUE(g_AppDatabase.ShareFolders().has_value());
    EXPECT_TRUE(g_AppDatabase.ShareFolders()->empty());
    ASSERT_TRUE(g_AppDatabase.FolderRights("없는 폴더").has_value());
    EXPECT_TRUE(g_AppDatabase.FolderRights("없는 폴더")->empty());
}

// Rows come back in insertion order, not sorted by name, so "Alpha" is last. The renamed "it's"
// row keeps its second place. Quotes and "%" are stored and read back unchanged.
TEST_F(AppDatabaseCopiesTest, SharedFoldersInTableOrderWithKoreanTexts) {
    bool exists = false;
    ASSERT_EQ(g_AppDatabase.AddShareFolder(&exists, "노래 폴더", "/home/사용자/음악", "내 노래"), 1);
    ASSERT_EQ(g_AppDatabase.AddShareFolder(&exists, "it's", "/data/it's", "100% 'quoted'"), 1);
    ASSERT_EQ(g_AppDatabase.AddShareFolder(&exists, "Alpha", "/a", ""), 1);
    ASSERT_EQ(g_AppDatabase.UpdateShareFolder("it's", "", "영화", "/data/영화", "바뀐 설명"), 1);

    auto folders = g_AppDatabase.ShareFolders();
    EXPECT_TRUE(LockIsFree());
    ASSERT_TRUE(folders.has_value());
    EXPECT_EQ(Names(*folders), (std::vector<std::string>{"노래 폴더|/home/사용자/음악|내 노래",
                                                         "영화|/data/영화|바뀐 설명", "Alpha|/a|"}));
}

// "[all]|3|공유폴더" is the row that AddShareFolder adds on its own. It is listed first because it was
// inserted first. The rights of "Music" are not mixed into the rights of "음악".
TEST_F(AppDatabaseCopiesTest, RightsOfOneFolderOnly) {
    bool exists = false;
    ASSERT_EQ(g_AppDatabase.AddShareFolder(&exists, "음악", "/m", ""), 1);
    ASSERT_EQ(g_AppDatabase.AddShareFolder(&exists, "Music", "/n", ""), 1);
    ASSERT_EQ(g_AppDatabase.AddPermission(&exists, "음악", "해달이", PERM_BROWSE | PERM_DOWNLOAD | PERM_UPLOAD | PERM_ADULT,
                                          "친구 'A'"),
              1);
    ASSERT_EQ(g_AppDatabase.AddPermission(&exists, "음악", "zero", 0, ""), 1);
    ASSERT_EQ(g_AppDatabase.AddPermission(&exists, "Music", "bob", PERM_BROWSE, "b"), 1);

    auto rights = g_AppDatabase.FolderRights("음악");
    EXPECT_TRUE(LockIsFree());
    ASSERT_TRUE(rights.has_value());
    EXPECT_EQ(Rights(*rights), (std::vector<std::string>{"[all]|3|공유폴더", "해달이|15|친구 'A'", "zero|0|"}));
    // The folder name is compared without regard to case, like every lookup.
    auto music = g_AppDatabase.FolderRights("MUSIC");
    ASSERT_TRUE(music.has_value());
    EXPECT_EQ(Rights(*music), (std::vector<std::string>{"[all]|3|공유폴더", "bob|1|b"}));
    // A name that would widen a formatted statement matches nothing.
    auto hostile = g_AppDatabase.FolderRights("x' OR '1'='1");
    ASSERT_TRUE(hostile.has_value());
    EXPECT_TRUE(hostile->empty());
}

// An ID on the deny list does not appear among the friends, and no friend appears on the deny
// list.
TEST_F(AppDatabaseCopiesTest, FriendsAndDenyListApart) {
    bool exists = false;
    ASSERT_EQ(g_AppDatabase.AddFriend(&exists, "해달이", "학교 친구"), 1);
    ASSERT_EQ(g_AppDatabase.AddFriend(&exists, "bob", "b"), 1);
    ASSERT_EQ(g_AppDatabase.AddFriend(&exists, "carol", "c"), 1);
    ASSERT_EQ(g_AppDatabase.UpdateFriend("bob", "달님", "이름 바꿈"), 1);
    ASSERT_EQ(g_AppDatabase.AddBlackList(&exists, "스팸", "광고"), 1);

    auto friends = g_AppDatabase.Friends();
    EXPECT_TRUE(LockIsFree());
    ASSERT_TRUE(friends.has_value());
    // A renamed row keeps its place.
    EXPECT_EQ(Users(*friends), (std::vector<std::string>{"해달이|학교 친구", "달님|이름 바꿈", "carol|c"}));
    auto denied = g_AppDatabase.DenyList();
    EXPECT_TRUE(LockIsFree());
    ASSERT_TRUE(denied.has_value());
    EXPECT_EQ(Users(*denied), (std::vector<std::string>{"스팸|광고"}));
}

// The application database is closed so that a separate sqlite3 connection can write the file. The
// NULL cells then come back as empty strings: a NULL user ID reads as "|2|no one", and a NULL
// friend description reads as "친구|".
TEST_F(AppDatabaseCopiesTest, RowsWrittenByAnotherProgramAreReadFromTheFile) {
    // Rows as another tool left them in the file, with empty cells (NULL).
    g_AppDatabase.Close();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(datPath.c_str(), &db), SQLITE_OK);
    const char* rows =
        "INSERT INTO ShareFolder VALUES ('자료', '/srv/자료', NULL);"
        "INSERT INTO FolderPermission VALUES ('자료', '손님', 1, NULL);"
        "INSERT INTO FolderPermission VALUES ('자료', NULL, 2, 'no one');"
        "INSERT INTO FriendList VALUES ('친구', NULL);"
        "INSERT INTO BlackList VALUES (NULL, 'x');";
    ASSERT_EQ(sqlite3_exec(db, rows, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    ASSERT_EQ(g_AppDatabase.Open(datPath), 1);

    EXPECT_EQ(Names(g_AppDatabase.ShareFolders().value()), std::vector<std::string>{"자료|/srv/자료|"});
    EXPECT_EQ(Rights(g_AppDatabase.FolderRights("자료").value()),
              (std::vector<std::string>{"손님|1|", "|2|no one"}));
    EXPECT_EQ(Users(g_AppDatabase.Friends().value()), std::vector<std::string>{"친구|"});
    EXPECT_EQ(Users(g_AppDatabase.DenyList().value()), std::vector<std::string>{"|x"});
}

// Once the database is closed, each of the four copies gives nullopt rather than an empty list,
// and the lock is not left held. Reopening the file shows the friend that was written before the
// close.
TEST_F(AppDatabaseCopiesTest, NothingWithoutAnOpenDatabase) {
    bool exists = false;
    ASSERT_EQ(g_AppDatabase.AddFriend(&exists, "kept", ""), 1);
    g_AppDatabase.Close();
    EXPECT_FALSE(g_AppDatabase.ShareFolders().has_value());
    EXPECT_FALSE(g_AppDatabase.FolderRights("a").has_value());
    EXPECT_FALSE(g_AppDatabase.Friends().has_value());
    EXPECT_FALSE(g_AppDatabase.DenyList().has_value());
    EXPECT_TRUE(LockIsFree());
    // The file lost nothing.
    ASSERT_EQ(g_AppDatabase.Open(datPath), 1);
    EXPECT_EQ(Users(g_AppDatabase.Friends().value()), std::vector<std::string>{"kept|"});
}

// The copy must end its cursor before returning. The delete that follows returns 1, and with it
// folder "A" loses its rights rows too, so a second copy and a rights lookup see only "B".
TEST_F(AppDatabaseCopiesTest, ACopyLeavesTheStatementFreeForTheNextCall) {
    bool exists = false;
    ASSERT_EQ(g_AppDatabase.AddShareFolder(&exists, "A", "/a", ""), 1);
    ASSERT_EQ(g_AppDatabase.AddShareFolder(&exists, "B", "/b", ""), 1);
    ASSERT_TRUE(g_AppDatabase.ShareFolders().has_value());
    // The write right after the copy runs on the same statement object.
    ASSERT_EQ(g_AppDatabase.DeleteShareFolder("A"), 1);
    EXPECT_EQ(Names(g_AppDatabase.ShareFolders().value()), std::vector<std::string>{"B|/b|"});
    EXPECT_TRUE(g_AppDatabase.FolderRights("A").value().empty());
}

} // namespace
} // namespace velodar::test

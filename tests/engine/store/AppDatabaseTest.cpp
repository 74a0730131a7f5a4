/*
 * Checks the share-folder, permission, friend and deny-list operations of g_AppDatabase against
 * the rows they leave in the file, and what they return. Rows reads a table through the same
 * SetSQL, BindCol, Exec, Fetch and CloseCursor sequence the program uses, all under Lock. The
 * rules covered are these: names match without regard to case; each new folder gets an "[all]" row
 * of 3; a folder's last rights row stays; a user's own row replaces "[all]"; and every call
 * answers 0 while the database is closed. Parameterized suites feed awkward names, damaged files,
 * and folder changes that a trigger makes fail halfway.
 */
#include "StoreFixture.h"

#include "platform/sync/HeldFileWait.h"
#include "support/HeldDatabaseFile.h"

#include <sqlite3.h>

#include <string>
#include <memory>
#include <tuple>
#include <vector>

namespace velodar::test {
namespace {

using Row = std::vector<std::string>;

class AppDatabaseTest : public StoreFixture {
protected:
    // Every row of a table, in insertion order, each column as text; read the
    // way the table readers of the program do.
    std::vector<Row> Rows(const std::string& table, int columns) {
        // The lock is held from SetSQL to CloseCursor because the statement and its bound columns
        // are shared with every other call. Each Fetch overwrites cols in place, so every row is
        // pushed as a copy.
        auto lock = g_AppDatabase.Lock();
        std::vector<Row> rows;
        std::vector<std::string> cols(static_cast<size_t>(columns));
        std::string sql = "SELECT * FROM " + table;
        EXPECT_EQ(g_AppDatabase.SetSQL(sql.c_str()), 1);
        for (int i = 0; i < columns; ++i)
            g_AppDatabase.BindCol(i + 1, &cols[static_cast<size_t>(i)]);
        EXPECT_EQ(g_AppDatabase.Exec(), 1);
        while (g_AppDatabase.Fetch())
            rows.push_back(cols);
        g_AppDatabase.CloseCursor();
        return rows;
    }
    // n starts at -1, so a call that returned 1 without setting the count would show up.
    long FolderCount() {
        long n = -1;
        EXPECT_EQ(g_AppDatabase.GetShareFolderCount(&n), 1);
        return n;
    }
};

// exists starts true so that the first call can be seen to clear it. "music" is the same folder as
// "Music": the call still returns 1 but sets exists, and it adds neither a folder nor a second
// rights row. The stored path stays "/home/u/Music".
TEST_F(AppDatabaseTest, AddFolderGivesOneAllRightRowAndRefusesTheSameNameInAnyCase) {
    bool exists = true;
    ASSERT_EQ(g_AppDatabase.AddShareFolder(&exists, "Music", "/home/u/Music", "my music"), 1);
    EXPECT_FALSE(exists);
    EXPECT_EQ(Rows("ShareFolder", 3), (std::vector<Row>{{"Music", "/home/u/Music", "my music"}}));
    EXPECT_EQ(Rows("FolderPermission", 4), (std::vector<Row>{{"Music", "[all]", "3", "공유폴더"}}));

    ASSERT_EQ(g_AppDatabase.AddShareFolder(&exists, "music", "/elsewhere", "x"), 1);
    EXPECT_TRUE(exists);
    EXPECT_EQ(FolderCount(), 1);
    EXPECT_EQ(Rows("FolderPermission", 4).size(), 1u);
    std::string path;
    ASSERT_EQ(g_AppDatabase.GetShareFolderPath("MUSIC", &path), 1);
    EXPECT_EQ(path, "/home/u/Music");
    EXPECT_EQ(g_AppDatabase.GetShareFolderPath("nothing", &path), 0);
}

// Names that would break or change a statement built by formatting.
class HostileNames : public AppDatabaseTest, public ::testing::WithParamInterface<const char*> {};

// Each name is stored with "d'" added in front of it in the description, and the folder is renamed
// to the name plus "2". "anyone" may download through the default "[all]" row, which is 3.
TEST_P(HostileNames, FolderIsStoredFoundRenamedAndDeletedLikeAnyOther) {
    const std::string name = GetParam();
    const std::string renamed = name + "2";
    bool exists = true;
    ASSERT_EQ(g_AppDatabase.AddShareFolder(&exists, name, "/data/" + name, "d'" + name), 1);
    ASSERT_FALSE(exists);
    ASSERT_EQ(g_AppDatabase.AddShareFolder(&exists, "other", "/data/other", ""), 1);
    std::string path;
    ASSERT_EQ(g_AppDatabase.GetShareFolderPath(name, &path), 1);
    EXPECT_EQ(path, "/data/" + name);
    EXPECT_TRUE(g_AppDatabase.HasPermission(name, "anyone", PERM_DOWNLOAD));
    ASSERT_EQ(g_AppDatabase.AddPermission(&exists, name, name, PERM_BROWSE, name), 1);
    EXPECT_EQ(g_AppDatabase.GetPermission(name, name), PERM_BROWSE);

    // The rename must carry the rights rows along with it. Every row not belonging to "other" must
    // now hold the new name, and the user row keeps PERM_BROWSE.
    ASSERT_EQ(g_AppDatabase.UpdateShareFolder(name, "", renamed, "/new", "desc"), 1);
    EXPECT_EQ(g_AppDatabase.GetShareFolderPath(name, &path), 0);
    ASSERT_EQ(g_AppDatabase.GetShareFolderPath(renamed, &path), 1);
    EXPECT_EQ(path, "/new");
    for (const Row& r : Rows("FolderPermission", 4))
        if (r[0] != "other") {
            EXPECT_EQ(r[0], renamed) << "a permission row kept the old name";
        }
    EXPECT_EQ(g_AppDatabase.GetPermission(renamed, name), PERM_BROWSE);

    // Deleting the folder removes its rights rows as well, so only the rows of "other" remain.
    ASSERT_EQ(g_AppDatabase.DeleteShareFolder(renamed), 1);
    EXPECT_EQ(FolderCount(), 1);
    for (const Row& r : Rows("FolderPermission", 4))
        EXPECT_EQ(r[0], "other");

    ASSERT_EQ(g_AppDatabase.AddFriend(&exists, name, name), 1);
    ASSERT_EQ(g_AppDatabase.AddBlackList(&exists, name, name), 1);
    bool listed = false;
    ASSERT_EQ(g_AppDatabase.IsBlackListed(&listed, name), 1);
    EXPECT_TRUE(listed);
    ASSERT_EQ(g_AppDatabase.IsBlackListed(&listed, "x"), 1);
    EXPECT_FALSE(listed) << "a pattern or quote in a listed name must not match others";
    EXPECT_EQ(Rows("FriendList", 2), (std::vector<Row>{{name, name}}));
}

// The names cover a quote, doubled quotes, the LIKE wildcards "%" and "_", a clause that would
// widen a WHERE, Hangul with a space, and a semicolon followed by a comment marker.
INSTANTIATE_TEST_SUITE_P(Names, HostileNames,
                         ::testing::Values("it's", "100%", "a'b''c", "%", "_x", "x' OR '1'='1", "노래 폴더",
                                           "semi;colon--"));

// Renaming A onto the existing B does not merge the two folders or rename A. A keeps its name and
// takes only the new path and description, and each folder keeps its own "[all]" row.
TEST_F(AppDatabaseTest, RenameOntoAnExistingFolderChangesOnlyPathAndDescription) {
    bool exists = false;
    ASSERT_EQ(g_AppDatabase.AddShareFolder(&exists, "A", "/a", "da"), 1);
    ASSERT_EQ(g_AppDatabase.AddShareFolder(&exists, "B", "/b", "db"), 1);
    ASSERT_EQ(g_AppDatabase.UpdateShareFolder("A", "/a", "B", "/a2", "da2"), 1);
    EXPECT_EQ(Rows("ShareFolder", 3), (std::vector<Row>{{"A", "/a2", "da2"}, {"B", "/b", "db"}}));
    EXPECT_EQ(Rows("FolderPermission", 4),
              (std::vector<Row>{{"A", "[all]", "3", "공유폴더"}, {"B", "[all]", "3", "공유폴더"}}));
    // The same name in another case is the same folder: the name stays too.
    ASSERT_EQ(g_AppDatabase.UpdateShareFolder("A", "", "a", "/a3", "d"), 1);
    EXPECT_EQ(Rows("ShareFolder", 3)[0], (Row{"A", "/a3", "d"}));
}

// count is the number of rows the folder had when the call was made. With 1, the "[all]" row is
// the last one and stays. With 2 ("[all]" and bob), "BOB" matches bob without regard to case and
// that row goes.
TEST_F(AppDatabaseTest, TheLastPermissionRowOfAFolderStays) {
    bool exists = false;
    ASSERT_EQ(g_AppDatabase.AddShareFolder(&exists, "F", "/f", ""), 1);
    long count = 0;
    ASSERT_EQ(g_AppDatabase.RemovePermission(&count, "F", "[all]"), 1);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(Rows("FolderPermission", 4).size(), 1u);

    ASSERT_EQ(g_AppDatabase.AddPermission(&exists, "F", "bob", 1, ""), 1);
    ASSERT_EQ(g_AppDatabase.RemovePermission(&count, "F", "BOB"), 1);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(Rows("FolderPermission", 4), (std::vector<Row>{{"F", "[all]", "3", "공유폴더"}}));
    // Removing a row that is not there is no failure.
    ASSERT_EQ(g_AppDatabase.AddPermission(&exists, "F", "carol", 1, ""), 1);
    // Removing a user, a folder's rights or a friend that is not there still returns 1.
    EXPECT_EQ(g_AppDatabase.RemovePermission(&count, "F", "nobody"), 1);
    EXPECT_EQ(g_AppDatabase.RemoveFolderPermissions("no such folder"), 1);
    EXPECT_EQ(g_AppDatabase.DeleteFriend("no such friend"), 1);
}

// The default "[all]" row of 3 grants download but not upload, and GetPermission gives 3 for a
// user without a row. A user's own row replaces "[all]" completely, whether narrower (browser),
// zero, or wider (wide). "Closed" has lost its "[all]" row, so only "friend" gets anything there.
// An unknown folder grants nothing.
TEST_F(AppDatabaseTest, RightsRule) {
    bool exists = false;
    ASSERT_EQ(g_AppDatabase.AddShareFolder(&exists, "F", "/f", ""), 1); // [all] = 3
    ASSERT_EQ(g_AppDatabase.AddPermission(&exists, "F", "browser", PERM_BROWSE, ""), 1);
    ASSERT_EQ(g_AppDatabase.AddPermission(&exists, "F", "zero", 0, ""), 1);
    ASSERT_EQ(g_AppDatabase.AddPermission(&exists, "F", "wide", PERM_BROWSE | PERM_DOWNLOAD | PERM_UPLOAD | PERM_ADULT, ""), 1);
    ASSERT_EQ(g_AppDatabase.AddShareFolder(&exists, "Closed", "/c", ""), 1);
    ASSERT_EQ(g_AppDatabase.AddPermission(&exists, "Closed", "friend", PERM_BROWSE, ""), 1);
    long count = 0;
    ASSERT_EQ(g_AppDatabase.RemovePermission(&count, "Closed", "[all]"), 1);

    const struct { const char* folder; const char* user; int mask; bool expected; } cases[] = {
        {"F", "stranger", PERM_DOWNLOAD, true},  // [all] decides for users without a row
        {"F", "stranger", PERM_UPLOAD, false},
        {"F", "browser", PERM_BROWSE, true},
        {"F", "browser", PERM_DOWNLOAD, false}, // own row narrows what [all] grants
        {"F", "BROWSER", PERM_DOWNLOAD, false}, // however the peer spells the ID
        {"F", "zero", PERM_BROWSE, false},      // a row of 0 denies everything
        {"F", "wide", PERM_UPLOAD, true},       // own row widens
        {"f", "wide", PERM_ADULT, true},
        {"Closed", "friend", PERM_BROWSE, true},
        {"Closed", "stranger", PERM_BROWSE, false}, // neither own row nor [all]
        {"Missing", "wide", PERM_BROWSE, false},
    };
    // The message names the folder, user and mask of any case that fails.
    for (const auto& c : cases)
        EXPECT_EQ(g_AppDatabase.HasPermission(c.folder, c.user, c.mask), c.expected)
            << c.folder << " " << c.user << " " << c.mask;
    EXPECT_EQ(g_AppDatabase.GetPermission("F", "zero"), 0);
    EXPECT_EQ(g_AppDatabase.GetPermission("F", "stranger"), 3);
    EXPECT_EQ(g_AppDatabase.GetPermission("Closed", "stranger"), 0);
}

// Adding bob a second time sets exists and keeps his value of 1. Renaming bob onto "Carol" meets
// the existing carol, so it sets dup and changes nothing. Renaming to "Bob" is the same user, so
// it is not a duplicate and only sets 3. An unknown old user returns 0. Three rows remain:
// "[all]", carol and dave.
TEST_F(AppDatabaseTest, UpdatePermissionNeverMakesASecondRowForAUser) {
    bool exists = false;
    ASSERT_EQ(g_AppDatabase.AddShareFolder(&exists, "F", "/f", ""), 1);
    ASSERT_EQ(g_AppDatabase.AddPermission(&exists, "F", "bob", 1, "b"), 1);
    ASSERT_EQ(g_AppDatabase.AddPermission(&exists, "F", "bob", 7, "again"), 1);
    EXPECT_TRUE(exists);
    ASSERT_EQ(g_AppDatabase.AddPermission(&exists, "F", "carol", 1, "c"), 1);

    bool dup = false;
    EXPECT_EQ(g_AppDatabase.UpdatePermission("F", "bob", "Carol", "x", 15, &dup), 1);
    EXPECT_TRUE(dup);
    EXPECT_EQ(g_AppDatabase.GetPermission("F", "bob"), 1);
    EXPECT_EQ(g_AppDatabase.GetPermission("F", "carol"), 1);

    EXPECT_EQ(g_AppDatabase.UpdatePermission("F", "bob", "Bob", "new", 3, &dup), 1);
    EXPECT_FALSE(dup);
    EXPECT_EQ(g_AppDatabase.UpdatePermission("F", "bob", "dave", "d", 2, &dup), 1);
    EXPECT_FALSE(dup);
    EXPECT_EQ(g_AppDatabase.GetPermission("F", "dave"), 2);
    EXPECT_EQ(g_AppDatabase.GetPermission("F", "bob"), 3); // no own row any more: [all]
    EXPECT_EQ(g_AppDatabase.UpdatePermission("F", "nobody", "x", "", 1), 0);
    EXPECT_EQ(Rows("FolderPermission", 4).size(), 3u);
}

// "ALICE" counts as the listed "alice". Updating the unknown "ghost" still returns 1, and
// DeleteFriend matches "Carol" to "carol". Renaming a deny-list entry moves the listing to the new
// ID, matched without regard to case.
TEST_F(AppDatabaseTest, FriendsAndDenyList) {
    bool exists = true;
    ASSERT_EQ(g_AppDatabase.AddFriend(&exists, "alice", "a"), 1);
    EXPECT_FALSE(exists);
    ASSERT_EQ(g_AppDatabase.AddFriend(&exists, "ALICE", "dup"), 1);
    EXPECT_TRUE(exists);
    ASSERT_EQ(g_AppDatabase.AddFriend(&exists, "bob", "b"), 1);
    // Onto an ID already listed: only the description of the old row changes.
    ASSERT_EQ(g_AppDatabase.UpdateFriend("bob", "alice", "nb"), 1);
    EXPECT_EQ(Rows("FriendList", 2), (std::vector<Row>{{"alice", "a"}, {"bob", "nb"}}));
    ASSERT_EQ(g_AppDatabase.UpdateFriend("bob", "carol", "c"), 1);
    EXPECT_EQ(Rows("FriendList", 2), (std::vector<Row>{{"alice", "a"}, {"carol", "c"}}));
    EXPECT_EQ(g_AppDatabase.UpdateFriend("ghost", "ghost2", ""), 1);
    ASSERT_EQ(g_AppDatabase.DeleteFriend("Carol"), 1);
    EXPECT_EQ(Rows("FriendList", 2), (std::vector<Row>{{"alice", "a"}}));

    ASSERT_EQ(g_AppDatabase.AddBlackList(&exists, "Spammer", "s"), 1);
    bool listed = false;
    ASSERT_EQ(g_AppDatabase.IsBlackListed(&listed, "spammer"), 1);
    EXPECT_TRUE(listed);
    ASSERT_EQ(g_AppDatabase.UpdateBlackList("spammer", "troll", "t"), 1);
    ASSERT_EQ(g_AppDatabase.IsBlackListed(&listed, "SPAMMER"), 1);
    EXPECT_FALSE(listed);
    ASSERT_EQ(g_AppDatabase.IsBlackListed(&listed, "Troll"), 1);
    EXPECT_TRUE(listed);
    ASSERT_EQ(g_AppDatabase.DeleteBlackList("troll"), 1);
    ASSERT_EQ(g_AppDatabase.IsBlackListed(&listed, "troll"), 1);
    EXPECT_FALSE(listed);
}

// Each call returns 0 and leaves its output untouched: count stays 42 and path stays "kept".
// HasPermission answers false, which grants nothing.
TEST_F(AppDatabaseTest, EveryOperationFailsWithoutAnOpenDatabase) {
    g_AppDatabase.Close();
    long count = 42;
    bool flag = false;
    std::string path = "kept";
    EXPECT_EQ(g_AppDatabase.GetShareFolderCount(&count), 0);
    EXPECT_EQ(count, 42);
    EXPECT_EQ(g_AppDatabase.AddShareFolder(&flag, "a", "/a", ""), 0);
    EXPECT_EQ(g_AppDatabase.DeleteShareFolder("a"), 0);
    EXPECT_EQ(g_AppDatabase.UpdateShareFolder("a", "", "b", "", ""), 0);
    EXPECT_EQ(g_AppDatabase.GetShareFolderPath("a", &path), 0);
    EXPECT_EQ(path, "kept");
    EXPECT_EQ(g_AppDatabase.AddPermission(&flag, "a", "u", 1, ""), 0);
    EXPECT_EQ(g_AppDatabase.RemovePermission(&count, "a", "u"), 0);
    EXPECT_EQ(g_AppDatabase.AddFriend(&flag, "u", ""), 0);
    EXPECT_EQ(g_AppDatabase.UpdateBlackList("u", "v", ""), 0);
    EXPECT_EQ(g_AppDatabase.IsBlackListed(&flag, "u"), 0);
    EXPECT_FALSE(g_AppDatabase.HasPermission("a", "u", PERM_BROWSE));
}

// The transfer list is a separate file, "rtfl.db", in the home folder. Its RTFL table takes a
// nine-column row. The handle stays the same after the application database is closed.
TEST_F(AppDatabaseTest, RtflIsCreatedBesideItWithItsTable) {
    auto lock = g_AppDatabase.Lock();
    sqlite3* rtfl = g_AppDatabase.TransferListHandle();
    ASSERT_NE(rtfl, nullptr);
    EXPECT_TRUE(std::filesystem::exists(*home / "rtfl.db"));
    EXPECT_EQ(sqlite3_exec(rtfl,
                           "INSERT INTO RTFL VALUES ('u', 'f', 'd', 1, 2, 3, 1, 8, '')", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    // Close keeps the transfer list open.
    g_AppDatabase.Close();
    EXPECT_EQ(g_AppDatabase.TransferListHandle(), rtfl);
}

// When create is false the file is left missing and bytes is not used.
struct BrokenFile {
    const char* name;
    std::string bytes; // empty name of bytes: file missing
    bool create;
};

class BrokenDatabase : public StoreFixture, public ::testing::WithParamInterface<BrokenFile> {};

// For each damaged or missing file, Open returns 0. It creates no file and leaves an existing file
// byte for byte as it was. Later calls then fail as on a closed database, and the transfer-list
// handle is still given.
TEST_P(BrokenDatabase, OpenFailsCleanly) {
    g_AppDatabase.Close();
    std::string path = (*home / "broken.dat").string();
    if (GetParam().create)
        WriteFile(path, GetParam().bytes);
    EXPECT_EQ(g_AppDatabase.Open(path), 0);
    EXPECT_FALSE(std::filesystem::exists(path) && !GetParam().create) << "the open must not create the file";
    long count = 0;
    EXPECT_EQ(g_AppDatabase.GetShareFolderCount(&count), 0);
    EXPECT_FALSE(g_AppDatabase.HasPermission("a", "b", PERM_BROWSE));
    // The transfer list opens whatever the database gave.
    EXPECT_NE(g_AppDatabase.TransferListHandle(), nullptr);
    if (GetParam().create) {
        EXPECT_EQ(ReadFile(path), GetParam().bytes) << "a broken file must be left as it was";
    }
}

// Every byte is XORed with 0x5A, starting at byte 0 or at byte 100. Starting at 100 keeps SQLite's
// 100-byte file header intact, so only the pages are garbled.
std::string CorruptedCopy(bool keepHeader) {
    TempDir t;
    std::string p = (t / "x.dat").string();
    CreateAppDatabaseFile(p);
    std::string bytes = ReadFile(p);
    for (size_t i = keepHeader ? 100 : 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
    return bytes;
}

// The file holds only the ShareFolder table, so the tables the other operations need are missing.
std::string WithoutTable() {
    TempDir t;
    std::string p = (t / "x.dat").string();
    sqlite3* db = nullptr;
    sqlite3_open(p.c_str(), &db);
    sqlite3_exec(db, "CREATE TABLE ShareFolder (VirtualFolderName TEXT, Path TEXT, \"Desc\" TEXT)", nullptr,
                 nullptr, nullptr);
    sqlite3_close(db);
    return ReadFile(p);
}

// The lambda names each instance after the name field, e.g.
// "Files/BrokenDatabase.OpenFailsCleanly/Garbled".
INSTANTIATE_TEST_SUITE_P(Files, BrokenDatabase,
                         ::testing::Values(BrokenFile{"Missing", "", false}, BrokenFile{"Empty", "", true},
                                           BrokenFile{"Text", "this is not a database at all", true},
                                           BrokenFile{"Garbled", CorruptedCopy(false), true},
                                           BrokenFile{"GarbledPages", CorruptedCopy(true), true},
                                           BrokenFile{"TablesMissing", WithoutTable(), true}),
                         [](const auto& p) { return std::string(p.param.name); });

// The name has 11 Hangul characters of 3 UTF-8 bytes each, 33 bytes in all, and length reports
// that full 33. The 21-byte buffer leaves 20 bytes for text, so 6 characters (18 bytes) fit and a
// 7th would need 21. There is only one row, so the second Fetch gives 0.
TEST_F(AppDatabaseTest, ColumnsCutIntoCharBuffersNeverSplitACharacter) {
    bool exists = false;
    ASSERT_EQ(g_AppDatabase.AddShareFolder(&exists, "가나다라마바사아자차카", "/p", ""), 1);
    auto lock = g_AppDatabase.Lock();
    char name[21];
    long length = 0;
    ASSERT_EQ(g_AppDatabase.SetSQL("SELECT VirtualFolderName FROM ShareFolder"), 1);
    ASSERT_EQ(g_AppDatabase.BindCol(1, name, sizeof name, &length), 1);
    ASSERT_EQ(g_AppDatabase.Exec(), 1);
    ASSERT_EQ(g_AppDatabase.Fetch(), 1);
    EXPECT_EQ(std::string(name), "가나다라마바"); // 18 bytes: the 7th character would not fit
    EXPECT_EQ(length, 33);
    EXPECT_EQ(g_AppDatabase.Fetch(), 0);
    g_AppDatabase.CloseCursor();
}

} // namespace
} // namespace velodar::test

namespace velodar::test {
namespace {

// A change of a folder whose rights statement fails (a trigger of the file
// refuses it, as a damaged or foreign file may) is stored not at all:
// never a folder without its default row, rights left behind by a deleted
// folder, or rights under a folder's old name. On its own and inside a
// window's transaction alike.
struct CHalfChange {
    // The case's name, shown through SCOPED_TRACE.
    const char* name;
    const char* refusal; // the trigger that makes the rights statement fail
    // Runs the change and gives the value the database call returned, 1 or 0.
    int (*change)();
    // The ShareFolder rows expected after the refused change, which is the starting folder s
    // unchanged.
    std::vector<Row> folders;
    // The FolderPermission rows expected after the refused change, which is only s's default row.
    std::vector<Row> rights;
};

// The trigger of each case fires on the FolderPermission statement that its change needs: insert
// for add, delete for delete, update for rename.
const CHalfChange kHalfChanges[] = {
    {"add", "BEFORE INSERT ON FolderPermission",
     [] {
         bool exists = false;
         return g_AppDatabase.AddShareFolder(&exists, "new", "/srv/new", "");
     },
     {{"s", "/srv/s", "share"}},
     {{"s", "[all]", "3", "공유폴더"}}},
    {"delete", "BEFORE DELETE ON FolderPermission", [] { return g_AppDatabase.DeleteShareFolder("s"); },
     {{"s", "/srv/s", "share"}},
     {{"s", "[all]", "3", "공유폴더"}}},
    {"rename", "BEFORE UPDATE ON FolderPermission",
     [] { return g_AppDatabase.UpdateShareFolder("s", "/srv/s", "t", "/srv/t", "moved"); },
     {{"s", "/srv/s", "share"}},
     {{"s", "[all]", "3", "공유폴더"}}},
};

// Each case index (0 to 2) is run both on its own and through Atomically, giving six instances.
class HalfChanges : public AppDatabaseTest, public ::testing::WithParamInterface<std::tuple<int, bool>> {};

TEST_P(HalfChanges, AFolderChangeWhoseRightsStatementFailsStoresNothing) {
    const CHalfChange& c = kHalfChanges[std::get<0>(GetParam())];
    const bool inTransaction = std::get<1>(GetParam());
    SCOPED_TRACE(c.name);
    bool exists = false;
    ASSERT_EQ(g_AppDatabase.AddShareFolder(&exists, "s", "/srv/s", "share"), 1);
    {
        auto lock = g_AppDatabase.Lock();
        // RAISE(ABORT) makes the rights statement fail. The trigger is created through the raw
        // Handle while the lock is held.
        const std::string trigger =
            std::string("CREATE TRIGGER refuse ") + c.refusal + " BEGIN SELECT RAISE(ABORT, 'refused'); END";
        ASSERT_EQ(sqlite3_exec(g_AppDatabase.Handle(), trigger.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    }
    // Either way the result must be 0, and the two tables must be exactly as before the call.
    const int result = inTransaction ? g_AppDatabase.Atomically(c.change) : c.change();
    EXPECT_EQ(result, 0) << "a change with a failed statement counted as done";
    EXPECT_EQ(Rows("ShareFolder", 3), c.folders);
    EXPECT_EQ(Rows("FolderPermission", 4), c.rights);

    // Without the refusal the same change is stored whole.
    {
        auto lock = g_AppDatabase.Lock();
        ASSERT_EQ(sqlite3_exec(g_AppDatabase.Handle(), "DROP TRIGGER refuse", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    // Once the trigger is dropped the change returns 1. The two loops then check that every rights
    // row has a folder and every folder has at least one rights row.
    EXPECT_EQ(inTransaction ? g_AppDatabase.Atomically(c.change) : c.change(), 1);
    const auto folders = Rows("ShareFolder", 3);
    const auto rights = Rows("FolderPermission", 4);
    for (const Row& right : rights) {
        bool owned = false;
        for (const Row& folder : folders)
            owned = owned || folder[0] == right[0];
        EXPECT_TRUE(owned) << "a rights row of no folder: " << right[0];
    }
    for (const Row& folder : folders) {
        bool granted = false;
        for (const Row& right : rights)
            granted = granted || right[0] == folder[0];
        EXPECT_TRUE(granted) << "a folder without rights: " << folder[0];
    }
}

// Another process holds the file: a window's change, tried without waiting,
// gives up before it wrote anything and tells that it met the hold; tried
// again after the hold it is stored whole.
TEST_F(AppDatabaseTest, AChangeTriedWhileTheFileIsHeldWritesNothingUntilItIsLetGo) {
    // ok reports whether the hold on datPath was taken; the test cannot go on without it.
    auto hold = std::make_unique<CHeldDatabaseFile>(datPath);
    ASSERT_TRUE(hold->ok);
    const auto add = [] {
        bool exists = false;
        return g_AppDatabase.AddShareFolder(&exists, "s", "/srv/s", "share");
    };
    {
        CHeldFileTry held;
        // Within the CHeldFileTry scope, Atomically gives up with 0, and Met reports that the hold
        // was the cause.
        EXPECT_EQ(g_AppDatabase.Atomically(add), 0);
        EXPECT_TRUE(held.Met()) << "a busy file was taken for a failed one";
    }
    hold->Release();
    // The refused try left both tables empty.
    EXPECT_TRUE(Rows("ShareFolder", 3).empty());
    EXPECT_TRUE(Rows("FolderPermission", 4).empty());
    {
        CHeldFileTry held;
        // After Release the same change returns 1 and Met stays false.
        EXPECT_EQ(g_AppDatabase.Atomically(add), 1);
        EXPECT_FALSE(held.Met());
    }
    EXPECT_EQ(Rows("ShareFolder", 3), (std::vector<Row>{{"s", "/srv/s", "share"}}));
    EXPECT_EQ(Rows("FolderPermission", 4), (std::vector<Row>{{"s", "[all]", "3", "공유폴더"}}));
}

// Range(0, 3) indexes the three entries of kHalfChanges, and Bool chooses between running the
// change on its own and through Atomically.
INSTANTIATE_TEST_SUITE_P(Changes, HalfChanges, ::testing::Combine(::testing::Range(0, 3), ::testing::Bool()));

} // namespace
} // namespace velodar::test

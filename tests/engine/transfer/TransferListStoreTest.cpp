#include "engine/transfer/TransferListStore.h"

#include "TransferFixture.h"
#include "TransferTestSupport.h"

#include "engine/transfer/TransferManager.h"

#include <random>
#include <vector>

namespace velodar::test {
namespace {

namespace fs = std::filesystem;

class TransferListStoreTest : public TransferFixture {
protected:
    std::vector<CTransferRow> Rows() {
        std::vector<CTransferRow> rows;
        EXPECT_EQ(ForEachTransferRow([&](const CTransferRow& r) { rows.push_back(r); }), 1);
        return rows;
    }
};

TEST_F(TransferListStoreTest, RowRoundTripsWithQuotesAndWideValues) {
    // 1.2.3.4 in network order read little-endian; port 7296 in network order.
    const std::uint32_t address = 67305985u;
    const std::uint16_t port = 32796;
    const std::int64_t size = 6LL * 1024 * 1024 * 1024 + 7;
    InsertTransfer("o'neil", "it's\\a 'b'.txt", "\\Mus'ic", size, address, port, 1, 8, "");
    auto rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].userId, "o'neil");
    EXPECT_EQ(rows[0].fileName, "it's\\a 'b'.txt");
    EXPECT_EQ(rows[0].remoteFolder, "\\Mus'ic");
    EXPECT_EQ(rows[0].size, size);
    EXPECT_EQ(rows[0].address, address);
    EXPECT_EQ(rows[0].port, port);
    EXPECT_EQ(rows[0].mode, 1);
    EXPECT_EQ(rows[0].state, 8);
    EXPECT_EQ(RowCount("IP=67305985 AND Port=32796"), 1);

    UpdateTransferState("o'neil", "it's\\a 'b'.txt", "\\Mus'ic", 1, 4, "can't");
    rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].state, 4);
    EXPECT_EQ(rows[0].statusText, "can't");

    // The mode is part of the identity: an upload row of the same name stays.
    InsertTransfer("o'neil", "it's\\a 'b'.txt", "\\Mus'ic", 1, address, port, 2, 2, "");
    DeleteTransfer("o'neil", "it's\\a 'b'.txt", "\\Mus'ic", 1);
    rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].mode, 2);
}

TEST_F(TransferListStoreTest, HostileTextStaysData) {
    const std::string evil = "x'); DROP TABLE RTFL; --";
    InsertTransfer(evil, evil, evil, 1, 0, 0, 1, 8, evil);
    EXPECT_EQ(RowCount(), 1);
    DeleteTransfer(evil, evil, evil, 1);
    EXPECT_EQ(RowCount(), 0);
}

// The status holds 50 bytes as the wire counts them (CP949, two a Hangul
// syllable): what fits is stored whole, the rest is cut between characters.
TEST_F(TransferListStoreTest, StatusIsCutTo50Cp949BytesOnCharacterBoundary) {
    std::string thirty;
    for (int i = 0; i < 30; ++i)
        thirty += "가"; // 2 bytes in CP949, 3 in UTF-8
    const std::string twentyFour = thirty.substr(0, 24 * 3);
    const std::string twentyFive = thirty.substr(0, 25 * 3);
    const std::string busy = "접속자가 초과되었습니다. 잠시후 시도해 보세요."; // 46 bytes, 66 in UTF-8
    InsertTransfer("u", "f", "\\d", 1, 0, 0, 1, 8, thirty);
    InsertTransfer("u", "g", "\\d", 1, 0, 0, 1, 8, "a" + thirty);
    InsertTransfer("u", "h", "\\d", 1, 0, 0, 1, 8, busy);
    UpdateTransferState("u", "f", "\\d", 1, 4, thirty + "x");
    auto rows = Rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].statusText, twentyFive);
    EXPECT_EQ(rows[1].statusText, "a" + twentyFour);
    EXPECT_EQ(rows[2].statusText, busy);
}

// A user ID may hold 20 bytes in CP949: ten Korean characters, thirty
// bytes of UTF-8 in the store. Read back whole; a longer one is cut at a
// character.
TEST_F(TransferListStoreTest, KoreanUserIdsKeepTheirTwentyCp949Bytes) {
    const std::string ten = "가나다라마바사아자차";
    InsertTransfer(ten, "a", "\\d", 1, 0, 0, 1, 8, "");
    InsertTransfer(ten + "카", "b", "\\d", 1, 0, 0, 1, 8, "");
    InsertTransfer(std::string(25, 'u'), "c", "\\d", 1, 0, 0, 1, 8, "");
    auto rows = Rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].userId, ten);
    EXPECT_EQ(rows[1].userId, ten);
    EXPECT_EQ(rows[2].userId, std::string(20, 'u'));
}

TEST_F(TransferListStoreTest, OldTextRowsReadAsNumbersOrZero) {
    {
        auto lock = g_AppDatabase.Lock();
        ASSERT_EQ(sqlite3_exec(g_AppDatabase.TransferListHandle(),
                               "INSERT INTO RTFL VALUES ('u','f','\\d','12345678901','abc','7', "
                               "'1','x','')",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
    }
    auto rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].size, 12345678901LL);
    EXPECT_EQ(rows[0].address, 0u);
    EXPECT_EQ(rows[0].port, 7);
    EXPECT_EQ(rows[0].state, 0);
}

TEST_F(TransferListStoreTest, BatchWritesTogether) {
    {
        CTransferListBatch batch;
        {
            CTransferListBatch inner; // joins the outer one
            for (int i = 0; i < 50; ++i)
                InsertTransfer("u", "f" + std::to_string(i), "\\d", 1, 0, 0, 1, 8, "");
        }
        // Another connection sees nothing before the commit.
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open((*home / kTransferListFile).string().c_str(), &other), SQLITE_OK);
        sqlite3_stmt* stmt = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(other, "SELECT COUNT(*) FROM RTFL", -1, &stmt, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
        EXPECT_EQ(sqlite3_column_int(stmt, 0), 0);
        sqlite3_finalize(stmt);
        sqlite3_close(other);
    }
    EXPECT_EQ(RowCount(), 50);
}

// Many keys at once delete exactly the rows each key's own deletion would:
// the user, name, folder and mode all match; a key twice or without a row
// changes nothing more; hostile text stays data; the file keeps no trace.
TEST_F(TransferListStoreTest, DeletingManyKeysRemovesExactlyTheirRows) {
    const std::string evil = "x'); DROP TABLE RTFL; --";
    for (int i = 0; i < 300; ++i)
        InsertTransfer("u", "f" + std::to_string(i), "\\d", 1, 0, 0, 1, 16, "");
    InsertTransfer("u", "f1", "\\other", 1, 0, 0, 1, 16, "");  // another folder
    InsertTransfer("u", "f1", "\\d", 1, 0, 0, 2, 16, "");      // an upload of the name
    InsertTransfer("v", "f1", "\\d", 1, 0, 0, 1, 16, "");      // another user
    InsertTransfer("u", evil, evil, 1, 0, 0, 1, 16, "");
    InsertTransfer("u", "f2", "\\d", 1, 0, 0, 1, 16, "");      // a second row of one key
    std::vector<CTransferKey> keys;
    for (int i = 1; i < 300; i += 2)
        keys.push_back({"f" + std::to_string(i), "\\d", 1});
    keys.push_back({"f2", "\\d", 1});
    keys.push_back({"f2", "\\d", 1});
    keys.push_back({"nothing", "\\d", 1});
    keys.push_back({evil, evil, 1});
    EXPECT_EQ(DeleteTransfers("u", keys), 1);

    EXPECT_EQ(RowCount("UserID='u' AND VirDirName='\\d' AND Mode=1"), 149);
    EXPECT_EQ(RowCount("FileName='f2'"), 0);
    EXPECT_EQ(RowCount("FileName='f0'"), 1);
    EXPECT_EQ(RowCount("FileName='f299'"), 0);
    EXPECT_EQ(RowCount("FileName='f1'"), 3) << "other folder, upload and other user stay";
    EXPECT_EQ(RowCount(), 149 + 3);

    // Nothing of the removal is left in the file.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((*home / kTransferListFile).string().c_str(), &other), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(other, "SELECT COUNT(*) FROM sqlite_master", -1, &stmt, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(stmt, 0), 1) << "the table RTFL alone";
    sqlite3_finalize(stmt);
    sqlite3_close(other);

    // Again, inside a batch, on what is left.
    {
        CTransferListBatch batch;
        EXPECT_EQ(DeleteTransfers("u", {{"f0", "\\d", 1}, {"f1", "\\other", 1}}), 1);
    }
    EXPECT_EQ(RowCount(), 149 + 1);
}

// Many changes of State at once change exactly the rows each change's own
// update would, each with its own text (cut to 50 bytes); a key given twice
// takes its last change; other rows, the columns that identify a row and
// the file's tables stay as they were.
TEST_F(TransferListStoreTest, ChangingManyStatesChangesExactlyTheirRows) {
    const std::string evil = "x'); DROP TABLE RTFL; --";
    for (int i = 0; i < 300; ++i)
        InsertTransfer("u", "f" + std::to_string(i), "\\d", 1, 0, 0, 1, 8, "");
    InsertTransfer("u", "f1", "\\other", 1, 0, 0, 1, 8, ""); // another folder
    InsertTransfer("u", "f1", "\\d", 1, 0, 0, 2, 2, "");     // an upload of the name
    InsertTransfer("v", "f1", "\\d", 1, 0, 0, 1, 8, "");     // another user
    InsertTransfer("u", evil, evil, 1, 0, 0, 1, 8, "");
    InsertTransfer("u", "f2", "\\d", 1, 0, 0, 1, 8, "");     // a second row of one key
    std::vector<CTransferStateChange> changes;
    for (int i = 1; i < 300; i += 2)
        changes.push_back({{"f" + std::to_string(i), "\\d", 1}, 4, "it's " + std::to_string(i)});
    changes.push_back({{"f2", "\\d", 1}, 4, "first"});
    changes.push_back({{"f2", "\\d", 1}, 2, std::string(60, 'z')});
    changes.push_back({{"nothing", "\\d", 1}, 4, ""});
    changes.push_back({{evil, evil, 1}, 16, evil});
    EXPECT_EQ(UpdateTransferStates("u", changes), 1);

    EXPECT_EQ(RowCount("UserID='u' AND VirDirName='\\d' AND Mode=1 AND State=4"), 150);
    EXPECT_EQ(RowCount("FileName='f7' AND State=4 AND ErrorMessage='it''s 7'"), 1);
    EXPECT_EQ(RowCount("FileName='f2' AND State=2 AND ErrorMessage='" + std::string(50, 'z') + "'"), 2);
    EXPECT_EQ(RowCount("FileName='f0' AND State=8 AND ErrorMessage=''"), 1);
    EXPECT_EQ(RowCount("FileName='f1' AND State=4"), 1) << "other folder, upload and other user stay";
    EXPECT_EQ(RowCount("State=16"), 1);
    EXPECT_EQ(RowCount(), 300 + 5);
    EXPECT_EQ(UpdateTransferStates("u", {}), 1);

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((*home / kTransferListFile).string().c_str(), &other), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(other, "SELECT COUNT(*) FROM sqlite_master", -1, &stmt, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(stmt, 0), 1) << "the table RTFL alone";
    sqlite3_finalize(stmt);
    sqlite3_close(other);
}

TEST_F(TransferListStoreTest, ClosedListReportsNothingAndReadsNothing) {
    g_AppDatabase.CloseTransferList();
    EXPECT_EQ(InsertTransfer("u", "f", "\\d", 1, 0, 0, 1, 8, ""), 1);
    EXPECT_EQ(ForEachTransferRow([](const CTransferRow&) { ADD_FAILURE(); }), 0);
}

// ---- A transfer list that cannot be used

constexpr const char* kCreateRtfl =
    "CREATE TABLE RTFL ( UserID varchar(20), FileName varchar(255), VirDirName varchar(255), "
    "FileSize bigint, IP int, Port int, Mode int, State int, ErrorMessage varchar(50) )";

// The bytes of an SQLite file made by these statements.
std::string SqliteFile(const std::string& sql) {
    TempDir t;
    const std::string path = (t / "made.db").string();
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
    return ReadFile(path);
}

// A transfer list of many pages, as a long queue leaves it.
std::string FullList() {
    std::string sql = std::string(kCreateRtfl) + "; BEGIN;";
    for (int i = 0; i < 2000; ++i)
        sql += "INSERT INTO RTFL VALUES ('bob', 'file-" + std::to_string(i) + ".bin', '\\d', 1, 0, 0, 1, 8, '');";
    return SqliteFile(sql + "COMMIT;");
}

std::string RandomBytes(std::size_t n) {
    std::mt19937 gen(35);
    std::string bytes(n, '\0');
    for (char& c : bytes)
        c = static_cast<char>(gen());
    return bytes;
}

struct CListFile {
    const char* name;
    std::string bytes;
    bool usable; // the list works (its table made when it had none)
};

class DamagedTransferList : public TransferFixture, public ::testing::WithParamInterface<CListFile> {
protected:
    void SetUp() override {
        TransferFixture::SetUp();
        g_Timing.transferConnectPauseMs = 60000; // an upload stays queued
        SetEventSink(&sink);
    }
    void TearDown() override {
        g_TransferManager.Clear();
        SetEventSink(nullptr);
        TransferFixture::TearDown();
    }
    LogSink sink;
};

// Every write of the store, of every kind.
void WriteEverything() {
    EXPECT_EQ(InsertTransfer("bob", "a.bin", "\\d", 1, 0, 0, 1, 8, ""), 1);
    EXPECT_EQ(UpdateTransferState("bob", "a.bin", "\\d", 1, 4, "x"), 1);
    EXPECT_EQ(UpdateTransferStates("bob", {{{"a.bin", "\\d", 1}, 8, "y"}}), 1);
    {
        CTransferListBatch batch;
        EXPECT_EQ(InsertTransfer("bob", "b.bin", "\\d", 1, 0, 0, 1, 8, ""), 1);
    }
    EXPECT_EQ(DeleteTransfers("bob", {{"b.bin", "\\d", 1}}), 1);
    EXPECT_EQ(DeleteTransfer("bob", "a.bin", "\\d", 1), 1);
    EXPECT_EQ(InsertTransfer("bob", "c.bin", "\\d", 1, 0, 0, 1, 8, ""), 1);
}

// The program folder's "rtfl.db" holds these bytes when the database opens.
// One that cannot be used costs only this run's list: "velodar.dat" opens,
// the list is marked damaged and closed, nothing is ever written to it, and
// the queues work on in memory. One that can be used (an empty file, a
// database without the table) gets its table and keeps rows.
TEST_P(DamagedTransferList, OpensOrIsLeftByteForByte) {
    const CListFile& file = GetParam();
    const fs::path rtfl = *home / kTransferListFile;
    g_AppDatabase.Close();
    g_AppDatabase.CloseTransferList();
    WriteFile(rtfl, file.bytes);
    const std::string dat = (*home / kAppDatabaseFile).string();
    ASSERT_EQ(g_AppDatabase.Open(dat), 1) << "the transfer list never stops the start";
    long folders = -1;
    EXPECT_EQ(g_AppDatabase.GetShareFolderCount(&folders), 1);

    EXPECT_EQ(g_AppDatabase.TransferListDamaged(), !file.usable);
    EXPECT_EQ(g_AppDatabase.TransferListHandle() != nullptr, file.usable);
    WriteEverything();
    std::vector<CTransferRow> rows;
    const int read = ForEachTransferRow([&](const CTransferRow& r) { rows.push_back(r); });
    g_TransferManager.RequestUpload("eve", "\\in", "/tmp/up.bin", 5, 0x0100007F, 0x0100);
    ASSERT_EQ(g_TransferManager.Snapshot().size(), 1u) << "the queues in memory work on";
    if (file.usable) {
        EXPECT_EQ(read, 1);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].fileName, "c.bin");
        EXPECT_EQ(RowCount("Mode=2"), 1);
    } else {
        EXPECT_EQ(read, 0);
        EXPECT_TRUE(rows.empty());
        EXPECT_EQ(ReadFile(rtfl), file.bytes) << "the damaged file is left as it was";
        // Open said nothing itself: the start reports it once (the core).
        EXPECT_TRUE(sink.Logs().empty());
    }
    // A second open of the same file decides the same.
    g_TransferManager.Clear();
    ASSERT_EQ(g_AppDatabase.Open(dat), 1);
    EXPECT_EQ(g_AppDatabase.TransferListDamaged(), !file.usable);
    if (!file.usable) {
        EXPECT_EQ(ReadFile(rtfl), file.bytes);
    }
}

std::string FullListCut(std::size_t keep) { return FullList().substr(0, keep); }

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedTransferList,
    ::testing::Values(
        CListFile{"RandomBytes", RandomBytes(20 * 1024), false},
        CListFile{"TruncatedHeader", FullListCut(60), false},
        CListFile{"FirstPageOnly", FullListCut(4096), false},
        CListFile{"CutInHalf", FullListCut(FullList().size() / 2), false},
        CListFile{"ZeroLength", "", true},
        CListFile{"OtherTableOnly", SqliteFile("CREATE TABLE notes (x); INSERT INTO notes VALUES (1);"), true},
        CListFile{"TableOfOtherColumns",
                  SqliteFile("CREATE TABLE RTFL (UserID, FileName); INSERT INTO RTFL VALUES ('bob', 'a');"), false},
        CListFile{"TableOfATenthColumn",
                  SqliteFile(std::string(kCreateRtfl).replace(std::string(kCreateRtfl).size() - 2, 0, ", Extra int")),
                  false},
        CListFile{"ColumnsInAnotherOrder",
                  SqliteFile("CREATE TABLE RTFL ( FileName varchar(255), UserID varchar(20), VirDirName varchar(255), "
                             "FileSize bigint, IP int, Port int, Mode int, State int, ErrorMessage varchar(50) )"),
                  false},
        CListFile{"AViewOfThatName",
                  SqliteFile(std::string(kCreateRtfl).replace(13, 4, "T") + "; CREATE VIEW RTFL AS SELECT * FROM T;"),
                  false}),
    [](const auto& p) { return std::string(p.param.name); });

// A list that opens whole but fails part-way through the restore's read
// (a row's overflow pages lead nowhere; counting the rows never reads
// them): the rows before it are restored, the list is dropped and said
// once, and nothing more is written to it.
TEST_F(TransferListStoreTest, AListThatFailsWhileReadIsDroppedAndSaidOnce) {
    std::string sql = std::string(kCreateRtfl) + ";";
    for (const char* name : {"f0", "f1", "f2"})
        sql += std::string("INSERT INTO RTFL VALUES ('bob', '") + name + "', '\\d', 1, 0, 0, 2, 2, '');";
    sql += "INSERT INTO RTFL VALUES ('bob', '" + std::string(20000, 'Z') + "', '\\d', 1, 0, 0, 2, 2, '');";
    sql += "INSERT INTO RTFL VALUES ('bob', 'last', '\\d', 1, 0, 0, 2, 2, '');";
    std::string bytes = SqliteFile(sql);
    const std::size_t page = 4096;
    int broken = 0;
    for (std::size_t at = 0; at + page <= bytes.size(); at += page) {
        if (bytes.compare(at + 4, 96, std::string(96, 'Z')) == 0) {
            bytes.replace(at, 4, std::string("\x7f\xff\xff\xf0", 4));
            ++broken;
        }
    }
    ASSERT_GT(broken, 0) << "the long name takes overflow pages";

    const fs::path rtfl = *home / kTransferListFile;
    g_AppDatabase.Close();
    g_AppDatabase.CloseTransferList();
    WriteFile(rtfl, bytes);
    ASSERT_EQ(g_AppDatabase.Open((*home / kAppDatabaseFile).string()), 1);
    ASSERT_FALSE(g_AppDatabase.TransferListDamaged()) << "the damage shows only in the read";

    LogSink sink;
    SetEventSink(&sink);
    g_TransferManager.RestoreQueues();
    SetEventSink(nullptr);
    const auto queues = g_TransferManager.Snapshot();
    ASSERT_EQ(queues.size(), 1u);
    std::vector<std::string> names;
    for (const auto& item : queues[0].items)
        names.push_back(item.name);
    EXPECT_EQ(names, (std::vector<std::string>{"f0", "f1", "f2"}));
    EXPECT_TRUE(g_AppDatabase.TransferListDamaged());
    EXPECT_EQ(g_AppDatabase.TransferListHandle(), nullptr);
    int said = 0;
    for (const auto& [kind, text] : sink.Logs())
        said += text == kTransferListUnreadableText;
    EXPECT_EQ(said, 1);
    WriteEverything();
    g_TransferManager.RestoreQueues(); // nothing to read any more, nothing said
    EXPECT_EQ(sink.Logs().size(), 1u);
    g_TransferManager.Clear();
    EXPECT_EQ(ReadFile(rtfl), bytes);
}

} // namespace
} // namespace velodar::test

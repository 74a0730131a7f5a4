#include "engine/transfer/TransferListStore.h"

#include "TransferFixture.h"

#include <vector>

namespace velodar::test {
namespace {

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

TEST_F(TransferListStoreTest, StatusIsCutTo50BytesOnCharacterBoundary) {
    std::string longText;
    for (int i = 0; i < 30; ++i)
        longText += "가"; // 3 bytes each
    InsertTransfer("u", "f", "\\d", 1, 0, 0, 1, 8, longText);
    auto rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].statusText.size(), 48u);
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

} // namespace
} // namespace velodar::test

/*
 * Tests the completed-transfer log kept in an SQLite file with the table completelist. It covers
 * creating the file and table, storing rows with Add under a fixed clock, reading them with
 * ReadAll and emptying them with Clear, all of which fail while nothing is open. Columns reads the
 * table layout through SQLite directly, so that check does not go through the class under test.
 * The last test holds the file through CHeldDatabaseFile. It checks that a worker's Add waits with
 * the log's lock released, that a window's ReadAll under CHeldFileTry gives up at once, and that
 * the wait ends at workerDatabaseWaitMs or on a stop.
 */
#include "engine/fileserver/CompleteListDB.h"

#include "engine/core/EngineTiming.h"
#include "platform/sync/HeldFileWait.h"
#include "support/HeldDatabaseFile.h"
#include "support/TempDir.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace velodar {
namespace {

namespace fs = std::filesystem;

// gmtime_r gives UTC fields, so the clock and the stored time text do not depend on the machine's
// time zone.
std::tm At(std::time_t t) {
    std::tm tm{};
    gmtime_r(&t, &tm);
    return tm;
}

// Column names of the table, read by SQLite itself.
std::vector<std::string> Columns(const std::string& path) {
    std::vector<std::string> names;
    sqlite3* db = nullptr;
    // A read-only open never creates the file, so a missing file yields an empty list rather than
    // a new database; SQLite's close and finalize accept a null handle, so the failure paths need
    // no checks.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        // Column 1 of each table_info row is the column name, in declaration order.
        if (sqlite3_prepare_v2(db, "PRAGMA table_info(completelist)", -1, &st, nullptr) == SQLITE_OK)
            while (sqlite3_step(st) == SQLITE_ROW)
                names.push_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return names;
}

class CompleteListDBTest : public testing::Test {
protected:
    void SetUp() override {
        m_path = (m_dir / "completelist.db").string();
        // A fixed clock makes each stored completeTime predictable.
        m_db.SetClock([] { return At(1110812966); });
    }
    // Some tests change g_Timing's waits; resetting here keeps those values from reaching later
    // tests.
    void TearDown() override { g_Timing.Reset(); }

    test::TempDir m_dir;
    std::string m_path;
    // Declared after m_dir, so it is destroyed first and closes the log before the folder object
    // goes.
    CCompleteListDB m_db;
};

TEST_F(CompleteListDBTest, MissingFileIsCreatedWithItsTable) {
    ASSERT_FALSE(fs::exists(m_path));
    ASSERT_TRUE(m_db.Open(m_path));
    EXPECT_TRUE(fs::exists(m_path));
    EXPECT_EQ(Columns(m_path),
              (std::vector<std::string>{"completetime", "op", "userid", "filename", "filesize"}));
}

TEST_F(CompleteListDBTest, ApostrophesAndKoreanReadBackUnchanged) {
    ASSERT_TRUE(m_db.Open(m_path));
    // Quotes, Korean text and an SQL fragment must come back byte for byte, which a statement
    // built by pasting the text in would break.
    ASSERT_TRUE(m_db.Add("UP", "o'neil", "It's 홍길동's.mp3", "10485761"));
    ASSERT_TRUE(m_db.Add("UP", "x", "a'); DELETE FROM completelist; --", "''"));
    std::vector<CCompleteRecord> rows;
    ASSERT_TRUE(m_db.ReadAll(&rows));
    // ReadAll gives the rows in the order they were added.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].completeTime, "2005-03-14 15:09:26");
    EXPECT_EQ(rows[0].op, "UP");
    EXPECT_EQ(rows[0].userId, "o'neil");
    EXPECT_EQ(rows[0].fileName, "It's 홍길동's.mp3");
    EXPECT_EQ(rows[0].fileSize, "10485761");
    EXPECT_EQ(rows[1].fileName, "a'); DELETE FROM completelist; --");
    EXPECT_EQ(rows[1].fileSize, "''");

    // Rows survive a reopen; Clear empties the table.
    m_db.Close();
    ASSERT_TRUE(m_db.Open(m_path));
    ASSERT_TRUE(m_db.ReadAll(&rows));
    EXPECT_EQ(rows.size(), 2u);
    ASSERT_TRUE(m_db.Clear());
    ASSERT_TRUE(m_db.ReadAll(&rows));
    EXPECT_TRUE(rows.empty());
}

TEST_F(CompleteListDBTest, CorruptFileFailsCleanlyAndIsLeftAsItWas) {
    // 4096 copies of one byte make no SQLite header, so Open fails; every later call then returns
    // false, and the file must be neither rewritten nor replaced.
    const std::string junk(4096, '\x5A');
    test::WriteFile(m_path, junk);
    EXPECT_FALSE(m_db.Open(m_path));
    EXPECT_FALSE(m_db.IsOpen());
    EXPECT_FALSE(m_db.Add("UP", "a", "b", "1"));
    std::vector<CCompleteRecord> rows;
    EXPECT_FALSE(m_db.ReadAll(&rows));
    EXPECT_FALSE(m_db.Clear());
    EXPECT_EQ(test::ReadFile(m_path), junk);
}

TEST_F(CompleteListDBTest, DatabaseWithoutTheTableGetsIt) {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(m_path.c_str(), &raw), SQLITE_OK);
    // A valid database that lacks completelist: Open adds the table instead of refusing the file.
    ASSERT_EQ(sqlite3_exec(raw, "CREATE TABLE other (x)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(raw);
    ASSERT_TRUE(m_db.Open(m_path));
    EXPECT_TRUE(m_db.Add("UP", "a", "b", "1"));
    EXPECT_EQ(Columns(m_path).size(), 5u);
}

TEST_F(CompleteListDBTest, UnopenedLogStoresNothing) {
    EXPECT_FALSE(m_db.Add("UP", "a", "b", "1"));
}

TEST_F(CompleteListDBTest, OpensInTheProgramFolder) {
    const char* old = std::getenv("VELODAR_HOME");
    const std::string saved = old ? old : "";
    setenv("VELODAR_HOME", m_dir.Str().c_str(), 1);
    // Open without a path takes the folder from VELODAR_HOME.
    const bool opened = m_db.Open();
    // The variable is restored before the ASSERT, because a failed ASSERT returns at once and
    // would leave it set for later tests.
    if (old)
        setenv("VELODAR_HOME", saved.c_str(), 1);
    else
        unsetenv("VELODAR_HOME");
    ASSERT_TRUE(opened);
    EXPECT_TRUE(fs::exists(m_path));
}

// A served transfer's row while another process holds the file: the
// worker waits between the holds with the log's lock released, so a
// window's try meanwhile gives up at once and records the held file; the
// row is stored after the hold. Past the workers' wait it fails and stores
// nothing, and a thread's stop ends the wait at once.
TEST_F(CompleteListDBTest, AWorkersRowWaitsBetweenHoldsAndAWindowsTryAnswersAtOnce) {
    ASSERT_TRUE(m_db.Open(m_path));
    auto hold = std::make_unique<test::CHeldDatabaseFile>(m_path);
    ASSERT_TRUE(hold->ok);
    std::atomic<int> added{-1};
    // added stays -1 until Add returns, so the main thread can tell a waiting worker from a
    // finished one.
    std::thread worker([&] { added = m_db.Add("UP", "bob", "a.bin", "1") ? 1 : 0; });
    bool met = false;
    bool read = true;
    const auto start = std::chrono::steady_clock::now();
    {
        // The try is scoped so that it ends before the timing and results are checked.
        CHeldFileTry held;
        std::vector<CCompleteRecord> rows;
        // Under the try, ReadAll fails at once and Met reports that the held file was hit.
        read = m_db.ReadAll(&rows);
        met = held.Met();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, test::kHeldFileAtOnce) << "the try waited for the worker";
    EXPECT_FALSE(read);
    EXPECT_TRUE(met);
    EXPECT_EQ(added.load(), -1) << "the worker did not wait for the held file";
    hold->Release();
    worker.join();
    EXPECT_EQ(added.load(), 1);
    std::vector<CCompleteRecord> rows;
    ASSERT_TRUE(m_db.ReadAll(&rows));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].userId, "bob");

    // Past the wait: it fails and stores nothing; a stop ends the wait.
    g_Timing.workerDatabaseWaitMs = 500;
    hold = std::make_unique<test::CHeldDatabaseFile>(m_path);
    ASSERT_TRUE(hold->ok);
    EXPECT_FALSE(m_db.Add("UP", "carol", "b.bin", "2"));
    std::atomic<bool> stop{false};
    // A 60 s wait leaves only the stop able to end Add within WaitFor's 5000 ms.
    g_Timing.workerDatabaseWaitMs = 60000;
    std::atomic<int> stopped{-1};
    std::thread stoppedWorker([&] {
        // The stop predicate ends the wait whether stop turns true before the wait starts or
        // during it.
        CHeldFileStop byStop([&] { return stop.load(); });
        stopped = m_db.Add("UP", "dave", "c.bin", "3") ? 1 : 0;
    });
    stop = true;
    EXPECT_TRUE(test::WaitFor([&] { return stopped.load() != -1; }, 5000)) << "the stop did not end the wait";
    stoppedWorker.join();
    EXPECT_EQ(stopped.load(), 0);
    hold->Release();
    // After the release only bob's row is there, so neither carol's nor dave's row was stored.
    ASSERT_TRUE(m_db.ReadAll(&rows));
    EXPECT_EQ(rows.size(), 1u) << "a row past the wait was stored";
}

} // namespace
} // namespace velodar

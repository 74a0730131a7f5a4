#pragma once
// A fresh program folder (VELODAR_HOME) with an empty "velodar.dat" and a
// new "rtfl.db" opened in g_AppDatabase, a download folder inside it, and
// the engine's settings copies and timings back at their defaults.

#include "engine/core/EngineTiming.h"
#include "engine/core/Globals.h"
#include "engine/store/AppDatabase.h"
#include "engine/store/AppDatabaseSchema.h"
#include "engine/store/PasswordVault.h"
#include "engine/store/SettingsCopies.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace velodar::test {

class TransferFixture : public ::testing::Test {
protected:
    void SetUp() override {
        home = std::make_unique<TempDir>();
        setenv("VELODAR_HOME", home->Str().c_str(), 1);
        CPasswordVault::SetMode(EVaultMode::RegistryOnly);
        const std::string dat = (*home / kAppDatabaseFile).string();
        ASSERT_EQ(CreateAppDatabaseFile(dat), 1);
        ASSERT_EQ(g_AppDatabase.Open(dat), 1);
        downloads = *home / "down";
        std::filesystem::create_directories(downloads);
        g_szDownloadPath.Set(downloads.string());
        g_nContinueRecv = 2;
        g_nTempFile = 0;
        g_nExistFileTransReserve = 1;
        g_bLoggedIn = true;
        g_Timing.Reset();
    }
    void TearDown() override {
        g_Timing.Reset();
        g_bLoggedIn = false;
        g_AppDatabase.Close();
        g_AppDatabase.CloseTransferList();
        CPasswordVault::SetMode(EVaultMode::Auto);
        unsetenv("VELODAR_HOME");
        home.reset();
    }

    // Number of rows of "rtfl.db" matching a WHERE clause ("1" for all).
    int RowCount(const std::string& where = "1") {
        auto lock = g_AppDatabase.Lock();
        sqlite3_stmt* stmt = nullptr;
        const std::string sql = "SELECT COUNT(*) FROM RTFL WHERE " + where;
        int count = -1;
        if (sqlite3_prepare_v2(g_AppDatabase.TransferListHandle(), sql.c_str(), -1, &stmt, nullptr) ==
                SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW)
            count = sqlite3_column_int(stmt, 0);
        sqlite3_finalize(stmt);
        return count;
    }

    // Each row's FileName with its State ("name=state"), in table order.
    std::vector<std::string> RowStates() {
        auto lock = g_AppDatabase.Lock();
        std::vector<std::string> rows;
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(g_AppDatabase.TransferListHandle(), "SELECT FileName, State FROM RTFL", -1, &stmt,
                               nullptr) == SQLITE_OK)
            while (sqlite3_step(stmt) == SQLITE_ROW)
                rows.push_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))) + "=" +
                               std::to_string(sqlite3_column_int(stmt, 1)));
        sqlite3_finalize(stmt);
        return rows;
    }

    std::unique_ptr<TempDir> home;
    std::filesystem::path downloads;
};

} // namespace velodar::test

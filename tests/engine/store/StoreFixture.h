#pragma once
// A fresh program folder per test (VELODAR_HOME) holding an empty
// "velodar.dat" made from the shipped schema, opened in g_AppDatabase.

#include "engine/store/AppDatabase.h"
#include "engine/store/AppDatabaseSchema.h"
#include "engine/store/PasswordVault.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace velodar::test {

class StoreFixture : public ::testing::Test {
protected:
    void SetUp() override {
        home = std::make_unique<TempDir>();
        setenv("VELODAR_HOME", home->Str().c_str(), 1);
        // No test may reach the real user's keyring.
        CPasswordVault::SetMode(EVaultMode::RegistryOnly);
        datPath = (*home / kAppDatabaseFile).string();
        ASSERT_EQ(CreateAppDatabaseFile(datPath), 1);
        ASSERT_EQ(g_AppDatabase.Open(datPath), 1);
    }
    void TearDown() override {
        g_AppDatabase.Close();
        g_AppDatabase.CloseTransferList();
        CPasswordVault::SetMode(EVaultMode::Auto);
        unsetenv("VELODAR_HOME");
        home.reset();
    }

    std::unique_ptr<TempDir> home;
    std::string datPath;
};

} // namespace velodar::test

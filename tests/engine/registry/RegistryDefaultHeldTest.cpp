// A DWORD read with a default while another process holds "registry.db":
// the read that failed on the file says nothing about the value, so no
// default is written over a stored choice, even when the file is let go
// between the read and the write the default would be.

#include "engine/registry/RegistryRoutines.h"
#include "platform/sync/HeldFileWait.h"
#include "support/HeldDatabaseFile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <thread>

using namespace velodar;

namespace {

const char* const kApp = "Software\\velodar\\app";

class RegistryDefaultHeld : public ::testing::Test {
protected:
    void SetUp() override { setenv("VELODAR_HOME", home.Str().c_str(), 1); }
    void TearDown() override {
        CRegistry::Instance().Close();
        unsetenv("VELODAR_HOME");
    }
    std::string Path() const { return home.Str() + "/" + CRegistry::kFileName; }
    test::TempDir home;
};

} // namespace

TEST_F(RegistryDefaultHeld, AReadThatFoundTheFileHeldWritesNoDefault) {
    ASSERT_EQ(RegSetDWORD(HKEY_LOCAL_MACHINE, kApp, "AutoCloseNote", 0), 1);
    {
        test::CHeldDatabaseFile hold(Path());
        ASSERT_TRUE(hold.ok);
        CHeldFileTry held;
        std::uint32_t value = 77;
        EXPECT_EQ(RegGetDWORDDefault(HKEY_LOCAL_MACHINE, kApp, "AutoCloseNote", &value, 1), 0);
        EXPECT_EQ(value, 77u);
        EXPECT_TRUE(held.Met());
    }
    std::uint32_t value = 77;
    EXPECT_EQ(RegGetDWORD(HKEY_LOCAL_MACHINE, kApp, "AutoCloseNote", &value), 1);
    EXPECT_EQ(value, 0u);
    // A value that is really missing still gets its default.
    EXPECT_EQ(RegGetDWORDDefault(HKEY_LOCAL_MACHINE, kApp, "PopupMsg", &value, 1), 1);
    EXPECT_EQ(value, 1u);
}

// The file let go at any moment while reads are tried between holds, as the
// windows' steps do: the stored choice is what the reads end with.
TEST_F(RegistryDefaultHeld, AHoldLetGoDuringTheReadsNeverLeavesTheDefaultStored) {
    ASSERT_EQ(RegSetDWORD(HKEY_LOCAL_MACHINE, kApp, "AutoCloseNote", 0), 1);
    std::mt19937 random(7);
    for (int round = 0; round < 40; ++round) {
        auto hold = std::make_unique<test::CHeldDatabaseFile>(Path());
        ASSERT_TRUE(hold->ok);
        const int delayUs = static_cast<int>(random() % 3000);
        std::thread releaser([&hold, delayUs] {
            std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
            hold->Release();
        });
        std::uint32_t value = 77;
        for (bool met = true; met;) {
            CHeldFileTry held;
            RegGetDWORDDefault(HKEY_LOCAL_MACHINE, kApp, "AutoCloseNote", &value, 1);
            met = held.Met();
        }
        releaser.join();
        ASSERT_EQ(value, 0u) << "round " << round;
        std::uint32_t stored = 77;
        ASSERT_EQ(RegGetDWORD(HKEY_LOCAL_MACHINE, kApp, "AutoCloseNote", &stored), 1);
        ASSERT_EQ(stored, 0u) << "the default replaced the stored value in round " << round;
    }
}

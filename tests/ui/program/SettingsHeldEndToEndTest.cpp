// The real program's settings while another process holds "velodar.dat"
// with an exclusive lock: the dialog opens at once, and the shared-folder
// lists that cannot be read are the database failure (its box, then the
// end with -1), never empty lists.

#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "engine/store/AppDatabase.h"
#include "engine/store/SqlDatabase.h"
#include "support/WaitFor.h"
#include "ui/program/ProgramFixture.h"

using namespace velodar;
using namespace velodar::e2e;

namespace {

class SettingsHeldEndToEndTest : public ProgramFixture {};

TEST_F(SettingsHeldEndToEndTest, TheListsOfAHeldDatabaseAreADatabaseFailureAndTheWindowGoesOn) {
    ASSERT_TRUE(StartWindowManager());
    PrepareAlice();
    CChild program;
    std::string main;
    ASSERT_TRUE(StartLoggedIn(program, &main));

    // Another process (this test) holds the file: an exclusive transaction.
    CSqlDatabase holder;
    ASSERT_EQ(holder.Open(home + "/" + kAppDatabaseFile), 1);
    ASSERT_EQ(holder.SetSQL("BEGIN EXCLUSIVE"), 1);
    ASSERT_EQ(holder.Exec(), 1);

    const std::string settings = OpenSettings();
    ASSERT_FALSE(settings.empty()) << "the settings did not open";
    const auto opened = std::chrono::steady_clock::now();
    // The dialog stands while the read still waits for the lock: the window
    // thread does not wait on it.
    EXPECT_TRUE(program.Running());
    EXPECT_TRUE(ProgramFixture::Varied(Shot(settings, "settings-database-held.png")));

    // Then the failed read: the box, and the end with -1.
    std::string box;
    ASSERT_TRUE(test::WaitFor([&] {
        for (const std::string& w : Windows("Build 501"))
            if (w != main)
                box = w;
        return !box.empty() || !program.Running();
    }, 20000)) << "no box after the read failed";
    ASSERT_FALSE(box.empty()) << "the program ended without its box";
    EXPECT_GE(std::chrono::steady_clock::now() - opened, std::chrono::seconds(2))
        << "the box came before the read had waited";
    Shot(box, "settings-database-held-box.png");
    Key(box, "Return");
    EXPECT_EQ(program.Wait(20000), -255) << "the program did not end with -1";

    holder.SetSQL("ROLLBACK");
    holder.Exec();
    holder.Close();
}

} // namespace

/*
 * Checks where the program folder comes from: VELODAR_HOME when set, with a trailing slash added,
 * otherwise the executable's own folder, which must hold this test binary.
 */
#include "platform/os/ProgramFolder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace velodar;

TEST(ProgramFolder, HomeVariableWinsAndGetsTrailingSlash) {
    test::TempDir dir;
    setenv("VELODAR_HOME", dir.Str().c_str(), 1);
    EXPECT_EQ(GetProgramFolder(), dir.Str() + "/");
    // Unset again so later tests see the executable's folder.
    unsetenv("VELODAR_HOME");
}

TEST(ProgramFolder, WithoutHomeVariableIsTheExecutablesFolder) {
    unsetenv("VELODAR_HOME");
    std::string folder = GetProgramFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    EXPECT_EQ(folder, GetExecutableFolder());
    EXPECT_TRUE(std::filesystem::exists(folder + "test_platform_os"));
}

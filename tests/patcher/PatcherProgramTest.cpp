// The built `update` program itself, started as the main program starts it.

#include "engine/registry/RegistryRoutines.h"
#include "engine/update/UpdateVersions.h"
#include "platform/os/ProgramFolder.h"
#include "platform/os/Process.h"
#include "support/HttpTestServer.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

namespace velodar {
namespace {

namespace fs = std::filesystem;
using test::HttpResponse;
using test::HttpTestServer;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Waits (bounded) for a file that a grandchild process writes.
bool WaitForFile(const fs::path& path) {
    for (int i = 0; i < 1000; ++i) {
        if (fs::exists(path) && !ReadFile(path).empty())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(PatcherProgram, WaitsForItsParentThenStartsTheClientAndExitsWithOne) {
    // The build puts the programs beside the test programs.
    const std::string program = GetExecutableFolder() + kPatcherExeName;
    if (access(program.c_str(), X_OK) != 0)
        GTEST_SKIP() << "the update program is not built at " << program;

    TempDir home;
    setenv("VELODAR_HOME", home.Str().c_str(), 1);
    HttpTestServer server;
    ASSERT_TRUE(server.Start());
    ASSERT_EQ(RegSetString(HKEY_LOCAL_MACHINE, kAppRegKey, kWebHostValue, server.Url("").c_str()), 1);
    ASSERT_EQ(RegSetDWORD(HKEY_LOCAL_MACHINE, kAppRegKey, "VERSION", 3), 1);
    server.SetRoute(kUpdateIniWebPath, HttpResponse::Of(200, "[MAIN]\nVERSION=3\n"));
    // The stand-in main program notes whether the patcher's parent was still
    // running when it was started.
    WriteFile(home / kMainExeName,
              "#!/bin/sh\np=$(cat \"$VELODAR_HOME/parent-pid\")\n"
              "if kill -0 \"$p\" 2>/dev/null; then echo alive; else echo gone; fi > \"$VELODAR_HOME/velodar-started\"\n");
    chmod((home / kMainExeName).c_str(), 0755);

    // A parent that lives for a moment, named by its id as the main program
    // names itself.
    const std::string script = "sleep 0.5 & p=$!; echo $p > \"$VELODAR_HOME/parent-pid\"; "
                               "\"$0\" /parent \"$p\"; echo $? > \"$VELODAR_HOME/update-rc\"";
    int pid = StartProcess("/bin/sh", {"-c", script, program});
    ASSERT_GT(pid, 0);
    EXPECT_EQ(WaitForProcessExit(pid, 30000), 1);
    EXPECT_EQ(ReadFile(home / "update-rc"), "1\n");
    ASSERT_TRUE(WaitForFile(home / "velodar-started"));
    EXPECT_EQ(ReadFile(home / "velodar-started"), "gone\n");
    EXPECT_FALSE(fs::exists(home / kUpdateIniName));
    server.Stop();
    unsetenv("VELODAR_HOME");
}

} // namespace
} // namespace velodar

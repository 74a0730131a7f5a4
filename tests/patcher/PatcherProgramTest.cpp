// The built `update` program itself, started as the main program starts it.

#include "ZipBuilder.h"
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
#include <csignal>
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

// An archive that replaces the patcher itself, installed by the built
// patcher in a folder of its own (no VELODAR_HOME: the program folder is
// the executable's, as for a user). Its executable is moved aside during
// the install; the folder must stay the one it started in.
TEST(PatcherProgram, AnArchiveHoldingANewPatcherIsInstalledAndStartsTheClient) {
    const std::string built = GetExecutableFolder() + kPatcherExeName;
    if (access(built.c_str(), X_OK) != 0)
        GTEST_SKIP() << "the update program is not built at " << built;

    TempDir home;
    const fs::path program = home / kPatcherExeName;
    fs::copy_file(built, program);
    HttpTestServer server;
    ASSERT_TRUE(server.Start());
    // The registry file is the program folder's; written through it, then
    // the patcher runs without the variable.
    setenv("VELODAR_HOME", home.Str().c_str(), 1);
    ASSERT_EQ(RegSetString(HKEY_LOCAL_MACHINE, kAppRegKey, kWebHostValue, server.Url("").c_str()), 1);
    ASSERT_EQ(RegSetDWORD(HKEY_LOCAL_MACHINE, kAppRegKey, "VERSION", 3), 1);
    unsetenv("VELODAR_HOME");
    server.SetRoute(kUpdateIniWebPath,
                    HttpResponse::Of(200, "[MAIN]\nVERSION=4\nUPDATEURL=" + server.Url("/patch/") + "\n"));
    const std::string newPatcher = "#!/bin/sh\n# the new patcher\nexit 1\n";
    TempDir work;
    const std::string zip = (work / "archive.zip").string();
    ASSERT_TRUE(test::WriteZip(zip, {{kPatcherExeName, newPatcher, 0100755}, {"readme.txt", "new readme", 0100644}}));
    server.SetRoute("/patch/update_4.zip", HttpResponse::Of(200, ReadFile(zip)));
    WriteFile(home / kMainExeName, "#!/bin/sh\necho started >> \"$(dirname \"$0\")/velodar-started\"\n");
    chmod((home / kMainExeName).c_str(), 0755);

    const int pid = StartProcess(program.string(), {});
    ASSERT_GT(pid, 0);
    const bool ended = WaitForProcessExit(pid, 30000) == 1;
    if (!ended)
        kill(pid, SIGKILL); // an error box waits for a click no one gives
    ASSERT_TRUE(ended) << "the patcher did not end (an error box is up)";
    ASSERT_TRUE(WaitForFile(home / "velodar-started"));
    EXPECT_EQ(ReadFile(home / "velodar-started"), "started\n");
    EXPECT_EQ(ReadFile(program), newPatcher);
    EXPECT_EQ(ReadFile(home / "readme.txt"), "new readme");
    EXPECT_FALSE(fs::exists(home / kUpdateIniName));
    EXPECT_FALSE(fs::exists(home / "update_4.zip"));
    for (const auto& e : fs::directory_iterator(home.Path()))
        EXPECT_EQ(e.path().filename().string().rfind(".update-", 0), std::string::npos)
            << "staging left: " << e.path();
    setenv("VELODAR_HOME", home.Str().c_str(), 1);
    uint32_t version = 0;
    EXPECT_EQ(RegGetDWORD(HKEY_LOCAL_MACHINE, kAppRegKey, "VERSION", &version), 1);
    EXPECT_EQ(version, 4u);
    unsetenv("VELODAR_HOME");
    server.Stop();
}

} // namespace
} // namespace velodar

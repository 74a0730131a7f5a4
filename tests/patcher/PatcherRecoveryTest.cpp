// The built `update` program under kills and a second copy of itself: the
// next start puts the installation folder right.

#include "ZipBuilder.h"
#include "engine/registry/RegistryRoutines.h"
#include "engine/update/InstallFolder.h"
#include "engine/update/LiveUpdate.h"
#include "engine/update/UpdateVersions.h"
#include "platform/os/ProgramFolder.h"
#include "platform/os/Process.h"
#include "support/HttpTestServer.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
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
using test::ZipEntry;

// Serves both as the exit-wait bound and, in WaitFor, as a poll count: 30000 / 10 gives 3000 polls
// 10 ms apart, about 30 s in all.
constexpr int kBoundMs = 30000;

// Each test gets its own home and work folders and its own HTTP server, so no test sees another's
// registry, files or routes.
class PatcherRecoveryTest : public ::testing::Test {
protected:
    // GTEST_SKIP here skips the whole test body. VELODAR_HOME is set before the registry writes,
    // so those writes and the launched patcher both use m_home. The server must be started before
    // Url() goes into the registry as the web host.
    void SetUp() override {
        m_program = GetExecutableFolder() + kPatcherExeName;
        if (access(m_program.c_str(), X_OK) != 0)
            GTEST_SKIP() << "the update program is not built at " << m_program;
        setenv("VELODAR_HOME", m_home.Str().c_str(), 1);
        ASSERT_TRUE(m_server.Start());
        ASSERT_EQ(RegSetString(HKEY_LOCAL_MACHINE, kAppRegKey, kWebHostValue, m_server.Url("").c_str()), 1);
        SetVersion(3);
        // The stand-in main program records each start.
        WriteFile(m_home / kMainExeName, "#!/bin/sh\necho started >> \"$VELODAR_HOME/velodar-started\"\n");
        chmod((m_home / kMainExeName).c_str(), 0755);
    }
    // Unsetting the variable keeps the next test, or a later test in the same program, from
    // inheriting this test's home.
    void TearDown() override {
        m_server.Stop();
        unsetenv("VELODAR_HOME");
    }

    // The registry VERSION is the installed version the patcher compares with the VERSION
    // announced in the served ini.
    void SetVersion(uint32_t v) { ASSERT_EQ(RegSetDWORD(HKEY_LOCAL_MACHINE, kAppRegKey, "VERSION", v), 1); }
    uint32_t Version() {
        uint32_t v = 0;
        EXPECT_EQ(RegGetDWORD(HKEY_LOCAL_MACHINE, kAppRegKey, "VERSION", &v), 1);
        return v;
    }
    // The announced UPDATEURL points back at this server, so ServeIni(5) together with
    // ServeArchive(5, ...) makes the patcher fetch /patch/update_5.zip.
    void ServeIni(int version) {
        m_server.SetRoute(kUpdateIniWebPath, HttpResponse::Of(200, "[MAIN]\nVERSION=" + std::to_string(version) +
                                                                       "\nUPDATEURL=" + m_server.Url("/patch/") + "\n"));
    }
    // The zip is built in m_work, never in m_home, so it can't count as an installed file or a
    // leftover. Each call overwrites archive.zip, but its bytes are read into the route at once.
    void ServeArchive(int version, const std::vector<ZipEntry>& entries) {
        std::string path = (m_work / "archive.zip").string();
        ASSERT_TRUE(test::WriteZip(path, entries));
        m_server.SetRoute("/patch/update_" + std::to_string(version) + ".zip", HttpResponse::Of(200, ReadFile(path)));
    }
    // Starts the program with no argument (nothing to wait for).
    int Start() {
        int pid = StartProcess(m_program, {});
        EXPECT_GT(pid, 0);
        return pid;
    }
    // Waits (bounded) for a started program; its exit status, or -1. One
    // that does not end in time is killed, so no test leaves it behind.
    int Finish(int pid) {
        // WaitForProcessExit returns 1 only when the process ended within the bound. Otherwise it
        // is killed and reaped, and -1 is returned. A normal exit gives its code (1 for a finished
        // run, 9 for the rename hook); death by signal gives -1.
        int status = 0;
        if (WaitForProcessExit(pid, kBoundMs, &status) != 1) {
            ADD_FAILURE() << "the patcher did not end in time";
            kill(pid, SIGKILL);
            WaitForProcessExit(pid, kBoundMs);
            return -1;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // The installation as a person would look at it: every file with its
    // contents, without the registry and the run's own records.
    std::map<std::string, std::string> Installed() const {
        // Comparisons are by relative path. Anything starting with "update" is skipped, which
        // covers update.ini, update_5.zip and also update_3.zip.txt. Folders map to "<dir>", so an
        // empty folder still counts.
        std::map<std::string, std::string> files;
        for (auto& e : fs::recursive_directory_iterator(m_home.Path())) {
            std::string rel = fs::relative(e.path(), m_home.Path()).string();
            // The version file and the archive of a run stay as the run
            // left them; they are no part of the installation.
            if (rel == "velodar-started" || rel.rfind("registry.db", 0) == 0 || rel == kInstallLockName ||
                rel.rfind("update", 0) == 0)
                continue;
            files[rel] = e.is_directory() ? "<dir>" : ReadFile(e.path());
        }
        return files;
    }
    // Only the top level is scanned. A name containing ".part" anywhere, or starting with
    // ".update-", counts, so an empty result means no partial download or staging folder is left.
    std::vector<std::string> Leftovers() const {
        std::vector<std::string> names;
        for (auto& e : fs::directory_iterator(m_home.Path())) {
            std::string name = e.path().filename().string();
            if (name.find(".part") != std::string::npos || name.rfind(".update-", 0) == 0)
                names.push_back(name);
        }
        return names;
    }
    // Needed for the main program's record, which a process started by the patcher writes after
    // the patcher may already have exited.
    bool WaitFor(const std::function<bool()>& what) {
        for (int i = 0; i < kBoundMs / 10; ++i) {
            if (what())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    std::string m_program;
    TempDir m_home;
    TempDir m_work;
    HttpTestServer m_server;
};

TEST_F(PatcherRecoveryTest, KilledDuringTheVersionFetchLeavesNothingAfterTheNextStart) {
    // The 17-byte ini plus 4000 padding bytes, sent 64 bytes every 200 ms, take about 63 chunks,
    // roughly 12.6 s. That leaves ample time to kill the run while its partial file exists.
    HttpResponse slow = HttpResponse::Of(200, "[MAIN]\nVERSION=3\n" + std::string(4000, ';'));
    slow.trickleBytes = 64;
    slow.trickleIntervalMs = 200;
    m_server.SetRoute(kUpdateIniWebPath, slow);
    // What an unpacking killed earlier left: a staging folder with files.
    fs::create_directories(m_home / ".update-Ab12Cd/skin");
    // A 1 MiB file inside the staging folder, so cleanup must remove a non-empty tree.
    WriteFile(m_home / ".update-Ab12Cd/skin/big.bmp", std::string(1 << 20, 'b'));
    int pid = Start();
    ASSERT_TRUE(WaitFor([&] {
        for (const auto& name : Leftovers())
            if (name.rfind("update.ini.part-", 0) == 0)
                return true;
        return false;
    })) << "no partial version file appeared";
    // SIGKILL gives the patcher no chance to clean up. The wait only reaps it.
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    WaitForProcessExit(pid, kBoundMs);
    // Both the staging folder and the partial version file must still be there, or the next run
    // would prove nothing.
    ASSERT_FALSE(Leftovers().empty());

    // The announced version equals the registry's 3, so the next run has nothing to install. It
    // must still clear the leftovers and start the main program exactly once.
    ServeIni(3);
    EXPECT_EQ(Finish(Start()), 1);
    EXPECT_TRUE(Leftovers().empty()) << Leftovers().front();
    EXPECT_FALSE(fs::exists(m_home / kUpdateIniName));
    EXPECT_TRUE(WaitFor([&] { return ReadFile(m_home / "velodar-started") == "started\n"; }));
}

// A stand-in main program of each version: it records its start.
const std::string kOldClient = "#!/bin/sh\necho started >> \"$VELODAR_HOME/velodar-started\"\n";
// Differs from kOldClient only by "new", so the record shows which version was started.
const std::string kNewClient = "#!/bin/sh\necho started new >> \"$VELODAR_HOME/velodar-started\"\n";

// Answers No to every question, so CheckLiveUpdate can run inside the test with no user present.
class CNoQuestions : public IUserQuestions {
public:
    EAnswer Ask(const std::string&, EButtons) override { return EAnswer::No; }
};

TEST_F(PatcherRecoveryTest, KillAtEachRenameRecoversToTheWholeOldInstallation) {
    const std::vector<ZipEntry> archive = {
        {"velodar", kNewClient, 0100755},
        {"readme.txt", "new readme", 0100644},
        {"skin/", "", 040755},
        {"skin/buttons/ok.bmp", "BM-ok", 0100644},
        {"lib/plugin.so", "ELF", 0100755},
    };
    // Wipes everything except the registry.db files, so the registry survives, then lays down the
    // old installation. velodar.dat is absent from the archive and must come through untouched.
    auto installOld = [&] {
        for (auto& e : fs::directory_iterator(m_home.Path()))
            if (e.path().filename().string().rfind("registry.db", 0) != 0)
                fs::remove_all(e.path());
        WriteFile(m_home / kMainExeName, kOldClient);
        chmod((m_home / kMainExeName).c_str(), 0755);
        WriteFile(m_home / "readme.txt", "old readme");
        fs::create_directories(m_home / "skin");
        WriteFile(m_home / "skin/old.bmp", "BM-old");
        WriteFile(m_home / "velodar.dat", "user data");
        SetVersion(3);
    };
    installOld();
    const auto oldInstall = Installed();
    ServeArchive(5, archive);
    std::map<std::string, std::string> newInstall;
    bool completed = false;
    // Two renames for each replaced file, one for each new one.
    for (int n = 1; n <= 8 && !completed; ++n) {
        SCOPED_TRACE("exit before rename " + std::to_string(n));
        installOld();
        ServeIni(5);
        // The run is expected to exit with status 9 just before its n-th rename, leaving a move
        // record behind.
        setenv("VELODAR_TEST_EXIT_BEFORE_RENAME", std::to_string(n).c_str(), 1);
        int rc = Finish(Start());
        unsetenv("VELODAR_TEST_EXIT_BEFORE_RENAME");
        if (rc == 1) {
            // Past the last rename: the run completed as a normal one.
            completed = true;
            EXPECT_EQ(Version(), 5u);
            newInstall = Installed();
            EXPECT_EQ(newInstall.at("velodar"), kNewClient);
            EXPECT_EQ(newInstall.at("skin/buttons/ok.bmp"), "BM-ok");
            // skin/old.bmp surviving shows that the archive adds to existing folders rather than
            // replacing them.
            EXPECT_EQ(newInstall.at("skin/old.bmp"), "BM-old");
            EXPECT_TRUE(Leftovers().empty());
            EXPECT_FALSE(fs::exists(m_home / kMoveRecordName));
            continue;
        }
        ASSERT_EQ(rc, 9) << "the patcher did not stop at the rename";
        EXPECT_TRUE(fs::exists(m_home / kMoveRecordName));
        // With n = 1 nothing has moved yet. Any later stop has changed files, so restoring
        // oldInstall proves a real rollback.
        if (n > 1) {
            EXPECT_NE(Installed(), oldInstall) << "the kill came after some moves";
        }

        // The next start, of the main program or of the patcher, with a host
        // that announces nothing.
        m_server.SetRoute(kUpdateIniWebPath, HttpResponse::Of(404, ""));
        // Odd n recover through the main program's in-process check, even n through a fresh
        // patcher run, so both recovery paths meet kills at different points.
        if (n % 2 == 1) {
            CNoQuestions questions;
            EXPECT_EQ(CheckLiveUpdate(questions), ELiveUpdate::Continue);
        } else {
            EXPECT_EQ(Finish(Start()), 1);
        }
        // Recovery must restore every file, put the version back to 3, and remove the staging
        // folders and the move record.
        EXPECT_EQ(Installed(), oldInstall);
        EXPECT_EQ(Version(), 3u);
        EXPECT_TRUE(Leftovers().empty()) << Leftovers().front();
        EXPECT_FALSE(fs::exists(m_home / kMoveRecordName));
    }
    EXPECT_TRUE(completed) << "the run never got past its renames";
}

TEST_F(PatcherRecoveryTest, TwoPatchersAtOnceLeaveOneGoodInstallation) {
    WriteFile(m_home / "readme.txt", "old readme");
    std::vector<ZipEntry> archive = {{"readme.txt", "new readme", 0100644},
                                     {"data/blob.bin", std::string(200 * 1024, 'q'), 0100644}};
    std::string path = (m_work / "archive.zip").string();
    ASSERT_TRUE(test::WriteZip(path, archive));
    // Slow enough that the two runs overlap.
    HttpResponse slow = HttpResponse::Of(200, ReadFile(path));
    // Trickling the archive keeps both downloads in flight together, so the two runs overlap on
    // the same folder.
    slow.trickleBytes = 16 * 1024;
    slow.trickleIntervalMs = 100;
    m_server.SetRoute("/patch/update_5.zip", slow);
    ServeIni(5);
    int first = Start();
    int second = Start();
    // Both must finish normally; neither may fail or hang because the other holds the
    // installation.
    int rc1 = Finish(first), rc2 = Finish(second);
    EXPECT_EQ(rc1, 1);
    EXPECT_EQ(rc2, 1);
    EXPECT_EQ(Version(), 5u);
    EXPECT_EQ(ReadFile(m_home / "readme.txt"), "new readme");
    EXPECT_EQ(ReadFile(m_home / "data/blob.bin"), std::string(200 * 1024, 'q'));
    EXPECT_TRUE(Leftovers().empty());
    EXPECT_FALSE(fs::exists(m_home / "update_5.zip"));
    // Each run ends by starting the program.
    EXPECT_TRUE(WaitFor([&] { return ReadFile(m_home / "velodar-started") == "started\nstarted\n"; }));
}

TEST_F(PatcherRecoveryTest, ACancelledArchiveGoesAtTheNextRun) {
    // What a cancelled download leaves: the partial archive, and the version
    // file it was fetched for.
    WriteFile(m_home / "update_5.zip.part", std::string(2 << 20, 'z'));
    // A malformed version in the name is still removed, since only ".part" decides it.
    WriteFile(m_home / "update_-2.zip.part", "an older one");
    WriteFile(m_home / "readme.txt", "old readme");
    ServeIni(3);
    EXPECT_EQ(Finish(Start()), 1);
    EXPECT_TRUE(Leftovers().empty()) << Leftovers().front();
    // Version 3 is already installed, so the partial archives are dropped and nothing is installed
    // from them.
    EXPECT_EQ(ReadFile(m_home / "readme.txt"), "old readme");
    EXPECT_TRUE(WaitFor([&] { return ReadFile(m_home / "velodar-started") == "started\n"; }));
}

TEST_F(PatcherRecoveryTest, NoPatchArchiveOfAnInstalledVersionOutlivesARun) {
    // An earlier run of version 3 left its archive; names that only look
    // alike are the user's.
    WriteFile(m_home / "update_3.zip", std::string(1 << 20, 'z'));
    // These share the "update_3.zip" prefix but are not the exact archive name, so they must be
    // kept.
    WriteFile(m_home / "update_3.zip.txt", "the user's notes");
    WriteFile(m_home / "velodar.dat", "the user's database");
    ServeIni(5);
    ServeArchive(5, {{"readme.txt", "new readme", 0100644}});
    EXPECT_EQ(Finish(Start()), 1);
    EXPECT_EQ(Version(), 5u);
    EXPECT_EQ(ReadFile(m_home / "readme.txt"), "new readme");
    EXPECT_FALSE(fs::exists(m_home / "update_3.zip"));
    EXPECT_FALSE(fs::exists(m_home / "update_5.zip"));
    EXPECT_FALSE(fs::exists(m_home / kUpdateIniName));
    EXPECT_TRUE(WaitFor([&] { return ReadFile(m_home / "velodar-started") == "started\n"; }));

    // The installed version's archive, left however it was, goes at the
    // next run even when there is nothing to install.
    WriteFile(m_home / "update_5.zip", std::string(1 << 20, 'z'));
    // Registry and ini now both say 5, so this run installs nothing, yet it still removes
    // update_5.zip.
    EXPECT_EQ(Finish(Start()), 1);
    EXPECT_FALSE(fs::exists(m_home / "update_5.zip"));
    EXPECT_FALSE(fs::exists(m_home / kUpdateIniName));
    EXPECT_EQ(ReadFile(m_home / "update_3.zip.txt"), "the user's notes");
    EXPECT_EQ(ReadFile(m_home / "velodar.dat"), "the user's database");
    EXPECT_TRUE(WaitFor([&] { return ReadFile(m_home / "velodar-started") == "started\nstarted\n"; }));
}

TEST_F(PatcherRecoveryTest, ArchivesSentWithoutALengthAreInstalled) {
    // Chunked and close-delimited bodies carry no Content-Length, so the patcher must read to the
    // end of the stream.
    for (auto framing : {HttpResponse::EFraming::Chunked, HttpResponse::EFraming::Close}) {
        SCOPED_TRACE(static_cast<int>(framing));
        // Resets version and start record, so the second pass repeats the first from the same
        // state.
        SetVersion(3);
        fs::remove(m_home / "velodar-started");
        // A different fill letter per pass keeps the first pass's blob.bin from satisfying the
        // second pass's check.
        const std::string blob(300 * 1024, framing == HttpResponse::EFraming::Chunked ? 'c' : 'd');
        std::string path = (m_work / "archive.zip").string();
        ASSERT_TRUE(test::WriteZip(path, {{"readme.txt", "new readme", 0100644}, {"data/blob.bin", blob, 0100644}}));
        HttpResponse answer = HttpResponse::Of(200, ReadFile(path));
        answer.framing = framing;
        answer.trickleBytes = 64 * 1024;
        answer.trickleIntervalMs = 20;
        m_server.SetRoute("/patch/update_5.zip", answer);
        ServeIni(5);
        EXPECT_EQ(Finish(Start()), 1);
        EXPECT_EQ(Version(), 5u);
        EXPECT_EQ(ReadFile(m_home / "data/blob.bin"), blob);
        EXPECT_TRUE(Leftovers().empty()) << Leftovers().front();
        EXPECT_FALSE(fs::exists(m_home / "update_5.zip"));
        EXPECT_TRUE(WaitFor([&] { return ReadFile(m_home / "velodar-started") == "started\n"; }));
    }
}

} // namespace
} // namespace velodar

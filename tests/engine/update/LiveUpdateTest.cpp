/*
 * Drives CheckLiveUpdate end to end against a local HTTP test server. The server's base URL is
 * stored as the web host in the registry, and VELODAR_HOME points at a temporary program folder.
 * Each test serves a chosen version file, word list or patcher, presets registry values, and
 * scripts the user's answers through CScriptedQuestions. It then checks the returned ELiveUpdate,
 * the questions asked, the server's request counts, the files left in the folder and the registry
 * values. When the patcher starts, the fixture waits for its process and reads the arguments it
 * wrote.
 */
#include "engine/update/LiveUpdate.h"

#include "engine/core/EngineTiming.h"
#include "engine/registry/RegistryRoutines.h"
#include "engine/update/InstallFolder.h"
#include "engine/update/Sha256.h"
#include "engine/update/UpdateVersions.h"
#include "platform/os/Process.h"
#include "support/HttpTestServer.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <chrono>
#include <deque>
#include <future>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace velodar {
namespace {

using test::HttpResponse;
using test::HttpTestServer;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Answers from a script and records every question.
class CScriptedQuestions : public IUserQuestions {
public:
    explicit CScriptedQuestions(std::deque<EAnswer> answers = {}) : m_answers(std::move(answers)) {}
    // Once the script runs out, every further question gets No, so a test that scripts nothing
    // declines any update offer.
    EAnswer Ask(const std::string& text, EButtons buttons) override {
        asked.push_back({text, buttons});
        if (m_answers.empty())
            return EAnswer::No;
        EAnswer a = m_answers.front();
        m_answers.pop_front();
        return a;
    }
    // Every question in the order asked, with its button set. Tests check its size to prove that a
    // path asked nothing, or asked exactly once.
    std::vector<std::pair<std::string, EButtons>> asked;

private:
    std::deque<EAnswer> m_answers;
};

// The stand-in patcher that the test web host serves: it records its
// arguments in the program folder it inherits.
const std::string kStandInPatcher = "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$VELODAR_HOME/patcher-started\"\n";

class LiveUpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("VELODAR_HOME", m_home.Str().c_str(), 1);
        ASSERT_TRUE(m_server.Start());
        ASSERT_EQ(RegSetString(HKEY_LOCAL_MACHINE, kAppRegKey, kWebHostValue, m_server.Url("").c_str()), 1);
        g_Timing.downloadConnectTimeoutMs = 2000;
        g_Timing.downloadStallTimeoutMs = 2000;
    }
    void TearDown() override {
        m_server.Stop();
        // Reset undoes the timing changes made here and by single tests, such as the deadline
        // test, so none carries into later tests.
        g_Timing.Reset();
        unsetenv("VELODAR_HOME");
    }

    void ServeIni(const std::string& text) { m_server.SetRoute(kUpdateIniWebPath, HttpResponse::Of(200, text)); }
    void ServePatcher(const std::string& body = kStandInPatcher) {
        m_server.SetRoute(kPatcherWebPath, HttpResponse::Of(200, body));
    }
    // ASSERT inside a void helper returns only from the helper, so the calling test goes on but is
    // already marked failed.
    void SetReg(const char* key, const char* name, uint32_t v) {
        ASSERT_EQ(RegSetDWORD(HKEY_LOCAL_MACHINE, key, name, v), 1);
    }
    // Returns 0 and records a failure when the value is absent, so every read also demands that
    // the value exists.
    uint32_t Reg(const char* key, const char* name) {
        uint32_t v = 0;
        EXPECT_EQ(RegGetDWORD(HKEY_LOCAL_MACHINE, key, name, &v), 1);
        return v;
    }
    std::string Home(const std::string& name) const { return (m_home / name).string(); }
    // Mode 0755 makes the script runnable, because the check starts the installed file directly.
    void InstallPatcher(const std::string& body) {
        WriteFile(m_home / kPatcherExeName, body);
        chmod(Home(kPatcherExeName).c_str(), 0755);
    }
    // Runs the check; when the patcher started, waits for it (bounded) and
    // returns what it recorded.
    ELiveUpdate Run(CScriptedQuestions& q, std::string* started = nullptr) {
        // pid is only meaningful when the patcher started. The 10 s bound on the wait keeps a hung
        // patcher from hanging the test.
        int pid = 0;
        ELiveUpdate r = CheckLiveUpdate(q, &pid);
        if (r == ELiveUpdate::StartedPatcher) {
            EXPECT_GT(pid, 0);
            EXPECT_EQ(WaitForProcessExit(pid, 10000), 1);
            if (started)
                *started = ReadFile(m_home / "patcher-started");
        }
        return r;
    }

    TempDir m_home;
    HttpTestServer m_server;
};

// The exact text of the update offer, which the tests compare against the question asked.
const std::string kAskYesNo = kAskUpdateText;

// The registry has no BADWORD, so it is created with 1; that equals BADWORD=1 in the file, and no
// word list is fetched. VERSION 3 equals 3, so nothing is offered and the patcher is not
// requested. The downloaded version file is still deleted afterwards.
TEST_F(LiveUpdateTest, SameVersionAsksNothingAndRemovesTheVersionFile) {
    ServeIni("[MAIN]\nVERSION=3\nBADWORD=1\nPATCHER_VERSION=1\n");
    ServePatcher();
    SetReg(kAppRegKey, "VERSION", 3);
    CScriptedQuestions q;
    EXPECT_EQ(Run(q), ELiveUpdate::Continue);
    EXPECT_TRUE(q.asked.empty());
    EXPECT_FALSE(std::filesystem::exists(m_home / kUpdateIniName));
    EXPECT_EQ(m_server.RequestCount(kPatcherWebPath), 0u);
    EXPECT_EQ(m_server.RequestCount(kBadwordWebPath), 0u);
    // Missing installed values are created with 1.
    EXPECT_EQ(Reg(kAppRegKey, "BADWORD"), 1u);
}

TEST_F(LiveUpdateTest, NewerVersionFetchesThePatcherAndStartsItOnYes) {
    ServeIni("[MAIN]\nVERSION=5\nPATCHER_VERSION=4\n");
    ServePatcher();
    SetReg(kAppRegKey, "VERSION", 3);
    CScriptedQuestions q({EAnswer::Yes});
    std::string started;
    EXPECT_EQ(Run(q, &started), ELiveUpdate::StartedPatcher);
    ASSERT_EQ(q.asked.size(), 1u);
    EXPECT_EQ(q.asked[0].first, kAskYesNo);
    EXPECT_EQ(q.asked[0].second, EButtons::YesNo);
    EXPECT_EQ(started, "/parent\n" + std::to_string(getpid()) + "\n");
    EXPECT_EQ(Reg(kPatcherRegKey, "VERSION"), 4u);
    EXPECT_EQ(Reg(kAppRegKey, "VERSION"), 3u); // only the patcher writes it
    EXPECT_FALSE(std::filesystem::exists(m_home / kUpdateIniName));
    EXPECT_FALSE(std::filesystem::exists(m_home / "update.new"));
}

// An older server version (2 against 3) also produces the offer, so any difference counts. On No
// the patcher is still fetched and installed, but it is not started.
TEST_F(LiveUpdateTest, OlderVersionAlsoAsksAndNoGoesOn) {
    ServeIni("[MAIN]\nVERSION=2\n");
    ServePatcher();
    SetReg(kAppRegKey, "VERSION", 3);
    CScriptedQuestions q({EAnswer::No});
    EXPECT_EQ(Run(q), ELiveUpdate::Continue);
    ASSERT_EQ(q.asked.size(), 1u);
    EXPECT_EQ(q.asked[0].first, kAskYesNo);
    EXPECT_FALSE(std::filesystem::exists(m_home / "patcher-started"));
    // The patcher was still made ready for next time.
    EXPECT_TRUE(std::filesystem::exists(m_home / kPatcherExeName));
    EXPECT_EQ(Reg(kAppRegKey, "VERSION"), 3u);
}

// The registry VERSION is absent and so becomes 1, which equals VERSION=1 in the file, so no offer
// is made. BADWORD 9 differs from the created 1, so the list is replaced and 9 is recorded without
// asking.
TEST_F(LiveUpdateTest, ChangedBadwordIsFetchedAndRecordedWithoutAQuestion) {
    ServeIni("[MAIN]\nVERSION=1\nBADWORD=9\n");
    m_server.SetRoute(kBadwordWebPath, HttpResponse::Of(200, "new word list"));
    WriteFile(m_home / kBadwordDbName, "old word list");
    CScriptedQuestions q;
    EXPECT_EQ(Run(q), ELiveUpdate::Continue);
    EXPECT_TRUE(q.asked.empty());
    EXPECT_EQ(ReadFile(m_home / kBadwordDbName), "new word list");
    EXPECT_EQ(Reg(kAppRegKey, "BADWORD"), 9u);
}

// A 500 reply is a failed fetch. The old list stays, and the recorded 2 is not raised to 9, so the
// difference remains for the next run.
TEST_F(LiveUpdateTest, FailedBadwordFetchKeepsListAndRecordedVersion) {
    ServeIni("[MAIN]\nVERSION=1\nBADWORD=9\n");
    m_server.SetRoute(kBadwordWebPath, HttpResponse::Of(500, "server error page"));
    WriteFile(m_home / kBadwordDbName, "old word list");
    SetReg(kAppRegKey, "BADWORD", 2);
    CScriptedQuestions q;
    EXPECT_EQ(Run(q), ELiveUpdate::Continue);
    EXPECT_EQ(ReadFile(m_home / kBadwordDbName), "old word list");
    EXPECT_EQ(Reg(kAppRegKey, "BADWORD"), 2u);
}

// One patcher scenario. expectFetch says whether the check must download the patcher before
// starting it.
struct PatcherCase {
    const char* name;
    bool installed;          // a patcher file is already there
    uint32_t regPatcher;     // recorded patcher version
    bool expectFetch;
};

class LiveUpdatePatcherTest : public LiveUpdateTest, public ::testing::WithParamInterface<PatcherCase> {};

TEST_P(LiveUpdatePatcherTest, PatcherIsFetchedWhenMissingOrStale) {
    const PatcherCase& c = GetParam();
    ServeIni("[MAIN]\nVERSION=5\nPATCHER_VERSION=4\n");
    ServePatcher();
    SetReg(kAppRegKey, "VERSION", 3);
    SetReg(kPatcherRegKey, "VERSION", c.regPatcher);
    const std::string old = "#!/bin/sh\necho old > \"$VELODAR_HOME/patcher-started\"\n";
    if (c.installed)
        InstallPatcher(old);
    CScriptedQuestions q({EAnswer::Yes});
    std::string started;
    EXPECT_EQ(Run(q, &started), ELiveUpdate::StartedPatcher);
    EXPECT_EQ(m_server.RequestCount(kPatcherWebPath), c.expectFetch ? 1u : 0u);
    EXPECT_EQ(started, c.expectFetch ? "/parent\n" + std::to_string(getpid()) + "\n" : "old\n");
    EXPECT_EQ(Reg(kPatcherRegKey, "VERSION"), c.expectFetch ? 4u : c.regPatcher);
}

// A missing file is fetched even when the recorded version already equals 4. An installed file
// recorded as 3 is stale and is fetched. An installed file recorded as 4 is used as it is.
const PatcherCase kPatcherCases[] = {
    {"missing_with_equal_versions", false, 4, true},
    {"stale", true, 3, true},
    {"present_and_current", true, 4, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, LiveUpdatePatcherTest, ::testing::ValuesIn(kPatcherCases),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// Without a version file the check requests nothing else, asks nothing and leaves no version file
// behind. The second run, against the stopped server, shows that a refused connection also ends in
// Continue.
TEST_F(LiveUpdateTest, UnreachableVersionFileSkipsEverything) {
    // No route for the version file: the host answers 404.
    m_server.SetRoute(kBadwordWebPath, HttpResponse::Of(200, "list"));
    ServePatcher();
    SetReg(kAppRegKey, "VERSION", 3);
    CScriptedQuestions q({EAnswer::Yes});
    EXPECT_EQ(Run(q), ELiveUpdate::Continue);
    EXPECT_TRUE(q.asked.empty());
    EXPECT_EQ(m_server.RequestCount(kBadwordWebPath), 0u);
    EXPECT_EQ(m_server.RequestCount(kPatcherWebPath), 0u);
    EXPECT_FALSE(std::filesystem::exists(m_home / kUpdateIniName));

    // A host that is not there at all.
    m_server.Stop();
    EXPECT_EQ(Run(q), ELiveUpdate::Continue);
    EXPECT_TRUE(q.asked.empty());
}

// The digest line names a body other than the one served, so the download is refused. The only
// question is an Ok message, and the scripted Yes is never used because no offer follows. The
// installed good patcher, the recorded version 3 and the clean folder all show that nothing was
// replaced.
TEST_F(LiveUpdateTest, PatcherDigestMismatchIsRefusedWithAMessage) {
    const std::string good = "#!/bin/sh\necho good > \"$VELODAR_HOME/patcher-started\"\n";
    InstallPatcher(good);
    SetReg(kPatcherRegKey, "VERSION", 3);
    ServeIni("[MAIN]\nVERSION=5\nPATCHER_VERSION=4\nPATCHER_SHA256=" + Sha256Hex("the published patcher") + "\n");
    ServePatcher(kStandInPatcher); // not what the digest names
    SetReg(kAppRegKey, "VERSION", 3);
    CScriptedQuestions q({EAnswer::Ok, EAnswer::Yes});
    EXPECT_EQ(Run(q), ELiveUpdate::Continue);
    ASSERT_EQ(q.asked.size(), 1u);
    EXPECT_EQ(q.asked[0].first, kPatcherDigestText);
    EXPECT_EQ(q.asked[0].second, EButtons::Ok);
    EXPECT_EQ(ReadFile(m_home / kPatcherExeName), good);
    EXPECT_FALSE(std::filesystem::exists(m_home / "update.new"));
    EXPECT_FALSE(std::filesystem::exists(m_home / "patcher-started"));
    EXPECT_EQ(Reg(kPatcherRegKey, "VERSION"), 3u);
}

// The recorded version 4 equals the offered one, but the installed file's digest differs from
// PATCHER_SHA256, so the check downloads it again. The new file must carry the owner execute bit
// for the start to work.
TEST_F(LiveUpdateTest, MatchingDigestInstallsARunnablePatcher) {
    ServeIni("[MAIN]\nVERSION=5\nPATCHER_VERSION=4\nPATCHER_SHA256=" + Sha256Hex(kStandInPatcher) + "\n");
    ServePatcher();
    SetReg(kAppRegKey, "VERSION", 3);
    // A patcher of the right version that was changed on disk is fetched again.
    SetReg(kPatcherRegKey, "VERSION", 4);
    InstallPatcher("#!/bin/sh\necho tampered > \"$VELODAR_HOME/patcher-started\"\n");
    CScriptedQuestions q({EAnswer::Yes});
    std::string started;
    EXPECT_EQ(Run(q, &started), ELiveUpdate::StartedPatcher);
    EXPECT_EQ(started, "/parent\n" + std::to_string(getpid()) + "\n");
    struct stat st;
    ASSERT_EQ(stat(Home(kPatcherExeName).c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IXUSR);
}

// With no route the patcher fetch gets a 404. After the Yes, the start fails and the check still
// returns Continue after the one question.
TEST_F(LiveUpdateTest, PatcherThatCannotStartLetsTheProgramGoOn) {
    ServeIni("[MAIN]\nVERSION=5\n");
    // No patcher is published and none is installed.
    CScriptedQuestions q({EAnswer::Yes});
    EXPECT_EQ(Run(q), ELiveUpdate::Continue);
    EXPECT_EQ(q.asked.size(), 1u);
}

// Names in the program folder that a fetch leaves behind while it runs.
std::vector<std::string> PartFiles(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(folder)) {
        std::string name = e.path().filename().string();
        // Matches ".part" anywhere in the name, so both update.ini.part-XXXX and update_5.zip.part
        // count.
        if (name.find(".part") != std::string::npos)
            names.push_back(name);
    }
    return names;
}

// The body is 17 + 4000 = 4017 bytes. At 2 bytes per 500 ms it would take about 1004 s, yet each
// interval stays under the 2 s stall limit. Only the 1.5 s deadline on the version file can end
// this fetch, and the check must then go on as if the file were unreachable.
TEST_F(LiveUpdateTest, TricklingHostEndsWithinTheDeadlineAndTheProgramGoesOn) {
    g_Timing.updateIniDeadlineMs = 1500;
    // Two bytes every half second never trips the stall guard.
    HttpResponse slow = HttpResponse::Of(200, "[MAIN]\nVERSION=9\n" + std::string(4000, ';'));
    slow.trickleBytes = 2;
    slow.trickleIntervalMs = 500;
    m_server.SetRoute(kUpdateIniWebPath, slow);
    ServePatcher();
    SetReg(kAppRegKey, "VERSION", 3);
    CScriptedQuestions q({EAnswer::Yes});
    // Run is not used because it would block on a hung check; async with a 20 s wait turns a hang
    // into a test failure.
    auto check = std::async(std::launch::async, [&] { return CheckLiveUpdate(q); });
    bool ended = check.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    if (!ended)
        m_server.Stop(); // lets the fetch end so the test can
    ASSERT_TRUE(ended) << "the check is still fetching the version file";
    EXPECT_EQ(check.get(), ELiveUpdate::Continue);
    EXPECT_TRUE(q.asked.empty());
    // The aborted fetch leaves neither the version file nor any .part file, and nothing else is
    // requested.
    EXPECT_FALSE(std::filesystem::exists(m_home / kUpdateIniName));
    EXPECT_TRUE(PartFiles(m_home.Path()).empty());
    EXPECT_EQ(m_server.RequestCount(kPatcherWebPath), 0u);
}

// kMaxUpdateIniBytes caps the version file. A body past the cap, or a length header announcing far
// more, fails the fetch like a network error: no question is asked and nothing is left behind.
TEST_F(LiveUpdateTest, VersionFilePastItsCapIsAFailedFetch) {
    const std::string head = "[MAIN]\nVERSION=9\n";
    struct Case {
        const char* name;
        HttpResponse response;
    };
    HttpResponse big = HttpResponse::Of(200, head + std::string(100 * 1024, ';'));
    // One byte over the cap, and a host that announces far more than it sends.
    HttpResponse justOver = HttpResponse::Of(200, head + std::string(kMaxUpdateIniBytes + 1 - head.size(), ';'));
    HttpResponse announced = HttpResponse::Of(200, head);
    announced.announcedLength = 100 * 1024 * 1024;
    for (const Case& c : {Case{"100 KiB", big}, Case{"cap + 1", justOver}, Case{"announced 100 MB", announced}}) {
        SCOPED_TRACE(c.name);
        m_server.SetRoute(kUpdateIniWebPath, c.response);
        ServePatcher();
        SetReg(kAppRegKey, "VERSION", 3);
        CScriptedQuestions q({EAnswer::Yes});
        EXPECT_EQ(Run(q), ELiveUpdate::Continue);
        EXPECT_TRUE(q.asked.empty());
        EXPECT_FALSE(std::filesystem::exists(m_home / kUpdateIniName));
        EXPECT_TRUE(PartFiles(m_home.Path()).empty());
    }
    // A version file of exactly the cap is still one.
    m_server.SetRoute(kUpdateIniWebPath, HttpResponse::Of(200, head + std::string(kMaxUpdateIniBytes - head.size(), ';')));
    CScriptedQuestions q({EAnswer::No});
    EXPECT_EQ(Run(q), ELiveUpdate::Continue);
    EXPECT_EQ(q.asked.size(), 1u);
}

// Every path returns the same HTML with status 200. That page has no MAIN section, so no version,
// word-list or patcher value is found. Nothing is offered, no file is replaced and no recorded
// value moves.
TEST_F(LiveUpdateTest, CaptivePortalPageChangesNothing) {
    // Every path answers the same page with status 200.
    const std::string page = "<!DOCTYPE html><html><body>Sign in to the network</body></html>\n";
    for (const char* path : {kUpdateIniWebPath, kBadwordWebPath, kPatcherWebPath, "/"})
        m_server.SetRoute(path, HttpResponse::Of(200, page));
    InstallPatcher(kStandInPatcher);
    SetReg(kAppRegKey, "VERSION", 3);
    SetReg(kAppRegKey, "BADWORD", 2);
    SetReg(kPatcherRegKey, "VERSION", 2);
    CScriptedQuestions q({EAnswer::Yes});
    EXPECT_EQ(Run(q), ELiveUpdate::Continue);
    EXPECT_TRUE(q.asked.empty());
    EXPECT_EQ(ReadFile(m_home / kPatcherExeName), kStandInPatcher);
    EXPECT_FALSE(std::filesystem::exists(m_home / kBadwordDbName));
    EXPECT_FALSE(std::filesystem::exists(m_home / kUpdateIniName));
    EXPECT_EQ(Reg(kPatcherRegKey, "VERSION"), 2u);
    EXPECT_EQ(Reg(kAppRegKey, "BADWORD"), 2u);
}

// Each text lacks a usable numeric VERSION in MAIN: the key is missing, empty, non-numeric, has
// trailing letters, sits outside MAIN, or is too large. All of them must end without a question, a
// patcher fetch or an installed patcher.
TEST_F(LiveUpdateTest, VersionFileWithoutANumericVersionIsNoUpdate) {
    const char* files[] = {
        "[MAIN]\nBADWORD=1\nPATCHER_VERSION=4\n", "[MAIN]\nVERSION=\n", "[MAIN]\nVERSION=abc\n",
        "[MAIN]\nVERSION=5x\n", "VERSION=5\n", "[OTHER]\nVERSION=5\n", "[MAIN]\nVERSION=99999999999999\n",
        // Longer than any version: the part behind the 32nd character counts.
        "[MAIN]\nVERSION=000000000000000000000000000000005x\n",
        "[MAIN]\nVERSION=0000000000000000000000000000000099999999999\n",
    };
    ServePatcher();
    for (const char* text : files) {
        SCOPED_TRACE(text);
        ServeIni(text);
        SetReg(kAppRegKey, "VERSION", 3);
        CScriptedQuestions q({EAnswer::Yes});
        EXPECT_EQ(Run(q), ELiveUpdate::Continue);
        EXPECT_TRUE(q.asked.empty());
        EXPECT_FALSE(std::filesystem::exists(m_home / kUpdateIniName));
        EXPECT_FALSE(std::filesystem::exists(m_home / kPatcherExeName));
    }
    EXPECT_EQ(m_server.RequestCount(kPatcherWebPath), 0u);
}

// The recorded BADWORD 2 against 9 fetches and records the list, while VERSION stays 3 and the
// patcher is never requested.
TEST_F(LiveUpdateTest, VersionFileWithoutAVersionStillBringsTheBadwordListUpToDate) {
    // The bad-word step comes before the version comparison; a file that
    // names no program version still starts no update.
    ServeIni("[MAIN]\nBADWORD=9\nPATCHER_VERSION=4\n");
    ServePatcher();
    m_server.SetRoute(kBadwordWebPath, HttpResponse::Of(200, "new word list"));
    WriteFile(m_home / kBadwordDbName, "old word list");
    SetReg(kAppRegKey, "VERSION", 3);
    SetReg(kAppRegKey, "BADWORD", 2);
    CScriptedQuestions q({EAnswer::Yes});
    EXPECT_EQ(Run(q), ELiveUpdate::Continue);
    EXPECT_TRUE(q.asked.empty());
    EXPECT_EQ(ReadFile(m_home / kBadwordDbName), "new word list");
    EXPECT_EQ(Reg(kAppRegKey, "BADWORD"), 9u);
    EXPECT_EQ(Reg(kAppRegKey, "VERSION"), 3u);
    EXPECT_EQ(m_server.RequestCount(kPatcherWebPath), 0u);
    EXPECT_FALSE(std::filesystem::exists(m_home / kUpdateIniName));
}

// Each served body must fail the check that it can run here: an HTML page, an ELF for another
// machine, and a script whose interpreter path is not absolute. The old patcher stays, and the
// recorded patcher version remains 1, the value created for a missing one.
TEST_F(LiveUpdateTest, DownloadedPatcherThatCannotRunHereIsNotInstalled) {
    ServeIni("[MAIN]\nVERSION=5\nPATCHER_VERSION=4\n");
    std::string foreignElf = std::string("\x7f" "ELF") + std::string(60, '\0');
    foreignElf[4] = 2;        // 64-bit
    foreignElf[5] = 1;        // little-endian
    foreignElf[16] = 2;       // an executable
    foreignElf[18] = 0x55;    // for a machine nobody here runs
    for (const std::string& body : {std::string("<html>not a program</html>"), foreignElf,
                                    std::string("#!no/absolute/interpreter\n")}) {
        ServePatcher(body);
        // Reinstalled each round, so a body wrongly accepted in an earlier round would show up as
        // changed content.
        InstallPatcher("#!/bin/sh\necho old patcher\n");
        SetReg(kAppRegKey, "VERSION", 3);
        CScriptedQuestions q({EAnswer::No});
        EXPECT_EQ(Run(q), ELiveUpdate::Continue);
        EXPECT_EQ(ReadFile(m_home / kPatcherExeName), "#!/bin/sh\necho old patcher\n");
        EXPECT_FALSE(std::filesystem::exists(m_home / "update.new"));
        EXPECT_EQ(Reg(kPatcherRegKey, "VERSION"), 1u);
    }
    // This machine's own kind of program is taken.
    ServePatcher(ReadFile("/proc/self/exe").substr(0, 4096));
    CScriptedQuestions q({EAnswer::No});
    EXPECT_EQ(Run(q), ELiveUpdate::Continue);
    EXPECT_EQ(Reg(kPatcherRegKey, "VERSION"), 4u);
}

// Partial downloads are removed at start: ".part-" files, archive ".part" files and ".update-"
// folders with their contents. This happens only while the install folder lock is free, and names
// that merely look alike are kept.
TEST_F(LiveUpdateTest, LeftoversOfAKilledUpdateGoAtTheNextStartUnlessAPatcherRuns) {
    auto plant = [&] {
        WriteFile(m_home / "update.ini.part-k3j4h5g6", "[MAIN]\nVERS");
        WriteFile(m_home / "badword.db.part-a1b2c3d4", "half a list");
        // What a cancelled archive download left.
        WriteFile(m_home / "update_5.zip.part", std::string(1 << 20, 'z'));
        std::filesystem::create_directories(m_home / ".update-Xy12Zw/skin");
        WriteFile(m_home / ".update-Xy12Zw/skin/big.bmp", std::string(1 << 20, 'b'));
    };
    WriteFile(m_home / "keep.txt", "the user's");
    // These differ from the removed names only by "partial" in place of "part-" and by a
    // non-numeric version in the archive name, so they must stay.
    WriteFile(m_home / "update.ini.partial-notes", "not ours");
    WriteFile(m_home / "update_notes.zip.part", "not ours either");
    plant();
    // A patcher at work holds the folder: its files stay.
    {
        // Holding the install folder lock here stands for a running patcher, and the check must
        // leave every leftover in place.
        CInstallFolderLock patcher;
        ASSERT_TRUE(patcher.Acquire(m_home.Str() + "/", 0));
        CScriptedQuestions q;
        EXPECT_EQ(Run(q), ELiveUpdate::Continue);
        EXPECT_TRUE(std::filesystem::exists(m_home / "update.ini.part-k3j4h5g6"));
        EXPECT_TRUE(std::filesystem::exists(m_home / ".update-Xy12Zw/skin/big.bmp"));
        EXPECT_TRUE(std::filesystem::exists(m_home / "update_5.zip.part"));
    }
    // The lock was released at the end of the block above, so this run removes the planted
    // leftovers.
    CScriptedQuestions q;
    EXPECT_EQ(Run(q), ELiveUpdate::Continue);
    EXPECT_FALSE(std::filesystem::exists(m_home / "update.ini.part-k3j4h5g6"));
    EXPECT_FALSE(std::filesystem::exists(m_home / "badword.db.part-a1b2c3d4"));
    EXPECT_FALSE(std::filesystem::exists(m_home / ".update-Xy12Zw"));
    EXPECT_FALSE(std::filesystem::exists(m_home / "update_5.zip.part"));
    EXPECT_EQ(ReadFile(m_home / "keep.txt"), "the user's");
    EXPECT_TRUE(std::filesystem::exists(m_home / "update.ini.partial-notes"));
    EXPECT_TRUE(std::filesystem::exists(m_home / "update_notes.zip.part"));
}

// Only update_<installed version>.zip, here update_14.zip, is removed at start, whether the
// offered version is 14 or 15. Archives of other versions, longer names and user files stay.
// Nothing is removed while the folder lock is held, and a directory with that name is left alone.
TEST_F(LiveUpdateTest, TheArchiveOfTheInstalledVersionGoesAtTheStartAndNothingElse) {
    SetReg(kAppRegKey, "VERSION", 14);
    // What an earlier patcher run left, beside names that only look alike.
    const std::string archive(1 << 20, 'z');
    auto plant = [&] { WriteFile(m_home / "update_14.zip", archive); };
    plant();
    WriteFile(m_home / "update_15.zip", "the archive of another version");
    WriteFile(m_home / "update_14.zip.txt", "the user's notes");
    WriteFile(m_home / "velodar.dat", "the user's database");
    for (const char* announced : {"14", "15"}) {
        SCOPED_TRACE(announced);
        ServeIni(std::string("[MAIN]\nVERSION=") + announced + "\n");
        ServePatcher();
        // While a patcher holds the folder its files are its own.
        {
            CInstallFolderLock patcher;
            ASSERT_TRUE(patcher.Acquire(m_home.Str() + "/", 0));
            CScriptedQuestions q({EAnswer::No});
            EXPECT_EQ(Run(q), ELiveUpdate::Continue);
            EXPECT_EQ(ReadFile(m_home / "update_14.zip"), archive);
        }
        CScriptedQuestions q({EAnswer::No});
        EXPECT_EQ(Run(q), ELiveUpdate::Continue);
        EXPECT_FALSE(std::filesystem::exists(m_home / "update_14.zip"));
        EXPECT_EQ(ReadFile(m_home / "update_15.zip"), "the archive of another version");
        EXPECT_EQ(ReadFile(m_home / "update_14.zip.txt"), "the user's notes");
        EXPECT_EQ(ReadFile(m_home / "velodar.dat"), "the user's database");
        // Replanted so the next round again starts with the archive present.
        plant();
    }
    // A folder under the archive's name is no archive.
    std::filesystem::remove(m_home / "update_14.zip");
    std::filesystem::create_directories(m_home / "update_14.zip" / "inside");
    ServeIni("[MAIN]\nVERSION=14\n");
    CScriptedQuestions q;
    EXPECT_EQ(Run(q), ELiveUpdate::Continue);
    EXPECT_TRUE(std::filesystem::is_directory(m_home / "update_14.zip" / "inside"));
}

} // namespace
} // namespace velodar

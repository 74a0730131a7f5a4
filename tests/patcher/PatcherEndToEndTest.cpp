/*
 * Drives CTrelInstallerDlg end to end. A local HTTP server serves the version file and a zip
 * archive, a temporary home folder holds a shell script written under the main program's name, and
 * registry values hold the installed version and the host. Each test sets up routes and files,
 * then calls Run, which shows the dialog and spins an event loop until the dialog finishes or a
 * 20-second bound passes. Afterwards it checks the outcome, the questions recorded by
 * CScriptedPrompts, the files and registry version left behind, and that the script was started
 * once. A per-tick callback can press Escape, read the bar and status texts or save screenshots
 * mid-run, and CApplyHooks can hold the unpacking.
 */
#include "patcher/TrelInstallerDlg.h"

#include "ZipBuilder.h"
#include "engine/core/EngineTiming.h"
#include "engine/registry/RegistryRoutines.h"
#include "engine/update/Sha256.h"
#include "engine/update/UpdateVersions.h"
#include "patcher/PatchProgressCtrl.h"
#include "patcher/PatcherTexts.h"
#include "platform/os/Process.h"
#include "support/HttpTestServer.h"
#include "support/TempDir.h"
#include "support/WaitFor.h"
#include "support/qt/ShotPath.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <deque>
#include <filesystem>
#include <sys/stat.h>

namespace velodar {
namespace {

namespace fs = std::filesystem;
using test::HttpResponse;
using test::HttpTestServer;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;
using test::ZipEntry;

// One recorded question; tests compare its text, buttons and icon to tell which box the dialog
// showed.
struct Asked {
    std::string text;
    EButtons buttons;
    EPromptIcon icon;
};

// Handed to the dialog as its prompt sink: it records every question and answers Ok unless
// whileOpen supplies the answer, so tests can both check and steer the dialog's questions.
class CScriptedPrompts : public IPatchPrompts {
public:
    EAnswer Ask(const std::string& text, EButtons buttons, EPromptIcon icon) override {
        asked.push_back({text, buttons, icon});
        return whileOpen ? whileOpen(text) : EAnswer::Ok;
    }
    std::vector<Asked> asked;
    // When set, stands for the open question (a message box runs the
    // window's events meanwhile) and gives its answer.
    std::function<EAnswer(const std::string&)> whileOpen;
};

// Limits one dialog run and the wait for the started script; a run that reaches it fails the test.
constexpr int kBoundMs = 20000;

class PatcherEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The tests look for the main program, the version file and the downloaded archive under
        // this folder.
        setenv("VELODAR_HOME", m_home.Str().c_str(), 1);
        // Clears any archive size cap left by PatcherEndlessTest, so each test starts from the
        // default cap.
        RegDeleteValue(HKEY_LOCAL_MACHINE, kPatcherRegKey, kMaxArchiveBytesValue);
        ASSERT_TRUE(m_server.Start());
        // The web host value names this server, so the dialog's requests reach the routes set by
        // each test; 1 is the success value these registry helpers return.
        ASSERT_EQ(RegSetString(HKEY_LOCAL_MACHINE, kAppRegKey, kWebHostValue, m_server.Url("").c_str()), 1);
        // Short timeouts keep failing fetches well inside kBoundMs; TearDown restores the
        // defaults.
        g_Timing.downloadConnectTimeoutMs = 2000;
        g_Timing.downloadStallTimeoutMs = 5000;
        // The stand-in main program records that it was started.
        WriteFile(m_home / kMainExeName, "#!/bin/sh\necho started >> \"$VELODAR_HOME/velodar-started\"\n");
        // Without the execute bit the script could not be started, and every check for a start
        // would fail.
        chmod((m_home / kMainExeName).c_str(), 0755);
        // Installed version 3: offers of 5 and 2 differ from it, and an offer of 3 is the
        // same-version case.
        SetVersion(3);
    }
    void TearDown() override {
        m_server.Stop();
        // g_Timing is process-wide, so values changed by one test must not reach later tests.
        g_Timing.Reset();
        unsetenv("VELODAR_HOME");
    }

    void SetVersion(uint32_t v) { ASSERT_EQ(RegSetDWORD(HKEY_LOCAL_MACHINE, kAppRegKey, "VERSION", v), 1); }
    uint32_t Version() {
        uint32_t v = 0;
        EXPECT_EQ(RegGetDWORD(HKEY_LOCAL_MACHINE, kAppRegKey, "VERSION", &v), 1);
        return v;
    }
    // The version file has a [MAIN] section whose UPDATEURL points at /patch/, where the archive
    // is served as update_<version>.zip; extra adds keys such as ARCHIVE_SHA256.
    void ServeIni(int version, const std::string& extra = "") {
        m_server.SetRoute(kUpdateIniWebPath,
                          HttpResponse::Of(200, "[MAIN]\nVERSION=" + std::to_string(version) +
                                                    "\nUPDATEURL=" + m_server.Url("/patch/") + "\n" + extra));
    }
    // Builds the archive, serves it as update_<version>.zip and returns its bytes.
    std::string ServeArchive(int version, const std::vector<ZipEntry>& entries, const std::string& corrupt = "") {
        std::string path = (m_work / "archive.zip").string();
        EXPECT_TRUE(test::WriteZip(path, entries));
        // Given an entry's stored content, this damages that entry so it fails its CRC check when
        // unpacked.
        if (!corrupt.empty()) {
            EXPECT_TRUE(test::CorruptBytes(path, corrupt));
        }
        std::string bytes = ReadFile(path);
        m_server.SetRoute("/patch/update_" + std::to_string(version) + ".zip", HttpResponse::Of(200, bytes));
        return bytes;
    }
    // readme.txt is replaced by kGoodArchive; velodar.dat is user data that no archive holds,
    // checked to survive every outcome.
    void InstallFiles() {
        WriteFile(m_home / "readme.txt", "old readme");
        WriteFile(m_home / "velodar.dat", "user data");
    }
    // Every file of the installation except the ones the run itself makes.
    std::map<std::string, std::string> Installed() const {
        std::map<std::string, std::string> files;
        for (auto& e : fs::recursive_directory_iterator(m_home.Path())) {
            std::string rel = fs::relative(e.path(), m_home.Path()).string();
            // Skips the script's start log, the registry database files and names beginning with
            // update (the archive and its .part). Staging folders named .update-… are not skipped,
            // so a snapshot taken during unpacking includes them.
            if (rel == "velodar-started" || rel.rfind("registry.db", 0) == 0 || rel.rfind("update", 0) == 0)
                continue;
            // Directories map to <dir>, so an added empty folder also shows up as a difference.
            files[rel] = e.is_directory() ? "<dir>" : ReadFile(e.path());
        }
        return files;
    }

    // Runs the dialog to its end (bounded), then waits for the stand-in
    // main program it started.
    void Run(const std::function<void(CTrelInstallerDlg&)>& during = {}) {
        // A new dialog is built for each run but shares m_prompts and m_hooks, so recorded
        // questions carry across runs unless a test clears them.
        CTrelInstallerDlg dlg(m_prompts);
        dlg.SetApplyHooks(m_hooks);
        // Lets whileOpen callbacks, which receive only the question text, reach the dialog that is
        // running.
        m_running = &dlg;
        QEventLoop loop;
        // The nested loop ends either when the dialog finishes or when the bound fires; whether
        // bound is still active tells which.
        QObject::connect(&dlg, &QDialog::finished, &loop, &QEventLoop::quit);
        QTimer bound;
        bound.setSingleShot(true);
        QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
        bound.start(kBoundMs);
        QTimer watcher;
        if (during) {
            // Polls every 10 ms on the dialog's thread, so the callback sees the dialog between
            // events and may send it keys.
            QObject::connect(&watcher, &QTimer::timeout, &dlg, [&] { during(dlg); });
            watcher.start(10);
        }
        dlg.show();
        dlg.Start();
        loop.exec();
        watcher.stop();
        m_running = nullptr;
        // After a timeout, stopping the server makes a fetch that is still running fail instead of
        // outliving the test.
        if (!bound.isActive())
            m_server.Stop(); // a fetch still running ends with the host
        ASSERT_TRUE(bound.isActive()) << "the dialog did not end in time";
        // Cleared on each run, so ExpectClientStartedOnce sees only this run's log and finds it
        // empty when no script was started.
        m_clientStarts.clear();
        EXPECT_TRUE(dlg.isHidden());
        // 1 is QDialog::Accepted; every ending here, failures included, is expected to accept.
        EXPECT_EQ(dlg.result(), 1);
        m_outcome = dlg.Outcome();
        m_status = dlg.StatusText().toStdString();
        m_size = dlg.SizeText().toStdString();
        m_clientPid = dlg.ClientPid();
        // ClientPid is positive after a start and -1 when the main program is missing; the log is
        // read only after the script exits, so its line has been written.
        if (m_clientPid > 0) {
            EXPECT_EQ(WaitForProcessExit(m_clientPid, kBoundMs), 1);
            m_clientStarts = ReadFile(m_home / "velodar-started");
        }
    }
    // The script appends one line per start, so two starts would show as two lines.
    void ExpectClientStartedOnce() { EXPECT_EQ(m_clientStarts, "started\n"); }
    void ExpectOnlyBox(const char* text, EPromptIcon icon) {
        ASSERT_EQ(m_prompts.asked.size(), 1u);
        EXPECT_EQ(m_prompts.asked[0].text, text);
        EXPECT_EQ(m_prompts.asked[0].buttons, EButtons::Ok);
        EXPECT_EQ(m_prompts.asked[0].icon, icon);
    }

    TempDir m_home;
    TempDir m_work;
    HttpTestServer m_server;
    CScriptedPrompts m_prompts;
    CApplyHooks m_hooks;
    CTrelInstallerDlg* m_running = nullptr; // during Run
    EPatchOutcome m_outcome = EPatchOutcome::Running;
    std::string m_status, m_size, m_clientStarts;
    int m_clientPid = 0;
};

// Modes are Unix st_mode values: 0100644 is a regular file, 040755 a directory and 0100755 an
// executable.
const std::vector<ZipEntry> kGoodArchive = {
    {"readme.txt", "new readme", 0100644},
    {"skin/", "", 040755},
    {"skin/buttons/ok.bmp", "BM-ok", 0100644},
    {"lib/plugin.so", "ELF", 0100755},
};

TEST_F(PatcherEndToEndTest, InstallsNewerAndOlderVersionsAndStartsTheClient) {
    // One newer and one older offer: both differ from the installed 3, and both are expected to
    // install.
    for (int offered : {5, 2}) {
        SCOPED_TRACE(offered);
        m_prompts.asked.clear();
        SetVersion(3);
        InstallFiles();
        ServeIni(offered);
        ServeArchive(offered, kGoodArchive);
        Run();
        EXPECT_EQ(m_outcome, EPatchOutcome::Installed);
        EXPECT_TRUE(m_prompts.asked.empty());
        EXPECT_EQ(ReadFile(m_home / "readme.txt"), "new readme");
        EXPECT_EQ(ReadFile(m_home / "skin/buttons/ok.bmp"), "BM-ok");
        EXPECT_EQ(ReadFile(m_home / "velodar.dat"), "user data");
        EXPECT_EQ(Version(), static_cast<uint32_t>(offered));
        // After a successful install neither the version file nor the archive remains in the home
        // folder.
        EXPECT_FALSE(fs::exists(m_home / kUpdateIniName));
        EXPECT_FALSE(fs::exists(m_home / ("update_" + std::to_string(offered) + ".zip")));
        EXPECT_EQ(m_status, kTextComplete);
        EXPECT_EQ(m_size.rfind("File Size : ", 0), 0u) << m_size;
        ExpectClientStartedOnce();
        fs::remove(m_home / "velodar-started");
    }
}

TEST_F(PatcherEndToEndTest, BadCrcInTheThirdEntryShowsBox0007AndChangesNothing) {
    InstallFiles();
    ServeIni(5);
    // The corruption hits only the third entry, so the first two could already be unpacked; the
    // unchanged snapshot shows none of them was put in place.
    ServeArchive(5,
                 {{"readme.txt", "new readme", 0100644},
                  {"newdir/second.txt", "second", 0100644},
                  {"third.txt", "third-entry-content", 0100644}},
                 "third-entry-content");
    auto before = Installed();
    Run();
    EXPECT_EQ(m_outcome, EPatchOutcome::ApplyFailed);
    ExpectOnlyBox(kBoxExtractFailed, EPromptIcon::Error);
    EXPECT_EQ(Installed(), before);
    EXPECT_EQ(Version(), 3u);
    EXPECT_FALSE(fs::exists(m_home / kUpdateIniName));
    EXPECT_FALSE(fs::exists(m_home / "update_5.zip"));
    ExpectClientStartedOnce();
}

TEST_F(PatcherEndToEndTest, TruncatedDownloadShowsTheNetworkError) {
    InstallFiles();
    ServeIni(5);
    std::string bytes = ServeArchive(5, kGoodArchive);
    // Half the body under a Content-Length for the whole body, so the connection ends short of the
    // announced size.
    HttpResponse cut = HttpResponse::Of(200, bytes.substr(0, bytes.size() / 2));
    cut.announcedLength = static_cast<int64_t>(bytes.size());
    m_server.SetRoute("/patch/update_5.zip", cut);
    auto before = Installed();
    Run();
    EXPECT_EQ(m_outcome, EPatchOutcome::DownloadFailed);
    ExpectOnlyBox(kBoxNetworkError, EPromptIcon::None);
    EXPECT_EQ(Installed(), before);
    EXPECT_EQ(Version(), 3u);
    EXPECT_FALSE(fs::exists(m_home / "update_5.zip"));
    // Neither the partial download nor a finished archive name remains.
    EXPECT_FALSE(fs::exists(m_home / "update_5.zip.part"));
    EXPECT_FALSE(fs::exists(m_home / kUpdateIniName));
    ExpectClientStartedOnce();
}

TEST_F(PatcherEndToEndTest, ArchiveThatDiffersFromItsDigestIsNotUnpacked) {
    InstallFiles();
    // A digest of other bytes, so the downloaded archive cannot match it.
    ServeIni(5, "ARCHIVE_SHA256=" + Sha256Hex("some other archive") + "\n");
    ServeArchive(5, kGoodArchive);
    auto before = Installed();
    Run();
    EXPECT_EQ(m_outcome, EPatchOutcome::DigestMismatch);
    ExpectOnlyBox(kBoxDigestMismatch, EPromptIcon::Error);
    EXPECT_EQ(Installed(), before);
    EXPECT_EQ(Version(), 3u);
    EXPECT_FALSE(fs::exists(m_home / "update_5.zip"));
    ExpectClientStartedOnce();
}

TEST_F(PatcherEndToEndTest, MatchingDigestIsInstalled) {
    InstallFiles();
    std::string path = (m_work / "digest.zip").string();
    ASSERT_TRUE(test::WriteZip(path, kGoodArchive));
    std::string bytes = ReadFile(path);
    ServeIni(5, "ARCHIVE_SHA256=" + Sha256Hex(bytes) + "\n");
    m_server.SetRoute("/patch/update_5.zip", HttpResponse::Of(200, bytes));
    Run();
    EXPECT_EQ(m_outcome, EPatchOutcome::Installed);
    EXPECT_EQ(Version(), 5u);
    ExpectClientStartedOnce();
}

TEST_F(PatcherEndToEndTest, ArchiveBehindARedirectIsFetched) {
    InstallFiles();
    ServeIni(5);
    std::string bytes = ServeArchive(5, kGoodArchive);
    // The redirect carries an HTML body that reading as the archive would fail on; a successful
    // install shows the 302 was followed to the mirror.
    HttpResponse moved = HttpResponse::Redirect(m_server.Url("/mirror/update_5.zip"), 302);
    moved.body = "<html>moved</html>";
    m_server.SetRoute("/patch/update_5.zip", moved);
    m_server.SetRoute("/mirror/update_5.zip", HttpResponse::Of(200, bytes));
    Run();
    EXPECT_EQ(m_outcome, EPatchOutcome::Installed);
    EXPECT_EQ(ReadFile(m_home / "readme.txt"), "new readme");
    ExpectClientStartedOnce();
}

struct HostileCase {
    const char* name;
    ZipEntry entry;
};

class PatcherHostileTest : public PatcherEndToEndTest, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(PatcherHostileTest, HostileEntryRefusesTheArchive) {
    InstallFiles();
    ServeIni(5);
    ServeArchive(5, {{"readme.txt", "new readme", 0100644}, GetParam().entry});
    auto before = Installed();
    Run();
    EXPECT_EQ(m_outcome, EPatchOutcome::ApplyFailed);
    ExpectOnlyBox(kBoxExtractFailed, EPromptIcon::Error);
    EXPECT_EQ(Installed(), before);
    // The dot_dot entry would land beside the home folder under this name.
    EXPECT_FALSE(fs::exists(m_home.Path().parent_path() / "velodar-evil"));
    EXPECT_EQ(Version(), 3u);
    ExpectClientStartedOnce();
}

// Each case adds one entry that would land outside home or point elsewhere: a parent reference, an
// absolute path, a Windows drive path, or a symbolic link (mode 0120777) to /etc. The whole
// archive is refused, so even readme.txt stays old.
const HostileCase kHostile[] = {
    {"dot_dot", {"../velodar-evil", "x", 0}},
    {"absolute", {"/tmp/velodar-evil-abs", "x", 0}},
    {"drive_letter", {"C:\\velodar-evil", "x", 0}},
    {"symbolic_link", {"evil-link", "/etc", 0120777}},
};

INSTANTIATE_TEST_SUITE_P(Cases, PatcherHostileTest, ::testing::ValuesIn(kHostile),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST_F(PatcherEndToEndTest, EscapeDuringTheDownloadCancelsAndStartsTheClient) {
    InstallFiles();
    ServeIni(5);
    // A server that sends part of the archive and then goes quiet.
    HttpResponse stall = HttpResponse::Of(200, std::string(64 * 1024, 'z'));
    stall.announcedLength = 50 * 1024 * 1024;
    stall.stallAfterBody = true;
    m_server.SetRoute("/patch/update_5.zip", stall);
    auto before = Installed();
    bool pressed = false;
    Run([&](CTrelInstallerDlg& dlg) {
        // Waits for received bytes so that Escape lands in the download step, and presses only
        // once.
        if (pressed || dlg.Received() == 0)
            return;
        pressed = true;
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // sendEvent delivers the key at once; the cancel question goes through m_prompts, which
        // answers Ok here.
        QApplication::sendEvent(&dlg, &esc);
    });
    EXPECT_TRUE(pressed);
    EXPECT_EQ(m_outcome, EPatchOutcome::Cancelled);
    ASSERT_EQ(m_prompts.asked.size(), 1u);
    EXPECT_EQ(m_prompts.asked[0].text, kTextAskCancel);
    EXPECT_EQ(m_prompts.asked[0].buttons, EButtons::OkCancel);
    EXPECT_EQ(Installed(), before);
    EXPECT_EQ(Version(), 3u);
    // A cancelled run deletes nothing: the version file and the partial
    // archive stay.
    EXPECT_TRUE(fs::exists(m_home / kUpdateIniName));
    EXPECT_TRUE(fs::exists(m_home / "update_5.zip.part"));
    EXPECT_FALSE(fs::exists(m_home / "update_5.zip"));
    ExpectClientStartedOnce();
}

TEST_F(PatcherEndToEndTest, NothingToDoStillStartsTheClient) {
    // Same version: only the version file goes.
    ServeIni(3);
    Run();
    EXPECT_EQ(m_outcome, EPatchOutcome::SameVersion);
    EXPECT_TRUE(m_prompts.asked.empty());
    EXPECT_FALSE(fs::exists(m_home / kUpdateIniName));
    // With the same version, the archive is not requested at all.
    EXPECT_EQ(m_server.RequestCount("/patch/update_3.zip"), 0u);
    ExpectClientStartedOnce();

    // No version file on the host.
    fs::remove(m_home / "velodar-started");
    // With no routes, the version file request fails, ending as NoVersionFile without a box.
    m_server.ClearRoutes();
    Run();
    EXPECT_EQ(m_outcome, EPatchOutcome::NoVersionFile);
    EXPECT_TRUE(m_prompts.asked.empty());
    ExpectClientStartedOnce();
}

TEST_F(PatcherEndToEndTest, MissingUpdateUrlFailsTheDownload) {
    // A VERSION without UPDATEURL leaves no place to fetch the archive from, reported as a network
    // error.
    m_server.SetRoute(kUpdateIniWebPath, HttpResponse::Of(200, "[MAIN]\nVERSION=5\n"));
    Run();
    EXPECT_EQ(m_outcome, EPatchOutcome::DownloadFailed);
    ExpectOnlyBox(kBoxNetworkError, EPromptIcon::None);
    EXPECT_EQ(Version(), 3u);
    ExpectClientStartedOnce();
}

TEST_F(PatcherEndToEndTest, MissingMainProgramShowsBox0002) {
    fs::remove(m_home / kMainExeName);
    ServeIni(3);
    Run();
    // A failed start shows as -1, with a status text and box of its own.
    EXPECT_EQ(m_clientPid, -1);
    EXPECT_EQ(m_status, kTextClientFailed);
    ExpectOnlyBox(kBoxClientFailed, EPromptIcon::None);
}

TEST_F(PatcherEndToEndTest, TricklingOrOversizedVersionFileEndsAndStartsTheClient) {
    // A 1.5-second deadline: the trickled body of about 4 KB at 2 bytes per 500 ms would take
    // about 1000 s, and the 100 KiB body is the oversized case. Both end as NoVersionFile with no
    // box.
    g_Timing.updateIniDeadlineMs = 1500;
    InstallFiles();
    auto before = Installed();
    HttpResponse slow = HttpResponse::Of(200, "[MAIN]\nVERSION=5\n" + std::string(4000, ';'));
    slow.trickleBytes = 2;
    slow.trickleIntervalMs = 500;
    HttpResponse big = HttpResponse::Of(200, "[MAIN]\nVERSION=5\n" + std::string(100 * 1024, ';'));
    for (const HttpResponse& r : {slow, big}) {
        m_server.SetRoute(kUpdateIniWebPath, r);
        fs::remove(m_home / "velodar-started");
        Run();
        EXPECT_EQ(m_outcome, EPatchOutcome::NoVersionFile);
        EXPECT_TRUE(m_prompts.asked.empty());
        EXPECT_FALSE(fs::exists(m_home / kUpdateIniName));
        EXPECT_EQ(Installed(), before);
        EXPECT_EQ(Version(), 3u);
        ExpectClientStartedOnce();
    }
}

TEST_F(PatcherEndToEndTest, PortalPageOrVersionFileWithoutAVersionChangesNothing) {
    InstallFiles();
    auto before = Installed();
    const std::string page = "<!DOCTYPE html><html><body>Sign in to the network</body></html>\n";
    // Three bodies without a usable VERSION: a network sign-in page, a version file with only
    // UPDATEURL, and a non-numeric version.
    for (const std::string& text : {page, std::string("[MAIN]\nUPDATEURL=") + m_server.Url("/patch/") + "\n",
                                    std::string("[MAIN]\nVERSION=two\n")}) {
        SCOPED_TRACE(text);
        m_server.SetRoute(kUpdateIniWebPath, HttpResponse::Of(200, text));
        // Archives wait under versions 0, 1 and 3, so a version misread as one of those would find
        // something to install; the request counts after the loop show none was asked for.
        for (int v : {0, 1, 3})
            ServeArchive(v, kGoodArchive);
        fs::remove(m_home / "velodar-started");
        Run();
        EXPECT_EQ(m_outcome, EPatchOutcome::NotAnUpdate);
        EXPECT_TRUE(m_prompts.asked.empty());
        EXPECT_EQ(Installed(), before);
        EXPECT_EQ(Version(), 3u);
        EXPECT_FALSE(fs::exists(m_home / kUpdateIniName));
        ExpectClientStartedOnce();
    }
    EXPECT_EQ(m_server.RequestCount("/patch/update_0.zip"), 0u);
    EXPECT_EQ(m_server.RequestCount("/patch/update_1.zip"), 0u);
}

TEST_F(PatcherEndToEndTest, CancelWhileTheVersionFileTricklesInAnswersAtOnce) {
    // Neither the stall guard nor the deadline would end this fetch soon.
    g_Timing.downloadStallTimeoutMs = 60000;
    g_Timing.updateIniDeadlineMs = 40000;
    InstallFiles();
    auto before = Installed();
    HttpResponse slow = HttpResponse::Of(200, "[MAIN]\nVERSION=5\n" + std::string(4000, ';'));
    // About 4 KB at one byte per 300 ms is roughly 20 minutes, so only the cancel can end this run
    // within the bound.
    slow.trickleBytes = 1;
    slow.trickleIntervalMs = 300;
    m_server.SetRoute(kUpdateIniWebPath, slow);
    bool pressed = false;
    std::chrono::steady_clock::time_point pressedAt, answeredAt;
    Run([&](CTrelInstallerDlg& dlg) {
        // Presses Escape once the version file request has reached the server.
        if (pressed || m_server.RequestCount(kUpdateIniWebPath) == 0)
            return;
        pressed = true;
        pressedAt = std::chrono::steady_clock::now();
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&dlg, &esc);
        answeredAt = std::chrono::steady_clock::now();
    });
    ASSERT_TRUE(pressed);
    // The window is held only while the worker notices the cancel, not for
    // the rest of the fetch.
    EXPECT_LT(answeredAt - pressedAt, std::chrono::milliseconds(kBoundMs)) << "the window froze on cancel";
    EXPECT_EQ(m_outcome, EPatchOutcome::Cancelled);
    ASSERT_EQ(m_prompts.asked.size(), 1u);
    EXPECT_EQ(m_prompts.asked[0].text, kTextAskCancel);
    EXPECT_EQ(Installed(), before);
    EXPECT_EQ(Version(), 3u);
    // Cancelling before the version file arrived leaves none behind, unlike a cancel during the
    // archive download.
    EXPECT_FALSE(fs::exists(m_home / kUpdateIniName));
    ExpectClientStartedOnce();
}

// Reads the leading number of a text such as 42.5%; strtod stops at the percent sign.
double Percent(const std::string& bar) {
    return std::strtod(bar.c_str(), nullptr);
}

// The unpacking's hold points, with the answer given to the cancel
// question asked there.
struct UnpackCancelCase {
    const char* name;
    int64_t pauseAt; // bytes unpacked when Escape is pressed
    EAnswer answer;
    EPatchOutcome outcome;
};

class PatcherUnpackCancelTest : public PatcherEndToEndTest, public ::testing::WithParamInterface<UnpackCancelCase> {};

const std::vector<ZipEntry> kLargeArchive = {
    {"readme.txt", "new readme", 0100644},
    {"data/blob.bin", std::string(600 * 1024, 'q'), 0100644},
    {"skin/buttons/ok.bmp", "BM-ok", 0100644},
};

TEST_P(PatcherUnpackCancelTest, TheAnswerGivenDuringTheUnpackingIsWhatHappens) {
    const UnpackCancelCase& c = GetParam();
    InstallFiles();
    ServeIni(5);
    ServeArchive(5, kLargeArchive);
    auto before = Installed();
    // The hook holds the unpacking once pauseAt bytes are unpacked; 0 holds it before any byte.
    m_hooks.pauseAtBytes = c.pauseAt;
    std::string barWhileAsked, statusWhileAsked;
    bool standingWhileAsked = false, committedWhileAsked = true;
    std::map<std::string, std::string> installedWhileAsked;
    m_prompts.whileOpen = [&](const std::string& text) {
        // Only the cancel question is steered; any other box gets Ok.
        if (text != kTextAskCancel || !m_running)
            return EAnswer::Ok;
        CTrelInstallerDlg& dlg = *m_running;
        // The question holds the unpacking where it stands.
        standingWhileAsked = test::WaitFor([&] { return dlg.Applier().Standing(); });
        // The question comes before the commit, so the answer still decides the outcome.
        committedWhileAsked = dlg.Applier().Committed();
        // Without the staging folder the unpacking fills meanwhile.
        for (auto& [name, data] : Installed())
            if (name.rfind(".update-", 0) != 0)
                installedWhileAsked[name] = data;
        barWhileAsked = dlg.Progress()->Text().toStdString();
        statusWhileAsked = dlg.StatusText().toStdString();
        // Screenshots are taken only in the mid-unpacking cases, where the bar is partly filled.
        if (c.pauseAt > 0)
            dlg.grab().save(test::ShotPath(QStringLiteral("patcher-unpack-asked-") + c.name));
        return c.answer;
    };
    bool pressed = false;
    Run([&](CTrelInstallerDlg& dlg) {
        // Escape once the unpacking stands at its point and the bar shows it.
        if (pressed || !dlg.Applier().Standing() || dlg.StatusText().toStdString() != kTextPatching)
            return;
        // In mid-unpacking cases the callback also waits for the bar to show progress, so the text
        // captured under the question reflects the hold point.
        if (c.pauseAt > 0 && Percent(dlg.Progress()->Text().toStdString()) <= 0.0)
            return;
        pressed = true;
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&dlg, &esc);
    });
    ASSERT_TRUE(pressed) << "the unpacking never stood at its point";
    ASSERT_EQ(m_prompts.asked.size(), 1u);
    EXPECT_EQ(m_prompts.asked[0].text, kTextAskCancel);
    EXPECT_TRUE(standingWhileAsked) << "the unpacking ran on under the question";
    EXPECT_FALSE(committedWhileAsked);
    EXPECT_EQ(installedWhileAsked, before);
    EXPECT_EQ(statusWhileAsked, kTextPatching);
    if (c.pauseAt > 0) {
        EXPECT_GT(Percent(barWhileAsked), 0.0) << barWhileAsked;
        EXPECT_LT(Percent(barWhileAsked), 100.0) << barWhileAsked;
    }
    // Ok to the cancel question cancels, while Cancel declines it and the update goes on, as the
    // table pairs them.
    EXPECT_EQ(m_outcome, c.outcome);
    if (c.outcome == EPatchOutcome::Cancelled) {
        EXPECT_EQ(Installed(), before);
        EXPECT_EQ(Version(), 3u);
    } else {
        EXPECT_EQ(ReadFile(m_home / "data/blob.bin"), std::string(600 * 1024, 'q'));
        EXPECT_EQ(Version(), 5u);
    }
    EXPECT_EQ(ReadFile(m_home / "velodar.dat"), "user data");
    // Either way no patch file stays, nor the staging folder.
    EXPECT_FALSE(fs::exists(m_home / kUpdateIniName));
    EXPECT_FALSE(fs::exists(m_home / "update_5.zip"));
    EXPECT_FALSE(fs::exists(m_home / "update_5.zip.part"));
    for (const auto& e : fs::directory_iterator(m_home.Path()))
        EXPECT_NE(e.path().filename().string().rfind(".update-", 0), 0u) << "staging left: " << e.path();
    ExpectClientStartedOnce();
}

// 200 KiB into the 600 KiB blob puts the hold point midway through the unpacking.
const UnpackCancelCase kUnpackCancel[] = {
    {"before_unpacking_ok", 0, EAnswer::Ok, EPatchOutcome::Cancelled},
    {"mid_unpacking_ok", 200 * 1024, EAnswer::Ok, EPatchOutcome::Cancelled},
    {"mid_unpacking_cancel", 200 * 1024, EAnswer::Cancel, EPatchOutcome::Installed},
};

INSTANTIATE_TEST_SUITE_P(Cases, PatcherUnpackCancelTest, ::testing::ValuesIn(kUnpackCancel),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST_F(PatcherEndToEndTest, PastTheCommitEscapeAndCloseAskNothingAndTheWindowSaysItIsFinishing) {
    InstallFiles();
    ServeIni(5);
    ServeArchive(5, kLargeArchive);
    // The unpacking stops right after its commit until the test lets it go.
    std::mutex lock;
    std::condition_variable changed;
    bool committed = false, release = false;
    // Runs on the worker: it records the commit, then blocks until letGo, so the test acts after
    // the commit and before the dialog finishes.
    m_hooks.onCommitted = [&] {
        std::unique_lock<std::mutex> l(lock);
        committed = true;
        changed.notify_all();
        // The wait releases the lock while blocked, so isCommitted and letGo can take it.
        changed.wait(l, [&] { return release; });
    };
    auto isCommitted = [&] {
        std::lock_guard<std::mutex> l(lock);
        return committed;
    };
    auto letGo = [&] {
        std::lock_guard<std::mutex> l(lock);
        release = true;
        changed.notify_all();
    };
    std::string statusAfterEscape, statusAfterClose;
    bool pressed = false;
    Run([&](CTrelInstallerDlg& dlg) {
        if (pressed || !isCommitted())
            return;
        pressed = true;
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&dlg, &esc);
        statusAfterEscape = dlg.StatusText().toStdString();
        dlg.close();
        statusAfterClose = dlg.StatusText().toStdString();
        dlg.grab().save(test::ShotPath(QStringLiteral("patcher-finishing")));
        letGo();
    });
    letGo(); // whatever happened, the worker is not left waiting
    EXPECT_TRUE(pressed);
    // The streamed message is built only when the expectation fails, that is when asked is
    // non-empty, so front() then has an element.
    EXPECT_TRUE(m_prompts.asked.empty()) << m_prompts.asked.front().text;
    // Past the commit, Escape and close both leave the status on the finishing text instead of
    // asking.
    EXPECT_EQ(statusAfterEscape, kTextFinishing);
    EXPECT_EQ(statusAfterClose, kTextFinishing);
    EXPECT_EQ(m_outcome, EPatchOutcome::Installed);
    EXPECT_EQ(ReadFile(m_home / "readme.txt"), "new readme");
    EXPECT_EQ(Version(), 5u);
    EXPECT_FALSE(fs::exists(m_home / kUpdateIniName));
    EXPECT_FALSE(fs::exists(m_home / "update_5.zip"));
    ExpectClientStartedOnce();
}

struct FailureBarCase {
    const char* name;
    const char* box;
};

class PatcherFailureBarTest : public PatcherEndToEndTest, public ::testing::WithParamInterface<FailureBarCase> {};

// Each failure box must stand over a bar reset to 0.0%, not over the progress of the step that
// failed.
TEST_P(PatcherFailureBarTest, AFailureBoxStandsOverABarThatShowsNothingInstalled) {
    const std::string name = GetParam().name;
    InstallFiles();
    if (name == "not_a_zip") {
        ServeIni(5);
        // 300 KiB of bytes that are not a zip.
        m_server.SetRoute("/patch/update_5.zip", HttpResponse::Of(200, std::string(300 * 1024, 'x')));
    } else if (name == "dot_dot_entry") {
        ServeIni(5);
        ServeArchive(5, {{"readme.txt", "new readme", 0100644}, {"../velodar-evil", "x", 0}});
    } else {
        ServeIni(5, "ARCHIVE_SHA256=" + Sha256Hex("some other archive") + "\n");
        ServeArchive(5, kGoodArchive);
    }
    auto before = Installed();
    std::string barUnderBox = "(not seen)";
    m_prompts.whileOpen = [&](const std::string&) {
        if (m_running) {
            barUnderBox = m_running->Progress()->Text().toStdString();
            m_running->grab().save(test::ShotPath(QStringLiteral("patcher-failure-bar-") + GetParam().name));
        }
        return EAnswer::Ok;
    };
    Run();
    ExpectOnlyBox(GetParam().box, EPromptIcon::Error);
    EXPECT_EQ(barUnderBox, "0.0%");
    EXPECT_EQ(Installed(), before);
    EXPECT_EQ(Version(), 3u);
    EXPECT_FALSE(fs::exists(m_home / "update_5.zip"));
    EXPECT_FALSE(fs::exists(m_home / kUpdateIniName));
    ExpectClientStartedOnce();
}

const FailureBarCase kFailureBars[] = {
    {"not_a_zip", kBoxNotZip},
    {"dot_dot_entry", kBoxExtractFailed},
    {"digest_mismatch", kBoxDigestMismatch},
};

INSTANTIATE_TEST_SUITE_P(Cases, PatcherFailureBarTest, ::testing::ValuesIn(kFailureBars),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// The texts of the bar and of the size line at one moment of a download.
struct Seen {
    int64_t received;
    std::string bar, size;
};

struct FramingCase {
    const char* name;
    HttpResponse::EFraming framing;
};

class PatcherNoLengthTest : public PatcherEndToEndTest, public ::testing::WithParamInterface<FramingCase> {};

// Chunked and close-delimited bodies give no length; 32 KiB every 60 ms keeps the download under
// way for several ticks.
TEST_P(PatcherNoLengthTest, ArchiveWithoutALengthIsReadToItsEndWithTheBarAtItsStart) {
    InstallFiles();
    ServeIni(5);
    std::vector<ZipEntry> entries = kGoodArchive;
    entries.push_back({"data/blob.bin", std::string(300 * 1024, 'q'), 0100644});
    std::string path = (m_work / "archive.zip").string();
    ASSERT_TRUE(test::WriteZip(path, entries));
    HttpResponse slow = HttpResponse::Of(200, ReadFile(path));
    slow.framing = GetParam().framing;
    slow.trickleBytes = 32 * 1024;
    slow.trickleIntervalMs = 60;
    m_server.SetRoute("/patch/update_5.zip", slow);
    std::vector<Seen> seen;
    bool shot = false;
    Run([&](CTrelInstallerDlg& dlg) {
        // Samples only while downloading and after the first bytes have arrived.
        if (dlg.StatusText().toStdString() != kTextDownloading || dlg.Received() == 0)
            return;
        seen.push_back({dlg.Received(), dlg.Progress()->Text().toStdString(), dlg.SizeText().toStdString()});
        if (!shot && dlg.Received() > 100 * 1024) {
            shot = true;
            dlg.grab().save(test::ShotPath(QStringLiteral("patcher-no-length-") + GetParam().name));
        }
    });
    EXPECT_EQ(m_outcome, EPatchOutcome::Installed);
    EXPECT_TRUE(m_prompts.asked.empty());
    EXPECT_EQ(ReadFile(m_home / "data/blob.bin"), std::string(300 * 1024, 'q'));
    EXPECT_EQ(Version(), 5u);
    EXPECT_FALSE(fs::exists(m_home / "update_5.zip.part"));
    ExpectClientStartedOnce();
    ASSERT_GE(seen.size(), 3u) << "the download was never seen under way";
    const std::string head = kTextReceivedSoFar;
    double largestShown = 0;
    for (const Seen& s : seen) {
        SCOPED_TRACE(std::to_string(s.received) + " " + s.bar + " " + s.size);
        // No length yet: the bar stands at its start and the size line
        // counts what came so far (as of the window's last tick).
        if (s.received < static_cast<int64_t>(ReadFile(path).size())) {
            EXPECT_EQ(s.bar, "0.0%");
            if (!s.size.empty()) {
                ASSERT_EQ(s.size.rfind(head, 0), 0u);
                const double shown = std::strtod(s.size.c_str() + head.size(), nullptr);
                // Shown megabytes are received/1048576 with 0.05 allowed for one-decimal rounding;
                // 100 KiB gives about 0.098.
                EXPECT_LE(shown, static_cast<double>(s.received) / 1048576.0 + 0.05);
                EXPECT_EQ(s.size, head + QString::asprintf("%.1fMb", shown).toStdString());
                largestShown = std::max(largestShown, shown);
            }
        }
        EXPECT_LE(Percent(s.bar), 100.0);
    }
    // 0.2 Mb is about 210 KB, reached well before a body of more than 300 KiB ends.
    EXPECT_GE(largestShown, 0.2) << "the size line did not count the bytes";
}

const FramingCase kNoLength[] = {
    {"chunked", HttpResponse::EFraming::Chunked},
    {"closed", HttpResponse::EFraming::Close},
};

INSTANTIATE_TEST_SUITE_P(Cases, PatcherNoLengthTest, ::testing::ValuesIn(kNoLength),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

struct EndlessCase {
    const char* name;
    HttpResponse::EFraming framing;
    bool endless;
    int64_t announced; // -1: none
};

class PatcherEndlessTest : public PatcherEndToEndTest, public ::testing::WithParamInterface<EndlessCase> {};

TEST_P(PatcherEndlessTest, NoArchivePastTheLargestAllowedIsTakenAndNothingStays) {
    // A 256 KiB cap in the registry; neither the received count nor the .part file may pass it.
    constexpr int64_t kLargest = 256 * 1024;
    ASSERT_EQ(RegSetDWORD(HKEY_LOCAL_MACHINE, kPatcherRegKey, kMaxArchiveBytesValue, kLargest), 1);
    InstallFiles();
    ServeIni(5);
    // Endless cases send 16 KiB without an end; the announced cases send cap + 1 bytes under the
    // given length instead.
    HttpResponse host = HttpResponse::Of(200, std::string(16 * 1024, 'e'));
    host.framing = GetParam().framing;
    host.endless = GetParam().endless;
    if (GetParam().announced >= 0) {
        host.body = std::string(kLargest + 1, 'e');
        host.announcedLength = GetParam().announced;
    }
    m_server.SetRoute("/patch/update_5.zip", host);
    auto before = Installed();
    int64_t most = 0;
    std::string largestBar = "0.0%";
    Run([&](CTrelInstallerDlg& dlg) {
        // Tracks the most bytes seen, both as Received and as the .part file size.
        most = std::max(most, dlg.Received());
        if (Percent(dlg.Progress()->Text().toStdString()) > Percent(largestBar))
            largestBar = dlg.Progress()->Text().toStdString();
        std::error_code ec;
        if (fs::exists(m_home / "update_5.zip.part"))
            most = std::max(most, static_cast<int64_t>(fs::file_size(m_home / "update_5.zip.part", ec)));
    });
    EXPECT_EQ(m_outcome, EPatchOutcome::DownloadFailed);
    ExpectOnlyBox(kBoxNetworkError, EPromptIcon::None);
    EXPECT_LE(most, kLargest);
    EXPECT_LE(Percent(largestBar), 100.0) << largestBar;
    EXPECT_EQ(Installed(), before);
    EXPECT_EQ(Version(), 3u);
    EXPECT_FALSE(fs::exists(m_home / "update_5.zip"));
    EXPECT_FALSE(fs::exists(m_home / "update_5.zip.part"));
    EXPECT_FALSE(fs::exists(m_home / kUpdateIniName));
    ExpectClientStartedOnce();
}

// One byte past the cap and 1 TiB announced: both are expected to fail as network errors without
// taking anything.
const EndlessCase kEndless[] = {
    {"chunked_without_end", HttpResponse::EFraming::Chunked, true, -1},
    {"closed_without_end", HttpResponse::EFraming::Close, true, -1},
    {"announced_one_past", HttpResponse::EFraming::Length, false, 256 * 1024 + 1},
    {"announced_huge", HttpResponse::EFraming::Length, false, int64_t{1} << 40},
};

INSTANTIATE_TEST_SUITE_P(Cases, PatcherEndlessTest, ::testing::ValuesIn(kEndless),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST_F(PatcherEndToEndTest, TheLargestArchiveDefaultsToOneGibibyteAndAnArchiveOfThatSizeIsTaken) {
    // With no registry value, the cap is 1 << 30 bytes.
    EXPECT_EQ(GetMaxArchiveBytes(), int64_t{1} << 30);
    // An archive exactly at the bound is taken.
    InstallFiles();
    ServeIni(5);
    std::string bytes = ServeArchive(5, kGoodArchive);
    // Sets the cap to exactly the archive size: an archive equal to the cap is allowed.
    ASSERT_EQ(RegSetDWORD(HKEY_LOCAL_MACHINE, kPatcherRegKey, kMaxArchiveBytesValue,
                          static_cast<uint32_t>(bytes.size())),
              1);
    EXPECT_EQ(GetMaxArchiveBytes(), static_cast<int64_t>(bytes.size()));
    Run();
    EXPECT_EQ(m_outcome, EPatchOutcome::Installed);
    ExpectClientStartedOnce();
}

TEST_F(PatcherEndToEndTest, TheBarGoesOnMovingWhileTheCancelQuestionIsOpen) {
    InstallFiles();
    ServeIni(5);
    std::vector<ZipEntry> entries = kGoodArchive;
    entries.push_back({"data/blob.bin", std::string(400 * 1024, 'q'), 0100644});
    std::string path = (m_work / "archive.zip").string();
    ASSERT_TRUE(test::WriteZip(path, entries));
    HttpResponse slow = HttpResponse::Of(200, ReadFile(path));
    // 400 KiB at 16 KiB per 50 ms is 25 pieces, about 1.25 s, which leaves time for the bar to
    // move under the open question.
    slow.trickleBytes = 16 * 1024;
    slow.trickleIntervalMs = 50;
    m_server.SetRoute("/patch/update_5.zip", slow);
    CTrelInstallerDlg* asked = nullptr;
    std::vector<std::string> barsWhileOpen;
    m_prompts.whileOpen = [&](const std::string& text) {
        if (text != kTextAskCancel || !asked)
            return EAnswer::Ok;
        // The question stays open while the window runs its events, as a
        // message box does, until the bar has moved twice; then "취소".
        barsWhileOpen.push_back(asked->Progress()->Text().toStdString());
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBoundMs / 2);
        // Runs events as a modal box would, recording each distinct bar text until there are three
        // (the first plus two moves) or half the bound has passed.
        while (barsWhileOpen.size() < 3 && std::chrono::steady_clock::now() < until) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            const std::string bar = asked->Progress()->Text().toStdString();
            if (bar != barsWhileOpen.back())
                barsWhileOpen.push_back(bar);
        }
        // Declining the cancel question lets the update go on.
        return EAnswer::Cancel;
    };
    Run([&](CTrelInstallerDlg& dlg) {
        if (asked || dlg.Received() == 0)
            return;
        asked = &dlg;
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&dlg, &esc);
    });
    ASSERT_TRUE(asked);
    EXPECT_GE(barsWhileOpen.size(), 3u) << "the bar stood still under the question";
    // "취소" goes on with the update.
    EXPECT_EQ(m_outcome, EPatchOutcome::Installed);
    EXPECT_EQ(Version(), 5u);
    ExpectClientStartedOnce();
}

TEST_F(PatcherEndToEndTest, TheCompleteTextIsSeenBeforeTheClientStarts) {
    InstallFiles();
    ServeIni(5);
    ServeArchive(5, kGoodArchive);
    bool seen = false, visible = false, clientStarted = false;
    Run([&](CTrelInstallerDlg& dlg) {
        if (seen || dlg.StatusText().toStdString() != kTextComplete)
            return;
        seen = true;
        visible = dlg.isVisible();
        // ClientPid is 0 before any start, so a pid or a start log would mean the client was
        // already launched.
        clientStarted = dlg.ClientPid() != 0 || fs::exists(m_home / "velodar-started");
        dlg.grab().save(test::ShotPath(QStringLiteral("patcher-complete-dialog")));
    });
    EXPECT_EQ(m_outcome, EPatchOutcome::Installed);
    EXPECT_TRUE(seen);
    EXPECT_TRUE(visible) << "the window was gone when it said the patch was complete";
    // The complete text must appear before the script is started.
    EXPECT_FALSE(clientStarted);
    ExpectClientStartedOnce();
}

} // namespace
} // namespace velodar

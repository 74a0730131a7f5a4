// The application core against the test service: the start-up creates and
// opens everything in order, the login glue hands the other modules their
// identity, commands run off the caller, and the shutdown leaves no thread.

#include "app/AppCore.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/AppLogin.h"
#include "engine/badword/BadWordDB.h"
#include "engine/core/EngineTiming.h"
#include "engine/core/EventSink.h"
#include "engine/core/Globals.h"
#include "engine/fileserver/CompleteListDB.h"
#include "engine/fileserver/PeerListener.h"
#include "engine/log/LogFile.h"
#include "engine/registry/RegistryRoutines.h"
#include "platform/registry/Registry.h"
#include "engine/search/SearchClient.h"
#include "engine/search/SearchRobot.h"
#include "engine/serverlist/ServerList.h"
#include "engine/session/CashSession.h"
#include "engine/session/ListSession.h"
#include "engine/store/AppDatabase.h"
#include "engine/store/AppDatabaseSchema.h"
#include "engine/transfer/TransferManager.h"
#include "service/TestService.h"
#include "support/HeldDatabaseFile.h"
#include "support/TempDir.h"
#include "support/WaitFor.h"

using namespace velodar;
using namespace velodar::testservice;

namespace {

// Counts the entries under /proc/self/task, one for each thread of this process. The fixture
// counts before anything starts and compares again after the last stop.
int ThreadCount() {
    int n = 0;
    std::error_code ec;
    // The error_code form keeps a failed open from throwing. The iterator then equals the end
    // iterator, the loop never runs, and the count is 0.
    for (auto it = std::filesystem::directory_iterator("/proc/self/task", ec);
         it != std::filesystem::directory_iterator(); ++it)
        ++n;
    return n;
}

// The "window thread": the sessions' reports are queued and handed to the
// login glue one at a time on the test's thread; command ends are recorded.
class PumpSink : public IEventSink {
public:
    // Session reports are not handled on the thread that raises them. They are queued with their
    // arguments captured by value, so the login glue sees them only on the thread that calls
    // PumpUntil.
    void OnSessionProgress(int step, int status) override {
        Post([=](CAppLogin& l) { l.OnSessionProgress(step, status); });
    }
    void OnSessionLost(int error, int which) override {
        Post([=](CAppLogin& l) { l.OnSessionLost(error, which); });
    }
    void OnServerListDone() override { Post([](CAppLogin& l) { l.OnServerListDone(); }); }
    void OnAccountInfo() override { Post([](CAppLogin& l) { l.OnAccountInfo(); }); }
    void OnServerNotice(int value) override { Post([=](CAppLogin& l) { l.OnServerNotice(value); }); }
    // Command ends skip the task queue. They are kept as {ticket, command, result} and the waiters
    // are woken, so WaitDone can find them without anything pumping.
    void OnCommandDone(std::uint32_t ticket, int command, int result) override {
        std::lock_guard lock(m_lock);
        // The ticket is narrowed to int to fit the vector<int> record, and WaitDone narrows the
        // same way when it compares.
        m_done.push_back({static_cast<int>(ticket), command, result});
        m_wake.notify_all();
    }

    // done() is checked before each task, so a condition that is already true returns without
    // waiting. When the deadline passes with nothing queued, one last check of done() decides the
    // result.
    bool PumpUntil(CAppLogin& login, const std::function<bool()>& done, int timeoutMs = 8000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            if (done())
                return true;
            std::function<void(CAppLogin&)> task;
            {
                std::unique_lock lock(m_lock);
                // wait_until with a predicate returns false only when the deadline passes and the
                // queue is still empty.
                if (!m_wake.wait_until(lock, deadline, [&] { return !m_tasks.empty(); }))
                    return done();
                task = std::move(m_tasks.front());
                m_tasks.pop_front();
            }
            // The task runs after the lock is released. A report raised inside it can then reach
            // Post, which takes the same non-recursive mutex, without deadlocking.
            task(login);
        }
    }
    // The result of that command once it ended, or -100.
    int WaitDone(std::uint32_t ticket, int timeoutMs = 8000) {
        std::unique_lock lock(m_lock);
        int result = -100;
        // The predicate scans every end recorded so far, including those from before this call.
        // The first entry with a matching ticket supplies the result.
        m_wake.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            for (const auto& d : m_done)
                if (d[0] == static_cast<int>(ticket)) {
                    result = d[2];
                    return true;
                }
            return false;
        });
        return result;
    }

private:
    // One condition variable serves both the task queue and the list of ends, so a WaitDone on
    // another thread also wakes here and simply checks again.
    void Post(std::function<void(CAppLogin&)> task) {
        std::lock_guard lock(m_lock);
        m_tasks.push_back(std::move(task));
        m_wake.notify_all();
    }
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::function<void(CAppLogin&)>> m_tasks;
    std::vector<std::vector<int>> m_done;
};

// A login host that shows nothing. It keeps only the last status code, the texts of message boxes
// and how many server-list refreshes were asked for, which the login test waits on. It declines
// the settings and login dialogs by returning false.
class QuietHost : public ILoginHost {
public:
    void SetStatusText(int s) override { status = s; }
    void SetStatusPane(const std::string&) override {}
    void AddLog(const std::string&, int) override {}
    void ShowNotifier(const std::string&) override {}
    void SetWaitText(const std::string&) override {}
    void ShowWaitDialog() override {}
    void CloseWaitDialog() override {}
    void MessageBox(const std::string& t) override { boxes.push_back(t); }
    bool OpenSettings(int) override { return false; }
    bool RunLoginDialog() override { return false; }
    void OpenHomeLogin(const std::string&, const std::string&) override {}
    void RefreshServerList() override { ++refreshes; }
    void CheckLiveUpdate() override {}
    void StartReconnectTimer(int) override {}
    void KillReconnectTimer() override {}
    void EndProcess(int) override {}
    int status = -1;
    int refreshes = 0;
    std::vector<std::string> boxes;
};

class NoQuestions : public IUserQuestions {
public:
    // Every question is answered No, so the start-up never waits on a user.
    EAnswer Ask(const std::string&, EButtons) override { return EAnswer::No; }
};

class AppCoreTest : public ::testing::Test {
protected:
    // Points VELODAR_HOME at a fresh temporary folder and shortens the engine's polls and connect
    // timeouts so tests end quickly. It starts the test service with the user alice and stores the
    // service's address and ports as the settings, so the core finds this service rather than the
    // defaults.
    void SetUp() override {
        // Counted before the service or the core starts any thread, so the last check of the full
        // test can require a return to exactly this number.
        baseThreads = ThreadCount();
        home = std::make_unique<test::TempDir>();
        setenv("VELODAR_HOME", home->Str().c_str(), 1);
        g_Timing.sessionPollMs = 2;
        g_Timing.listConnectTimeoutMs = 2000;
        g_Timing.cashConnectTimeoutMs = 2000;
        g_Timing.resetPauseMs = 5;
        g_Timing.responderPollMs = 5;
        g_Timing.peerAcceptPollMs = 20;
        g_bLoggedIn = false;
        ASSERT_TRUE(service.Start());
        service.AddUser("alice", "secret12", 1000);
        const ServicePorts p = service.Ports();
        RegSetString(HKEY_LOCAL_MACHINE, kAppKey, "ListServerAddress", "127.0.0.1");
        RegSetDWORD(HKEY_LOCAL_MACHINE, kAppKey, kListServerPortValue, p.list);
        RegSetDWORD(HKEY_LOCAL_MACHINE, kAppKey, kCashServerPortValue, p.cash);
        RegSetDWORD(HKEY_LOCAL_MACHINE, kAppKey, kAuthServerPortValue, p.auth);
        RegSetDWORD(HKEY_LOCAL_MACHINE, kAppKey, kProbeServerPortValue, p.probe);
    }
    // The sink is unhooked first, so no engine report reaches the fixture's sink object. The
    // global databases are closed and the timings restored because these globals outlive each
    // test. The temporary folder goes last, after everything in it is closed.
    void TearDown() override {
        SetEventSink(nullptr);
        service.Stop();
        g_bLoggedIn = false;
        g_AppDatabase.Close();
        g_AppDatabase.CloseTransferList();
        g_CompleteListDB.Close();
        g_Timing.Reset();
        unsetenv("VELODAR_HOME");
        home.reset();
    }
    void CreateDatabase() {
        // Creates a fresh velodar.dat in the home folder, which the start-up opens.
        ASSERT_TRUE(CreateAppDatabaseFile(home->Str() + "/" + kAppDatabaseFile));
    }
    // Gives the database a server name, the automatic-port setting, a download folder under home
    // and one share folder named "s" at home. AddShareFolder returns 1 when the folder is added.
    void Configure() {
        g_AppDatabase.SetServerName("alice's place");
        g_AppDatabase.SetAUTOPORT(1);
        const std::string down = home->Str() + "/down";
        std::filesystem::create_directories(down);
        g_AppDatabase.SetDownloadPath(down);
        bool exists = false;
        ASSERT_EQ(g_AppDatabase.AddShareFolder(&exists, "s", home->Str(), ""), 1);
    }

    int baseThreads = 0;
    std::unique_ptr<test::TempDir> home;
    TestService service;
    PumpSink sink;
    QuietHost host;
    NoQuestions questions;
};

} // namespace

TEST_F(AppCoreTest, MissingDatabaseStopsTheStartUp) {
    // No CreateDatabase here, so the home folder has no velodar.dat. Start reports
    // DatabaseUnreadable before the command thread runs, and Stop still succeeds with nothing to
    // stop.
    CAppCore core;
    EXPECT_EQ(core.Start(&questions), EAppStart::DatabaseUnreadable);
    EXPECT_FALSE(core.Commands().IsRunning());
    EXPECT_TRUE(core.Stop(20000));
}

// Another process holds the settings file as the program starts: the
// settings and the service's endpoints are read whole once it lets go (the
// user's own list server, not the defaults), and a hold past the registry's
// wait is said, with the stored settings left as they were.
TEST_F(AppCoreTest, SettingsHeldAtTheStartAreReadWholeOnceLetGoAndAHoldPastTheWaitIsSaid) {
    CreateDatabase();
    const std::string registry = (*home / CRegistry::kFileName).string();
    const ServicePorts ports = service.Ports();
    {
        test::CHeldDatabaseFile hold(registry);
        ASSERT_TRUE(hold.ok);
        // The file is released 1.5 s into OpenServices. The start has to wait through the hold
        // rather than fail or fall back to the default endpoints.
        std::thread release([&hold] {
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            hold.Release();
        });
        CAppCore core;
        const EAppStart started = core.OpenServices();
        // Joined before the checks, so the thread never outlives the hold object it captured by
        // reference.
        release.join();
        EXPECT_EQ(started, EAppStart::Ok);
        EXPECT_EQ(core.Endpoints().listHost, "127.0.0.1");
        EXPECT_EQ(core.Endpoints().listPort, ports.list);
        EXPECT_EQ(core.Endpoints().cashPort, ports.cash);
        EXPECT_TRUE(core.Stop(20000));
    }
    // Closed between the cases so that the next OpenServices opens the database again from
    // scratch.
    g_AppDatabase.Close();
    {
        test::CHeldDatabaseFile hold(registry);
        ASSERT_TRUE(hold.ok);
        CAppCore core;
        const auto asked = std::chrono::steady_clock::now();
        EXPECT_EQ(core.OpenServices(), EAppStart::SettingsHeld);
        // The give-up may come no earlier than the registry's own busy wait, less half a second of
        // slack.
        EXPECT_GE(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(CRegistry::kBusyTimeoutMs - 500))
            << "gave up before the registry's wait";
        hold.Release();
        EXPECT_TRUE(core.Stop(20000));
    }
    std::uint32_t port = 0;
    // Read back after both runs: the held run must not have written default ports over the stored
    // value.
    EXPECT_EQ(RegGetDWORD(HKEY_LOCAL_MACHINE, kAppKey, kListServerPortValue, &port), 1);
    EXPECT_EQ(port, ports.list) << "the stored setting was replaced";
}

// Another process holds "velodar.dat" as the program starts: busy, not
// broken. A hold longer than a statement's own wait is waited for and the
// database opens once it is let go; a hold past the database's bound is
// said as held; a damaged file is still the database failure, at once.
TEST_F(AppCoreTest, ADatabaseHeldAtTheStartOpensOnceLetGoAndOnlyADamagedOneIsTheFailure) {
    CreateDatabase();
    const std::string dat = home->Str() + "/" + kAppDatabaseFile;
    {
        test::CHeldDatabaseFile hold(dat);
        ASSERT_TRUE(hold.ok);
        std::thread release([&hold] {
            // The hold lasts one second longer than a single statement's own busy wait. The open
            // succeeds only if the start waits beyond that single wait.
            std::this_thread::sleep_for(std::chrono::milliseconds(CSqlDatabase::kBusyWaitMs + 1000));
            hold.Release();
        });
        CAppCore core;
        const EAppStart started = core.OpenServices();
        release.join();
        EXPECT_EQ(started, EAppStart::Ok);
        long count = -1;
        // A count of 0 shows the database was actually read, since the freshly created file has no
        // share folders.
        EXPECT_EQ(g_AppDatabase.GetShareFolderCount(&count), 1);
        EXPECT_EQ(count, 0);
        EXPECT_TRUE(core.Stop(20000));
    }
    g_AppDatabase.Close();
    // The database's bound is lowered to 1.5 s. A hold that lasts until OpenServices returns then
    // ends as DatabaseHeld quickly.
    g_Timing.databaseStepBoundMs = 1500;
    {
        test::CHeldDatabaseFile hold(dat);
        ASSERT_TRUE(hold.ok);
        CAppCore core;
        EXPECT_EQ(core.OpenServices(), EAppStart::DatabaseHeld);
        hold.Release();
        EXPECT_TRUE(core.Stop(20000));
    }
    g_AppDatabase.Close();
    {
        // Another program wrote over the file's head.
        std::fstream file(dat, std::ios::in | std::ios::out | std::ios::binary);
        ASSERT_TRUE(file.is_open());
        // Overwrites the first 4096 bytes of the file while leaving its length alone.
        const std::string garbage(4096, '\x5a');
        file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    }
    CAppCore core;
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(core.OpenServices(), EAppStart::DatabaseUnreadable);
    // The damaged file must fail within kHeldFileAtOnce, which shows it is not treated as a file
    // someone holds.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, test::kHeldFileAtOnce) << "a damaged file was waited for";
    EXPECT_TRUE(core.Stop(20000));
}

TEST_F(AppCoreTest, StartsInOrderLogsInRunsCommandsAndStopsWithNoThreadLeft) {
    CreateDatabase();
    {
        CAppCore core;
        ASSERT_EQ(core.Start(&questions), EAppStart::Ok);
        // The program folder is the current directory and holds the log folder.
        char cwd[4096] = {};
        ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
        // Both sides are made canonical so that symbolic links in the temporary path cannot fail
        // the comparison.
        EXPECT_EQ(std::filesystem::canonical(cwd), std::filesystem::canonical(home->Str()));
        EXPECT_TRUE(std::filesystem::is_directory(home->Str() + "/Log"));
        // Each non-null global shows that Start created that module.
        EXPECT_NE(g_pBadWordDB, nullptr);
        EXPECT_NE(g_pPeerListener, nullptr);
        EXPECT_NE(g_pServerList, nullptr);
        EXPECT_NE(g_pListSession, nullptr);
        EXPECT_NE(g_pCashSession, nullptr);
        EXPECT_TRUE(g_CompleteListDB.IsOpen());
        EXPECT_TRUE(std::filesystem::exists(home->Str() + "/rtfl.db"));
        EXPECT_TRUE(core.Commands().IsRunning());
        EXPECT_EQ(core.Endpoints().listPort, service.Ports().list);
        EXPECT_EQ(core.Endpoints().authPort, service.Ports().auth);

        Configure();
        // The sink is set before the CAppLogin is built, so every session report from DoLogin
        // onward goes through the pump.
        SetEventSink(&sink);
        CAppLogin login(host, core);
        login.Chain().DoLogin("alice", "secret12");
        // Reports are handled only inside PumpUntil. The test therefore pumps until both the login
        // flag is set and the host has been asked to refresh the server list.
        ASSERT_TRUE(sink.PumpUntil(login, [&] { return g_bLoggedIn.load() && host.refreshes > 0; }));
        // The glue gave the worker its identity and the responder its ID.
        const CTransferIdentity id = g_TransferManager.Identity();
        EXPECT_EQ(id.userId, "alice");
        EXPECT_EQ(id.password, "secret12");
        EXPECT_EQ(id.authHost, "127.0.0.1");
        EXPECT_EQ(id.authPort, service.Ports().auth);
        EXPECT_TRUE(g_pPeerListener->IsAccepting());
        EXPECT_TRUE(g_SearchRobot.IsRunning());

        // Commands run on the command thread and report their results.
        EXPECT_EQ(sink.WaitDone(core.KickVisitor("nobody")), 0);
        EXPECT_EQ(sink.WaitDone(core.StopTransfer("nobody", "x")), 0);
        // A large value keeps the search reading, so Stop must end a search that is still running.
        g_Timing.searchLateSteps = 100000; // the search is still reading when the stop comes
        EXPECT_EQ(sink.WaitDone(core.StartSearch("abc", "")), 1);
        EXPECT_TRUE(g_SearchClient.IsRunning());

        const auto before = std::chrono::steady_clock::now();
        EXPECT_TRUE(core.Stop(CAppCore::kStopBoundMs));
        // The bound in seconds is kStopBoundMs / 1000 * 8 using integer division. For example,
        // 5000 ms gives 40 s, and any bound under 1000 ms would give 0 s.
        EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(CAppCore::kStopBoundMs / 1000 * 8));
        EXPECT_FALSE(g_SearchClient.IsRunning());
        EXPECT_FALSE(g_SearchRobot.IsRunning());
        EXPECT_FALSE(g_pPeerListener->IsAccepting());
        EXPECT_FALSE(g_pListSession->IsRunning());
        EXPECT_FALSE(core.Commands().IsRunning());
        // A ticket of 0 means the command was refused.
        EXPECT_EQ(core.StartSearch("abc", ""), 0u) << "no command runs after the stop";
        // The list server sees the user go.
        EXPECT_TRUE(service.List().WaitForOffline("alice", 20000));
    }
    // The service's own threads count too, so the thread count can return to baseThreads only
    // after the service stops.
    service.Stop();
    EXPECT_TRUE(test::WaitFor([&] { return ThreadCount() == baseThreads; }, 20000))
        << ThreadCount() << " threads, " << baseThreads << " before";
}

namespace {

// Keeps every log line with its kind. Count compares the whole text, so a message logged twice
// counts 2.
class RecordingLog : public IEventSink {
public:
    void AddLog(const std::string& text, int kind) override {
        std::lock_guard lock(m_lock);
        lines.emplace_back(kind, text);
    }
    int Count(const std::string& text) {
        std::lock_guard lock(m_lock);
        int n = 0;
        for (const auto& [kind, line] : lines)
            n += line == text ? 1 : 0;
        return n;
    }
    std::vector<std::pair<int, std::string>> lines;

private:
    std::mutex m_lock;
};

// Written over registry.db and rtfl.db as a file that is no SQLite database. The tests compare
// each file with it afterwards, byte for byte.
const std::string kNotSqlite = "\x13\x37 not a database \xff\xfe" + std::string(3000, 'q');

} // namespace

// A damaged "registry.db" is reported once at start and left as it is; the
// program starts on the defaults.
// What the start-up creates in the program folder is its user's alone,
// whatever the umask lets others read: the transfer list, the completed
// transfers, the registry, the log folder and its files, and the journal
// SQLite makes beside a database while it writes.
TEST_F(AppCoreTest, TheProgramFoldersFilesAreTheUsersAlone) {
    CreateDatabase();
    // A umask of 022 would leave new files readable by group and others. Files with no 077 bits
    // therefore show that the start-up sets the modes itself.
    const mode_t old = ::umask(022);
    {
        CAppCore core;
        ASSERT_EQ(core.Start(&questions), EAppStart::Ok);
        // The writes here make sure the log file, completelist.db and the registry file exist
        // before the folder is listed.
        ASSERT_EQ(g_LogFile.Write("private\n"), 0);
        ASSERT_TRUE(g_CompleteListDB.Add("UP", "bob", "a.avi", "1"));
        EXPECT_EQ(RegSetDWORD(HKEY_LOCAL_MACHINE, "Software\\velodar\\test", "x", 1), 1);
        // The journal lives only while a write is open.
        sqlite3* db = nullptr;
        // Opening rtfl.db directly and leaving a write transaction open keeps the rollback journal
        // on disk long enough to stat it.
        ASSERT_EQ(sqlite3_open((home->Str() + "/rtfl.db").c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "BEGIN; CREATE TABLE probe (x); INSERT INTO probe VALUES (1);", nullptr, nullptr,
                               nullptr),
                  SQLITE_OK);
        struct stat journal {};
        EXPECT_EQ(::stat((home->Str() + "/rtfl.db-journal").c_str(), &journal), 0);
        EXPECT_EQ(journal.st_mode & 0777, 0600u) << "rtfl.db-journal";
        // The rollback drops the probe table, leaving rtfl.db as the core made it.
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        EXPECT_TRUE(core.Stop(20000));
    }
    ::umask(old);
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(home->Path()))
        files.push_back(std::filesystem::relative(e.path(), home->Path()).string());
    // Checking that these four exist first keeps the mode loop from passing on a folder that lacks
    // them.
    for (const char* name : {"rtfl.db", "completelist.db", "registry.db", "Log"})
        EXPECT_NE(std::find(files.begin(), files.end(), name), files.end()) << name << " was not made";
    for (const std::string& name : files) {
        struct stat st {};
        // lstat checks a symbolic link's own mode rather than its target's.
        ASSERT_EQ(::lstat((home->Path() / name).c_str(), &st), 0) << name;
        EXPECT_EQ(st.st_mode & 077, 0u) << name << " is open to others: " << std::oct << (st.st_mode & 0777);
    }
}

TEST_F(AppCoreTest, DamagedRegistryIsReportedOnceAndLeftByteForByte) {
    CreateDatabase();
    const std::filesystem::path reg = *home / CRegistry::kFileName;
    // The registry is closed before its file is overwritten, so the next Start opens the damaged
    // file rather than keeping a handle to the old one.
    CRegistry::Instance().Close();
    test::WriteFile(reg, kNotSqlite);
    RecordingLog log;
    SetEventSink(&log);
    {
        CAppCore core;
        EXPECT_EQ(core.Start(&questions), EAppStart::Ok);
        EXPECT_TRUE(core.RegistryDamaged());
        // A setter runs after the damage was found. The count of 1 below shows that it adds no
        // second report.
        g_AppDatabase.SetServerName("changed"); // a setter stays silent
        EXPECT_TRUE(core.Stop(20000));
    }
    SetEventSink(nullptr);
    EXPECT_EQ(log.Count(kRegistryDamagedText), 1);
    EXPECT_EQ(test::ReadFile(reg), kNotSqlite);
    // Closed again so that no later test inherits a handle on the damaged file.
    CRegistry::Instance().Close();
}

// A "rtfl.db" that is no SQLite file costs only this run's list: the start
// goes on, says so once, the queues work in memory, and the file stays as it
// is; an empty one gets its table.
TEST_F(AppCoreTest, DamagedTransferListIsSaidOnceAndLeftByteForByte) {
    CreateDatabase();
    const std::filesystem::path rtfl = *home / kTransferListFile;
    test::WriteFile(rtfl, kNotSqlite);
    RecordingLog log;
    SetEventSink(&log);
    {
        CAppCore core;
        EXPECT_EQ(core.Start(&questions), EAppStart::Ok);
        EXPECT_TRUE(core.TransferListDamaged());
        EXPECT_FALSE(core.RegistryDamaged());
        // The upload is queued with no usable file behind the list. A snapshot of size 1 shows the
        // queues still work in memory.
        g_TransferManager.RequestUpload("bob", "\\in", "/tmp/up.bin", 5, 0x0100007F, 0x0100);
        EXPECT_EQ(g_TransferManager.Snapshot().size(), 1u);
        EXPECT_TRUE(core.Stop(20000));
    }
    SetEventSink(nullptr);
    EXPECT_EQ(log.Count(kTransferListUnreadableText), 1);
    EXPECT_EQ(test::ReadFile(rtfl), kNotSqlite);

    // The second case is an empty file. The query below succeeds only if the start created the
    // RTFL table in it.
    test::WriteFile(rtfl, "");
    {
        CAppCore core;
        EXPECT_EQ(core.Start(&questions), EAppStart::Ok);
        EXPECT_FALSE(core.TransferListDamaged());
        EXPECT_EQ(sqlite3_exec(g_AppDatabase.TransferListHandle(), "SELECT COUNT(*) FROM RTFL", nullptr, nullptr,
                               nullptr),
                  SQLITE_OK);
        EXPECT_TRUE(core.Stop(20000));
    }
}

namespace {

// Where the restore's reports come from, and the commands' ends.
class RestoreSink : public IEventSink {
public:
    // Records the thread of each report, so the restore test can show that none came from the
    // thread that opened the pages.
    void OnClientTransfersChanged() override {
        std::lock_guard lock(m_lock);
        reporters.push_back(std::this_thread::get_id());
    }
    void OnCommandDone(std::uint32_t, int command, int result) override {
        std::lock_guard lock(m_lock);
        done.emplace_back(command, result);
    }
    std::vector<std::thread::id> Reporters() {
        std::lock_guard lock(m_lock);
        return reporters;
    }
    std::vector<std::pair<int, int>> Done() {
        std::lock_guard lock(m_lock);
        return done;
    }

private:
    std::mutex m_lock; // guards everything below
    std::vector<std::thread::id> reporters;
    std::vector<std::pair<int, int>> done;
};

} // namespace

// The program's start restores the queues on the command thread, batch by
// batch, never on the thread that opens the pages (the window's); a command
// posted as soon as the pages are open finds the queues restored.
TEST_F(AppCoreTest, TheQueuesAreRestoredOffTheOpeningThreadBeforeAnyCommand) {
    CreateDatabase();
    // Two full batches plus one row, for example 201 rows with a batch of 100. That is three
    // batches, the last holding one row, which is why at least three reports are expected.
    const int rows = static_cast<int>(2 * CTransferManager::kRestoreBatch + 1);
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((*home / kTransferListFile).c_str(), &db), SQLITE_OK);
        std::string sql = "CREATE TABLE RTFL ( UserID varchar(20), FileName varchar(255), VirDirName varchar(255), "
                          "FileSize bigint, IP int, Port int, Mode int, State int, ErrorMessage varchar(50) ); BEGIN;";
        for (int i = 0; i < rows; ++i)
            sql += "INSERT INTO RTFL VALUES ('bob', 'f-" + std::to_string(i) + ".bin', '\\d', 1, 0, 0, 1, 8, '');";
        ASSERT_EQ(sqlite3_exec(db, (sql + "COMMIT;").c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    RestoreSink sink;
    SetEventSink(&sink);
    {
        CAppCore core;
        // The start-up steps are run one by one instead of through Start, so the delete can be
        // posted right after OpenPages.
        core.PrepareFolders();
        core.OpenBadWords();
        ASSERT_EQ(core.OpenServices(), EAppStart::Ok);
        core.OpenPages(&questions);
        // Deletes the first and the last file. Both can be found only if the whole restore
        // finished before the delete ran.
        const std::uint32_t deleted = core.DeleteTransfers("bob", {"f-0.bin", "f-" + std::to_string(rows - 1) + ".bin"});
        EXPECT_NE(deleted, 0u);
        EXPECT_TRUE(core.WaitQueuesRestored(30000));
        ASSERT_TRUE(test::WaitFor([&] { return sink.Done().size() == 2; }, 30000));
        // Ends are recorded in order: the restore first, then the delete. The delete's result of 2
        // matches the two names it was given.
        EXPECT_EQ(sink.Done()[0], std::make_pair(static_cast<int>(CMD_RESTORE_QUEUES), 1));
        EXPECT_EQ(sink.Done()[1], std::make_pair(static_cast<int>(CMD_DELETE_TRANSFER), 2))
            << "the delete found both ends of the restored queue";
        const auto queues = g_TransferManager.Snapshot();
        ASSERT_EQ(queues.size(), 1u);
        // Two of the restored rows are gone, so the queue runs from f-1.bin to the second-to-last
        // file.
        ASSERT_EQ(queues[0].items.size(), static_cast<std::size_t>(rows - 2));
        EXPECT_EQ(queues[0].items.front().name, "f-1.bin");
        EXPECT_EQ(queues[0].items.back().name, "f-" + std::to_string(rows - 2) + ".bin");
        const auto reporters = sink.Reporters();
        EXPECT_GE(reporters.size(), 3u) << "one report a batch";
        for (const std::thread::id& id : reporters)
            EXPECT_NE(id, std::this_thread::get_id());
        EXPECT_TRUE(core.Stop(20000));
    }
    SetEventSink(nullptr);
    // g_TransferManager is global and would otherwise carry this queue into later tests.
    g_TransferManager.Clear();
}

/*
 * Drives the engine's start-up and shutdown for the windows and the headless node. The start
 * phases prepare the folders and the bad-word database, then open the sessions, the application
 * database and the settings, then start the command thread with the queue restore as its first
 * job. Most user actions are wrapped as jobs posted to the command thread: each returns a ticket
 * at once, and the job's int result reaches the event sink. The blocking Run* forms behind those
 * jobs take the search and browse locks, so a command and a connection reset never overlap. Stop
 * clears the event sink and stops the command thread, then runs each remaining stop through
 * RunBounded so one that hangs cannot hold the shutdown past its bound.
 */
#include "app/AppCore.h"

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

#include "engine/badword/BadWordDB.h"
#include "engine/core/EngineTiming.h"
#include "engine/core/EventSink.h"
#include "platform/registry/Registry.h"
#include "engine/fileserver/CompleteListDB.h"
#include "engine/fileserver/PeerListener.h"
#include "engine/fileserver/VisitorList.h"
#include "engine/log/LogFile.h"
#include "engine/search/SearchClient.h"
#include "engine/search/SearchRobot.h"
#include "engine/serverlist/ServerList.h"
#include "engine/session/CashSession.h"
#include "engine/session/ListSession.h"
#include "engine/store/AppDatabase.h"
#include "engine/store/EngineSettings.h"
#include "engine/transfer/TransferManager.h"
#include "engine/util/FileUtil.h"
#include "platform/os/ProgramFolder.h"
#include "platform/os/PrivateFile.h"
#include "platform/sync/HeldFileWait.h"

namespace velodar {
namespace {

// Runs one stop on a thread of its own and waits for it at most boundMs. A
// stop that does not end in time keeps running detached; the process exit
// that follows the shutdown ends it. Everything it touches lives until then.
bool RunBounded(const char* what, std::function<void()> stop, int boundMs) {
    // Held through a shared_ptr so a detached worker still finds a live lock, condition and flag
    // after RunBounded has returned.
    struct CState {
        std::mutex lock;
        std::condition_variable done;
        bool finished = false;
    };
    auto state = std::make_shared<CState>();
    // The worker sets the flag under the lock before notifying, so the waiter cannot miss an end
    // that comes just before it starts waiting.
    std::thread worker([state, stop = std::move(stop)] {
        stop();
        std::lock_guard lock(state->lock);
        state->finished = true;
        state->done.notify_all();
    });
    bool finished = false;
    {
        std::unique_lock lock(state->lock);
        // With boundMs 5000, a stop that ends after 2 s gives true and is joined; one still
        // running at 5 s gives false and is detached.
        finished = state->done.wait_for(lock, std::chrono::milliseconds(boundMs), [&] { return state->finished; });
    }
    if (finished) {
        worker.join();
        return true;
    }
    // Detaching is required here, because destroying a joinable std::thread calls std::terminate.
    worker.detach();
    g_LogFile.Write(std::string("종료 중 멈추지 않은 작업: ") + what);
    return false;
}

} // namespace

// The reset path calls the blocking forms directly instead of posting them, taking the search lock
// and then the browse lock in turn.
void CAppServers::StopClients() {
    m_core.RunStopSearch();
    m_core.RunStopBrowse();
}

CAppCore::CAppCore() { m_browser.AttachOwner(); }

// Stop sets m_stopped, so a core already stopped by its owner is not stopped twice.
CAppCore::~CAppCore() {
    if (!m_stopped)
        Stop();
}

void CAppCore::PrepareFolders() {
    // Every later path is relative ("./Log", the program folder files), so the current directory
    // must be set first, and the log folder must exist before the log writer is given it.
    SetCurrentDirToExe();
    CreatePrivateFolder("./Log");
    g_LogFile.Init("./Log/", LOG_PER_DAY);
}

void CAppCore::OpenBadWords() {
    // A second call keeps the database that already exists.
    if (g_pBadWordDB == nullptr)
        g_pBadWordDB = new CBadWordDB();
}

// The sessions are created before the settings are read, because the endpoints are handed to them
// at the end. An early return leaves what was already created in place.
EAppStart CAppCore::OpenServices(const BetweenHoldsRead& readBetweenHolds, const BetweenHoldsRead& openBetweenHolds) {
    CreatePeerListener();
    if (g_pServerList == nullptr)
        g_pServerList = new CServerList();
    CreateListSession();
    CreateCashSession();
    g_CompleteListDB.Open();
    // Its tables are checked as it opens: a file another process holds is
    // waited for (busy, not broken); one that cannot be read for any other
    // reason is the database failure.
    auto opened = std::make_shared<int>(0);
    // The result goes through a shared int because the holder may copy the function and run it on
    // another thread, possibly several times; every copy writes the same int that is read below.
    const std::function<void()> open = [opened] {
        *opened = g_AppDatabase.Open(GetProgramFolder() + kAppDatabaseFile);
    };
    // Without a holder, TryBetweenHolds runs the open on this thread, bounded by the database step
    // bound read at this moment; false means the file stayed held, which is reported as
    // DatabaseHeld, not as unreadable.
    if (!(openBetweenHolds ? openBetweenHolds(open) : TryBetweenHolds(open, g_Timing.databaseStepBoundMs.load())))
        return EAppStart::DatabaseHeld;
    // Only a return of exactly 1 counts as opened; 0 or any other value is the unreadable case.
    if (*opened != 1)
        return EAppStart::DatabaseUnreadable;
    // A damaged registry or transfer list is only logged and remembered; the start goes on.
    m_registryDamaged = CRegistry::Instance().IsDamaged();
    if (m_registryDamaged)
        EventSink().AddLog(kRegistryDamagedText, LOG_WARNING);
    m_transferListDamaged = g_AppDatabase.TransferListDamaged();
    if (m_transferListDamaged)
        EventSink().AddLog(kTransferListUnreadableText, LOG_WARNING);
    // Read whole between another process's holds of the settings: a value
    // read while the file was held would be taken for its default, and the
    // program would start on settings nobody chose.
    const std::function<void()> read = [this] {
        // The settings and the endpoints are read in the same run, so both come from one window in
        // which the file was not held.
        LoadSettings();
        m_endpoints = ReadServiceEndpoints();
    };
    if (!(readBetweenHolds ? readBetweenHolds(read) : TryBetweenHolds(read, CRegistry::kBusyTimeoutMs)))
        return EAppStart::SettingsHeld;
    // Copied into the global timing only after a whole read, so a half-read value never reaches
    // it.
    g_Timing.loginAnswerTimeoutMs = m_endpoints.loginAnswerTimeoutMs;
    // Any nonzero return fails the start. The checks short-circuit, so a failing list server
    // leaves the cash session unset. The list host is given to the cash session as its fallback
    // host.
    if (g_pListSession->SetServer(m_endpoints.listHost.c_str(), m_endpoints.listPort) != 0 ||
        g_pCashSession->SetServer(m_endpoints.cashHost.c_str(), m_endpoints.cashPort) != 0 ||
        g_pCashSession->SetFallbackHost(m_endpoints.listHost.c_str()) != 0)
        return EAppStart::ServersFailed;
    return EAppStart::Ok;
}

void CAppCore::OpenPages(IUserQuestions* questions) {
    g_TransferManager.SetQuestions(questions);
    g_SearchRobot.OpenIndex();
    // The command thread must run before the restore is posted; otherwise Post returns 0.
    m_commands.Start();
    // Thousands of rows are read and queued on the command thread, so the
    // window comes as soon with a long list as with none; the commands
    // posted after it find the queues restored.
    {
        // Set before posting, so a WaitQueuesRestored called right after OpenPages cannot see the
        // flag false before the job has run.
        std::lock_guard lock(m_restoreLock);
        m_restoring = true;
    }
    const auto ticket = m_commands.Post(CMD_RESTORE_QUEUES, [this] {
        g_TransferManager.RestoreQueues();
        std::lock_guard lock(m_restoreLock);
        m_restoring = false;
        m_restoreDone.notify_all();
        return 1;
    });
    // A ticket of 0 means the job was dropped, so the flag is cleared; otherwise nothing would
    // ever clear it.
    if (ticket == 0) {
        std::lock_guard lock(m_restoreLock);
        m_restoring = false;
    }
}

bool CAppCore::WaitQueuesRestored(int boundMs) {
    std::unique_lock lock(m_restoreLock);
    // Stopping the command thread drops a restore that has not run yet, leaving m_restoring true,
    // so a stopped thread also ends the wait.
    return m_restoreDone.wait_for(lock, std::chrono::milliseconds(boundMs), [this] {
        return !m_restoring || !m_commands.IsRunning();
    });
}

EAppStart CAppCore::Start(IUserQuestions* questions) {
    PrepareFolders();
    OpenBadWords();
    // Both holders are left empty, so the settings and the database are read on this thread.
    const EAppStart result = OpenServices();
    if (result != EAppStart::Ok)
        return result;
    OpenPages(questions);
    // The wait's result is ignored: a restore longer than 60000 ms still yields Ok while the
    // command thread goes on restoring.
    WaitQueuesRestored(60000);
    return EAppStart::Ok;
}

void CAppCore::LoadSettings() {
    CUserLimits limits;
    // The limits reach the file server only when its listener exists; before CreatePeerListener
    // they would only be loaded into the engine's copies.
    LoadEngineSettings(g_AppDatabase, &limits);
    if (g_pPeerListener != nullptr)
        g_pPeerListener->SetUserLimits(limits.maxUploadingPeers, limits.maxDownloadingPeers);
}

void CAppCore::SetOwnUserId(const std::string& userId) {
    {
        // RunStartBrowse reads the ID on the command thread, hence the lock.
        std::lock_guard lock(m_idLock);
        m_ownUserId = userId;
    }
    m_browser.SetOwnUserId(userId);
    m_servers.SetOwnUserId(userId);
}

std::uint32_t CAppCore::KickVisitor(const std::string& userId) {
    // The ID is captured by value, since the caller's string may be gone by the time the job runs.
    // The listing is checked before Kick, so the result reflects the list as it was.
    return m_commands.Post(CMD_KICK_VISITOR, [userId] {
        const auto ids = g_VisitorList.UserIds();
        const bool listed = std::find(ids.begin(), ids.end(), userId) != ids.end();
        g_VisitorList.Kick(userId);
        return listed ? 1 : 0;
    });
}

std::uint32_t CAppCore::StopTransfers(const std::string& peerId, const std::vector<std::string>& names) {
    return m_commands.Post(CMD_STOP_TRANSFER,
                           [peerId, names] { return g_TransferManager.StopItems(peerId, names); });
}

std::uint32_t CAppCore::ResendTransfers(const std::string& peerId, const std::vector<std::string>& names) {
    return m_commands.Post(CMD_RESEND_TRANSFER,
                           [peerId, names] { return g_TransferManager.ResendItems(peerId, names); });
}

std::uint32_t CAppCore::DeleteTransfers(const std::string& peerId, const std::vector<std::string>& names,
                                        bool withFile) {
    return m_commands.Post(CMD_DELETE_TRANSFER, [peerId, names, withFile] {
        return g_TransferManager.DeleteItems(peerId, names, withFile);
    });
}

namespace {

// Each peer's names through one of the manager's item commands, summed.
template <class F>
int ForEachPeer(const CAppCore::TransferPick& pick, F command) {
    // Summed in long long and clamped: three peers returning 1,000,000,000 each give
    // 3,000,000,000, which is reported as INT_MAX. Peers with no names are skipped and never reach
    // the manager.
    long long sum = 0;
    for (const auto& [peerId, names] : pick())
        if (!names.empty())
            sum += command(peerId, names);
    return static_cast<int>(std::min<long long>(sum, INT_MAX));
}

} // namespace

std::uint32_t CAppCore::StopTransfers(TransferPick pick) {
    // The pick is moved into the job, so the selection is read on the command thread when the job
    // runs, not when it is posted.
    return m_commands.Post(CMD_STOP_TRANSFER, [pick = std::move(pick)] {
        return ForEachPeer(pick, [](const std::string& peerId, const std::vector<std::string>& names) {
            return g_TransferManager.StopItems(peerId, names);
        });
    });
}

std::uint32_t CAppCore::ResendTransfers(TransferPick pick) {
    return m_commands.Post(CMD_RESEND_TRANSFER, [pick = std::move(pick)] {
        return ForEachPeer(pick, [](const std::string& peerId, const std::vector<std::string>& names) {
            return g_TransferManager.ResendItems(peerId, names);
        });
    });
}

std::uint32_t CAppCore::DeleteTransfers(TransferPick pick, bool withFile) {
    return m_commands.Post(CMD_DELETE_TRANSFER, [pick = std::move(pick), withFile] {
        return ForEachPeer(pick, [withFile](const std::string& peerId, const std::vector<std::string>& names) {
            return g_TransferManager.DeleteItems(peerId, names, withFile);
        });
    });
}

std::uint32_t CAppCore::QueueDownloads(const std::string& peerId, const std::vector<CFolderDownloadFile>& files,
                                       std::uint32_t address, std::uint16_t port, bool stopAtHarmfulName) {
    return m_commands.Post(CMD_QUEUE_DOWNLOADS, [peerId, files, address, port, stopAtHarmfulName] {
        // Thousands of names are looked up in the bad-word database here,
        // not on the window thread.
        std::vector<CFolderDownloadFile> wanted = files;
        std::string harmful;
        // Without stopAtHarmfulName, no name is looked up. With names a, b (harmful) and c, the
        // list is cut to {a} and b is remembered.
        for (std::size_t i = 0; stopAtHarmfulName && i < wanted.size(); ++i) {
            if (NameHasBadWord(g_pBadWordDB, wanted[i].name)) {
                harmful = wanted[i].name;
                // A harmful first name gives i = 0 and an empty list: nothing is requested, end
                // stays Done, and the harmful line is still logged.
                wanted.resize(i);
                break;
            }
        }
        ERequestEnd end = ERequestEnd::Done;
        std::size_t queued = 0;
        if (!wanted.empty())
            end = g_TransferManager.RequestFolderDownload(peerId, wanted, address, port, &queued);
        // A command the user ended never came as far as the harmful name.
        if (!harmful.empty() && end == ERequestEnd::Done)
            EventSink().AddLog(HarmfulNameLog(harmful), LOG_WARNING);
        return static_cast<int>(std::min<std::size_t>(queued, INT_MAX));
    });
}

std::uint32_t CAppCore::RemoveByState(int mask) {
    return m_commands.Post(CMD_REMOVE_BY_STATE, [mask] {
        g_TransferManager.RemoveByState(mask);
        // The form for all queues reports 1 whatever was removed.
        return 1;
    });
}

std::uint32_t CAppCore::RemoveByState(const std::string& peerId, int mask) {
    return m_commands.Post(CMD_REMOVE_BY_STATE,
                           [peerId, mask] { return g_TransferManager.RemoveByState(peerId, mask); });
}

std::uint32_t CAppCore::StartSearch(const std::string& keyword, const std::string& ext) {
    // The job captures this, so the core must outlive the command thread; Stop stops that thread
    // first.
    return m_commands.Post(CMD_START_SEARCH, [this, keyword, ext] { return RunStartSearch(keyword, ext); });
}

std::uint32_t CAppCore::StopSearch() {
    return m_commands.Post(CMD_STOP_SEARCH, [this] {
        RunStopSearch();
        return 1;
    });
}

std::uint32_t CAppCore::StartBrowse(std::uint32_t address, std::uint16_t port, const std::string& userId,
                                    const std::string& startPath) {
    return m_commands.Post(CMD_START_BROWSE, [this, address, port, userId, startPath] {
        return RunStartBrowse(address, port, userId, startPath);
    });
}

std::uint32_t CAppCore::StopBrowse() {
    return m_commands.Post(CMD_STOP_BROWSE, [this] {
        RunStopBrowse();
        return 1;
    });
}

int CAppCore::RunStartSearch(const std::string& keyword, const std::string& ext) {
    // Serializes a start from the command thread against a stop from a connection reset or the
    // shutdown.
    std::lock_guard lock(m_searchLock);
    return g_SearchClient.StartSearch(keyword, ext);
}

void CAppCore::RunStopSearch() {
    std::lock_guard lock(m_searchLock);
    g_SearchClient.WaitThread();
}

int CAppCore::RunStartBrowse(std::uint32_t address, std::uint16_t port, const std::string& userId,
                             const std::string& startPath) {
    // The ID is copied out and m_idLock is released before m_browseLock is taken, so the two locks
    // are never held together.
    std::string ownId;
    {
        std::lock_guard lock(m_idLock);
        ownId = m_ownUserId;
    }
    std::lock_guard lock(m_browseLock);
    m_browser.SetOwnUserId(ownId);
    // An empty start path becomes a single backslash.
    m_browser.SetStartPath(startPath.empty() ? std::string("\\") : startPath);
    // Any value from Start other than 1 is reported as 0.
    return m_browser.Start(address, port, userId.c_str()) == 1 ? 1 : 0;
}

void CAppCore::RunStopBrowse() {
    std::lock_guard lock(m_browseLock);
    m_browser.Stop();
}

bool CAppCore::Stop(int boundMs) {
    // Set first, so the destructor does not run Stop again.
    m_stopped = true;
    // Nothing reports to windows that are going away.
    SetEventSink(nullptr);
    // Each line calls RunBounded before reading ok, so every later stop still runs after an
    // earlier one has timed out; ok only records the failure.
    bool ok = m_commands.Stop(boundMs);
    ok = RunBounded("search client", [this] { RunStopSearch(); }, boundMs) && ok;
    ok = RunBounded("search responder", [] { g_SearchRobot.Stop(); }, boundMs) && ok;
    ok = RunBounded("browse session", [this] { RunStopBrowse(); }, boundMs) && ok;
    // The own servers are stopped before the peer listener, and both in one bounded stop.
    ok = RunBounded("file server", [this] {
        m_servers.Stop();
        if (g_pPeerListener != nullptr)
            g_pPeerListener->Stop();
    }, boundMs) && ok;
    ok = RunBounded("list session", [] {
        if (g_pListSession != nullptr)
            g_pListSession->Stop();
    }, boundMs) && ok;
    ok = RunBounded("transfer workers", [] { g_TransferManager.Clear(); }, boundMs) && ok;
    ok = RunBounded("cash session", [] {
        if (g_pCashSession != nullptr)
            g_pCashSession->StopThread();
    }, boundMs) && ok;
    return ok;
}

void CAppCore::ExitProcess(int code) {
    // std::_Exit neither flushes stdio nor runs destructors or atexit handlers, so pending output
    // is flushed by hand first.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);
}

} // namespace velodar

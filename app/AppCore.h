#pragma once
// The application core: what the program's start-up and its main window do
// to the engine, in one place, so the windows and the headless node run the
// same code. It owns the start-up order, the shutdown order, the browse
// session, the own servers as the login chain drives them, and the command
// thread that runs every command which joins a thread or waits.
//
// Start-up, in this order (the program runs its single-instance check, the
// live-update check and the reachability probe between the phases):
//   PrepareFolders  the program folder becomes the current directory, its
//                   "Log" folder exists, the log writer writes one file a day;
//   OpenBadWords    the bad-word database;
//   OpenServices    the own file server, the online server list, the list and
//                   cash sessions, the completed-transfer log, "velodar.dat"
//                   (with "rtfl.db"), the settings copies with the user
//                   limits given to the file server, the service endpoints
//                   given to both sessions;
//   OpenPages       what the main window's pages own: the responder's share
//                   index, the search client, the command thread, whose
//                   first command restores the transfer queues from
//                   "rtfl.db" (read off the window thread; the page learns
//                   of the rows batch by batch).
//
// Shutdown (Stop), in the main window's exit order after the event sink is
// cleared: the command thread, the search client, the search responder, the
// browse session, the own file server, the list session; then the transfer
// workers and the cash session, which the process exit would otherwise end.
// Each stop is bounded: one that does not end in time is left to the
// process exit, which follows at once (ExitProcess).
//
// Threads: the start-up phases, Stop and LoadSettings on the thread that
// owns the core (the window thread); the commands from any thread (they only
// post). Nothing here takes a lock that the window thread could wait on for
// long, except the short search and browse locks that keep their starts and
// stops (from the command thread and a connection reset) one at a time.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>
#include <string>
#include <vector>

#include "app/CommandThread.h"
#include "app/ServiceEndpoints.h"
#include "engine/browse/PeerBrowser.h"
#include "engine/core/IUserQuestions.h"
#include "engine/fileserver/OwnFileServers.h"
#include "engine/transfer/TransferManager.h"

namespace velodar {

enum class EAppStart {
    Ok,
    // "velodar.dat" is missing or unreadable: show kAppDatabaseOpenError, exit -1.
    DatabaseUnreadable,
    // Another process held "velodar.dat" for longer than the database's
    // bound (busy, not broken): show kDatabaseHeldStartText, exit -1.
    DatabaseHeld,
    // A central session could not be given its server: show kServerInitFailedText.
    ServersFailed,
    // Another process held "registry.db" for longer than the registry's
    // wait: show kSettingsHeldStartText, exit -1.
    SettingsHeld,
};

// The start's waiting window while another process holds "velodar.dat".
inline constexpr const char* kStartDatabaseWaitText =
    "다른 프로그램이 데이터베이스(velodar.dat)를 사용하고 있습니다. 데이터베이스를 읽을 수 있을 때까지 기다리는 "
    "중입니다...";
inline constexpr const char* kDatabaseHeldStartText =
    "다른 프로그램이 데이터베이스(velodar.dat)를 사용하고 있어 프로그램을 시작하지 못했습니다. 잠시 후 프로그램을 다시 "
    "실행해 주세요.";
inline constexpr const char* kServerInitFailedText = "서버의 초기화에 실패했습니다.";
inline constexpr const char* kSettingsHeldStartText =
    "다른 프로그램이 설정 파일(registry.db)을 사용하고 있어 설정을 읽지 못했습니다. 잠시 후 프로그램을 다시 실행해 "
    "주세요.";
// Logged once at start when "registry.db" cannot be used; the program shows
// it in a message box too (RegistryDamaged). The file is left as it is.
inline constexpr const char* kRegistryDamagedText =
    "설정 파일(registry.db)이 손상되어 기본 설정으로 시작합니다. 설정은 저장되지 않습니다.";

// Kinds of the commands of the command thread (IEventSink::OnCommandDone).
enum ECommand : int {
    CMD_KICK_VISITOR = 1,
    CMD_STOP_TRANSFER = 2,
    CMD_RESEND_TRANSFER = 3,
    CMD_DELETE_TRANSFER = 4,
    CMD_REMOVE_BY_STATE = 5,
    CMD_START_SEARCH = 6,
    CMD_STOP_SEARCH = 7,
    CMD_START_BROWSE = 8,
    CMD_STOP_BROWSE = 9,
    CMD_QUEUE_DOWNLOADS = 10,
    CMD_RESTORE_QUEUES = 11,
};

class CAppCore;

// The own servers as the login chain starts and stops them; a connection
// reset also ends the search client and the browse session.
class CAppServers : public COwnFileServers {
public:
    explicit CAppServers(CAppCore& core) : m_core(core) {}
    void StopClients() override;

private:
    CAppCore& m_core;
};

class CAppCore {
public:
    // The longest wait of each stop at shutdown.
    static constexpr int kStopBoundMs = 5000;

    CAppCore();
    ~CAppCore();
    CAppCore(const CAppCore&) = delete;
    CAppCore& operator=(const CAppCore&) = delete;

    // Runs a read of "registry.db" between another process's holds of the
    // file: true when it read whole, false when the file stayed held for
    // the registry's wait. The read may run several times, on another
    // thread than the caller's.
    using BetweenHoldsRead = std::function<bool(const std::function<void()>& read)>;

    // The start-up phases (see above). OpenServices may fail. Its settings
    // are read through `readBetweenHolds`, and "velodar.dat" is opened
    // through `openBetweenHolds` (bounded by g_Timing.databaseStepBoundMs;
    // the program's show that the start waits); on the calling thread when
    // none is given.
    void PrepareFolders();
    void OpenBadWords();
    EAppStart OpenServices(const BetweenHoldsRead& readBetweenHolds = {},
                           const BetweenHoldsRead& openBetweenHolds = {});
    void OpenPages(IUserQuestions* questions);
    // Every phase in order, for a program without the live update and the
    // splash (the headless node); returns once the queues are restored.
    EAppStart Start(IUserQuestions* questions);
    // Waits at most boundMs for the restore OpenPages began: true when it
    // has ended (also when it never began, or the command thread stopped
    // before it ran). For Start and tests; the window never waits for it.
    bool WaitQueuesRestored(int boundMs);

    // Copies the settings into the engine's copies and gives the file server
    // its user limits: at start-up and after the settings dialog's OK.
    void LoadSettings();

    const CServiceEndpoints& Endpoints() const { return m_endpoints; }
    // The start found "registry.db" damaged (reported once, in the log).
    bool RegistryDamaged() const { return m_registryDamaged; }
    // The start found "rtfl.db" unusable: the queues live in memory only
    // for this run (reported once, in the log; the file is left as it is).
    bool TransferListDamaged() const { return m_transferListDamaged; }
    CAppServers& OwnServers() { return m_servers; }
    CPeerBrowser& Browser() { return m_browser; }
    CCommandThread& Commands() { return m_commands; }

    // This user's ID as the browse session's hello and the responder's
    // replies carry it (set by the login glue).
    void SetOwnUserId(const std::string& userId);

    // Commands: each posts to the command thread and returns its ticket (0
    // when it cannot run); the result comes with OnCommandDone.
    // 1 when the user had a listed session.
    std::uint32_t KickVisitor(const std::string& userId);
    // The transfer manager's item commands on the named items of one
    // peer's queue (the selected rows), each one command however many
    // names: the number of items stopped, queued again or removed (0 when
    // none took the command).
    std::uint32_t StopTransfers(const std::string& peerId, const std::vector<std::string>& names);
    std::uint32_t ResendTransfers(const std::string& peerId, const std::vector<std::string>& names);
    // withFile: a download's partial file goes too.
    std::uint32_t DeleteTransfers(const std::string& peerId, const std::vector<std::string>& names,
                                  bool withFile = false);
    // The same on items of any number of peers, named by a pick that runs
    // on the command thread: a selection of thousands of rows is read there,
    // not by the caller. One command for all of them; the items stopped,
    // queued again or removed, summed over the peers.
    using TransferNames = std::vector<std::pair<std::string, std::vector<std::string>>>;
    using TransferPick = std::function<TransferNames()>;
    std::uint32_t StopTransfers(TransferPick pick);
    std::uint32_t ResendTransfers(TransferPick pick);
    std::uint32_t DeleteTransfers(TransferPick pick, bool withFile);
    // One item: 1 done, 0 refused.
    std::uint32_t StopTransfer(const std::string& peerId, const std::string& name) {
        return StopTransfers(peerId, {name});
    }
    // Every queue's items whose state has a bit in mask (never a running
    // one), or only that peer's: the number removed for one peer, 1 for all.
    std::uint32_t RemoveByState(int mask);
    std::uint32_t RemoveByState(const std::string& peerId, int mask);
    // Downloads of one peer's files in one request (the transfer manager's
    // folder request: each file decided as a single download would be, the
    // rows written in one transaction), in their order; the command's result
    // is the number of files queued.
    // With stopAtHarmfulName only the files before the first whose name
    // holds a bad word go, and that name's harmful-file line is logged.
    // Address and port in network order.
    std::uint32_t QueueDownloads(const std::string& peerId, const std::vector<CFolderDownloadFile>& files,
                                 std::uint32_t address, std::uint16_t port, bool stopAtHarmfulName = false);
    // A new file search (stops the running one): 1 started.
    std::uint32_t StartSearch(const std::string& keyword, const std::string& ext);
    std::uint32_t StopSearch();
    // A new browse session from startPath (stops the running one): 1 started.
    // Address and port in network order, as the server list holds them.
    std::uint32_t StartBrowse(std::uint32_t address, std::uint16_t port, const std::string& userId,
                              const std::string& startPath);
    std::uint32_t StopBrowse();

    // The blocking forms the commands run; also used by a connection reset.
    int RunStartSearch(const std::string& keyword, const std::string& ext);
    void RunStopSearch();
    int RunStartBrowse(std::uint32_t address, std::uint16_t port, const std::string& userId,
                       const std::string& startPath);
    void RunStopBrowse();

    // The shutdown (see above): true when every stop ended within boundMs.
    bool Stop(int boundMs = kStopBoundMs);
    // Ends the process at once with that code, without unwinding threads.
    [[noreturn]] static void ExitProcess(int code);

private:
    CServiceEndpoints m_endpoints;
    bool m_registryDamaged = false;
    bool m_transferListDamaged = false;
    std::mutex m_restoreLock; // guards m_restoring
    std::condition_variable m_restoreDone;
    bool m_restoring = false;
    CAppServers m_servers{*this};
    CPeerBrowser m_browser;
    CCommandThread m_commands;
    std::mutex m_searchLock; // one start or stop of the search client at a time
    std::mutex m_browseLock; // one start or stop of the browse session at a time
    std::mutex m_idLock;     // guards m_ownUserId
    std::string m_ownUserId;
    bool m_stopped = false;
};

} // namespace velodar

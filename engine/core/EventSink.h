#pragma once
// How the engine reports to the user interface.
//
// The windows implement this interface by posting each call to the window
// thread; the tests and the headless node record or print it. Every call is
// asynchronous for the engine: it may come from any engine thread, it must
// return quickly, and it never calls back into the engine. Arguments are
// values only (copies), never pointers into engine objects. No engine code
// calls the sink while it holds one of its own locks.
//
// Every method has an empty default body, so a receiver overrides only what
// it shows. New reports are added here as the engine grows; keep them grouped
// by the window they reach.

#include <cstdint>
#include <string>
#include <vector>

namespace velodar {

// Kinds of an event-log row ("운영", "안내", "주의", "결재").
enum ELogKind : int {
    LOG_OPERATION = 1,
    LOG_INFO = 2,
    LOG_WARNING = 4,
    LOG_PAYMENT = 8,
};

// One accepted answer of a file search, as the search page shows it. Texts
// are UTF-8; the send time is the query's own (UTC), echoed by the server.
struct CSearchHit {
    std::string userId;
    std::string name;
    std::string ext;
    std::string path;
    std::uint64_t size = 0;
    std::uint16_t sendTime[8] = {}; // year, month, day of week, day, hour, minute, second, ms
    std::uint32_t type = 0;         // 0 file, 1 folder
};

class IEventSink {
public:
    virtual ~IEventSink() = default;

    // The event log of the main window (and the log file when WriteLog is on).
    virtual void AddLog(const std::string& text, int kind) { (void)text; (void)kind; }

    // --- main window: sessions with the central servers
    // Login progress: 0 list server unreachable, 1 connected, 2 refused
    // (status < 0), 3 accepted by the list server, 4 accepted by the cash
    // server, 5 cash login failed.
    virtual void OnSessionProgress(int step, int status) { (void)step; (void)status; }
    // A session ended without being stopped: which 0 list server, 1 cash
    // server; socketError as CBufferedSocket::LossError gives it (an errno, or
    // the peer closed, or it sent no packet of the protocol).
    virtual void OnSessionLost(int socketError, int which) { (void)socketError; (void)which; }
    virtual void OnServerListDone() {}
    virtual void OnAccountInfo() {}
    // -1: the same ID has logged in elsewhere.
    virtual void OnServerNotice(int value) { (void)value; }
    virtual void OnNoteArrived() {}
    // The main window's sliding notifier with this text; a click on it is
    // handled by its click code (2: a note arrived).
    virtual void ShowNotifier(const std::string& text, int clickCode) { (void)text; (void)clickCode; }
    // The user agreed to connect: show the login dialog.
    virtual void ShowLoginDialog() {}
    virtual void OnTransferJobDone() {}
    // A command of the core's command thread ended: the ticket its post
    // returned, its kind (the core's ECommand) and its result.
    virtual void OnCommandDone(std::uint32_t ticket, int command, int result) {
        (void)ticket; (void)command; (void)result;
    }

    // --- server-operation page: the own file server's lists changed
    virtual void OnVisitorListChanged() {}
    virtual void OnTransfersChanged() {}

    // --- file search page
    virtual void OnSearchClear() {}
    virtual void OnSearchingMode(bool searching) { (void)searching; }
    // 0..100; a search ends with 100.
    virtual void OnSearchProgress(int percent) { (void)percent; }
    // The replies accepted in one receive step, in arrival order; never empty.
    virtual void OnSearchResults(const std::vector<CSearchHit>& hits) { (void)hits; }
    // After a search with automatic sorting on: the sort choice 0..5.
    virtual void OnSearchAutoSort(int sortChoice) { (void)sortChoice; }

    // --- my-transfers page: the queues of downloads and uploads
    // An item was queued (queueExisted: the peer had a queue before).
    virtual void OnTransferQueued(bool queueExisted, int mode, const std::string& peerId,
                                  const std::string& remoteFolder, const std::string& name,
                                  std::int64_t size) {
        (void)queueExisted; (void)mode; (void)peerId; (void)remoteFolder; (void)name; (void)size;
    }
    // Items of the peer's queue were removed: refill its rows.
    virtual void OnTransferRowsChanged(const std::string& peerId) { (void)peerId; }
    // The peer's queue is gone: drop its entry and empty the rows.
    virtual void OnTransferPeerRemoved(const std::string& peerId) { (void)peerId; }
    // A worker took its next item or started one: refresh the rows.
    virtual void OnClientTransfersChanged() {}

    // --- server-explorer page: the browse session. Every report carries the
    // generation of the session it comes from (CPeerBrowser::Generation at
    // its start), so a page that receives a report late can tell one of an
    // ended session from one of the current session.
    virtual void OnBrowseConnectedLook(std::uint32_t generation, bool connected) {
        (void)generation; (void)connected;
    }
    // The peer's welcome text arrived (1..2000 bytes).
    virtual void OnBrowseWelcome(std::uint32_t generation, const std::string& peerId, const std::string& text) {
        (void)generation; (void)peerId; (void)text;
    }
    // The session ended: "no server", empty tree and list.
    virtual void OnBrowseNoServer(std::uint32_t generation) { (void)generation; }
    // The hello was accepted: the page shows this server.
    virtual void OnBrowseServer(std::uint32_t generation, const std::string& peerId, std::uint32_t accountValue) {
        (void)generation; (void)peerId; (void)accountValue;
    }
    // A listing began: the root (shared folders follow) or a folder (entries follow).
    virtual void OnBrowsePath(std::uint32_t generation, bool root, const std::string& path) {
        (void)generation; (void)root; (void)path;
    }
    virtual void OnBrowseShareFolder(std::uint32_t generation, const std::string& name,
                                     const std::string& description, int permissions) {
        (void)generation; (void)name; (void)description; (void)permissions;
    }
    // type 1 folder, 3 file; time: year, month, day of week, day, hour, minute, second, ms (UTC).
    virtual void OnBrowseEntry(std::uint32_t generation, const std::string& name, std::uint64_t size, int type,
                               const std::uint16_t (&time)[8]) {
        (void)generation; (void)name; (void)size; (void)type; (void)time;
    }
    virtual void OnBrowseUploadCounters(std::uint32_t generation, std::uint32_t current, std::uint32_t limit,
                                        std::uint32_t speed) {
        (void)generation; (void)current; (void)limit; (void)speed;
    }
    // Answer to a folder summary request (status >= 0 only).
    virtual void OnBrowseSummary(std::uint32_t generation, std::uint32_t files, std::uint32_t folders,
                                 std::uint64_t totalSize, const std::string& path) {
        (void)generation; (void)files; (void)folders; (void)totalSize; (void)path;
    }
    // A folder summary request refused by the peer: its status (a peer
    // status of 252..255) and the path it names.
    virtual void OnBrowseSummaryRefused(std::uint32_t generation, int status, const std::string& path) {
        (void)generation; (void)status; (void)path;
    }
    // One file of a recursive folder listing: the local target folder (the
    // name the user chose and the sub-folders below it) and the file's
    // virtual path. Both are the peer's texts, unchecked.
    virtual void OnBrowseFolderFile(std::uint32_t generation, std::uint64_t size, const std::string& localFolder,
                                    const std::string& path) {
        (void)generation; (void)size; (void)localFolder; (void)path;
    }
};

// Installs the receiver of every report (nullptr: reports are dropped).
// Set once at start-up before any engine thread runs, or between tests.
void SetEventSink(IEventSink* sink);

// The installed receiver, or one that drops everything.
IEventSink& EventSink();

} // namespace velodar

#pragma once
// The engine's event sink on the window side. Every call may come from any
// engine thread: it copies its values into an event posted to this one
// long-lived object on the window thread, never touching a widget and never
// blocking. On the window thread the event is handed to the receiver (the
// main window), through a QPointer, so a report that arrives after the
// window went is dropped.
//
// The pages' change reports carry no values: at most one of each kind waits
// to be delivered, however many changes the engine reports meanwhile.
//
// The browse session's reports wait in one queue in the order they were
// made, and one event at a time stands for them: the window takes them in
// runs of at most kMaxBrowseRun (a listing of 10,000 entries is a few
// insertions, not 10,000 events), and a run ends after a report that may
// open a dialog, so whatever arrives while the dialog is open still comes
// after it.
//
// Log lines are bounded: past kMaxWaitingLogs rows waiting to be shown the
// rest are counted, and one row says how many were dropped.

#include <QObject>
#include <QPointer>

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "engine/core/EventSink.h"
#include "ui/main/SearchReports.h"
#include "ui/main/BrowseReport.h"

namespace velodar {

// The receiver of the reports the main window handles itself; pages come
// with their own receivers later.
class IUiReceiver {
public:
    virtual ~IUiReceiver() = default;
    virtual void OnEngineLog(const std::string& text, int kind) = 0;
    virtual void OnEngineSessionProgress(int step, int status) = 0;
    virtual void OnEngineSessionLost(int socketError, int which) = 0;
    virtual void OnEngineServerListDone() = 0;
    virtual void OnEngineAccountInfo() = 0;
    virtual void OnEngineServerNotice(int value) = 0;
    virtual void OnEngineNoteArrived() = 0;
    virtual void OnEngineNotifier(const std::string& text, int clickCode) = 0;
    virtual void OnEngineShowLogin() = 0;
    virtual void OnEngineCommandDone(std::uint32_t ticket, int command, int result) = 0;
    // A change the pages show (EPageReport).
    virtual void OnEnginePageReport(int report) { (void)report; }
    // Where the file search's reports go (null: dropped).
    virtual ISearchReports* SearchReports() { return nullptr; }
    // A report of the browse session (stale ones included: the receiver
    // compares the generation).
    virtual void OnEngineBrowseReport(const CBrowseReport& report) { (void)report; }
    // A run of them in order.
    virtual void OnEngineBrowseReports(const std::vector<CBrowseReport>& reports) {
        for (const CBrowseReport& report : reports)
            OnEngineBrowseReport(report);
    }
};

class CUiBridge : public QObject, public IEventSink {
public:
    static constexpr int kMaxWaitingLogs = 1000;
    static constexpr std::size_t kMaxBrowseRun = 1000;
    // The event types: QEvent::User + the message offset they replace.
    static constexpr int kLogEvent = 0x1000;

    explicit CUiBridge(QObject* parent = nullptr);

    // The window that receives the reports (null: they are dropped).
    void SetReceiver(QObject* window, IUiReceiver* receiver);

    // IEventSink (any thread).
    void AddLog(const std::string& text, int kind) override;
    void OnSessionProgress(int step, int status) override;
    void OnSessionLost(int socketError, int which) override;
    void OnServerListDone() override;
    void OnAccountInfo() override;
    void OnServerNotice(int value) override;
    void OnNoteArrived() override;
    void ShowNotifier(const std::string& text, int clickCode) override;
    void ShowLoginDialog() override;
    void OnCommandDone(std::uint32_t ticket, int command, int result) override;
    void OnVisitorListChanged() override;
    void OnTransfersChanged() override;
    void OnTransferQueued(bool queueExisted, int mode, const std::string& peerId, const std::string& remoteFolder,
                          const std::string& name, std::int64_t size) override;
    void OnTransferRowsChanged(const std::string& peerId) override;
    void OnTransferPeerRemoved(const std::string& peerId) override;
    void OnClientTransfersChanged() override;
    void OnSearchClear() override;
    void OnSearchingMode(bool searching) override;
    void OnSearchProgress(int percent) override;
    void OnSearchResults(const std::vector<CSearchHit>& hits) override;
    void OnSearchAutoSort(int sortChoice) override;
    void OnBrowseConnectedLook(std::uint32_t generation, bool connected) override;
    void OnBrowseWelcome(std::uint32_t generation, const std::string& peerId, const std::string& text) override;
    void OnBrowseNoServer(std::uint32_t generation) override;
    void OnBrowseServer(std::uint32_t generation, const std::string& peerId, std::uint32_t accountValue) override;
    void OnBrowsePath(std::uint32_t generation, bool root, const std::string& path) override;
    void OnBrowseShareFolder(std::uint32_t generation, const std::string& name, const std::string& description,
                             int permissions) override;
    void OnBrowseEntry(std::uint32_t generation, const std::string& name, std::uint64_t size, int type,
                       const std::uint16_t (&time)[8]) override;
    void OnBrowseUploadCounters(std::uint32_t generation, std::uint32_t current, std::uint32_t limit,
                                std::uint32_t speed) override;
    void OnBrowseSummary(std::uint32_t generation, std::uint32_t files, std::uint32_t folders,
                         std::uint64_t totalSize, const std::string& path) override;
    void OnBrowseFolderFile(std::uint32_t generation, std::uint64_t size, const std::string& localFolder,
                            const std::string& path) override;
    void OnBrowseSummaryRefused(std::uint32_t generation, int status, const std::string& path) override;

    // Rows dropped since the last report of them (tests).
    int DroppedLogs() const { return m_droppedLogs.load(); }

protected:
    void customEvent(QEvent* event) override;

private:
    // Posts a delivery of this message offset to the window thread.
    void Post(int offset, std::function<void(IUiReceiver&)> deliver);
    void PostBrowse(CBrowseReport report);
    // Posts the event that stands for the browse queue.
    void PostBrowseRun();
    // Hands the next run of browse reports to the receiver (null: drops it).
    void DeliverBrowseRun(IUiReceiver* receiver);
    // Posts a page report (EPageReport) unless one of its kind still waits.
    void PostPageReport(int report);

    QPointer<QObject> m_window;
    IUiReceiver* m_receiver = nullptr; // valid while m_window lives
    std::atomic<int> m_waitingLogs{0};
    std::atomic<int> m_droppedLogs{0};
    // A served (0) or client (1) page report is posted and not yet delivered.
    std::atomic<bool> m_pageReportWaiting[2] = {false, false};
    // Guards the two below.
    std::mutex m_browseMutex;
    std::deque<CBrowseReport> m_browseWaiting;
    bool m_browsePosted = false; // an event for the queue is on its way
};

} // namespace velodar

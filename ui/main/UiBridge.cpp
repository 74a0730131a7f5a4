/*
 * Carries engine reports from other threads to the window thread by posting custom Qt events to
 * this object. Each event holds a closure that calls the receiver set through SetReceiver. Log
 * lines are capped by a counter of waiting events; the overflow is counted and reported as one
 * line once the queue drains. Page reports are coalesced, so at most one per slot waits at a time.
 * Browse reports go into a mutex-guarded queue and are delivered in runs by a single outstanding
 * event.
 */
#include "ui/main/UiBridge.h"

#include <QCoreApplication>
#include <QEvent>

#include <algorithm>
#include <ctime>
#include <iterator>

#include "engine/peer/PeerSystemTime.h"
#include "ui/main/Page.h"

namespace velodar {
namespace {

// The event type is QEvent::User plus the offset. The event owns the delivery closure and flags
// log events so customEvent can balance the counter; m_browseRun marks the empty event that starts
// a browse run.
class CEngineEvent : public QEvent {
public:
    CEngineEvent(int offset, std::function<void(IUiReceiver&)> deliver, bool log)
        : QEvent(static_cast<QEvent::Type>(QEvent::User + offset)), m_deliver(std::move(deliver)), m_log(log) {}
    std::function<void(IUiReceiver&)> m_deliver;
    bool m_log;
    bool m_browseRun = false; // stands for the browse queue (m_deliver unused)
};

// A delivery to the search page, if the window has one.
template <class F>
std::function<void(IUiReceiver&)> ToSearchPage(F call) {
    // The search page is looked up at delivery time, so a window without one drops the report.
    return [call = std::move(call)](IUiReceiver& r) {
        if (ISearchReports* page = r.SearchReports())
            call(*page);
    };
}

// Offsets of the messages the reports stand for.
constexpr int kShowLogin = 0x65;
constexpr int kSessionProgress = 0x67;
constexpr int kSessionLost = 0x68;
constexpr int kServerListDone = 0x69;
constexpr int kAccountInfo = 0x6A;
constexpr int kServerNotice = 0x78;
constexpr int kNoteArrived = 0x79;
constexpr int kNotifier = 0xC8;
constexpr int kCommandDone = 0x1001;
constexpr int kTransfersChanged = 0x6B;
constexpr int kVisitorsChanged = 0x6C;
constexpr int kSearchAutoSort = 0x4CB;
constexpr int kSearchReport = 0x4CC;
constexpr int kBrowseReport = 0x470;

} // namespace

CUiBridge::CUiBridge(QObject* parent) : QObject(parent) {}

// customEvent delivers only while both pointers are non-null; events handled while either is null
// are consumed without effect.
void CUiBridge::SetReceiver(QObject* window, IUiReceiver* receiver) {
    m_window = window;
    m_receiver = receiver;
}

// The event is flagged as a log event exactly when the offset equals kLogEvent, which customEvent
// relies on to decrement m_waitingLogs.
void CUiBridge::Post(int offset, std::function<void(IUiReceiver&)> deliver) {
    QCoreApplication::postEvent(this, new CEngineEvent(offset, std::move(deliver), offset == kLogEvent));
}

void CUiBridge::AddLog(const std::string& text, int kind) {
    // fetch_add reserves a slot before the check, so concurrent callers cannot all pass. When the
    // old count had already reached kMaxWaitingLogs, the reservation is undone and the line is
    // counted as dropped. For example, with the limit at N, the caller that sees N is dropped.
    if (m_waitingLogs.fetch_add(1) >= kMaxWaitingLogs) {
        m_waitingLogs.fetch_sub(1);
        m_droppedLogs.fetch_add(1);
        return;
    }
    Post(kLogEvent, [text, kind](IUiReceiver& r) { r.OnEngineLog(text, kind); });
}

void CUiBridge::OnSessionProgress(int step, int status) {
    Post(kSessionProgress, [step, status](IUiReceiver& r) { r.OnEngineSessionProgress(step, status); });
}

void CUiBridge::OnSessionLost(int socketError, int which) {
    Post(kSessionLost, [socketError, which](IUiReceiver& r) { r.OnEngineSessionLost(socketError, which); });
}

void CUiBridge::OnServerListDone() {
    Post(kServerListDone, [](IUiReceiver& r) { r.OnEngineServerListDone(); });
}

void CUiBridge::OnAccountInfo() {
    Post(kAccountInfo, [](IUiReceiver& r) { r.OnEngineAccountInfo(); });
}

void CUiBridge::OnServerNotice(int value) {
    Post(kServerNotice, [value](IUiReceiver& r) { r.OnEngineServerNotice(value); });
}

void CUiBridge::OnNoteArrived() {
    Post(kNoteArrived, [](IUiReceiver& r) { r.OnEngineNoteArrived(); });
}

void CUiBridge::ShowNotifier(const std::string& text, int clickCode) {
    Post(kNotifier, [text, clickCode](IUiReceiver& r) { r.OnEngineNotifier(text, clickCode); });
}

void CUiBridge::ShowLoginDialog() {
    Post(kShowLogin, [](IUiReceiver& r) { r.OnEngineShowLogin(); });
}

void CUiBridge::OnCommandDone(std::uint32_t ticket, int command, int result) {
    Post(kCommandDone, [ticket, command, result](IUiReceiver& r) { r.OnEngineCommandDone(ticket, command, result); });
}

void CUiBridge::OnVisitorListChanged() {
    // Visitor changes skip the coalescing and post report 1 for every call.
    Post(kVisitorsChanged, [](IUiReceiver& r) { r.OnEnginePageReport(1); });
}

void CUiBridge::PostPageReport(int report) {
    // A page refreshes from a fresh copy of everything it shows, so one
    // report waiting is as good as many: a burst of changes (10,000 queued
    // items) costs the window one refresh, not one each. The flag drops
    // before the delivery, so a change made meanwhile is reported again.
    std::atomic<bool>& waiting = m_pageReportWaiting[report == PAGE_SERVED_CHANGED ? 0 : 1];
    // Served-transfer reports use slot 0 and every other report passed here uses slot 1. exchange
    // returns the previous value, so only the caller that flips the flag from false to true posts.
    if (waiting.exchange(true))
        return;
    Post(kTransfersChanged, [&waiting, report](IUiReceiver& r) {
        waiting.store(false);
        r.OnEnginePageReport(report);
    });
}

void CUiBridge::OnTransfersChanged() { PostPageReport(PAGE_SERVED_CHANGED); }

// The transfer's details are ignored; like row and peer changes, a queued transfer only triggers a
// coalesced client-page refresh.
void CUiBridge::OnTransferQueued(bool, int, const std::string&, const std::string&, const std::string&,
                                 std::int64_t) {
    OnClientTransfersChanged();
}

void CUiBridge::OnTransferRowsChanged(const std::string&) { OnClientTransfersChanged(); }

void CUiBridge::OnTransferPeerRemoved(const std::string&) { OnClientTransfersChanged(); }

void CUiBridge::OnClientTransfersChanged() { PostPageReport(PAGE_CLIENT_CHANGED); }

void CUiBridge::OnSearchClear() {
    Post(kSearchReport, ToSearchPage([](ISearchReports& page) { page.OnSearchClear(); }));
}

void CUiBridge::OnSearchingMode(bool searching) {
    Post(kSearchReport, ToSearchPage([searching](ISearchReports& page) { page.OnSearchingMode(searching); }));
}

void CUiBridge::OnSearchProgress(int percent) {
    Post(kSearchReport, ToSearchPage([percent](ISearchReports& page) { page.OnSearchProgress(percent); }));
}

void CUiBridge::OnSearchResults(const std::vector<CSearchHit>& hits) {
    // The answers' travel time ends here, not when the window thread gets to them.
    std::timespec now{};
    // Reads the current UTC time; the converted fields are then copied in CSearchTime's order.
    std::timespec_get(&now, TIME_UTC);
    const CPeerSystemTime t = CPeerSystemTime::FromUtc(now);
    const CSearchTime arrived = {t.year, t.month, t.dayOfWeek, t.day, t.hour, t.minute, t.second, t.milliseconds};
    // The hits are captured by value into the closure that travels with the posted event.
    Post(kSearchReport, ToSearchPage([hits, arrived](ISearchReports& page) { page.OnSearchResults(hits, arrived); }));
}

void CUiBridge::OnSearchAutoSort(int sortChoice) {
    Post(kSearchAutoSort, ToSearchPage([sortChoice](ISearchReports& page) { page.OnSearchAutoSort(sortChoice); }));
}

namespace {

// A folder summary and its refusal open a modal dialog on the window.
bool OpensDialog(const CBrowseReport& report) {
    return report.kind == CBrowseReport::Summary || report.kind == CBrowseReport::SummaryRefused;
}

} // namespace

void CUiBridge::PostBrowseRun() {
    // The delivery closure is left empty; customEvent checks m_browseRun before it would touch
    // m_deliver.
    auto* event = new CEngineEvent(kBrowseReport, {}, false);
    event->m_browseRun = true;
    QCoreApplication::postEvent(this, event);
}

void CUiBridge::PostBrowse(CBrowseReport report) {
    {
        // m_browsePosted keeps at most one run event outstanding; reports arriving meanwhile only
        // join the queue for that run.
        std::lock_guard lock(m_browseMutex);
        m_browseWaiting.push_back(std::move(report));
        if (m_browsePosted)
            return;
        m_browsePosted = true;
    }
    // Posting happens outside the lock; the flag, already set, keeps other threads from posting a
    // second run.
    PostBrowseRun();
}

void CUiBridge::DeliverBrowseRun(IUiReceiver* receiver) {
    std::vector<CBrowseReport> run;
    bool more = false;
    {
        std::lock_guard lock(m_browseMutex);
        // A run takes at most kMaxBrowseRun reports and stops right after the first one that opens
        // a dialog, so that report is last in its run. For example, Entry, Entry, Summary, Entry
        // gives a run of three and leaves one report queued.
        while (!m_browseWaiting.empty() && run.size() < kMaxBrowseRun) {
            run.push_back(std::move(m_browseWaiting.front()));
            m_browseWaiting.pop_front();
            if (OpensDialog(run.back()))
                break;
        }
        more = !m_browseWaiting.empty();
        // The flag stays set while reports remain, because the next run is posted just below. When
        // the queue is empty it clears, so the next PostBrowse posts again.
        m_browsePosted = more;
    }
    // The rest is asked for before this run is delivered: a dialog opened
    // by its last report takes the reports after it in its own loop.
    if (more)
        PostBrowseRun();
    // With no receiver the run is still taken from the queue and discarded.
    if (receiver && !run.empty())
        receiver->OnEngineBrowseReports(run);
}

void CUiBridge::OnBrowseConnectedLook(std::uint32_t generation, bool connected) {
    PostBrowse({.kind = CBrowseReport::ConnectedLook, .generation = generation, .flag = connected});
}

void CUiBridge::OnBrowseWelcome(std::uint32_t generation, const std::string& peerId, const std::string& text) {
    PostBrowse({.kind = CBrowseReport::Welcome, .generation = generation, .peerId = peerId, .text = text});
}

void CUiBridge::OnBrowseNoServer(std::uint32_t generation) {
    PostBrowse({.kind = CBrowseReport::NoServer, .generation = generation});
}

void CUiBridge::OnBrowseServer(std::uint32_t generation, const std::string& peerId, std::uint32_t accountValue) {
    PostBrowse({.kind = CBrowseReport::Server, .generation = generation, .peerId = peerId, .number = accountValue});
}

void CUiBridge::OnBrowsePath(std::uint32_t generation, bool root, const std::string& path) {
    PostBrowse({.kind = CBrowseReport::Path, .generation = generation, .flag = root, .path = path});
}

void CUiBridge::OnBrowseShareFolder(std::uint32_t generation, const std::string& name,
                                    const std::string& description, int permissions) {
    PostBrowse({.kind = CBrowseReport::ShareFolder,
                .generation = generation,
                .text = description,
                .name = name,
                .number = permissions});
}

void CUiBridge::OnBrowseEntry(std::uint32_t generation, const std::string& name, std::uint64_t size, int type,
                              const std::uint16_t (&time)[8]) {
    CBrowseReport r{.kind = CBrowseReport::Entry, .generation = generation, .name = name, .size = size, .number = type};
    // The eight time fields are copied into the report's own array.
    std::copy(std::begin(time), std::end(time), r.time);
    PostBrowse(std::move(r));
}

void CUiBridge::OnBrowseUploadCounters(std::uint32_t generation, std::uint32_t current, std::uint32_t limit,
                                       std::uint32_t speed) {
    PostBrowse({.kind = CBrowseReport::UploadCounters,
                .generation = generation,
                .current = current,
                .limit = limit,
                .speed = speed});
}

void CUiBridge::OnBrowseSummary(std::uint32_t generation, std::uint32_t files, std::uint32_t folders,
                                std::uint64_t totalSize, const std::string& path) {
    PostBrowse({.kind = CBrowseReport::Summary,
                .generation = generation,
                .path = path,
                .size = totalSize,
                .current = files,
                .limit = folders});
}

void CUiBridge::OnBrowseSummaryRefused(std::uint32_t generation, int status, const std::string& path) {
    PostBrowse({.kind = CBrowseReport::SummaryRefused, .generation = generation, .path = path, .number = status});
}

void CUiBridge::OnBrowseFolderFile(std::uint32_t generation, std::uint64_t size, const std::string& localFolder,
                                   const std::string& path) {
    PostBrowse({.kind = CBrowseReport::FolderFile,
                .generation = generation,
                .path = path,
                .localFolder = localFolder,
                .size = size});
}

void CUiBridge::customEvent(QEvent* event) {
    // Events below QEvent::User are ignored; every other event reaching here is treated as a
    // CEngineEvent.
    if (event->type() < QEvent::User)
        return;
    auto* e = static_cast<CEngineEvent*>(event);
    if (e->m_browseRun) {
        // A browse run never touches the log counter.
        DeliverBrowseRun(m_window && m_receiver ? m_receiver : nullptr);
        return;
    }
    // The counter drops before delivery, whether or not a receiver is set, so discarded log events
    // still free their slot.
    if (e->m_log)
        m_waitingLogs.fetch_sub(1);
    if (m_window && m_receiver)
        e->m_deliver(*m_receiver);
    // Once the queue has drained, one row tells how many rows were dropped.
    if (e->m_log && m_waitingLogs.load() == 0) {
        // exchange(0) takes the dropped count so it is reported once; without a receiver it is
        // cleared without a row.
        const int dropped = m_droppedLogs.exchange(0);
        if (dropped > 0 && m_window && m_receiver)
            m_receiver->OnEngineLog("로그가 너무 많아 " + std::to_string(dropped) + "개를 생략했습니다.", LOG_WARNING);
    }
}

} // namespace velodar

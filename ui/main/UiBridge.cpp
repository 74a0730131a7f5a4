#include "ui/main/UiBridge.h"

#include <QCoreApplication>
#include <QEvent>

namespace velodar {
namespace {

class CEngineEvent : public QEvent {
public:
    CEngineEvent(int offset, std::function<void(IUiReceiver&)> deliver, bool log)
        : QEvent(static_cast<QEvent::Type>(QEvent::User + offset)), m_deliver(std::move(deliver)), m_log(log) {}
    std::function<void(IUiReceiver&)> m_deliver;
    bool m_log;
};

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
constexpr int kBrowseConnected = 0x470;

} // namespace

CUiBridge::CUiBridge(QObject* parent) : QObject(parent) {}

void CUiBridge::SetReceiver(QObject* window, IUiReceiver* receiver) {
    m_window = window;
    m_receiver = receiver;
}

void CUiBridge::Post(int offset, std::function<void(IUiReceiver&)> deliver) {
    QCoreApplication::postEvent(this, new CEngineEvent(offset, std::move(deliver), offset == kLogEvent));
}

void CUiBridge::AddLog(const std::string& text, int kind) {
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
    Post(kVisitorsChanged, [](IUiReceiver& r) { r.OnEnginePageReport(1); });
}

void CUiBridge::OnTransfersChanged() {
    Post(kTransfersChanged, [](IUiReceiver& r) { r.OnEnginePageReport(2); });
}

void CUiBridge::OnTransferQueued(bool, int, const std::string&, const std::string&, const std::string&,
                                 std::int64_t) {
    OnClientTransfersChanged();
}

void CUiBridge::OnTransferRowsChanged(const std::string&) { OnClientTransfersChanged(); }

void CUiBridge::OnTransferPeerRemoved(const std::string&) { OnClientTransfersChanged(); }

void CUiBridge::OnClientTransfersChanged() {
    Post(kTransfersChanged, [](IUiReceiver& r) { r.OnEnginePageReport(3); });
}

void CUiBridge::OnBrowseWelcome(std::uint32_t, const std::string& peerId, const std::string& text) {
    Post(kBrowseConnected, [peerId, text](IUiReceiver& r) { r.OnEngineBrowseWelcome(peerId, text); });
}

void CUiBridge::customEvent(QEvent* event) {
    if (event->type() < QEvent::User)
        return;
    auto* e = static_cast<CEngineEvent*>(event);
    if (e->m_log)
        m_waitingLogs.fetch_sub(1);
    if (m_window && m_receiver)
        e->m_deliver(*m_receiver);
    // Once the queue has drained, one row tells how many rows were dropped.
    if (e->m_log && m_waitingLogs.load() == 0) {
        const int dropped = m_droppedLogs.exchange(0);
        if (dropped > 0 && m_window && m_receiver)
            m_receiver->OnEngineLog("로그가 너무 많아 " + std::to_string(dropped) + "개를 생략했습니다.", LOG_WARNING);
    }
}

} // namespace velodar

#include "node/NodeSink.h"

#include "node/NodeOutput.h"

namespace velodar::node {

void CNodeSink::Print(std::string line) {
    m_dispatcher.Post([line = std::move(line)] { PrintLine(line); });
}

void CNodeSink::AddLog(const std::string& text, int kind) {
    Print("event log " + std::to_string(kind) + " " + OneLine(text));
}

void CNodeSink::OnSessionProgress(int step, int status) {
    m_dispatcher.Post([this, step, status] {
        PrintLine("event progress " + std::to_string(step) + " " + std::to_string(status));
        m_chain.OnSessionProgress(step, status);
    });
}

void CNodeSink::OnSessionLost(int socketError, int which) {
    m_dispatcher.Post([this, socketError, which] {
        PrintLine("event lost " + std::to_string(socketError) + " " + std::to_string(which));
        m_chain.OnSessionLost(socketError, which);
    });
}

void CNodeSink::OnServerListDone() {
    m_dispatcher.Post([this] {
        PrintLine("event listdone");
        m_chain.OnServerListDone();
    });
}

void CNodeSink::OnAccountInfo() {
    m_dispatcher.Post([this] {
        PrintLine("event account");
        m_chain.OnAccountInfo();
    });
}

void CNodeSink::OnServerNotice(int value) {
    m_dispatcher.Post([this, value] {
        PrintLine("event notice " + std::to_string(value));
        m_chain.OnServerNotice(value);
    });
}

void CNodeSink::OnNoteArrived() { Print("event note"); }

void CNodeSink::ShowNotifier(const std::string& text, int clickCode) {
    Print("event notifier " + std::to_string(clickCode) + " " + OneLine(text));
}

void CNodeSink::ShowLoginDialog() {
    m_dispatcher.Post([this] {
        PrintLine("event showlogin");
        m_chain.ShowLoginDialog();
    });
}

void CNodeSink::OnTransferJobDone() { Print("event jobdone"); }
void CNodeSink::OnVisitorListChanged() { Print("event visitors"); }
void CNodeSink::OnTransfersChanged() { Print("event transfers"); }

} // namespace velodar::node

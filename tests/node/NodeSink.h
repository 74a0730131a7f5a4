#pragma once
// The node's event sink: every report of the engine is posted to the
// dispatcher, which prints it as one line and hands the session reports to
// the login chain, in the order they came. Called from any engine thread;
// never blocks.

#include "engine/core/EventSink.h"
#include "engine/login/LoginChain.h"
#include "node/NodeDispatcher.h"

namespace velodar::node {

class CNodeSink : public IEventSink {
public:
    CNodeSink(CNodeDispatcher& dispatcher, CLoginChain& chain) : m_dispatcher(dispatcher), m_chain(chain) {}

    void AddLog(const std::string& text, int kind) override;
    void OnSessionProgress(int step, int status) override;
    void OnSessionLost(int socketError, int which) override;
    void OnServerListDone() override;
    void OnAccountInfo() override;
    void OnServerNotice(int value) override;
    void OnNoteArrived() override;
    void ShowNotifier(const std::string& text, int clickCode) override;
    void ShowLoginDialog() override;
    void OnTransferJobDone() override;
    void OnVisitorListChanged() override;
    void OnTransfersChanged() override;

private:
    void Print(std::string line);

    CNodeDispatcher& m_dispatcher;
    CLoginChain& m_chain;
};

} // namespace velodar::node

#pragma once
// The node's side of the login chain: each call is one "host ..." line.
// Dialogs end at once: the settings dialog and the login dialog with
// Cancel, a message box with OK. The reconnect timer is the dispatcher's.
// Dispatcher thread only.

#include "engine/login/ILoginHost.h"
#include "node/NodeDispatcher.h"

namespace velodar::node {

class CNodeHost : public ILoginHost {
public:
    explicit CNodeHost(CNodeDispatcher& dispatcher) : m_dispatcher(dispatcher) {}

    void SetStatusText(int state) override;
    void SetStatusPane(const std::string& text) override;
    void AddLog(const std::string& text, int kind) override;
    void ShowNotifier(const std::string& text) override;
    void SetWaitText(const std::string& text) override;
    void ShowWaitDialog() override;
    void CloseWaitDialog() override;
    void MessageBox(const std::string& text) override;
    bool OpenSettings(int page) override;
    bool RunLoginDialog() override;
    void OpenHomeLogin(const std::string& userId, const std::string& password) override;
    void RefreshServerList() override;
    void CheckLiveUpdate() override;
    void StartReconnectTimer(int ms) override;
    void KillReconnectTimer() override;
    void EndProcess(int exitCode) override;

    int StatusText() const { return m_status; }

private:
    CNodeDispatcher& m_dispatcher;
    int m_status = 0;
};

} // namespace velodar::node

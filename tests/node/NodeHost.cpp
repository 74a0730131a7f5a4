/*
 * Answers each login-chain host call by printing one "host ..." line through PrintLine. Free text
 * goes through OneLine so that it cannot break the line format. The dialog calls print and return
 * false at once. The status state is kept for StatusText, and the reconnect timer calls are handed
 * on to the dispatcher.
 */
#include "node/NodeHost.h"

#include <cstdio>
#include <cstdlib>

#include "node/NodeOutput.h"

namespace velodar::node {

void CNodeHost::SetStatusText(int state) {
    // The state is stored before printing, so StatusText already gives the new value.
    m_status = state;
    PrintLine("host status " + std::to_string(state));
}
void CNodeHost::SetStatusPane(const std::string& text) { PrintLine("host pane " + OneLine(text)); }
void CNodeHost::AddLog(const std::string& text, int kind) {
    PrintLine("host log " + std::to_string(kind) + " " + OneLine(text));
}
void CNodeHost::ShowNotifier(const std::string& text) { PrintLine("host notifier " + OneLine(text)); }
void CNodeHost::SetWaitText(const std::string& text) { PrintLine("host waittext " + OneLine(text)); }
void CNodeHost::ShowWaitDialog() { PrintLine("host waitshow"); }
void CNodeHost::CloseWaitDialog() { PrintLine("host waitclose"); }
void CNodeHost::MessageBox(const std::string& text) { PrintLine("host msgbox " + OneLine(text)); }
bool CNodeHost::OpenSettings(int page) {
    PrintLine("host settings " + std::to_string(page));
    // Returning false reports the dialog as ended without acceptance.
    return false;
}
bool CNodeHost::RunLoginDialog() {
    PrintLine("host logindialog");
    return false;
}
// The password stays out of the output.
void CNodeHost::OpenHomeLogin(const std::string& userId, const std::string&) {
    PrintLine("host homelogin " + userId);
}
void CNodeHost::RefreshServerList() { PrintLine("host refreshlist"); }
void CNodeHost::CheckLiveUpdate() { PrintLine("host liveupdate"); }
void CNodeHost::StartReconnectTimer(int ms) {
    PrintLine("host timer " + std::to_string(ms));
    m_dispatcher.StartReconnectTimer(ms);
}
// Prints nothing, unlike the start call, and only clears the dispatcher's deadline.
void CNodeHost::KillReconnectTimer() { m_dispatcher.KillReconnectTimer(); }
void CNodeHost::EndProcess(int exitCode) {
    PrintLine("host exit " + std::to_string(exitCode));
    // _Exit runs no atexit handlers and does no stdio flush, so stdout is flushed by hand first.
    // The mask keeps the code in 0..255; for example, 257 exits with 1.
    std::fflush(stdout);
    std::_Exit(exitCode & 0xFF);
}

} // namespace velodar::node

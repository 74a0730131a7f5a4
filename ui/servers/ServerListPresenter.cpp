/*
 * Holds the online servers page's choices (channel, category, sharing filter) and the totals,
 * captions and rows last built for them, without any widget. The page turns the choices into a
 * request through ViewRequest, the rows are built elsewhere, and Apply stores the result. The
 * filter is read and stored through the database steps, which report back through their
 * completion. Each button and menu command goes to the page host (browse, dialogs, web page), the
 * list session, or the UI (question, clipboard, message). When no other engine part has been set,
 * the program's global one is used.
 */
#include "ui/servers/ServerListPresenter.h"

#include "engine/core/EventSink.h"
#include "engine/core/Globals.h"
#include "engine/fileserver/PeerListener.h"
#include "engine/link/Link.h"
#include "engine/serverlist/ServerList.h"
#include "engine/session/ListSession.h"
#include "engine/store/AppDatabase.h"
#include "ui/settings/SettingsTexts.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <memory>

namespace velodar {

// Until the first view with captions is applied, the captions are the bare category names, with no
// counts.
CServerListPresenter::CServerListPresenter(IPageHost& host, IServerListUi& ui) : m_host(host), m_ui(ui) {
    for (int c = 0; c < kServerCategories; ++c)
        m_captions.push_back(CategoryName(c));
}

// A list set through SetServerList wins; otherwise the program's global list, which may itself be
// null.
CServerList* CServerListPresenter::List() const { return m_list ? m_list : g_pServerList; }

void CServerListPresenter::LoadFilter(std::function<void()> loaded) {
    // The value starts at 1, the setting's default. The value and the flag are shared so that both
    // the step and its completion hold them, since the completion can run after LoadFilter has
    // returned.
    auto value = std::make_shared<std::uint32_t>(1);
    auto read = std::make_shared<bool>(false);
    m_steps->Run([value, read] { *read = g_AppDatabase.GetShowShareServer(value.get()) != 0; },
                 kRegistryStepBoundMs, [this, value, read, loaded = std::move(loaded)](bool ok) {
                     // A failed step shows the message, and a read that reports nothing leaves
                     // m_shareOnly as it was. `loaded` runs in all three cases.
                     if (!ok)
                         m_ui.ShowMessage(kRegistryHeldWindowReadText);
                     else if (*read)
                         m_shareOnly = *value != 0;
                     if (loaded)
                         loaded();
                 });
}

void CServerListPresenter::SetShareOnly(bool on) {
    // The flag changes before the store runs, so a request made right after already uses it. A
    // failed store only shows a message and leaves the flag as set.
    m_shareOnly = on;
    m_steps->Run([on] { g_AppDatabase.SetShowShareServer(on ? 1 : 0); }, kRegistryStepBoundMs, [this](bool ok) {
        if (!ok)
            m_ui.ShowMessage(kRegistryHeldChangeText);
    });
}

// The serial keeps its default here; the rest is a snapshot of the current choices.
CServerViewRequest CServerListPresenter::ViewRequest() const {
    CServerViewRequest request;
    request.list = List();
    request.channel = m_channel;
    request.category = m_category;
    request.shareOnly = m_shareOnly;
    return request;
}

// A view without captions replaces only the rows, so the totals and the captions stay from the
// last view applied with captions.
void CServerListPresenter::Apply(const CServerListView& view, bool captions) {
    if (captions) {
        m_totals = view.totals;
        m_captions = view.captions;
    }
    m_rows = view.rows;
}

// Returns true when the caller must stop. Logged out, it writes the log line and asks the
// question; Yes opens the login dialog, and either answer returns true.
bool CServerListPresenter::NeedLogin() {
    if (g_bLoggedIn.load())
        return false;
    m_host.AddLog(kNotLoggedInBrowseLog, LOG_INFO);
    if (m_ui.AskYesNo(kConnectLoggedOutQuestion))
        m_host.ShowLoginDialog();
    return true;
}

void CServerListPresenter::ConnectServer(const std::string& userId) {
    // Once the question was answered the command is over; going on would
    // look the server up and ask again.
    if (NeedLogin())
        return;
    CServerList* list = List();
    // A null list is treated like a user who is not listed.
    const std::optional<CServerAddress> server = list ? FindServerAddress(*list, userId) : std::nullopt;
    if (!server) {
        m_host.AddLog(kServerNotListedLog, LOG_INFO);
        return;
    }
    m_host.ExplorePeer(server->address, server->tcpPort, server->userId);
}

void CServerListPresenter::ConnectOwnServer() {
    if (NeedLogin())
        return;
    // Without a listener the browse still happens, with port 0.
    CPeerListener* listener = m_listener ? m_listener : g_pPeerListener;
    const std::uint16_t port = listener ? listener->GetPort() : 0;
    // The loopback address is put in network order, like the rows' addresses. When ownUserId is
    // unset the ID is empty.
    m_host.ExplorePeer(htonl(INADDR_LOOPBACK), port, ownUserId ? ownUserId() : std::string());
}

EAnswer CServerListPresenter::Ask(const std::string& text, EButtons buttons) {
    (void)buttons;
    return m_ui.AskYesNo(text) ? EAnswer::Yes : EAnswer::No;
}

// Nothing happens without a session. The presenter passes itself, so the session's questions come
// back through Ask.
void CServerListPresenter::RequestList() {
    CListSession* session = m_session ? m_session : g_pListSession;
    if (session)
        session->RequestList(0, this);
}

// An empty ID opens the note dialog in mode 0 with no recipient; any other ID opens it in mode 1
// for that user.
void CServerListPresenter::SendNote(const std::string& userId) {
    if (userId.empty())
        m_host.OpenNoteDialog(0, "", "");
    else
        m_host.OpenNoteDialog(1, userId, "");
}

// Refresh and note work without a row. Every other command needs a user ID and is dropped when the
// ID is empty, and unknown commands do nothing.
void CServerListPresenter::RunCommand(int command, const std::string& userId) {
    switch (command) {
    case CMD_SERVERS_REFRESH:
        RequestList();
        return;
    case CMD_SERVERS_NOTE:
        SendNote(userId);
        return;
    default:
        break;
    }
    if (userId.empty())
        return;
    switch (command) {
    case CMD_SERVERS_CONNECT:
        ConnectServer(userId);
        break;
    case CMD_SERVERS_FRIEND:
        m_host.OpenFriendManager(0, userId);
        break;
    case CMD_SERVERS_DENY:
        m_host.OpenFriendManager(1, userId);
        break;
    case CMD_SERVERS_LINK:
        m_ui.CopyText(MakeServerLink(userId));
        break;
    case CMD_SERVERS_LINK_HTML:
        m_ui.CopyText(MakeServerLinkHtml(userId));
        break;
    default:
        break;
    }
}

void CServerListPresenter::Help() { m_host.OpenWebPage("HELP", kServerListHelpPath); }

} // namespace velodar

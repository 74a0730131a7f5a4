#pragma once
// What the online servers page does, without a widget: the channel, the
// category and the sharing filter, the captions, the totals and the rows
// from copies of the online list, and every command of its buttons and its
// menu. The question and the clipboard go through IServerListUi so tests
// record them.
//
// Window thread. No engine lock is taken here: the list is read through its
// copy-out calls, which hold its lock only while they copy, so nothing holds
// it across the question, a dialog or a page call.

#include "engine/core/IUserQuestions.h"
#include "ui/main/Page.h"
#include "ui/servers/ServerListTexts.h"
#include "ui/servers/ServerRowsBuilder.h"
#include "ui/settings/DatabaseSteps.h"

#include <functional>
#include <string>
#include <vector>

namespace velodar {

class CListSession;
class CPeerListener;
class CServerList;

class IServerListUi {
public:
    virtual ~IServerListUi() = default;
    virtual bool AskYesNo(const std::string& text) = 0;
    virtual void CopyText(const std::string& text) = 0;
    virtual void ShowMessage(const std::string& text) = 0;
};

class CServerListPresenter : private IUserQuestions {
public:
    CServerListPresenter(IPageHost& host, IServerListUi& ui);

    int Channel() const { return m_channel; }
    int Category() const { return m_category; }
    bool ShareOnly() const { return m_shareOnly; }

    // The filter as the setting ShowShareServer holds it (1 by default),
    // read through the steps: `loaded` runs when it came (at once unless
    // "registry.db" is held). A hold past the registry's wait is said and
    // the default stays.
    void LoadFilter(std::function<void()> loaded = {});
    // The check box: used at once, then stored through the steps; the page
    // refreshes after it.
    void SetShareOnly(bool on);
    // Where the setting's reads and writes run; the page gives its own
    // runner. The caller's thread waits when not set.
    void SetSteps(IDatabaseSteps& steps) { m_steps = &steps; }

    // The channel and category chosen; the copy and the rows are made
    // elsewhere (off the window thread) from the request, and what was made
    // comes back through Apply (captions: the totals and the captions too,
    // else only the rows).
    void SetChannel(int channel) { m_channel = channel; }
    void SetCategory(int category) { m_category = category; }
    CServerViewRequest ViewRequest() const;
    void Apply(const CServerListView& view, bool captions);

    const std::vector<std::string>& Captions() const { return m_captions; }
    const std::string& Totals() const { return m_totals; }
    const std::vector<CServerListRow>& Rows() const { return m_rows; }

    // Browses a listed user's server: logged out, the log line and the
    // question (Yes opens the login dialog) and nothing else.
    void ConnectServer(const std::string& userId);
    // Browses the own file server on the loopback address.
    void ConnectOwnServer();
    // Asks the list session for the list from its first page.
    void RequestList();
    // A menu command on the row of that user (empty: no row).
    void RunCommand(int command, const std::string& userId);
    void SendNote(const std::string& userId);
    void Help();

    // This user's ID, for the own server's browse (the login chain knows it).
    std::function<std::string()> ownUserId;
    // The parts of the engine the page reads; the program's own when null.
    void SetServerList(CServerList* list) { m_list = list; }
    void SetListener(CPeerListener* listener) { m_listener = listener; }
    void SetListSession(CListSession* session) { m_session = session; }

private:
    EAnswer Ask(const std::string& text, EButtons buttons) override;
    CServerList* List() const;
    bool NeedLogin();

    IPageHost& m_host;
    IServerListUi& m_ui;
    CServerList* m_list = nullptr;
    CPeerListener* m_listener = nullptr;
    CListSession* m_session = nullptr;
    int m_channel = 0;
    int m_category = 0;
    bool m_shareOnly = true;
    IDatabaseSteps* m_steps = &CWaitingDatabaseSteps::Shared();
    std::vector<std::string> m_captions;
    std::string m_totals = kTotalsStartText;
    std::vector<CServerListRow> m_rows;
};

} // namespace velodar

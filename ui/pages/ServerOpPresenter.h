#pragma once
// What the server-operation page does, without a widget: the rows and the
// visitors from copies, the counters, the speed step, the speed limit and
// the check box, and every command of its buttons and menus. Boxes, the
// question and the clipboard go through IServerOpUi so tests record them.
//
// Window thread. No engine lock is taken here: the list's commands take
// their own lock for a short operation, kicking runs on the core's command
// thread, and nothing is held across a box, a dialog or a page call.

#include "ui/main/Page.h"
#include "ui/pages/ServerOpTexts.h"
#include "ui/settings/DatabaseSteps.h"

#include <string>
#include <vector>

namespace velodar {

class CPeerListener;
class CVisitorList;

class IServerOpUi {
public:
    virtual ~IServerOpUi() = default;
    virtual void ShowMessage(const std::string& text) = 0;
    virtual bool AskYesNo(const std::string& text) = 0;
    virtual void CopyText(const std::string& text) = 0;
};

struct CServerOpCounters {
    int visitors = 0;
    int transfersIn = 0;
    int transfersOut = 0;
};

class CServerOpPresenter {
public:
    CServerOpPresenter(IPageHost& host, IServerOpUi& ui, CServedTransferList& served, CVisitorList& visitors);

    // The rows as the served list holds them now.
    const std::vector<CServedRow>& Refill();
    const std::vector<CServedRow>& Rows() const { return m_rows; }
    // The timer of the visible page: with kServedPruneRows rows or more the
    // finished entries go first; then the rows are copied again.
    const std::vector<CServedRow>& Tick();
    static CServerOpCounters Counters();

    // The visitors' IDs in order of arrival.
    std::vector<std::string> Visitors() const;

    // Every tick: the total speeds (0 while logged out), also written to
    // g_fUploadSpeed; bytes per second for the graphs.
    CServedSpeeds SpeedStep();

    // The slider: the serving sessions use it from their next piece on;
    // the setting is written through the steps (while "registry.db" is
    // held, off the window thread; only the latest value is written).
    void SetLimitSpeed(int value);
    static int LimitSpeed();
    // The check box: used at once, then stored and read back through the
    // steps; returns what the box shows now. A later read back replaces it.
    bool SetTransCompleteSave(bool on);
    static bool TransCompleteSave();

    // A command of the transfer list on its first selected row (null: none).
    // True when the rows changed and the list was refilled.
    bool RunServedCommand(int command, const CServedRow* row);
    // A double click on a row.
    void DoubleClick(const CServedRow& row);
    // A command of the visitor box; an empty ID is no selection.
    void RunVisitorCommand(int command, const std::string& userId);
    // Browses the user's own server (or asks for the login first).
    void Browse(const std::string& userId);
    void Help();

    // Where the settings' writes run; the page gives its own runner. The
    // caller's thread waits when not set.
    void SetSteps(IDatabaseSteps& steps) { m_steps = &steps; }

    // The listener that stops sessions; the program's own when not set.
    void SetListener(CPeerListener* listener) { m_listener = listener; }

private:
    CPeerListener* Listener() const;
    // The commands both lists share; false when the command is not one.
    bool RunPeerCommand(int friendCmd, int denyCmd, int linkCmd, int htmlCmd, int noteCmd, int command,
                        const std::string& userId);

    IPageHost& m_host;
    IServerOpUi& m_ui;
    CServedTransferList& m_served;
    CVisitorList& m_visitors;
    void WriteLimitSpeed();

    CPeerListener* m_listener = nullptr;
    std::vector<CServedRow> m_rows;
    IDatabaseSteps* m_steps = &CWaitingDatabaseSteps::Shared();
    int m_limitWanted = 0;     // the slider's last value
    int m_limitWritten = -1;   // the value the running write takes (-1: none runs)
    unsigned m_saveRound = 0;  // the check box's latest write
};

} // namespace velodar

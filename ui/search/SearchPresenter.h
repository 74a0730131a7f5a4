#pragma once
// What the file search page does, without a widget: the checks of the
// search words before a search, the rows made of the answers (travel time,
// masked names), and the commands on the result rows (download, browse the
// owner's server, friends, deny list, links, notes). Boxes, the question
// and the clipboard go through ISearchUi so tests record them.
//
// Window thread. No engine lock is taken here: the searches start and stop
// on the core's command thread, each owner's address is copied out of the
// server list before anything is called, and downloads go through the
// host's one transfer funnel.

#include "ui/main/Page.h"
#include "ui/main/SearchReports.h"
#include "ui/search/SearchResultModel.h"
#include "ui/search/SearchTexts.h"
#include "ui/settings/DatabaseSteps.h"

#include <functional>
#include <string>
#include <vector>

namespace velodar {

class CBadWordDB;

class ISearchUi {
public:
    virtual ~ISearchUi() = default;
    virtual void ShowMessage(const std::string& text) = 0;
    virtual bool AskYesNo(const std::string& text) = 0;
    virtual void CopyText(const std::string& text) = 0;
};

class CSearchPresenter {
public:
    CSearchPresenter(IPageHost& host, ISearchUi& ui);

    // The search button: checks the words in their order and starts the
    // search when some are left. The result says what happened; the
    // extension history is the caller's (historyText).
    CSearchInputResult Search(const std::string& typed, bool extChecked, const std::string& extText);
    // The cancel button.
    void Cancel();

    // The rows of one batch of answers that arrived at `arrived`; an answer
    // whose travel time cannot be told (the clock was set back) is left out.
    // Names are masked with the forbidden-word list.
    std::vector<CSearchRow> MakeRows(const std::vector<CSearchHit>& hits, const CSearchTime& arrived) const;

    // The commands on the selected rows, given in list order (copies).
    void DownloadSelected(const std::vector<CSearchRow>& selected);
    void ConnectSelected(const std::vector<CSearchRow>& selected);
    // The menu's friend, deny, link and note commands (download, browse and
    // clear are the page's).
    void RunRowCommand(int command, const std::vector<CSearchRow>& selected);
    // The link "진행중인 검색어 보기": the monitor when logged in.
    void OpenMonitor();
    void Help();

    // Where the monitor opens (set by whoever provides it).
    void SetMonitorOpener(std::function<void()> opener) { m_openMonitor = std::move(opener); }
    // What starts a search; the core's command by default. True when the
    // request was taken.
    void SetSearchStarter(std::function<bool(const std::string&, const std::string&)> start) {
        m_start = std::move(start);
    }
    // The forbidden-word list; the program's own when not set.
    void SetBadWords(CBadWordDB* words) { m_words = words; }

    // The automatic sort's settings, FindedListSort and SortPriority (the
    // choice as the combo selects it: -1..5, any other stored value the
    // first). Read through the steps: `loaded` gets them when they came (at
    // once unless "registry.db" is held). A hold past the registry's wait
    // is said (kRegistryHeldWindowReadText) and the defaults come: off, the
    // first choice.
    void LoadAutoSort(std::function<void(bool on, int choice)> loaded);
    // The check box and the choice, stored through the steps; a write that
    // outlasts the registry's wait is said (kRegistryHeldChangeText) and
    // the change holds for this run only.
    void StoreAutoSort(bool on);
    void StoreSortChoice(int choice);
    // Where the settings' reads and writes run; the page gives its own
    // runner. The caller's thread waits when not set.
    void SetSteps(IDatabaseSteps& steps) { m_steps = &steps; }

private:
    CBadWordDB* Words() const;
    // The log line and the question of a command that needs the login.
    void LoggedOutAnswer(const std::string& log);
    // One file row's download; false when the command must end.
    bool DownloadFile(const CSearchRow& row);

    IPageHost& m_host;
    ISearchUi& m_ui;
    IDatabaseSteps* m_steps = &CWaitingDatabaseSteps::Shared();
    CBadWordDB* m_words = nullptr;
    std::function<void()> m_openMonitor;
    std::function<bool(const std::string&, const std::string&)> m_start;
};

} // namespace velodar

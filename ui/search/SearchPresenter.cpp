/*
 * Holds the search page's logic apart from its widgets. It checks typed input, starts and stops
 * searches through the host's core, turns raw hits into display rows, and carries out the
 * download, browse, link and dialog commands on the rows the page passes in. It answers only
 * through ISearchUi (boxes, the yes/no question, the clipboard) and IPageHost (logs, other
 * windows). The auto-sort settings go through m_steps, which the page hands over with SetSteps
 * before LoadAutoSort runs. When set, m_words, m_start and m_openMonitor take the place of the
 * global bad-word list, the core's search start and the log line about the monitor.
 */
#include "ui/search/SearchPresenter.h"

#include "app/AppCore.h"
#include "engine/badword/BadWordCheck.h"
#include "engine/badword/BadWordDB.h"
#include "engine/core/Globals.h"
#include "engine/link/Link.h"
#include "engine/serverlist/ServerList.h"
#include "engine/serverlist/ServerListCopy.h"
#include "engine/store/AppDatabase.h"
#include "ui/settings/SettingsTexts.h"

#include <memory>
#include <optional>
#include <unordered_map>

namespace velodar {

namespace {

// The bad-word check's box as the page's message.
class CMessageQuestions : public IUserQuestions {
public:
    explicit CMessageQuestions(ISearchUi& ui) : m_ui(ui) {}
    // Whatever buttons the check asks for, the text is only shown and the answer is always Ok.
    EAnswer Ask(const std::string& text, EButtons) override {
        m_ui.ShowMessage(text);
        return EAnswer::Ok;
    }

private:
    ISearchUi& m_ui;
};

// With no global server list yet, every user counts as not listed.
std::optional<CServerAddress> Owner(const std::string& userId) {
    if (!g_pServerList)
        return std::nullopt;
    return FindServerAddress(*g_pServerList, userId);
}

} // namespace

CSearchPresenter::CSearchPresenter(IPageHost& host, ISearchUi& ui) : m_host(host), m_ui(ui) {}

// An m_words set on the presenter wins; otherwise the global list is used, which may be null.
CBadWordDB* CSearchPresenter::Words() const { return m_words ? m_words : g_pBadWordDB; }

// Logs first, then offers the login dialog; answering no simply ends the command.
void CSearchPresenter::LoggedOutAnswer(const std::string& log) {
    m_host.AddLog(log, LOG_INFO);
    if (m_ui.AskYesNo(kLoggedOutQuestion))
        m_host.ShowLoginDialog();
}

CSearchInputResult CSearchPresenter::Search(const std::string& typed, bool extChecked, const std::string& extText) {
    CBadWordCheck check; // reads the list as it is now
    CMessageQuestions boxes(m_ui);
    CSearchInputEnv env;
    env.loggedIn = g_bLoggedIn.load();
    env.extChecked = extChecked;
    env.extText = extText;
    // A word counts as forbidden only when the check returns 1; any boxes the check shows become
    // page messages through CMessageQuestions.
    env.forbidden = [&](const std::string& word) { return check.CheckSearchWord(word, &boxes) == 1; };
    env.log = [this](const std::string& line) { m_host.AddLog(line, LOG_INFO); };
    // CheckSearchInput picks the outcome; outcomes other than the three handled below show nothing
    // more here.
    CSearchInputResult result = CheckSearchInput(typed, env);
    switch (result.outcome) {
    case ESearchInput::Underscore:
        m_ui.ShowMessage(kUnderscoreText);
        break;
    case ESearchInput::LoggedOut:
        LoggedOutAnswer(kSearchLoggedOutLog);
        break;
    case ESearchInput::Search:
        if (m_start)
            m_start(result.keyword, result.ext);
        else
            m_host.Core().StartSearch(result.keyword, result.ext);
        break;
    default:
        break;
    }
    return result;
}

void CSearchPresenter::Cancel() { m_host.Core().StopSearch(); }

// The known cache lives only for one call, so a change to the word list takes effect from the next
// batch. With no list at all, no part counts as bad.
std::vector<CSearchRow> CSearchPresenter::MakeRows(const std::vector<CSearchHit>& hits,
                                                   const CSearchTime& arrived) const {
    CBadWordDB* words = Words();
    // Answers repeat their parts ("mp3", a singer's name): each is asked once a batch.
    std::unordered_map<std::string, bool> known;
    const auto listed = [words, &known](const std::string& part) {
        const auto found = known.find(part);
        if (found != known.end())
            return found->second;
        const bool bad = words && words->IsBadWord(part, 0) == 1;
        known.emplace(part, bad);
        return bad;
    };
    std::vector<CSearchRow> rows;
    rows.reserve(hits.size());
    for (const CSearchHit& hit : hits) {
        // Travel time from the hit's send time to the batch's arrival time, which ShownPing turns
        // into the shown ping.
        const long travel = TravelTimeMs(hit.sendTime, arrived.data());
        // Only a clock set back between sending and arriving gives this.
        if (travel < 0)
            continue;
        CSearchRow row;
        row.userId = hit.userId;
        row.name = hit.name;
        // shownName is MaskName's result, while name keeps the hit's own name for the download
        // request.
        row.shownName = MaskName(hit.name, listed);
        row.ext = hit.ext;
        row.path = hit.path;
        row.size = hit.size;
        row.ping = ShownPing(travel);
        row.type = hit.type;
        rows.push_back(std::move(row));
    }
    return rows;
}

// Returns whether the command should go on to the next row. An unlisted owner is logged and
// skipped (true); a harmful shown name stops the whole command (false).
bool CSearchPresenter::DownloadFile(const CSearchRow& row) {
    // A copy of the address: no list lock is held while the request runs.
    const std::optional<CServerAddress> server = Owner(row.userId);
    if (!server) {
        m_host.AddLog(kNotListedLog, LOG_INFO);
        return true;
    }
    if (NameHasBadWord(Words(), row.shownName)) {
        m_host.AddLog(HarmfulNameLog(row.shownName), LOG_WARNING);
        return false;
    }
    const bool goOn = m_host.QueueDownload(server->userId, row.path, row.name, static_cast<std::int64_t>(row.size),
                                           server->address, server->tcpPort);
    // Page 4 comes from the host once the row was queued. 취소 at the row's
    // question ends the whole command.
    return goOn;
}

// Login is checked again before each row. A logged-out state or a '*' in a shown name stops the
// rest, and rows queued before that point stay queued.
void CSearchPresenter::DownloadSelected(const std::vector<CSearchRow>& selected) {
    for (const CSearchRow& row : selected) {
        if (!g_bLoggedIn.load()) {
            LoggedOutAnswer(kDownloadLoggedOutLog);
            return;
        }
        if (row.shownName.find('*') != std::string::npos) {
            m_host.AddLog(kMaskedNameLog, LOG_INFO);
            return;
        }
        // A folder alone opens the explorer there; among others it is skipped.
        if (row.IsFolder()) {
            // For example, a single selected folder is opened through ConnectSelected, while a
            // folder selected with two files is skipped and the files download.
            if (selected.size() == 1)
                ConnectSelected(selected);
            continue;
        }
        if (!DownloadFile(row))
            return;
    }
}

void CSearchPresenter::ConnectSelected(const std::vector<CSearchRow>& selected) {
    if (selected.empty())
        return;
    if (!g_bLoggedIn.load()) {
        LoggedOutAnswer(kConnectLoggedOutLog);
        return;
    }
    const CSearchRow& row = selected.front();
    // Only the first selected row is browsed. Its path and name are joined with a backslash, so
    // path "music" and name "a" give "music\a".
    const std::string startPath = row.path + "\\" + row.name;
    const std::optional<CServerAddress> server = Owner(row.userId);
    if (!server) {
        m_host.AddLog(kNotListedLog, LOG_INFO);
        return;
    }
    m_host.ExplorePeerAt(server->address, server->tcpPort, server->userId, startPath);
}

void CSearchPresenter::RunRowCommand(int command, const std::vector<CSearchRow>& selected) {
    // The note dialog opens even with nothing selected, in that case with mode 0 and no user;
    // every other command needs a row and uses only the first one.
    if (command == CMD_SEARCH_NOTE) {
        if (selected.empty())
            m_host.OpenNoteDialog(0, "", "");
        else
            m_host.OpenNoteDialog(1, selected.front().userId, "");
        return;
    }
    if (selected.empty())
        return;
    const CSearchRow& row = selected.front();
    switch (command) {
    case CMD_SEARCH_FRIEND:
        m_host.OpenFriendManager(0, row.userId);
        break;
    case CMD_SEARCH_DENY:
        m_host.OpenFriendManager(1, row.userId);
        break;
    case CMD_SEARCH_FILE_LINK:
        m_ui.CopyText(MakeFileLink(row.userId, row.path, row.name, static_cast<std::int64_t>(row.size)));
        break;
    case CMD_SEARCH_FILE_LINK_HTML:
        m_ui.CopyText(MakeFileLinkHtml(row.userId, row.path, row.name, static_cast<std::int64_t>(row.size)));
        break;
    case CMD_SEARCH_SERVER_LINK:
        m_ui.CopyText(MakeServerLink(row.userId));
        break;
    case CMD_SEARCH_SERVER_LINK_HTML:
        m_ui.CopyText(MakeServerLinkHtml(row.userId));
        break;
    default:
        break;
    }
}

void CSearchPresenter::OpenMonitor() {
    if (!g_bLoggedIn.load()) {
        LoggedOutAnswer(kSearchLoggedOutLog);
        return;
    }
    if (m_openMonitor)
        m_openMonitor();
    else
        m_host.AddLog("진행중인 검색어 보기는 아직 준비되지 않았습니다.", LOG_INFO);
}

void CSearchPresenter::Help() { m_host.OpenWebPage("HELP", "/help/menual3.php"); }

// Both values are read off the window thread into a shared CStored, because the read step and the
// reply run at different times. A failed or held step shows a message, and its values are reset to
// zero, so auto-sort is off and choice 0 is used.
void CSearchPresenter::LoadAutoSort(std::function<void(bool on, int choice)> loaded) {
    struct CStored {
        std::uint32_t on = 0;
        std::uint32_t priority = 0;
    };
    auto stored = std::make_shared<CStored>();
    m_steps->Run(
        [stored] {
            CStored read;
            g_AppDatabase.GetFindedListSort(&read.on);
            g_AppDatabase.GetSortPriority(&read.priority);
            *stored = read;
        },
        kRegistryStepBoundMs,
        [this, stored, loaded = std::move(loaded)](bool ok) {
            if (!ok) {
                m_ui.ShowMessage(kRegistryHeldWindowReadText);
                *stored = {};
            }
            // The range check comes after the cast to int, so a stored value at or above
            // kSortChoices falls back to 0.
            const int priority = static_cast<int>(stored->priority);
            if (loaded)
                loaded(stored->on != 0, priority >= -1 && priority < kSortChoices ? priority : 0);
        });
}

void CSearchPresenter::StoreAutoSort(bool on) {
    // A failed write is only reported; the check box keeps whatever state the user gave it.
    m_steps->Run([on] { g_AppDatabase.SetFindedListSort(on ? 1 : 0); }, kRegistryStepBoundMs, [this](bool ok) {
        if (!ok)
            m_ui.ShowMessage(kRegistryHeldChangeText);
    });
}

void CSearchPresenter::StoreSortChoice(int choice) {
    // The choice is stored as its unsigned bit pattern; LoadAutoSort casts it back to int before
    // the range check.
    const auto stored = static_cast<std::uint32_t>(choice);
    m_steps->Run([stored] { g_AppDatabase.SetSortPriority(stored); }, kRegistryStepBoundMs, [this](bool ok) {
        if (!ok)
            m_ui.ShowMessage(kRegistryHeldChangeText);
    });
}

} // namespace velodar

#pragma once
// What one page of the friend manager does, without a widget: its rows from
// a copy of the table, and add, delete, change and connect with the page's
// own texts. The boxes and the small add and change dialogs go through
// IUserListUi so tests answer them.
//
// Window thread. Every change is written to the database at once, and the
// list read, each as a step of the runner given (IDatabaseSteps): the
// window's runner tries it at once and, while another process holds
// "velodar.dat", again off the window thread for at most the database's
// bound; its end updates the rows here (onRowsChanged). A step captures
// what it needs by value and writes in one transaction, so a try that met
// the held file leaves nothing half done. No database lock is held here,
// and nothing across a box or a dialog.
//
// A file held past the bound is busy, not broken: a list that could not be
// read says so (once for both pages of a window) and stays unread, never
// shown as an empty list; while a change of that list waits behind the read
// the word is left to the read its end runs, so the box never stands over
// rows that came meanwhile; a change that could not be stored says so and
// its dialog opens again with what was entered (a deletion is only said).
// A database that fails (an error other than a held file) ends the
// program (the host's FatalDatabaseError) with the text of that page and
// action; a list that cannot be read for such an error is one too.

#include "engine/store/AppDatabase.h"
#include "ui/friends/FriendTexts.h"
#include "ui/main/Page.h"
#include "ui/settings/DatabaseSteps.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velodar {

class IUserListUi {
public:
    virtual ~IUserListUi() = default;
    virtual void ShowMessage(const std::string& text) = 0;
    virtual bool AskYesNo(const std::string& text) = 0;
    // The add dialog with that ID and description filled in; nullopt when
    // cancelled.
    virtual std::optional<CUserListRow> AskAdd(const CUserListRow& preset) = 0;
    // The change dialog with the entry's ID and description; nullopt when
    // cancelled.
    virtual std::optional<CUserListRow> AskChange(const CUserListRow& entry) = 0;
};

class CUserListPresenter {
public:
    // Without steps the calling thread runs them (and waits for a held file).
    CUserListPresenter(EUserList list, IPageHost& host, IUserListUi& ui, IDatabaseSteps* steps = nullptr);
    void SetSteps(IDatabaseSteps* steps) { m_steps = steps; }

    EUserList List() const { return m_list; }
    const CUserListTexts& Texts() const { return UserListTexts(m_list); }

    // Reads the table's rows (in the database's order); they are Rows()
    // once the read ended: at once unless the file is held.
    const std::vector<CUserListRow>& Load();
    const std::vector<CUserListRow>& Rows() const { return m_rows; }
    // Whether a read has brought the rows yet.
    bool Loaded() const { return m_loaded; }
    // The last read gave up on a file held past the bound.
    bool Unread() const { return m_unread; }
    // Changes run and not yet ended (their step waits for a held file).
    bool ChangesWaiting() const { return m_changes > 0; }

    // The add dialog opened by another page's menu, with its ID filled in.
    void AddPreset(const std::string& presetId);
    // The page's own add button.
    void Add();
    // The selected row (nullopt: none is selected).
    void Delete(const std::optional<CUserListRow>& selected);
    void Change(const std::optional<CUserListRow>& selected);
    // Browses the selected user's server.
    void Connect(const std::optional<CUserListRow>& selected);

    // One window's pages end together: after either's database failure
    // neither does anything more (nor says the failure again).
    void ShareFailureWith(CUserListPresenter& other);
    bool Failed() const { return *m_failed; }

    // Called when Rows() changed (a read came).
    std::function<void()> onRowsChanged;
    // Called when ChangesWaiting() may have changed.
    std::function<void()> onChangesWaiting;

private:
    IDatabaseSteps& Steps();
    // A change as one transaction through the runner; `ended` gets the
    // operation's result, `held` runs instead when the hold outlasted the
    // bound (nothing was stored).
    void RunChange(std::function<int(bool* exists)> change, std::function<void(int result, bool exists)> ended,
                   std::function<void()> held);
    void AddEntry(const CUserListRow& entry, bool preset);
    void ChangeEntry(const std::string& oldId, const CUserListRow& changed);
    void Fatal(const char* text);

    EUserList m_list;
    IPageHost& m_host;
    IUserListUi& m_ui;
    IDatabaseSteps* m_steps;
    std::vector<CUserListRow> m_rows;
    // Raised by every read that is run: a read overtaken by a later one
    // skips its work and its end is dropped. Shared with the steps, which
    // may run on a worker.
    std::shared_ptr<std::atomic<unsigned>> m_reads = std::make_shared<std::atomic<unsigned>>(0);
    int m_changes = 0;
    bool m_loaded = false;
    bool m_unread = false;
    // A held list was said; shared by a window's pages, so one box says it.
    std::shared_ptr<bool> m_heldSaid = std::make_shared<bool>(false);
    // After a fatal failure nothing more is done.
    std::shared_ptr<bool> m_failed = std::make_shared<bool>(false);
};

} // namespace velodar

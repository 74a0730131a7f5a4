#pragma once
// The essential page's shared folders and their rights, without a widget:
// the two lists as copies of the database's rows, the current folder, and
// the six buttons' commands. Every change is written to the database at
// once; a failing operation is fatal (the host's box, then exit -1). The
// two edit dialogs, the boxes and the question go through IShareUi, so
// tests script them.
//
// Window thread. The lists are read through the database's copy-out reads
// and every change is one transaction, each a step of the runner given
// (IDatabaseSteps): the window's runner tries it at once and, while another
// process holds "velodar.dat", again off the window thread, for at most the
// database's bound; its end updates the lists here. No database lock is
// held here, and nothing across a dialog or a box.
//
// A file held past the bound is busy, not broken: a list that could not be
// read says so (once, until a read comes) and is never shown as an empty
// list (the folders stay unread until the page reads them again; rights
// are read again by the next click on a folder); a change that could not
// be stored says so and nothing of it is stored: its dialog opens again
// with what was entered (a deletion is only said). Only a database that
// fails for another reason is fatal, a list that cannot be read so too.

#include "engine/store/AppDatabase.h"
#include "ui/settings/DatabaseSteps.h"
#include "ui/settings/ShareTexts.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velodar {

class IShareUi {
public:
    virtual ~IShareUi() = default;
    virtual void ShowMessage(const std::string& text) = 0;
    virtual bool AskYesNo(const std::string& text) = 0;
    // The folder dialog over these fields (empty for a new folder); true on
    // OK with the fields as the dialog's checks left them.
    virtual bool EditFolder(CFolderFields* fields, bool isNew) = 0;
    // The rights dialog; a new row starts as the dialog's defaults.
    virtual bool EditRights(CRightsFields* fields, bool isNew) = 0;
    // The database failed: the box, then the process ends with -1.
    virtual void FatalDatabaseError(const std::string& text) = 0;
    // The lists changed after a step ended (a read came, a change was
    // stored): the rights list, and the folder list too when foldersToo.
    virtual void ListsChanged(bool foldersToo) { (void)foldersToo; }
};

class CShareFoldersPresenter {
public:
    // Without steps the calling thread runs them (and waits for a held file).
    explicit CShareFoldersPresenter(IShareUi& ui, IDatabaseSteps* steps = nullptr);
    void SetSteps(IDatabaseSteps* steps) { m_steps = steps; }

    // The page's initialisation: the folders; the rights of the current
    // folder (none at start), in one read.
    void Load();
    void LoadShareFolders();
    void LoadPermissions();

    const std::vector<CShareFolderRow>& Folders() const { return m_folders; }
    const std::vector<CFolderRightRow>& Rights() const { return m_rights; }
    const std::string& CurrentFolder() const { return m_current; }
    // The folders' last read gave up on a file held past the bound.
    bool FoldersUnread() const { return m_foldersUnread; }
    // The current folder's rights: their last read gave up on a held file.
    bool RightsUnread() const { return m_rightsUnread; }
    // Changes run and not yet ended (their step waits for a held file).
    bool ChangesWaiting() const { return m_changes > 0; }
    // Called when ChangesWaiting() may have changed.
    std::function<void()> onChangesWaiting;

    // The folder list's current item changed (its name, from the row's data).
    void OnFolderItemChanged(const std::string& name);
    // A click in the folder list.
    void OnFolderClick() { LoadPermissions(); }

    // The buttons. selected: the selected row's name, empty for no
    // selection; selectedUser: the selected rights row's user ID, none for no
    // selection (an empty ID is a row like any other).
    void AddFolder();
    void DeleteFolder(const std::string& selected);
    void ChangeFolder(const std::string& selected);
    void AddPermission(const std::string& selectedFolder);
    void RemovePermission(const std::optional<std::string>& selectedUser);
    void ChangePermission(const std::optional<std::string>& selectedUser);

private:
    IDatabaseSteps& Steps();
    // Lists read by a step; nothing is the database failure.
    void TakeLists(std::optional<CShareLists> lists);
    const CShareFolderRow* FindFolder(const std::string& name) const;
    const CFolderRightRow* FindRight(const std::string& userId) const;
    void Fatal();
    // What a change's step found.
    struct CChangeResult {
        int result = 0;
        bool exists = false;
        long count = 0;
    };
    // A change as one transaction through the runner, counted while it
    // waits: `held` when the file stayed held past the bound (nothing was
    // stored), the database failure when its result is 0 and counts, else
    // `stored`.
    void RunChange(std::function<int(CChangeResult* out)> change, std::function<void()> held,
                   std::function<void(const CChangeResult& out)> stored, bool resultCounts = true);
    // A change held past the bound: said, and its dialog opens again with
    // what was entered; confirmed, it is stored again.
    template <typename Fields>
    void BringBack(Fields fields, bool (IShareUi::*edit)(Fields*, bool),
                   const std::function<void(const Fields&)>& store);
    // A read gave up on the held file: said once until a read comes.
    void Held();
    // The changes' steps; run again with what the reopened dialog gives
    // when the file stayed held.
    void StoreNewFolder(const CFolderFields& fields);
    void StoreFolderChange(const CShareFolderRow& old, const CFolderFields& fields);
    void StoreNewRight(const std::string& folder, CRightsFields fields);
    void StoreRightChange(const std::string& folder, const std::string& oldUserId, CRightsFields fields);

    IShareUi& m_ui;
    IDatabaseSteps* m_steps;
    // Raised by every read that is run: a read that a later one has
    // overtaken (another folder chosen meanwhile) skips its work, and its
    // end is dropped. Shared with the steps, which may run on a worker.
    std::shared_ptr<std::atomic<unsigned>> m_foldersRead = std::make_shared<std::atomic<unsigned>>(0);
    std::shared_ptr<std::atomic<unsigned>> m_rightsRead = std::make_shared<std::atomic<unsigned>>(0);
    std::vector<CShareFolderRow> m_folders;
    std::vector<CFolderRightRow> m_rights;
    std::string m_current;
    bool m_failed = false; // after a fatal failure nothing more is done
    bool m_foldersUnread = false;
    bool m_rightsUnread = false;
    bool m_heldSaid = false;
    int m_changes = 0;
};

} // namespace velodar

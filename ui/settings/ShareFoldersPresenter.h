#pragma once
// The essential page's shared folders and their rights, without a widget:
// the two lists as copies of the database's rows, the current folder, and
// the six buttons' commands. Every change is written to the database at
// once; a failing operation is fatal (the host's box, then exit -1). The
// two edit dialogs, the boxes and the question go through IShareUi, so
// tests script them.
//
// Window thread. The lists are read through the database's copy-out reads,
// so no database lock is held here, and nothing across a dialog or a box.
// A list that cannot be read is a database failure like a failed change
// (fatal), never an empty list.

#include "engine/store/AppDatabase.h"
#include "ui/settings/ShareTexts.h"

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
};

class CShareFoldersPresenter {
public:
    explicit CShareFoldersPresenter(IShareUi& ui);

    // The page's initialisation: the folders; the rights of the current
    // folder (none at start).
    void Load();
    // The same without waiting: false, with nothing changed, when another
    // process holds the database; the caller then reads the lists off the
    // window thread (ReadLists) and hands them to TakeLists.
    bool TryLoad();
    // The lists as the database holds them, waiting for another process's
    // lock as long as every statement does; nothing when a read failed.
    // Any thread. The wait is a row of tries that never wait, so the
    // database's own lock is never held across it (the window thread's
    // reads of settings go on meanwhile).
    static std::optional<CShareLists> ReadLists(const std::string& current);
    // Lists read elsewhere; nothing is the database failure.
    void TakeLists(std::optional<CShareLists> lists);
    void LoadShareFolders();
    void LoadPermissions();

    const std::vector<CShareFolderRow>& Folders() const { return m_folders; }
    const std::vector<CFolderRightRow>& Rights() const { return m_rights; }
    const std::string& CurrentFolder() const { return m_current; }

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
    const CShareFolderRow* FindFolder(const std::string& name) const;
    const CFolderRightRow* FindRight(const std::string& userId) const;
    void Fatal();

    IShareUi& m_ui;
    std::vector<CShareFolderRow> m_folders;
    std::vector<CFolderRightRow> m_rights;
    std::string m_current;
    bool m_failed = false; // after a fatal failure nothing more is done
};

} // namespace velodar

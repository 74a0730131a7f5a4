#pragma once
// "필수 설정": the server's category and description, the download folder,
// the shared folders and the rights of the current one. Folder and rights
// changes are stored at once (CShareFoldersPresenter); the other values
// only through the dialog's OK. Window thread only.

#include "ui/settings/SettingsPresenter.h"
#include "ui/settings/ShareFoldersPresenter.h"

#include <QWidget>

#include <optional>
#include <memory>
#include <string>

class QComboBox;
class QLineEdit;
class QTreeWidget;

namespace velodar {

class CBusySteps;
class IDatabaseSteps;
class CSkinButton;
class ISettingsHost;

class CEssentialPage : public QWidget, private IShareUi {
public:
    // Item data of both lists: the folder name / the user ID, and the bits.
    static constexpr int kKeyRole = Qt::UserRole + 1;
    static constexpr int kBitsRole = Qt::UserRole + 2;

    // Without loadValues the page only has its controls (to be measured, or
    // filled by its opener: SetValues, UseSteps and LoadLists); with them it
    // reads everything on the calling thread.
    CEssentialPage(ISettingsHost& host, QWidget* parent = nullptr, bool loadValues = true);
    ~CEssentialPage() override;

    // The lists' reads and changes go through the window's runner; both
    // lists and their buttons are disabled while one of them waits for a
    // database another process holds. The runner must be destroyed before
    // this page.
    void UseSteps(IDatabaseSteps& runner);
    void LoadLists() { m_share.Load(); }
    bool ListsWaiting() const;

    CEssentialValues Values() const;
    void SetValues(const CEssentialValues& values);
    // The rights row the rights list shows.
    void ShowRights();
    void ShowFolders();

    // The buttons.
    void OnRandomDesc();
    void OnMyDocuments();
    void OnBrowseDownloadPath();
    void OnAddFolder() { m_share.AddFolder(); Refresh(); }
    void OnDeleteFolder() { m_share.DeleteFolder(SelectedFolder()); Refresh(); }
    void OnChangeFolder() { m_share.ChangeFolder(SelectedFolder()); Refresh(); }
    void OnAddPermission() { m_share.AddPermission(SelectedFolder()); Refresh(); }
    void OnRemovePermission() { m_share.RemovePermission(SelectedUser()); Refresh(); }
    void OnChangePermission() { m_share.ChangePermission(SelectedUser()); Refresh(); }

    CShareFoldersPresenter& Share() { return m_share; }
    QComboBox* Category() const { return m_category; }
    QLineEdit* Description() const { return m_description; }
    QLineEdit* DownloadPath() const { return m_path; }
    QTreeWidget* FolderList() const { return m_folders; }
    QTreeWidget* RightsList() const { return m_rights; }
    // 0 random, 1 folder change, 2 documents, 3 illegal-share check,
    // 4..6 folder add, delete, change, 7..9 rights add, remove, change.
    CSkinButton* Button(int index) const { return m_buttons[index]; }

private:
    // IShareUi
    void ShowMessage(const std::string& text) override;
    bool AskYesNo(const std::string& text) override;
    bool EditFolder(CFolderFields* fields, bool isNew) override;
    bool EditRights(CRightsFields* fields, bool isNew) override;
    void FatalDatabaseError(const std::string& text) override;
    void ListsChanged(bool foldersToo) override;

    void SetListsEnabled(bool enabled);

    std::string SelectedFolder() const;
    std::optional<std::string> SelectedUser() const;
    void Refresh();

    ISettingsHost& m_host;
    CShareFoldersPresenter m_share;
    QComboBox* m_category;
    QLineEdit* m_description;
    QLineEdit* m_path;
    QTreeWidget* m_folders;
    QTreeWidget* m_rights;
    CSkinButton* m_buttons[10] = {};
    bool m_filling = false; // the folder list is being refilled
    std::unique_ptr<CBusySteps> m_listSteps;
    std::string m_webHost; // read with the values
};

} // namespace velodar

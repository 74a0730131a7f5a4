#pragma once
// "필수 설정": the server's category and description, the download folder,
// the shared folders and the rights of the current one. Folder and rights
// changes are stored at once (CShareFoldersPresenter); the other values
// only through the dialog's OK. Window thread only.

#include "ui/settings/SettingsPresenter.h"
#include "ui/settings/ShareFoldersPresenter.h"

#include <QWidget>

#include <optional>
#include <string>
#include <thread>

class QComboBox;
class QLineEdit;
class QTreeWidget;

namespace velodar {

class CSkinButton;
class ISettingsHost;

class CEssentialPage : public QWidget, private IShareUi {
public:
    // Item data of both lists: the folder name / the user ID, and the bits.
    static constexpr int kKeyRole = Qt::UserRole + 1;
    static constexpr int kBitsRole = Qt::UserRole + 2;

    // Without loadValues the page only has its controls (to be measured).
    CEssentialPage(ISettingsHost& host, QWidget* parent = nullptr, bool loadValues = true);
    // Waits for a read of the lists that still runs (at most the database's
    // wait for another process's lock).
    ~CEssentialPage() override;

    // The lists are being read off the window thread (another process held
    // the database when the page opened): both lists and their buttons
    // stay disabled until the rows come.
    bool Loading() const { return m_reader.joinable() && !m_loaded; }

    CEssentialValues Values() const;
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

    // The lists came from the reader.
    void OnListsRead(std::optional<CShareLists> lists);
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
    std::thread m_reader;   // reads the lists while another process holds the database
    bool m_loaded = false;  // the reader's lists have been taken
};

} // namespace velodar

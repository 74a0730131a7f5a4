#pragma once
// Asks, before a whole remote folder is downloaded, for the name of the
// local folder it goes into: the remote folder's counts and size, the
// sub-folders already in the download folder (listed 20 ms after the dialog
// opens; a click on one takes its name), and the name, proposed from the
// folder the user asked for. OK takes only a name that can be a folder of
// its own below the download folder.
//
// Window thread only.

#include <QDialog>
#include <QTimer>

#include <functional>
#include <string>

#include "ui/explorer/ExplorerPresenter.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace velodar {

class CFolderDownloadDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kListDelayMs = 20;

    explicit CFolderDownloadDlg(const CFolderDialogInput& input, QWidget* parent = nullptr);
    ~CFolderDownloadDlg() override;

    // The accepted name (after OK).
    std::string TargetName() const { return m_target; }

    // Where the refusals of OK go; a message box when not set.
    std::function<void(const std::string&)> showMessage;

    QLabel* FilesLabel() const { return m_files; }
    QLabel* FoldersLabel() const { return m_folders; }
    QLabel* SizeLabel() const { return m_size; }
    // The peer's refusal, when the dialog was opened with one.
    QLabel* RefusalLabel() const { return m_refusal; }
    QLabel* FolderLabel() const { return m_downloadFolder; }
    QLineEdit* NameEdit() const { return m_name; }
    QListWidget* SubFolders() const { return m_list; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }
    bool Listed() const { return m_listed; }

    void accept() override;

private:
    void ListSubFolderRows();

    std::string m_downloadPath;
    std::string m_target;
    QLabel* m_files = nullptr;
    QLabel* m_folders = nullptr;
    QLabel* m_size = nullptr;
    QLabel* m_refusal = nullptr;
    QLabel* m_downloadFolder = nullptr;
    QLineEdit* m_name = nullptr;
    QListWidget* m_list = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QTimer m_listTimer;
    bool m_listed = false;
};

} // namespace velodar

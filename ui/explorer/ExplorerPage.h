#pragma once
// Page 3 of the main window: one other user's file server as a folder tree
// on the left and the current folder's entries on the right, the header
// with the ID to connect to and the server's upload counters, the tool row
// and the entry list's menu. A thin shell over CExplorerPresenter; the
// browse reports reach it from the main window (IBrowseReceiver).
//
// Window thread only.

#include <functional>
#include <QPointer>
#include <QTreeView>

#include <memory>
#include <vector>

#include "controls/skin/JpegBitmap.h"
#include "ui/explorer/ExplorerPresenter.h"
#include "ui/main/BrowseReport.h"
#include "ui/main/Page.h"

class QMenu;

namespace velodar {

class CColumnFitter;
class CExplorerPathLine;
class CFlatEdit;
class CHtmlStatic;
class CListCtrlEx;
class CSkinButton;
class CSplitterStatic;

// The folder tree: tells apart a change of its current item that the user
// made (mouse or keys) from one the page made.
class CExplorerTree : public QTreeView {
    Q_OBJECT
public:
    using QTreeView::QTreeView;
signals:
    void userCurrentChanged(const QModelIndex& current);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    bool m_byUser = false;
};

class CServerExplorerDlg : public CPage, public IBrowseReceiver, private IExplorerUi {
    Q_OBJECT
public:
    // ui: where questions, the folder dialog, the notice and the clipboard
    // go (the page itself when null); requests: the browse requests (the
    // core's session when null).
    explicit CServerExplorerDlg(IPageHost& host, IExplorerUi* ui = nullptr, IBrowseRequests* requests = nullptr,
                           QWidget* parent = nullptr);
    ~CServerExplorerDlg() override;

    // IBrowseReceiver
    void OnBrowseReport(const CBrowseReport& report) override;
    void OnBrowseReports(const std::vector<CBrowseReport>& reports) override;
    void OnBrowseStarting(std::uint32_t address, std::uint16_t port, const std::string& userId) override;

    // The entry list's menu for a right click on that row (-1: none), as it
    // would be shown now; null when it is not shown (the reason is logged).
    // Each action carries its command id as data.
    std::unique_ptr<QMenu> BuildListMenu(int clickedRow);
    void RunCommand(int command);
    // "접속": the ID in the edit.
    void ConnectById();
    // The selected rows in list order.
    std::vector<int> SelectedRows() const;

    CExplorerPresenter& Presenter() { return m_presenter; }
    // Where a program link clicked in the server's notice goes (the main
    // window's link hand-over); none: dropped.
    std::function<void(const std::string&)> onProgramLink;
    CExplorerTree* Tree() const { return m_tree; }
    CListCtrlEx* List() const { return m_list; }
    CFlatEdit* IdEdit() const { return m_id; }
    CExplorerPathLine* PathLine() const { return m_pathLine; }
    CSkinButton* ConnectButton() const { return m_connect; }
    CSkinButton* DisconnectButton() const { return m_disconnect; }
    CSkinButton* ToolButton(int index) const { return m_tools[index]; } // upload, download, up, refresh
    CSkinButton* NoticeButton() const { return m_notice; }
    CSkinButton* BoardButton() const { return m_board; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    // IExplorerUi
    bool AskYesNo(const std::string& text) override;
    std::optional<std::string> RunFolderDialog(const CFolderDialogInput& input) override;
    void ShowNotice(const std::string& text) override;
    void CopyText(const std::string& text) override;

    // Shows the presenter's state; selectTree: the tree follows its current
    // folder (not while the user is changing it).
    void Sync(bool selectTree = true);
    void Layout();
    // Scrolls the tree until the item's name shows.
    void ShowTreeItem(const QModelIndex& index);
    void OnAppCommand(const QString& command);
    void OpenHistory();
    void SetIdField(const std::string& userId);
    std::string IdFieldValue() const;
    void SortColumn(int column);

    CExplorerPresenter m_presenter;
    CFlatEdit* m_id = nullptr;
    CSkinButton* m_connect = nullptr;
    CSkinButton* m_disconnect = nullptr;
    CHtmlStatic* m_idLabel = nullptr;
    CExplorerPathLine* m_pathLine = nullptr;
    CColumnFitter* m_columns = nullptr;
    CHtmlStatic* m_history = nullptr;
    CSkinButton* m_help = nullptr;
    CSkinButton* m_tools[4] = {};
    CSkinButton* m_notice = nullptr;
    CSkinButton* m_board = nullptr;
    CExplorerTree* m_tree = nullptr;
    CListCtrlEx* m_list = nullptr;
    CSplitterStatic* m_splitter = nullptr;
    CJpegBitmap m_toolbar;
    CJpegBitmap m_statusPicture;
    QFont m_headerFont;
    int m_treeWidth = 213;
    bool m_columnsRoot = false;
    bool m_columnsSet = false;
    std::string m_shownEditId;
    // The user ID behind the ID field's shown text (names show control and
    // direction characters as marks), when the program put it there.
    std::string m_fieldId;
};

} // namespace velodar

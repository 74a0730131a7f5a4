#pragma once
// What the server explorer page does, without a widget: the browsed
// server's tree and entries (two item models the page shows), the path
// line, the header's status, the rights cache, every command of the page's
// buttons, links and menu, and the folder download from the summary to the
// one queued request.
//
// A folder download is one pending request: the browse generation, the
// peer, the path the user asked for and then the chosen target. Only the
// summary of that request opens the dialog; folder files count only while
// its listing runs, only below that folder and inside that target, at most
// the summary's count (CFolderListing); the status answer asked for right
// after the listing, the count reached or the session's end closes the
// listing, and its files are queued in one request.
//
// Window thread. No engine lock is taken here: the server list is read
// through its copy-out reads, the browse requests only queue packets, and
// the starts and stops of the session run on the core's command thread.

#include <QPersistentModelIndex>
#include <QStandardItemModel>
#include <QString>
#include <QTimer>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/transfer/FolderListing.h"
#include "ui/explorer/ExplorerEntryModel.h"
#include "ui/explorer/ExplorerTexts.h"
#include "ui/main/BrowseReport.h"
#include "ui/main/Page.h"

namespace velodar {

class CPeerBrowser;

// The requests the page sends on the open browse session.
class IBrowseRequests {
public:
    virtual ~IBrowseRequests() = default;
    // The send ring's result: >= 0 queued, < 0 not sent.
    virtual int List(const std::string& path) = 0;
    virtual int FolderSummary(const std::string& path) = 0;
    virtual int ServerStatus() = 0;
    virtual int FileList(const std::string& folder, const std::string& target) = 0;
    // The generation of the session started last.
    virtual std::uint32_t Generation() const = 0;
    // A session runs and its hello was accepted.
    virtual bool SessionOpen() const = 0;
};

// The requests on the core's browse session.
class CBrowserRequests : public IBrowseRequests {
public:
    explicit CBrowserRequests(CPeerBrowser& browser) : m_browser(browser) {}
    int List(const std::string& path) override;
    int FolderSummary(const std::string& path) override;
    int ServerStatus() override;
    int FileList(const std::string& folder, const std::string& target) override;
    std::uint32_t Generation() const override;
    bool SessionOpen() const override;

private:
    CPeerBrowser& m_browser;
};

// What the folder download dialog is opened with.
struct CFolderDialogInput {
    std::uint32_t files = 0;
    std::uint32_t folders = 0;
    std::int64_t totalBytes = 0;
    std::string remoteFolder;   // the path the user asked for
    std::string downloadFolder; // the local download folder
    // Not empty: the peer refused to count the folder, and this says why;
    // the dialog then only tells it (no download).
    std::string refusal;
};

// What the page shows or asks on behalf of the presenter.
class IExplorerUi {
public:
    virtual ~IExplorerUi() = default;
    virtual bool AskYesNo(const std::string& text) = 0;
    // The chosen local folder name, nothing when cancelled (modal).
    virtual std::optional<std::string> RunFolderDialog(const CFolderDialogInput& input) = 0;
    // The server's welcome text in a popup of its own.
    virtual void ShowNotice(const std::string& text) = 0;
    virtual void CopyText(const std::string& text) = 0;
};

class CExplorerPresenter {
public:
    // Item data of the rows and tree items: identity never comes from the
    // shown text.
    static constexpr int kNameRole = CExplorerEntryModel::kNameRole;
    static constexpr int kFolderRole = CExplorerEntryModel::kFolderRole;
    static constexpr int kSizeRole = CExplorerEntryModel::kSizeRole;
    static constexpr int kBitsRole = CExplorerEntryModel::kBitsRole;
    static constexpr int kRootRole = Qt::UserRole + 5;   // bool: the tree's root item
    static constexpr int kStatusTimerId = 7777;
    static constexpr int kStatusPeriodMs = 5000;
    static constexpr int kMaxTreeDepth = 100;

    enum class EConnect { AskedLogin, EmptyId, Started, NotListed };

    // requests: where the browse requests go; the core's session when null.
    CExplorerPresenter(IPageHost& host, IExplorerUi& ui, IBrowseRequests* requests = nullptr);

    // The browse session's reports; those of an ended session are dropped.
    void OnBrowseReport(const CBrowseReport& report);
    // A run of them, in order: the rows of consecutive listing reports join
    // the list as one insertion.
    void OnBrowseReports(const std::vector<CBrowseReport>& reports);
    // The window starts a browse of this server (network order).
    void OnBrowseStarting(std::uint32_t address, std::uint16_t port, const std::string& userId);

    // What the page shows.
    bool Connected() const { return m_connected; }
    bool RootView() const { return m_rootView; }
    const std::string& CurrentPath() const { return m_currentPath; }
    const std::string& ServerId() const { return m_serverId; }
    // The path line (HTML: the peer's path is escaped).
    QString PathLine() const { return m_pathLine; }
    // The header's status text (empty while not connected).
    QString StatusText() const;
    bool NoticeEnabled() const { return m_noticeEnabled; }
    bool BoardEnabled() const { return m_boardEnabled; }
    const std::string& WelcomeText() const { return m_welcome; }
    QStandardItemModel& Tree() { return m_tree; }
    CExplorerEntryModel& List() { return m_list; }
    // The tree item of the current folder (invalid when none).
    QModelIndex CurrentTreeIndex() const { return m_currentTreeItem; }
    std::optional<int> Rights(const std::string& shareName) const;
    const QTimer& StatusTimer() const { return m_statusTimer; }
    // The ID the page's edit shows after a root listing (empty: leave it).
    const std::string& EditId() const { return m_editId; }
    bool FolderRequestPending() const { return m_folder.step != EFolderStep::None; }
    IPageHost& Host() { return m_host; }

    // The commands.
    EConnect ConnectById(const std::string& userId);
    void Disconnect();
    void GoUp();
    void Refresh();
    void Help();
    void Notice();
    void Board();
    // A change of the tree's current item made by the user (mouse or keys).
    void OnTreeUserSelect(const QModelIndex& index);
    void OnListDoubleClick(int row);
    // A column click: the sort to run (ascending, CListSortHelper kind), or
    // nothing in the root view.
    std::optional<std::pair<bool, int>> OnColumnClick(int column);
    static bool SortFlag(int column);
    // The folder view's sort kind of a column (CListSortHelper kind).
    static int SortKind(int column);
    void DownloadSelected(const std::vector<int>& rows);
    void DownloadRow(int row);
    void UploadFile();
    // The menu for a right click on that row (-1: none) with these rows selected.
    CExplorerMenuStates MenuStates(int clickedRow, const std::vector<int>& selectedRows) const;
    void RunMenuCommand(int command, const std::vector<int>& rows);

    // The row's identity.
    std::string RowName(int row) const;
    bool RowIsFolder(int row) const;
    std::uint64_t RowSize(int row) const;

private:
    enum class EFolderStep { None, Summary, Dialog, Listing };
    struct CPendingFolder {
        EFolderStep step = EFolderStep::None;
        std::uint32_t generation = 0;
        std::string peerId;
        std::string path;
        std::string target;
        bool sessionEnded = false;
        // The status answers that close the listing (0: none was asked for).
        std::uint32_t endAnswer = 0;
    };

    // One report; rows it adds wait in m_pendingRows.
    void HandleReport(const CBrowseReport& report);
    // The rows waiting since the last report that was not a listing row.
    void FlushRows();
    void SetConnected(bool connected);
    void ResetNoServer();
    void ResetForServer(const std::string& serverId, std::int64_t accountValue);
    void SetCurrentPath(bool rootView, const std::string& path);
    void AddShareFolderRow(const std::string& name, const std::string& description, int bits);
    void AddEntryRow(const std::string& name, std::uint64_t size, int type);
    void SetFolderColumns(bool rootView);
    void ExpandTreeToPath();
    QStandardItem* EnsureTreeRoot();
    QStandardItem* ChildNamed(QStandardItem* parent, const QString& name) const;
    QStandardItem* InsertChildSorted(QStandardItem* parent, const QString& name);
    void SendStatus();

    // The folder download chain.
    void OnFolderSummary(const CBrowseReport& report);
    void OnFolderSummaryRefused(const CBrowseReport& report);
    // The answer to this page's own summary request: the dialog's step
    // begins and its common input is filled; nothing for any other answer.
    std::optional<CFolderDialogInput> TakeSummaryAnswer(const CBrowseReport& report);
    void OnFolderFile(const CBrowseReport& report);
    void OnStatusAnswer();
    // The pending request's session is over (ended, or another started).
    void EndFolderSession();
    void FinishFolderListing();
    bool PeerEndpoint(const std::string& peerId, std::uint32_t* address, std::uint16_t* port) const;

    bool AdultRefused(int bits) const;
    int TopFolderBits(const std::string& top, int missing) const;
    // The bits of the top folder of the path shown when a transfer that needs
    // the right may start there; otherwise the log line that says why not
    // (the root, an invalid path, the right missing) and nothing.
    std::optional<int> TransferFolderBits(int right, const char* rootLog, const char* invalidLog,
                                          const char* noRightLog);
    std::string ChildPath(const std::string& name) const;
    void QueueFileRow(int row);

    IPageHost& m_host;
    IExplorerUi& m_ui;
    std::unique_ptr<IBrowseRequests> m_ownRequests;
    IBrowseRequests* m_requests;

    QStandardItemModel m_tree;
    CExplorerEntryModel m_list;
    std::vector<CExplorerEntryRow> m_pendingRows;
    QPersistentModelIndex m_currentTreeItem;
    QTimer m_statusTimer;

    bool m_connected = false;
    bool m_rootView = false;
    std::string m_currentPath;
    std::string m_serverId;
    std::string m_editId;
    QString m_pathLine;
    std::string m_welcome;
    bool m_noticeEnabled = false;
    bool m_boardEnabled = false;
    std::uint32_t m_uploadsNow = 0, m_uploadLimit = 0, m_uploadSpeed = 0;
    std::map<std::string, int> m_rights;

    // Where the session that was started last goes.
    std::string m_peerId;
    std::uint32_t m_peerAddress = 0;
    std::uint16_t m_peerPort = 0;

    // The generation of the session the page shows.
    std::uint32_t m_shownGeneration = 0;
    // Status requests sent and answers seen in the current session.
    std::uint32_t m_statusSent = 0;
    std::uint32_t m_statusAnswered = 0;

    CPendingFolder m_folder;
    CFolderListing m_listing;
};

} // namespace velodar

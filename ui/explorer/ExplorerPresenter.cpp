/*
 * Keeps all state of the explorer for one peer: the connection, the folder tree model, the entry
 * list model, the share rights and the pending folder download. HandleReport filters each browse
 * report by session generation and routes it. Listing rows gather in m_pendingRows until FlushRows
 * hands them to the list in one batch. User commands become requests through IBrowseRequests, or
 * go to the host to queue transfers. A folder download moves through steps Summary, Dialog and
 * Listing. Its end is found by counting server status requests against their answers: the peer
 * answers in order, so the status asked for after the file list marks the listing's end.
 */
#include "ui/explorer/ExplorerPresenter.h"

#include <QUrl>

#include <sys/stat.h>

#include "app/AppCore.h"
#include "controls/report/ListSortHelper.h"
#include "engine/badword/BadWordDB.h"
#include "engine/browse/PeerBrowser.h"
#include "engine/core/EventSink.h"
#include "engine/core/Globals.h"
#include "engine/link/Link.h"
#include "engine/serverlist/ServerListCopy.h"
#include "engine/session/AccountGlobals.h"
#include "engine/store/SettingsCopies.h"
#include "engine/util/TextFormat.h"
#include "engine/util/VirtualPath.h"
#include "platform/text/Cp949.h"
#include "ui/pages/PageLook.h"
#include "ui/settings/ShareTexts.h"

namespace velodar {

namespace {

// One direction flag per column of the folder view, for the program's life.
std::array<bool, 3> s_sortFlags{};

// Short helper that turns a std::string into a QString.
QString Q(const std::string& text) { return QString::fromStdString(text); }

// A tree item's folder: closed, and open while it is selected.
QIcon TreeFolderIcon() {
    // The icon is built once on first use and shared by every tree item. Without a themed open
    // folder, the closed picture serves both states.
    static const QIcon icon = [] {
        const QIcon closed = CFileIconCache::Instance().ForFolder();
        const QIcon open = QIcon::fromTheme(QStringLiteral("folder-open"), closed);
        QIcon both;
        both.addPixmap(closed.pixmap(16, 16), QIcon::Normal);
        both.addPixmap(open.pixmap(16, 16), QIcon::Selected);
        return both;
    }();
    return icon;
}

} // namespace

int CBrowserRequests::List(const std::string& path) { return m_browser.RequestList(path); }
int CBrowserRequests::FolderSummary(const std::string& path) { return m_browser.RequestFolderSummary(path); }
int CBrowserRequests::ServerStatus() { return m_browser.RequestServerStatus(); }
int CBrowserRequests::FileList(const std::string& folder, const std::string& target) {
    return m_browser.RequestFileList(folder, target);
}
std::uint32_t CBrowserRequests::Generation() const { return m_browser.Generation(); }
// A session counts as open only while the browser runs and its hello has been accepted.
bool CBrowserRequests::SessionOpen() const { return m_browser.IsRunning() && m_browser.HelloAccepted(); }

CExplorerPresenter::CExplorerPresenter(IPageHost& host, IExplorerUi& ui, IBrowseRequests* requests)
    : m_host(host), m_ui(ui), m_requests(requests) {
    // With no requests object given, the presenter makes one over the core's browser and owns it.
    if (!m_requests) {
        m_ownRequests = std::make_unique<CBrowserRequests>(host.Core().Browser());
        m_requests = m_ownRequests.get();
    }
    // The timer asks for the server status each period only while connected (SetConnected starts
    // and stops it); SendStatus also skips when the session is not open.
    m_statusTimer.setInterval(kStatusPeriodMs);
    QObject::connect(&m_statusTimer, &QTimer::timeout, [this] { SendStatus(); });
    // The start is the folder column layout, an empty server, the no-server path text and a
    // disconnected state.
    SetFolderColumns(false);
    ResetForServer("", 0);
    m_pathLine = QString::fromUtf8(kExpNoServerText);
    SetConnected(false);
}

// ------------------------------------------------------------ the reports

void CExplorerPresenter::OnBrowseStarting(std::uint32_t address, std::uint16_t port, const std::string& userId) {
    // These are kept so PeerEndpoint can use the browsed peer's own address without looking it up
    // in the server list.
    m_peerId = userId;
    m_peerAddress = address;
    m_peerPort = port;
}

void CExplorerPresenter::OnBrowseReport(const CBrowseReport& r) {
    HandleReport(r);
    FlushRows();
}

// Listing rows are batched. Every other report first flushes the batch, so a dialog it may open,
// and the commands run from that dialog, see every row that came before it.
void CExplorerPresenter::OnBrowseReports(const std::vector<CBrowseReport>& reports) {
    for (const CBrowseReport& r : reports) {
        // Everything but a listing row sees the list as it stands (a dialog
        // may open, and with it the user's commands).
        if (r.kind != CBrowseReport::Entry && r.kind != CBrowseReport::ShareFolder)
            FlushRows();
        HandleReport(r);
    }
    FlushRows();
}

void CExplorerPresenter::FlushRows() {
    if (m_pendingRows.empty())
        return;
    std::vector<CExplorerEntryRow> rows;
    // Swapping the batch out leaves m_pendingRows empty before the list takes the rows.
    rows.swap(m_pendingRows);
    m_list.Append(std::move(rows));
}

void CExplorerPresenter::HandleReport(const CBrowseReport& r) {
    const std::uint32_t current = m_requests->Generation();
    // A pending folder download from an older session is ended before anything else, whatever the
    // report.
    if (m_folder.step != EFolderStep::None && m_folder.generation != current)
        EndFolderSession();
    if (r.generation != current) {
        // A report of a session that has ended. Only its end still counts
        // while the page shows that session: its view goes.
        if (r.generation == m_shownGeneration && r.kind == CBrowseReport::NoServer)
            ResetNoServer();
        else if (r.generation == m_shownGeneration && r.kind == CBrowseReport::ConnectedLook && !r.flag)
            SetConnected(false);
        return;
    }
    // The view now belongs to the current session, so its later end can still be handled once a
    // newer session starts.
    m_shownGeneration = current;
    switch (r.kind) {
    case CBrowseReport::ConnectedLook:
        SetConnected(r.flag);
        // A lost connection also ends the pending folder download, as the session ends with it.
        if (!r.flag)
            EndFolderSession();
        break;
    case CBrowseReport::Welcome:
        m_welcome = r.text;
        m_noticeEnabled = true;
        // The welcome text is kept for the notice button and shown at once; the notice stays
        // enabled until the connection drops.
        m_ui.ShowNotice(r.text);
        break;
    case CBrowseReport::NoServer:
        ResetNoServer();
        EndFolderSession();
        break;
    case CBrowseReport::Server:
        ResetForServer(r.peerId, r.number);
        // The peer follows an accepted hello with a status nobody asked
        // for, and its answer comes after this report: count it as asked,
        // or a status answer still on its way when a folder is requested
        // would be taken for the end of that folder's listing.
        m_statusSent = 1;
        m_statusAnswered = 0;
        break;
    case CBrowseReport::Path:
        // A new path selects page 3, so the page shows whenever a listing starts.
        SetCurrentPath(r.flag, r.path);
        m_host.SelectPage(3);
        break;
    case CBrowseReport::ShareFolder:
        // A share's report number is its rights byte.
        AddShareFolderRow(r.name, r.text, static_cast<int>(r.number));
        break;
    case CBrowseReport::Entry:
        AddEntryRow(r.name, r.size, static_cast<int>(r.number));
        break;
    case CBrowseReport::UploadCounters:
        // An upload counters report is the answer to a status request, so it is also counted.
        m_uploadsNow = r.current;
        m_uploadLimit = r.limit;
        m_uploadSpeed = r.speed;
        OnStatusAnswer();
        break;
    case CBrowseReport::SummaryRefused:
        OnFolderSummaryRefused(r);
        break;
    case CBrowseReport::Summary:
        OnFolderSummary(r);
        break;
    case CBrowseReport::FolderFile:
        OnFolderFile(r);
        break;
    }
}

void CExplorerPresenter::SetConnected(bool connected) {
    m_connected = connected;
    if (connected) {
        // The counters start at zero for a new connection. A lost connection disables the notice
        // and board buttons as well.
        m_uploadsNow = m_uploadLimit = m_uploadSpeed = 0;
        m_statusTimer.start();
    } else {
        m_statusTimer.stop();
        m_noticeEnabled = false;
        m_boardEnabled = false;
    }
}

// Drops the tree, the list and any unflushed rows, and shows the no-server path text. The server
// ID and rights stay.
void CExplorerPresenter::ResetNoServer() {
    m_pathLine = QString::fromUtf8(kExpNoServerText);
    m_pendingRows.clear();
    m_list.Clear();
    m_tree.clear();
    m_currentTreeItem = QPersistentModelIndex();
}

void CExplorerPresenter::ResetForServer(const std::string& serverId, std::int64_t accountValue) {
    // The server ID is cut to 20 bytes in CP949.
    m_serverId = TruncateCp949(serverId, 20);
    m_tree.clear();
    m_currentTreeItem = QPersistentModelIndex();
    m_pendingRows.clear();
    m_list.Clear();
    m_rights.clear();
    // The board button is enabled only for a nonzero account value; a new server also loses its
    // cached share rights.
    m_boardEnabled = accountValue != 0;
}

void CExplorerPresenter::SetFolderColumns(bool rootView) {
    // Unflushed rows belong to the old columns, so they are dropped along with them.
    m_pendingRows.clear();
    m_list.SetColumns(rootView);
}

void CExplorerPresenter::SetCurrentPath(bool rootView, const std::string& path) {
    m_rootView = rootView;
    // The engine hands over at most the listing buffer's bytes; keep the
    // bound here as well, never cutting a character.
    m_currentPath = TruncateCp949(path, CPeerBrowser::kMaxListedPath);
    SetFolderColumns(rootView);
    // The first root listing of a server also sets the ID the page puts in its field, to the
    // server's ID.
    if (rootView) {
        if (m_tree.rowCount() == 0)
            m_editId = m_serverId;
        m_currentTreeItem = QPersistentModelIndex(EnsureTreeRoot()->index());
    } else {
        ExpandTreeToPath();
    }
    m_pathLine = Q(ExpPathLineText(m_currentPath));
}

// The root item is the single top-level row. Its root role is true and its name role is empty,
// which is where OnTreeUserSelect stops walking up.
QStandardItem* CExplorerPresenter::EnsureTreeRoot() {
    if (m_tree.rowCount() > 0)
        return m_tree.item(0);
    auto* root = new QStandardItem(Q(m_serverId + kExpTreeRootSuffix));
    root->setEditable(false);
    root->setData(true, kRootRole);
    root->setData(QString(), kNameRole);
    root->setIcon(TreeFolderIcon());
    m_tree.appendRow(root);
    return root;
}

// Matches the name role exactly, case included, with a linear search over the children.
QStandardItem* CExplorerPresenter::ChildNamed(QStandardItem* parent, const QString& name) const {
    for (int i = 0; i < parent->rowCount(); ++i)
        if (parent->child(i)->data(kNameRole).toString() == name)
            return parent->child(i);
    return nullptr;
}

// Children stay in case-insensitive order. A new name goes after every equal one, so equal names
// keep the order they came in.
QStandardItem* CExplorerPresenter::InsertChildSorted(QStandardItem* parent, const QString& name) {
    int at = 0;
    while (at < parent->rowCount() &&
           QString::compare(parent->child(at)->data(kNameRole).toString(), name, Qt::CaseInsensitive) <= 0)
        ++at;
    auto* item = new QStandardItem(name);
    item->setEditable(false);
    item->setData(name, kNameRole);
    item->setIcon(TreeFolderIcon());
    parent->insertRow(at, item);
    return item;
}

// Each backslash-separated part becomes a child under the one before, created where missing. Empty
// parts from leading or doubled backslashes are skipped. For example, "\A\\B" gives root, then A,
// then B, and B becomes the current item.
void CExplorerPresenter::ExpandTreeToPath() {
    QStandardItem* item = EnsureTreeRoot();
    std::size_t start = 0;
    while (start < m_currentPath.size()) {
        std::size_t cut = m_currentPath.find('\\', start);
        if (cut == std::string::npos)
            cut = m_currentPath.size();
        if (cut > start) {
            const QString part = Q(m_currentPath.substr(start, cut - start));
            QStandardItem* child = ChildNamed(item, part);
            item = child ? child : InsertChildSorted(item, part);
        }
        start = cut + 1;
    }
    m_currentTreeItem = QPersistentModelIndex(item->index());
}

void CExplorerPresenter::AddShareFolderRow(const std::string& name, const std::string& description, int bits) {
    // Only the low byte of the rights is kept, with its top bit as the sign. For example, 0x81
    // becomes -127, with every higher bit set.
    const int widened = static_cast<std::int8_t>(static_cast<std::uint8_t>(bits));
    m_rights[name] = widened;
    CExplorerEntryRow row;
    row.name = Q(name);
    row.folder = true;
    row.bits = widened;
    row.icon = CFileIconCache::Instance().ForFolder();
    row.texts = {row.name, Q(description), Q(RightsText(widened))};
    m_pendingRows.push_back(std::move(row));
    // When the tree has a root, each share is added under it and the root becomes the current
    // item.
    if (m_tree.rowCount() > 0) {
        QStandardItem* root = m_tree.item(0);
        if (!ChildNamed(root, Q(name)))
            InsertChildSorted(root, Q(name));
        m_currentTreeItem = QPersistentModelIndex(root->index());
    }
}

void CExplorerPresenter::AddEntryRow(const std::string& name, std::uint64_t size, int type) {
    CExplorerEntryRow row;
    row.name = Q(name);
    // Type 3 is a file with a kind and a formatted size. Every other type shows as a folder with a
    // blank size.
    if (type == 3) {
        row.icon = CFileIconCache::Instance().ForFile(row.name);
        row.size = size;
        row.texts = {row.name, Q(ExpFileKindText(name)), Q(FormatNumber(static_cast<std::int64_t>(size)))};
    } else {
        row.icon = CFileIconCache::Instance().ForFolder();
        row.folder = true;
        row.texts = {row.name, QString::fromUtf8(kExpFolderKindText), QStringLiteral(" ")};
    }
    m_pendingRows.push_back(std::move(row));
    // Only type 1 entries whose names do not start with ".." are added to the tree, under the
    // current folder's item.
    if (type == 1 && name.rfind("..", 0) != 0 && m_currentTreeItem.isValid()) {
        QStandardItem* current = m_tree.itemFromIndex(m_currentTreeItem);
        if (current && !ChildNamed(current, Q(name)))
            InsertChildSorted(current, Q(name));
    }
}

QString CExplorerPresenter::StatusText() const {
    if (!m_connected)
        return {};
    return Q(ExpUploadCounterText(m_uploadsNow, m_uploadLimit, m_uploadSpeed));
}

std::optional<int> CExplorerPresenter::Rights(const std::string& shareName) const {
    const auto it = m_rights.find(shareName);
    if (it == m_rights.end())
        return std::nullopt;
    return it->second;
}

void CExplorerPresenter::SendStatus() {
    // Only on an open session, so every request sent is answered and the
    // answers can be counted.
    if (!m_requests->SessionOpen())
        return;
    // The sent count grows only when the request was accepted (a result of 0 or more), so the sent
    // and answered counts stay comparable.
    if (m_requests->ServerStatus() >= 0)
        ++m_statusSent;
}

// ------------------------------------------------------------ commands

CExplorerPresenter::EConnect CExplorerPresenter::ConnectById(const std::string& userId) {
    // While logged out, nothing is looked up. The user may be offered the login dialog, and the
    // caller selects the ID text.
    if (!g_bLoggedIn.load()) {
        m_host.AddLog(kExpConnectLoggedOutLog, LOG_INFO);
        if (m_ui.AskYesNo(kExpLoggedOutQuestion))
            m_host.ShowLoginDialog();
        return EConnect::AskedLogin;
    }
    if (userId.empty()) {
        m_host.AddLog(kExpEmptyIdLog, LOG_INFO);
        return EConnect::EmptyId;
    }
    // A copy of the address: no list lock is held while the browse starts.
    const std::optional<CServerAddress> server =
        g_pServerList ? FindServerAddress(*g_pServerList, userId) : std::nullopt;
    if (!server) {
        m_host.AddLog(kExpNotListedLog, LOG_INFO);
        return EConnect::NotListed;
    }
    m_host.ExplorePeer(server->address, server->tcpPort, server->userId);
    return EConnect::Started;
}

void CExplorerPresenter::Disconnect() { m_host.Core().StopBrowse(); }

void CExplorerPresenter::GoUp() {
    // When the current path has no parent, nothing is requested.
    if (const auto parent = ExpParentPath(m_currentPath))
        m_requests->List(*parent);
}

void CExplorerPresenter::Refresh() { m_requests->List(m_currentPath); }

void CExplorerPresenter::Help() { m_host.OpenWebPage("HELP", kExpHelpPath); }

void CExplorerPresenter::Notice() { m_ui.ShowNotice(m_welcome); }

void CExplorerPresenter::Board() {
    // The peer's ID goes into a web address: encoded, so it adds nothing to it.
    const QByteArray id = QUrl::toPercentEncoding(Q(m_serverId));
    m_host.OpenWebPage("게시판", std::string(kExpBoardPath) + id.toStdString());
}

bool CExplorerPresenter::AdultRefused(int bits) const {
    // A share is refused only when it carries the adult bit and the account's age is below
    // kExpAdultAge.
    return g_nAccountAge.load() < kExpAdultAge && (bits & kExpRightAdult) != 0;
}

// A share not in the rights cache gets missing as its bits.
int CExplorerPresenter::TopFolderBits(const std::string& top, int missing) const {
    return Rights(top).value_or(missing);
}

// An empty path or one ending in a backslash takes the name directly. For example, "" gives
// "\name", "\" gives "\name" and "\A" gives "\A\name".
std::string CExplorerPresenter::ChildPath(const std::string& name) const {
    if (m_currentPath.empty() || m_currentPath.back() == '\\')
        return (m_currentPath.empty() ? std::string("\\") : m_currentPath) + name;
    return m_currentPath + "\\" + name;
}

void CExplorerPresenter::OnTreeUserSelect(const QModelIndex& index) {
    // Names are collected leaf first. A chain deeper than kMaxTreeDepth is dropped without a
    // request or a log.
    std::vector<QString> names; // from the item up to, not including, the root
    QModelIndex at = index;
    while (at.isValid() && !at.data(kRootRole).toBool()) {
        if (static_cast<int>(names.size()) >= kMaxTreeDepth)
            return;
        names.push_back(at.data(kNameRole).toString());
        at = at.parent();
    }
    // A click on the root asks for the share list at "\".
    if (names.empty()) {
        m_requests->List("\\");
        return;
    }
    std::string path;
    // The names are joined root first. For example, the names {B, A} give "\A\B", and A, the last
    // one collected, is the share whose rights are checked.
    for (auto it = names.rbegin(); it != names.rend(); ++it)
        path += "\\" + it->toStdString();
    // A share missing from the cache counts as having no rights.
    if (AdultRefused(TopFolderBits(names.back().toStdString(), 0))) {
        m_host.AddLog(kExpAdultFolderLog, LOG_INFO);
        return;
    }
    m_requests->List(path);
}

std::string CExplorerPresenter::RowName(int row) const {
    const CExplorerEntryRow* entry = m_list.Row(row);
    return entry ? entry->name.toStdString() : std::string();
}

bool CExplorerPresenter::RowIsFolder(int row) const {
    const CExplorerEntryRow* entry = m_list.Row(row);
    return entry && entry->folder;
}

std::uint64_t CExplorerPresenter::RowSize(int row) const {
    const CExplorerEntryRow* entry = m_list.Row(row);
    return entry && !entry->folder ? entry->size : 0;
}

void CExplorerPresenter::OnListDoubleClick(int row) {
    // Rows outside the list do nothing.
    if (row < 0 || row >= m_list.rowCount())
        return;
    const std::string name = RowName(row);
    if (m_rootView) {
        // In the root view each row is a share. A share not in the cache is not refused here.
        const auto bits = Rights(name);
        if (bits && AdultRefused(*bits)) {
            m_host.AddLog(kExpAdultFolderLog, LOG_INFO);
            return;
        }
        m_requests->List("\\" + name);
        return;
    }
    if (RowIsFolder(row)) {
        if (name == "..") {
            // With no parent path, ".." goes to the root.
            m_requests->List(ExpParentPath(m_currentPath).value_or("\\"));
            return;
        }
        // A path the request cannot carry would be refused without a word.
        const std::string child = ChildPath(name);
        // The length is counted in CP949 bytes, as the request carries it. A negative length is
        // refused as well as one over kExpMaxCommandPath.
        const int wireLength = Cp949Length(child);
        if (wireLength < 0 || static_cast<std::size_t>(wireLength) > kExpMaxCommandPath) {
            m_host.AddLog(kExpPathTooLongLog, LOG_WARNING);
            return;
        }
        m_requests->List(child);
        return;
    }
    // A file row goes through the download checks one file at a time.
    DownloadRow(row);
}

std::optional<std::pair<bool, int>> CExplorerPresenter::OnColumnClick(int column) {
    // The root view and unknown columns give nullopt, and no flag changes.
    if (m_rootView || column < 0 || column >= static_cast<int>(s_sortFlags.size()))
        return std::nullopt;
    // Each click flips the column's flag, so clicks alternate the direction. The flags start
    // false, so the first click sets true, and they are shared by every presenter.
    s_sortFlags[static_cast<std::size_t>(column)] = !s_sortFlags[static_cast<std::size_t>(column)];
    return std::make_pair(s_sortFlags[static_cast<std::size_t>(column)], SortKind(column));
}

int CExplorerPresenter::SortKind(int column) {
    // The size column sorts as sizes, the others as text.
    return column == 2 ? CListSortHelper::kSize : CListSortHelper::kText;
}

bool CExplorerPresenter::SortFlag(int column) {
    return column >= 0 && column < static_cast<int>(s_sortFlags.size()) && s_sortFlags[static_cast<std::size_t>(column)];
}

void CExplorerPresenter::QueueFileRow(int row) {
    std::uint32_t address = 0;
    std::uint16_t port = 0;
    // The file is queued only when the peer's address is known, either cached from the browse
    // start or found in the server list.
    if (!PeerEndpoint(m_serverId, &address, &port)) {
        m_host.AddLog(kExpNotListedLog, LOG_INFO);
        return;
    }
    m_host.QueueDownload(m_serverId, m_currentPath, RowName(row), static_cast<std::int64_t>(RowSize(row)), address,
                         port);
}

std::optional<int> CExplorerPresenter::TransferFolderBits(int right, const char* rootLog, const char* invalidLog,
                                                          const char* noRightLog) {
    std::string top;
    // The root and invalid paths each log their own message. A folder path yields its share name
    // in top.
    const EExplorerPath kind = ExpClassifyPath(m_currentPath, &top);
    if (kind == EExplorerPath::Root) {
        m_host.AddLog(rootLog, LOG_WARNING);
        return std::nullopt;
    }
    if (kind == EExplorerPath::Invalid) {
        m_host.AddLog(invalidLog, LOG_WARNING);
        return std::nullopt;
    }
    // A share not in the cache gets right itself as its bits, so the check below passes for it.
    const int bits = TopFolderBits(top, right);
    if (!(bits & right)) {
        m_host.AddLog(noRightLog, LOG_WARNING);
        return std::nullopt;
    }
    return bits;
}

void CExplorerPresenter::DownloadSelected(const std::vector<int>& rows) {
    if (!TransferFolderBits(kExpRightDownload, kExpRootFolderDownloadLog, kExpBadPathLog, kExpNoDownloadRightLog))
        return;
    // A single selected folder starts a folder download rather than a file download, and ".." is
    // ignored.
    if (rows.size() == 1 && RowIsFolder(rows[0])) {
        const std::string name = RowName(rows[0]);
        if (name == "..")
            return;
        // A listing still gathering is finished first, since m_folder holds only one folder
        // download.
        if (m_folder.step == EFolderStep::Listing)
            FinishFolderListing();
        const std::string path = ChildPath(name);
        if (m_requests->FolderSummary(path) < 0) {
            m_host.AddLog(ExpFolderDownloadFailedLog(path), LOG_WARNING);
            return;
        }
        // The pending state records the session generation and the peer, so answers from another
        // session or request are ignored and the files go to the right peer.
        m_folder = CPendingFolder{};
        m_folder.step = EFolderStep::Summary;
        m_folder.generation = m_requests->Generation();
        m_folder.peerId = m_serverId;
        m_folder.path = path;
        return;
    }
    // The selected files go as one request, in list order; the host stops
    // it at the first harmful name. Only the first name is looked up here,
    // so that a refused first file is said at once: the rest are checked,
    // decided and stored off this thread.
    std::vector<CFolderDownloadFile> files;
    // Folder rows and rows outside the list are skipped. If no file is left, nothing happens and
    // nothing is logged.
    for (int row : rows)
        if (row >= 0 && row < m_list.rowCount() && !RowIsFolder(row))
            files.push_back({m_currentPath, RowName(row), static_cast<std::int64_t>(RowSize(row))});
    if (files.empty())
        return;
    if (NameHasBadWord(g_pBadWordDB, files.front().name)) {
        m_host.AddLog(HarmfulNameLog(files.front().name), LOG_WARNING);
        return;
    }
    std::uint32_t address = 0;
    std::uint16_t port = 0;
    if (!PeerEndpoint(m_serverId, &address, &port)) {
        m_host.AddLog(kExpNotListedLog, LOG_INFO);
        return;
    }
    // Page 4 comes from the host once something was queued.
    m_host.QueueDownloads(m_serverId, files, address, port);
}

void CExplorerPresenter::DownloadRow(int row) {
    const std::optional<int> bits =
        TransferFolderBits(kExpRightDownload, kExpRootTransferLog, kExpBadRequestPathLog, kExpNoDownloadRightLog);
    if (!bits)
        return;
    // A single file download also checks the adult bit, which DownloadSelected does not check.
    if (AdultRefused(*bits)) {
        m_host.AddLog(kExpAdultFolderLog, LOG_INFO);
        return;
    }
    const std::string name = RowName(row);
    if (NameHasBadWord(g_pBadWordDB, name)) {
        m_host.AddLog(HarmfulNameLog(name), LOG_WARNING);
        return;
    }
    QueueFileRow(row);
}

void CExplorerPresenter::UploadFile() {
    if (!TransferFolderBits(kExpRightUpload, kExpRootTransferLog, kExpInvalidPathLog, kExpNoUploadRightLog))
        return;
    // The path is read once the picker is closed: nothing is held across it.
    const std::string serverId = m_serverId;
    const std::string folder = m_currentPath;
    const std::optional<std::string> chosen = m_host.ChooseFile(kExpUploadDialogTitle, "");
    if (!chosen)
        return;
    struct stat st {};
    // Only an existing regular file with a size above zero goes on.
    if (stat(chosen->c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0)
        return; // not a readable regular file, or empty: nothing is said
    // The file is opened and closed again only to prove it can be read.
    if (FILE* file = std::fopen(chosen->c_str(), "rb"))
        std::fclose(file);
    else
        return;
    std::uint32_t address = 0;
    std::uint16_t port = 0;
    if (!PeerEndpoint(serverId, &address, &port)) {
        m_host.AddLog(kExpNotListedLog, LOG_INFO);
        return;
    }
    m_host.QueueUpload(serverId, folder, *chosen, static_cast<std::int64_t>(st.st_size), address, port);
}

CExplorerMenuStates CExplorerPresenter::MenuStates(int clickedRow, const std::vector<int>& selectedRows) const {
    CExplorerMenuSituation s;
    // A row under the cursor with an empty selection counts as one selected row.
    s.rowUnderCursor = clickedRow >= 0 && clickedRow < m_list.rowCount();
    s.rootView = m_rootView;
    s.selectedRows = static_cast<int>(selectedRows.size());
    if (s.selectedRows == 0 && s.rowUnderCursor)
        s.selectedRows = 1;
    std::string top;
    s.pathClass = ExpClassifyPath(m_currentPath, &top);
    if (s.rowUnderCursor) {
        s.folderRow = RowIsFolder(clickedRow);
        s.dotDotRow = RowName(clickedRow) == "..";
        // In the root view the rights are the clicked share's; inside a folder they are the
        // current top share's. A share not in the cache leaves bits empty.
        s.bits = m_rootView ? Rights(RowName(clickedRow)) : Rights(top);
    }
    return ExplorerMenuStates(s);
}

void CExplorerPresenter::RunMenuCommand(int command, const std::vector<int>& rows) {
    switch (command) {
    case CMD_EXP_DOWNLOAD: DownloadSelected(rows); break;
    case CMD_EXP_UPLOAD: UploadFile(); break;
    case CMD_EXP_UP: GoUp(); break;
    case CMD_EXP_REFRESH: Refresh(); break;
    case CMD_EXP_FRIEND: m_host.OpenFriendManager(0, m_serverId); break;
    case CMD_EXP_DENY: m_host.OpenFriendManager(1, m_serverId); break;
    case CMD_EXP_NOTE: m_host.OpenNoteDialog(1, m_serverId, ""); break;
    case CMD_EXP_FILE_LINK:
    case CMD_EXP_FILE_LINK_HTML: {
        // A file link is made only from the first selected row, and only when it is a file.
        if (rows.empty() || RowIsFolder(rows[0]))
            return;
        const std::string name = RowName(rows[0]);
        const auto size = static_cast<std::int64_t>(RowSize(rows[0]));
        m_ui.CopyText(command == CMD_EXP_FILE_LINK ? MakeFileLink(m_serverId, m_currentPath, name, size)
                                                   : MakeFileLinkHtml(m_serverId, m_currentPath, name, size));
        break;
    }
    case CMD_EXP_SERVER_LINK:
    case CMD_EXP_SERVER_LINK_HTML:
        // A server link needs any selected row, though only the server ID goes into it.
        if (!rows.empty())
            m_ui.CopyText(command == CMD_EXP_SERVER_LINK ? MakeServerLink(m_serverId) : MakeServerLinkHtml(m_serverId));
        break;
    default: break;
    }
}

// ------------------------------------------------------------ folder download

bool CExplorerPresenter::PeerEndpoint(const std::string& peerId, std::uint32_t* address, std::uint16_t* port) const {
    // The peer browsed now uses the endpoint recorded at browse start. Any other ID is looked up
    // in the server list, and an ID not found there gives false, leaving address and port
    // untouched.
    if (!m_peerId.empty() && peerId == m_peerId) {
        *address = m_peerAddress;
        *port = m_peerPort;
        return true;
    }
    const std::optional<CServerAddress> server =
        g_pServerList ? FindServerAddress(*g_pServerList, peerId) : std::nullopt;
    if (!server)
        return false;
    *address = server->address;
    *port = server->tcpPort;
    return true;
}

std::optional<CFolderDialogInput> CExplorerPresenter::TakeSummaryAnswer(const CBrowseReport& r) {
    // Only the answer to the request this page made opens the dialog.
    if (m_folder.step != EFolderStep::Summary || r.generation != m_folder.generation || r.path != m_folder.path)
        return std::nullopt;
    // Moving to Dialog before the dialog opens means any later summary answer fails the step
    // check.
    m_folder.step = EFolderStep::Dialog;
    CFolderDialogInput input;
    input.remoteFolder = m_folder.path;
    input.downloadFolder = g_szDownloadPath.Get();
    return input;
}

void CExplorerPresenter::OnFolderSummary(const CBrowseReport& r) {
    std::optional<CFolderDialogInput> answer = TakeSummaryAnswer(r);
    if (!answer)
        return;
    CFolderDialogInput& input = *answer;
    input.files = r.current;
    input.folders = r.limit;
    // An unsigned total above INT64_MAX is clamped to INT64_MAX.
    input.totalBytes = static_cast<std::int64_t>(std::min<std::uint64_t>(r.size, INT64_MAX));
    const std::optional<std::string> target = m_ui.RunFolderDialog(input);
    // The dialog ran its own event loop: the session may have ended, or the
    // request may have been replaced, meanwhile.
    if (m_folder.step != EFolderStep::Dialog)
        return;
    const std::string path = m_folder.path;
    // A cancelled dialog drops the pending download without a log.
    if (!target) {
        m_folder = CPendingFolder{};
        return;
    }
    // The download is refused with a log if the session ended while the dialog was open, a new
    // session began, or the session is no longer open.
    if (m_folder.sessionEnded || m_requests->Generation() != m_folder.generation || !m_requests->SessionOpen()) {
        m_folder = CPendingFolder{};
        m_host.AddLog(ExpFolderDownloadFailedLog(path), LOG_WARNING);
        return;
    }
    if (m_requests->FileList(path, *target) < 0) {
        m_folder = CPendingFolder{};
        m_host.AddLog(ExpFolderDownloadFailedLog(path), LOG_WARNING);
        return;
    }
    m_folder.target = *target;
    m_folder.step = EFolderStep::Listing;
    // The peer answers one request after the other: the status answer asked
    // for now comes once the whole listing has come.
    if (m_requests->ServerStatus() >= 0)
        m_folder.endAnswer = ++m_statusSent;
    // The listing expects as many files as the summary reported, so Full can end it without
    // waiting for the status answer.
    m_listing.Begin(path, *target, r.current);
    m_host.AddLog(ExpFolderDownloadLog(path), LOG_INFO);
    if (m_listing.Full())
        FinishFolderListing(); // an empty folder: nothing to wait for
}

void CExplorerPresenter::OnFolderSummaryRefused(const CBrowseReport& r) {
    std::optional<CFolderDialogInput> input = TakeSummaryAnswer(r);
    if (!input)
        return;
    input->refusal = ExpFolderSummaryRefusal(static_cast<int>(r.number));
    m_ui.RunFolderDialog(*input);
    // The pending download is reset only if nothing changed its step while the dialog was open.
    if (m_folder.step == EFolderStep::Dialog)
        m_folder = CPendingFolder{};
}

void CExplorerPresenter::OnFolderFile(const CBrowseReport& r) {
    if (m_folder.step != EFolderStep::Listing || r.generation != m_folder.generation)
        return;
    // Both texts are the peer's: they must name a folder below the download
    // folder and a file inside a share before they count at all.
    if (!SplitPeerName(r.localFolder, EPeerName::LocalFolder) || !SplitPeerName(r.path, EPeerName::RemoteFile))
        return;
    // Each file that passes adds its size, its local folder and its remote path to the listing.
    m_listing.Add(r.size, r.localFolder, r.path);
    if (m_listing.Full())
        FinishFolderListing();
}

void CExplorerPresenter::OnStatusAnswer() {
    ++m_statusAnswered;
    // The listing ends once the answers counted reach the number given to the status request sent
    // after the file list.
    if (m_folder.step == EFolderStep::Listing && m_folder.endAnswer != 0 && m_statusAnswered >= m_folder.endAnswer)
        FinishFolderListing();
}

void CExplorerPresenter::EndFolderSession() {
    switch (m_folder.step) {
    case EFolderStep::None: break;
    case EFolderStep::Summary: m_folder = CPendingFolder{}; break;
    // With the dialog open, the session's end is only marked. OnFolderSummary reads the mark after
    // the dialog closes and refuses the download with a log.
    case EFolderStep::Dialog: m_folder.sessionEnded = true; break;
    // A listing cut short still queues the files gathered so far.
    case EFolderStep::Listing: FinishFolderListing(); break;
    }
}

void CExplorerPresenter::FinishFolderListing() {
    // The pending state is copied and cleared before the host is called, so the page is ready for
    // a new folder download whatever happens next.
    const CPendingFolder folder = m_folder;
    m_folder = CPendingFolder{};
    const std::vector<CFolderDownloadFile> files = m_listing.Finish();
    // An empty listing queues nothing and logs nothing.
    if (files.empty())
        return;
    std::uint32_t address = 0;
    std::uint16_t port = 0;
    if (!PeerEndpoint(folder.peerId, &address, &port)) {
        m_host.AddLog(kExpNotListedLog, LOG_INFO);
        return;
    }
    m_host.QueueFolderDownload(folder.peerId, files, address, port);
}

} // namespace velodar

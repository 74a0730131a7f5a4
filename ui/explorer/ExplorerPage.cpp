/*
 * Builds the explorer page's widgets at fixed pixel positions and forwards every user action to
 * the presenter, which holds all browse state. Browse reports come in through the IBrowseReceiver
 * methods and go to the presenter; after each report or action, Sync copies the presenter's state
 * back into the buttons, ID field, path line, list columns and tree selection. The tree subclass
 * marks which current-item changes came from the mouse or keys, so the selection Sync sets does
 * not trigger a second listing request. The page also serves as the presenter's IExplorerUi for
 * questions, the folder dialog, the notice and the clipboard when no other is given.
 */
#include "ui/explorer/ExplorerPage.h"

#include "controls/skin/PlainText.h"

#include "controls/skin/AppMessageBox.h"
#include "ui/notes/NoticePopup.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QStyle>
#include <QVBoxLayout>

#include "controls/report/ColumnFitter.h"
#include "controls/report/ListCtrlEx.h"
#include "controls/skin/FlatEdit.h"
#include "controls/skin/HtmlStatic.h"
#include "controls/skin/SkinButton.h"
#include "controls/skin/SplitterStatic.h"
#include "engine/core/EventSink.h"
#include "ui/explorer/ExplorerPathLine.h"
#include "ui/explorer/FolderDownloadDlg.h"
#include "ui/settings/ShareTexts.h"
#include "ui/login/HistoryDlg.h"
#include "ui/main/GuiQuestions.h"
#include "ui/pages/PageLook.h"
#include "ui/pages/TransferPageParts.h"

namespace velodar {

namespace {

// The header row is this tall, and the tool row starts at this y.
constexpr int kHeaderHeight = 26;
// The header row and the tool row are each 26 pixels tall, so the tree, splitter and list begin at
// y 52.
constexpr int kListTop = 52;
constexpr int kSplitterWidth = 3;

// The pictures of a button: normal, pressed, hover, disabled.
struct CButtonPictures {
    int normal, pressed, hover, disabled;
};
constexpr CButtonPictures kConnectPictures{1410, 1411, 1412, 1413};
constexpr CButtonPictures kDisconnectPictures{1414, 1415, 1416, 1417};
constexpr CButtonPictures kToolPictures[4] = {
    {1418, 1419, 1420, 1421}, {1422, 1423, 1424, 1425}, {1426, 1427, 1428, 1429}, {1430, 1431, 1432, 1433}};
constexpr CButtonPictures kNoticePictures{1434, 1435, 1436, 1437};
constexpr CButtonPictures kBoardPictures{1438, 1439, 1440, 1441};

// Each skin button is built the same way: its four pictures, an object name to find it by, and its
// caption as the accessible name.
CSkinButton* MakeButton(QWidget* parent, const CButtonPictures& p, const char* name, const char* caption) {
    auto* button = new CSkinButton(SkinButtonKind::Push, parent);
    button->SetBitmaps(p.normal, p.pressed, p.hover, p.disabled, 0);
    button->setObjectName(QString::fromLatin1(name));
    button->setAccessibleName(QString::fromUtf8(caption));
    return button;
}

} // namespace

// The flag is raised only while the base class handles the press, so a currentChanged that the
// press causes counts as the user's. A setCurrentIndex made elsewhere finds the flag down.
void CExplorerTree::mousePressEvent(QMouseEvent* e) {
    m_byUser = true;
    QTreeView::mousePressEvent(e);
    m_byUser = false;
}

void CExplorerTree::keyPressEvent(QKeyEvent* e) {
    m_byUser = true;
    QTreeView::keyPressEvent(e);
    m_byUser = false;
}

// The base class runs first so the view is up to date; only user-made changes are passed on.
void CExplorerTree::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTreeView::currentChanged(current, previous);
    if (m_byUser)
        emit userCurrentChanged(current);
}

// With no ui given, the presenter talks back to this page. With no requests given, the presenter
// makes its own requests over the core's browser.
CServerExplorerDlg::CServerExplorerDlg(IPageHost& host, IExplorerUi* ui, IBrowseRequests* requests, QWidget* parent)
    : CPage(parent), m_presenter(host, ui ? *ui : static_cast<IExplorerUi&>(*this), requests) {
    setObjectName(QStringLiteral("explorerPage"));
    setFont(PageFont(QStringLiteral("굴림"), 12));
    m_headerFont = PageFont(QStringLiteral("굴림"), 12);
    m_toolbar.LoadFromResource(1304);
    m_statusPicture.LoadFromResource(376);

    m_idLabel = new CHtmlStatic(this);
    m_idLabel->SetText(QStringLiteral("아이디"));
    m_idLabel->SetBkColor(Qt::white);
    m_id = new CFlatEdit(this);
    m_id->setObjectName(QStringLiteral("idEdit"));
    // Return in the ID field connects only while no session is up; once connected, the field is
    // read-only.
    connect(m_id, &QLineEdit::returnPressed, this, [this] {
        if (!m_presenter.Connected())
            ConnectById();
    });
    m_connect = MakeButton(this, kConnectPictures, "connectButton", "접속");
    m_disconnect = MakeButton(this, kDisconnectPictures, "disconnectButton", "연결 끊기");
    connect(m_connect, &QAbstractButton::clicked, this, &CServerExplorerDlg::ConnectById);
    connect(m_disconnect, &QAbstractButton::clicked, this, [this] { m_presenter.Disconnect(); });
    m_history = new CHtmlStatic(this);
    // The link sends the app command HISTORY to OnAppCommand, which opens the history dialog.
    m_history->SetText(QStringLiteral("<A HREF=APP:HISTORY><FONT COLOR=#0000FF>History</FONT></A>"));
    m_history->SetBkColor(Qt::white);
    connect(m_history, &CHtmlStatic::appCommand, this, &CServerExplorerDlg::OnAppCommand);

    m_pathLine = new CExplorerPathLine(this);
    m_pathLine->setObjectName(QStringLiteral("pathLine"));
    // The path line paints its own grey background (it fills its background automatically), so its
    // palette sets the colour.
    QPalette pathColours = m_pathLine->palette();
    pathColours.setColor(QPalette::Window, QColor(205, 205, 203));
    pathColours.setColor(QPalette::WindowText, Qt::black);
    m_pathLine->setPalette(pathColours);

    m_help = new CSkinButton(SkinButtonKind::Push, this);
    m_help->setObjectName(QStringLiteral("helpButton"));
    m_help->SetBitmaps(214, 1253, 1254, 0, 0, 0, 0, 0, 4);
    connect(m_help, &QAbstractButton::clicked, this, [this] { m_presenter.Help(); });
    const char* toolNames[4] = {"uploadButton", "downloadButton", "upButton", "refreshButton"};
    const char* toolCaptions[4] = {"업로드", "다운로드", "위로", "새로고침"};
    // The order here matches the order of toolNames and kToolPictures, and it is the index order
    // of ToolButton.
    const int toolCommands[4] = {CMD_EXP_UPLOAD, CMD_EXP_DOWNLOAD, CMD_EXP_UP, CMD_EXP_REFRESH};
    for (int i = 0; i < 4; ++i) {
        m_tools[i] = MakeButton(this, kToolPictures[i], toolNames[i], toolCaptions[i]);
        const int command = toolCommands[i];
        // The command is copied into the lambda because the loop's variable does not outlive the
        // loop.
        connect(m_tools[i], &QAbstractButton::clicked, this, [this, command] { RunCommand(command); });
    }
    m_notice = MakeButton(this, kNoticePictures, "noticeButton", "공지");
    m_board = MakeButton(this, kBoardPictures, "boardButton", "BBS");
    connect(m_notice, &QAbstractButton::clicked, this, [this] { m_presenter.Notice(); });
    connect(m_board, &QAbstractButton::clicked, this, [this] { m_presenter.Board(); });

    m_tree = new CExplorerTree(this);
    m_tree->setItemDelegate(new CShownTextDelegate(m_tree));
    m_tree->setObjectName(QStringLiteral("folderTree"));
    m_tree->setModel(&m_presenter.Tree());
    m_tree->setHeaderHidden(true);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    // Deep folders stay reachable in the narrow pane: the column is as wide
    // as its widest item and the tree scrolls sideways, nothing is cut.
    m_tree->header()->setStretchLastSection(false);
    m_tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_tree->setTextElideMode(Qt::ElideNone);
    m_tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // A user's pick asks the presenter for that folder's listing. Sync(false) then leaves the tree
    // alone, so the current item the user just set is not moved back while the answer is on its
    // way.
    connect(m_tree, &CExplorerTree::userCurrentChanged, this, [this](const QModelIndex& current) {
        m_presenter.OnTreeUserSelect(current);
        Sync(false);
    });

    m_list = new CListCtrlEx(this);
    m_list->setObjectName(QStringLiteral("entryList"));
    m_list->setModel(&m_presenter.List());
    // Only the name has an icon: the kind keeps its right alignment.
    m_list->SetSmallIcons(true, 1);
    m_list->SetShowSelAlways(true);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->header()->setSectionsClickable(true);
    m_list->header()->setSectionsMovable(false);
    // The fitter starts with no widths; Sync sets them the first time it runs and again whenever
    // the view switches between the root and a folder.
    m_columns = CColumnFitter::Attach(*m_list, {});
    connect(m_list->header(), &QHeaderView::sectionClicked, this, &CServerExplorerDlg::SortColumn);
    // A double click may change the folder or queue a download, so the page is synced afterwards.
    connect(m_list, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        m_presenter.OnListDoubleClick(index.row());
        Sync();
    });
    // A click on empty space passes row -1. A null menu means the presenter refused the menu and
    // the reason is already logged. Each action's data is its command id, and closing the menu
    // without a choice does nothing.
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex index = m_list->indexAt(at);
        std::unique_ptr<QMenu> menu = BuildListMenu(index.isValid() ? index.row() : -1);
        if (!menu)
            return;
        if (QAction* chosen = menu->exec(m_list->viewport()->mapToGlobal(at)))
            RunCommand(chosen->data().toInt());
    });

    m_splitter = new CSplitterStatic(this);
    connect(m_splitter, &CSplitterStatic::moved, this, [this](int, int delta) {
        // The tree keeps at least 40 pixels, and the list keeps at least 80 pixels plus the
        // splitter. For example, with width 600, tree 213 and delta 400, the tree width becomes
        // min(520, 613) = 520. If the page is narrower than 120, the outer max still gives 40.
        m_treeWidth = std::max(40, std::min(width() - 80, m_treeWidth + delta));
        Layout();
        repaint();
    });

    // Children are placed first, then the presenter's starting state is shown (disconnected,
    // no-server path text).
    Layout();
    Sync();
}

CServerExplorerDlg::~CServerExplorerDlg() = default;

void CServerExplorerDlg::OnBrowseReport(const CBrowseReport& report) {
    m_presenter.OnBrowseReport(report);
    Sync();
}

void CServerExplorerDlg::OnBrowseReports(const std::vector<CBrowseReport>& reports) {
    m_presenter.OnBrowseReports(reports);
    Sync();
}

// Only the peer's endpoint is recorded; nothing shown changes, so no Sync follows.
void CServerExplorerDlg::OnBrowseStarting(std::uint32_t address, std::uint16_t port, const std::string& userId) {
    m_presenter.OnBrowseStarting(address, port, userId);
}

// The connection state decides each control: connect or disconnect enabled, the ID read-only while
// connected, and notice and board enabled only when connected and the presenter allows them.
void CServerExplorerDlg::Sync(bool selectTree) {
    const bool connected = m_presenter.Connected();
    m_connect->setEnabled(!connected);
    m_disconnect->setEnabled(connected);
    m_id->setReadOnly(connected);
    m_notice->setEnabled(connected && m_presenter.NoticeEnabled());
    m_board->setEnabled(connected && m_presenter.BoardEnabled());
    // The path line is set only when the text differs, so its tooltip and elision are not rebuilt
    // on every Sync.
    if (m_pathLine->FullText() != m_presenter.PathLine())
        m_pathLine->SetLine(m_presenter.PathLine(), QString::fromUtf8(kExpPathCaption));
    // The field is written only for a new, non-empty ID from the presenter, so an ID the user
    // typed is not overwritten on later syncs.
    if (!m_presenter.EditId().empty() && m_presenter.EditId() != m_shownEditId) {
        m_shownEditId = m_presenter.EditId();
        SetIdField(m_shownEditId);
    }
    const bool root = m_presenter.RootView();
    // The columns are set up on the first sync and then only when the view switches between the
    // share root and a folder. Within one kind of view the user's column widths stay.
    if (!m_columnsSet || root != m_columnsRoot) {
        m_columnsSet = true;
        m_columnsRoot = root;
        // The window's widths; kinds, sizes and rights read whole first, the
        // name gives way for them and takes the room left; the root's
        // descriptions widen once the folder names read whole.
        if (root)
            m_columns->SetColumns({{170, true, true}, {250, false, false, true}, {130}});
        else
            m_columns->SetColumns({{350, true, true}, {70}, {100}});
    }
    // The page's own selection of the current folder: the tree tells the
    // user's changes apart, so this requests nothing.
    const QModelIndex current = m_presenter.CurrentTreeIndex();
    // Every ancestor is expanded so the item can show. The current index is set only if it
    // differs, and because m_byUser is down here no new request goes out.
    if (selectTree && current.isValid()) {
        for (QModelIndex at = current; at.isValid(); at = at.parent())
            m_tree->expand(at);
        if (m_tree->currentIndex() != current)
            m_tree->selectionModel()->setCurrentIndex(current, QItemSelectionModel::ClearAndSelect);
        ShowTreeItem(current);
    }
    // Only the header strip is repainted, where the upload counters are drawn.
    update(0, 0, width(), kHeaderHeight);
}

// The first scrollTo brings the row into view vertically at once; the sideways adjustment waits
// for the next event loop turn.
void CServerExplorerDlg::ShowTreeItem(const QModelIndex& index) {
    m_tree->scrollTo(index);
    // Once the tree has laid out the rows just added: the column's new width
    // and a vertical scroll bar that came with them change the room.
    const QPersistentModelIndex item(index);
    // A persistent index is used because the tree may be cleared before the timer fires; the
    // callback then does nothing.
    QTimer::singleShot(0, m_tree, [this, item] {
        if (!item.isValid())
            return;
        // The column as wide as its widest item now, the deepest one just
        // added included: the tree clips a name at its column's end.
        m_tree->header()->resizeSections(QHeaderView::ResizeToContents);
        m_tree->scrollTo(item);
        // Sideways too: the item's name in sight, its start first, clear of
        // a vertical scroll bar even one that has yet to appear.
        const QRect r = m_tree->visualRect(item);
        // Its icon, margins and name as the tree paints them.
        const int end = r.left() + m_tree->sizeHintForIndex(item).width();
        QScrollBar* vertical = m_tree->verticalScrollBar();
        // When the vertical bar is hidden, its width is kept free anyway, so the name stays clear
        // even if the bar appears later.
        const int room = m_tree->viewport()->width() -
                         (vertical->isVisible() ? 0 : style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, vertical));
        QScrollBar* bar = m_tree->horizontalScrollBar();
        // An item starting left of the view scrolls left by that amount. One ending past the room
        // scrolls right by the overflow, but no more than its left edge, so its start stays in
        // sight. For example, left 30, end 300, room 250: the shift is min(50, 30) = 30.
        if (r.left() < 0)
            bar->setValue(bar->value() + r.left());
        else if (end > room)
            bar->setValue(bar->value() + std::min(end - room, r.left()));
    });
}

// The selection model gives rows in selection order; sorting puts them in list order for the
// presenter.
std::vector<int> CServerExplorerDlg::SelectedRows() const {
    std::vector<int> rows;
    for (const QModelIndex& index : m_list->selectionModel()->selectedRows())
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

// The presenter decides, from the clicked row and the selection, whether there is a menu and which
// items are enabled or default. A refusal is logged as a warning and yields null.
std::unique_ptr<QMenu> CServerExplorerDlg::BuildListMenu(int clickedRow) {
    const CExplorerMenuStates states = m_presenter.MenuStates(clickedRow, SelectedRows());
    if (!states.show) {
        m_presenter.Host().AddLog(states.log, LOG_WARNING);
        return nullptr;
    }
    auto menu = std::make_unique<QMenu>(this);
    menu->setObjectName(QStringLiteral("ServerExplorerFileList"));
    // The item states are indexed in parallel with kExplorerMenuOrder, so items[i] belongs to the
    // i-th command.
    for (std::size_t i = 0; i < kExplorerMenuOrder.size(); ++i) {
        const int command = kExplorerMenuOrder[i];
        // A separator goes before each of these three commands, splitting the menu into groups.
        if (command == CMD_EXP_FRIEND || command == CMD_EXP_FILE_LINK || command == CMD_EXP_NOTE)
            menu->addSeparator();
        QAction* action = menu->addAction(QString::fromUtf8(ExplorerCommandText(command)));
        action->setData(command);
        action->setEnabled(states.items[i].enabled);
        if (states.items[i].isDefault)
            menu->setDefaultAction(action);
    }
    return menu;
}

// Used by the tool buttons, menu choices and app commands alike; a Sync always follows.
void CServerExplorerDlg::RunCommand(int command) {
    m_presenter.RunMenuCommand(command, SelectedRows());
    Sync();
}

// After a refused login or an ID not in the server list, the text is selected so the user can
// retype it. Focus returns to the field in every case.
void CServerExplorerDlg::ConnectById() {
    const CExplorerPresenter::EConnect result = m_presenter.ConnectById(IdFieldValue());
    if (result == CExplorerPresenter::EConnect::AskedLogin || result == CExplorerPresenter::EConnect::NotListed)
        m_id->selectAll();
    m_id->setFocus();
    Sync();
}

// The presenter flips the column's direction flag. It returns nothing in the root view or for an
// unknown column, and then the list stays as it is.
void CServerExplorerDlg::SortColumn(int column) {
    const auto sort = m_presenter.OnColumnClick(column);
    if (!sort)
        return;
    m_presenter.List().Sort(column, sort->first, sort->second);
}

// Commands other than these five are ignored.
void CServerExplorerDlg::OnAppCommand(const QString& command) {
    if (command == QLatin1String("HISTORY"))
        OpenHistory();
    else if (command == QLatin1String("SERVEREXPLORER_DOWNLOAD"))
        RunCommand(CMD_EXP_DOWNLOAD);
    else if (command == QLatin1String("SERVEREXPLORER_UPLOAD"))
        RunCommand(CMD_EXP_UPLOAD);
    else if (command == QLatin1String("SERVEREXPLORER_UPPATH"))
        RunCommand(CMD_EXP_UP);
    else if (command == QLatin1String("SERVEREXPLORER_REFRESHLIST"))
        RunCommand(CMD_EXP_REFRESH);
}

// A history pick replaces the ID field's contents and connects at once. A cancelled dialog changes
// nothing.
void CServerExplorerDlg::OpenHistory() {
    CHistoryDlg dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    SetIdField(dialog.SelectedUserId().toStdString());
    ConnectById();
}

// The raw ID is kept beside the shown text, because ShownText may alter characters and the raw ID
// could not be read back from the field.
void CServerExplorerDlg::SetIdField(const std::string& userId) {
    m_fieldId = userId;
    m_id->setText(ShownText(QString::fromStdString(userId)));
}

// Both the raw ID and typed text are trimmed of surrounding white space before they are returned.
std::string CServerExplorerDlg::IdFieldValue() const {
    // The ID the program put there, as long as the field still shows it;
    // else what the user typed.
    const QString typed = m_id->text();
    if (!m_fieldId.empty() && typed == ShownText(QString::fromStdString(m_fieldId)))
        return QString::fromStdString(m_fieldId).trimmed().toStdString();
    return typed.trimmed().toStdString();
}

bool CServerExplorerDlg::AskYesNo(const std::string& text) {
    return AskAppYesNo(this, QString::fromStdString(text));
}

// A cancelled dialog gives nullopt; the presenter then drops the pending folder download.
std::optional<std::string> CServerExplorerDlg::RunFolderDialog(const CFolderDialogInput& input) {
    CFolderDownloadDlg dialog(input, this);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.TargetName();
}

void CServerExplorerDlg::ShowNotice(const std::string& text) {
    // The server's welcome text is the peer's HTML: the locked-down notice
    // popup shows it; its program links go where a handed-over link goes.
    ShowNoticePopup(text, onProgramLink, this);
}

void CServerExplorerDlg::CopyText(const std::string& text) {
    QApplication::clipboard()->setText(QString::fromStdString(text));
}

// Everything left of the path line has a fixed position. The notice, board and help buttons are
// anchored to the right edge, and the path line takes the width between them, w - 456 but at least
// 40 pixels.
void CServerExplorerDlg::Layout() {
    const int w = width();
    const int h = height();
    m_idLabel->setGeometry(4, 4, 36, 18);
    m_id->setGeometry(42, 3, 100, 20);
    m_connect->setGeometry(146, 2, 64, 22);
    m_disconnect->setGeometry(212, 2, 80, 22);
    m_history->setGeometry(296, 4, 52, 18);
    m_tools[0]->setGeometry(5, kHeaderHeight, 68, 26);
    m_tools[1]->setGeometry(73, kHeaderHeight, 81, 26);
    m_tools[2]->setGeometry(154, kHeaderHeight, 80, 26);
    m_tools[3]->setGeometry(234, kHeaderHeight, 77, 26);
    m_pathLine->setGeometry(316, kHeaderHeight + 3, std::max(40, w - 316 - 140), 20);
    m_notice->setGeometry(w - 136, kHeaderHeight + 2, 50, 22);
    m_board->setGeometry(w - 84, kHeaderHeight + 2, 50, 22);
    m_help->setGeometry(w - 28, kHeaderHeight + 2, 22, 22);
    m_tree->setGeometry(0, kListTop, m_treeWidth, std::max(0, h - kListTop));
    // The splitter sits against the tree's right edge, so moving it moves the boundary between
    // tree and list.
    m_splitter->Create(QRect(m_treeWidth, kListTop, kSplitterWidth, std::max(0, h - kListTop)), 1086);
    const int listLeft = m_treeWidth + kSplitterWidth;
    m_list->setGeometry(listLeft, kListTop, std::max(0, w - listLeft), std::max(0, h - kListTop));
}

// The status picture and counter text appear only while connected. The picture is drawn 5 pixels
// from the right edge, and the text begins 83 pixels in from the picture's left edge.
void CServerExplorerDlg::paintEvent(QPaintEvent* e) {
    (void)e;
    QPainter painter(this);
    PaintPageGround(painter, rect(), m_toolbar);
    if (m_presenter.Connected()) {
        const QSize picture = m_statusPicture.Size();
        if (!m_statusPicture.Image().isNull())
            painter.drawImage(QPoint(width() - picture.width() - 5, 0), m_statusPicture.Image());
        painter.setFont(m_headerFont);
        painter.setPen(Qt::black);
        const int x = width() - picture.width() + 78;
        painter.drawText(QRect(x, 8, std::max(0, width() - x), 16), Qt::AlignLeft | Qt::AlignTop,
                         m_presenter.StatusText());
    }
}

// The base class handles the resize first, then all children are placed again for the new size.
void CServerExplorerDlg::resizeEvent(QResizeEvent* e) {
    CPage::resizeEvent(e);
    Layout();
}


} // namespace velodar

/*
 * Builds and runs the online servers page: a channel box, a category pane, the server table over
 * CServerListModel, a share-only box and image buttons, at fixed positions. User actions go to the
 * presenter, which keeps channel, category and filter. Each change asks the view builder for a
 * view with a rising serial. OnViewBuilt applies only the newest view, refilling the captions if
 * any request since the last applied view wanted them, and updating the rows in place. m_filling
 * marks fills made by code, so list signals do not re-enter the selection handlers.
 */
#include "ui/servers/ServerListPage.h"

#include "controls/skin/PlainText.h"

#include "controls/skin/AppMessageBox.h"
#include "controls/skin/IconListMetrics.h"

#include "controls/skin/HtmlStatic.h"
#include "controls/skin/IconListBox.h"
#include "controls/report/ColumnFitter.h"
#include "ui/pages/PageLook.h"
#include "ui/pages/TransferPageParts.h"
#include "controls/skin/ResourceImages.h"
#include "controls/skin/SkinButton.h"
#include "ui/main/GuiQuestions.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QStyle>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QSignalBlocker>
#include <QTreeView>

#include <algorithm>

namespace velodar {

namespace {

constexpr int kTop = 52;
// The narrowest the category pane may be; the constructor widens it to fit the captions.
constexpr int kLeftWidth = 124;
const QColor kGrey(205, 205, 203);

QPixmap IconPixmap(int id, int size) {
    const QPixmap p(CResourceImages::Icon(id));
    if (p.isNull() || p.width() == size)
        return p;
    return p.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

// With no ui given, the page itself takes the presenter's questions and messages. The steps runner
// is made before SetSteps, so the presenter gets one that exists.
CServerListDlg::CServerListDlg(IPageHost& host, IServerListUi* ui, QWidget* parent)
    : CPage(parent), m_presenter(host, ui ? *ui : static_cast<IServerListUi&>(*this)) {
    m_steps = std::make_unique<CHeldFileSteps>(this);
    m_presenter.SetSteps(*m_steps);
    setObjectName(QStringLiteral("serverListPage"));
    m_banner.LoadFromResource(1304);

    m_title = new CHtmlStatic(this);
    m_title->SetBkColor(Qt::white);
    m_title->SetText(QStringLiteral("<B>서버 리스트</B>"));
    m_totals = new CHtmlStatic(this);
    m_totals->setObjectName(QStringLiteral("totals"));
    m_totals->SetBkColor(kGrey);
    m_totals->SetText(QString::fromUtf8(kTotalsStartText));

    m_channel = new QComboBox(this);
    m_channel->setObjectName(QStringLiteral("channel"));
    for (const char* name : kChannelNames)
        m_channel->addItem(QString::fromUtf8(name));
    m_channel->setCurrentIndex(0);
    // Connected after the items were added, so filling the box requests nothing; m_filling covers
    // later fills.
    connect(m_channel, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!m_filling && index >= 0)
            SelectChannel(index);
    });

    m_categories = new CIconListBox(this);
    m_categories->setObjectName(QStringLiteral("categories"));
    CImageList categoryImages(QSize(32, 32));
    for (int c = 0; c < kServerCategories; ++c)
        categoryImages.Add(IconPixmap(CategoryIcon(c), 32));
    m_categories->SetImageList(categoryImages);
    // The pane is as wide as the captions need to stay on one line with
    // four-digit counts in this desktop's font (its window named 124 pixels,
    // measured for a smaller font).
    {
        const QFontMetrics fm(m_categories->font());
        int widest = 0;
        for (int c = 0; c < kServerCategories; ++c)
            widest = std::max(widest, fm.boundingRect(QRect(0, 0, 1000, 100), Qt::TextExpandTabs | Qt::TextSingleLine,
                                                      QString::fromStdString(CategoryCaption(c, 9999)))
                                          .width());
        // The width is the widest caption with a count of 9999, plus the text offset after a
        // 32-pixel icon, the scroll bar, both frame edges and 4 spare pixels, and never less than
        // 124.
        m_leftWidth = std::max(kLeftWidth, widest + IconListMetrics::TextLeft(true, 32) +
                                               style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_categories) +
                                               2 * m_categories->frameWidth() + 4);
    }
    ShowCaptions();
    connect(m_categories, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!m_filling && row >= 0)
            SelectCategory(row);
    });

    m_list = new QTreeView(this);
    m_list->setItemDelegate(new CShownTextDelegate(m_list));
    m_list->setObjectName(QStringLiteral("serverList"));
    m_list->setModel(&m_model);
    m_list->setIconSize(QSize(16, 16));
    m_list->setUniformRowHeights(true);
    m_list->setAllColumnsShowFocus(true);
    // The selection keeps its colours while the list has no focus.
    QPalette selection = m_list->palette();
    selection.setColor(QPalette::Inactive, QPalette::Highlight, selection.color(QPalette::Active, QPalette::Highlight));
    selection.setColor(QPalette::Inactive, QPalette::HighlightedText,
                       selection.color(QPalette::Active, QPalette::HighlightedText));
    m_list->setPalette(selection);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setRootIsDecorated(false);
    // The view never sorts itself. Header clicks go to SortByColumn, which reorders the model, and
    // clickable sections keep sectionClicked coming.
    m_list->setSortingEnabled(false);
    m_list->header()->setSectionsClickable(true);
    m_list->header()->setSectionsMovable(false);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    // The window's widths; the owners' IDs, pings and times read whole
    // first, the title gives way for them and takes the room left.
    std::vector<CColumnFit> fits;
    for (int c = 0; c < SERVERS_COLUMNS; ++c)
        fits.push_back({ServerListColumn(c).width, c == 1, c == 0});
    CColumnFitter::Attach(*m_list, std::move(fits));
    connect(m_list->header(), &QHeaderView::sectionClicked, this, [this](int column) { SortByColumn(column); });
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The entries depend on whether a row lies under the click. The chosen action's data is
        // its command number, and closing the menu without a choice runs nothing.
        std::unique_ptr<QMenu> menu = BuildMenu(m_list->indexAt(at).isValid());
        if (QAction* chosen = menu->exec(m_list->viewport()->mapToGlobal(at)))
            RunCommand(chosen->data().toInt());
    });
    connect(m_list, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        const std::string id = UserIdOfRow(index.row());
        // A double click on a row without a user ID does nothing.
        if (!id.empty())
            m_presenter.ConnectServer(id);
    });

    m_share = new QCheckBox(QStringLiteral("공유가능 서버만 보임"), this);
    m_share->setObjectName(QStringLiteral("shareOnly"));
    m_share->setAutoFillBackground(true);
    QPalette grey = m_share->palette();
    grey.setColor(QPalette::Window, kGrey);
    m_share->setPalette(grey);
    connect(m_share, &QCheckBox::clicked, this, [this](bool on) { SetShareOnly(on); });

    const int bitmaps[4][3] = {{254, 255, 257}, {258, 259, 261}, {262, 263, 265}, {383, 384, 386}};
    const char* names[4] = {"connectButton", "refreshButton", "ownServerButton", "noteButton"};
    const char* captions[4] = {"접속하기", "목록 새로고침", "내 서버 접속", "쪽지 보내기"};
    for (int i = 0; i < 4; ++i) {
        m_buttons[i] = new CSkinButton(SkinButtonKind::Push, this);
        m_buttons[i]->setObjectName(QString::fromLatin1(names[i]));
        // The caption serves only as the accessible name; the face comes from the bitmaps.
        m_buttons[i]->setAccessibleName(QString::fromUtf8(captions[i]));
        m_buttons[i]->SetBitmaps(bitmaps[i][0], bitmaps[i][1], bitmaps[i][2], 0, 0, 0, 0, 0, 4);
    }
    // Connect goes through RunCommand like the menu entry, acting on the first selected row.
    connect(m_buttons[0], &QAbstractButton::clicked, this, [this] { RunCommand(CMD_SERVERS_CONNECT); });
    connect(m_buttons[1], &QAbstractButton::clicked, this, [this] { m_presenter.RequestList(); });
    connect(m_buttons[2], &QAbstractButton::clicked, this, [this] { m_presenter.ConnectOwnServer(); });
    connect(m_buttons[3], &QAbstractButton::clicked, this,
            [this] { m_presenter.SendNote(FirstSelectedUserId()); });
    m_help = new CSkinButton(SkinButtonKind::Push, this);
    m_help->setObjectName(QStringLiteral("helpButton"));
    m_help->SetBitmaps(214, 1253, 1254, 0, 0, 0, 0, 0, 4);
    connect(m_help, &QAbstractButton::clicked, this, [this] { m_presenter.Help(); });

    // The filter waits disabled while "registry.db" is held.
    m_share->setEnabled(false);
    // Runs once the stored filter has been read: it syncs and enables the box. It refreshes only
    // if the value differs and a view was already requested, since m_serial stays 0 until the
    // first request.
    m_presenter.LoadFilter([this] {
        const bool changed = m_share->isChecked() != m_presenter.ShareOnly();
        m_share->setChecked(m_presenter.ShareOnly());
        m_share->setEnabled(true);
        if (changed && m_serial != 0)
            Refresh();
    });
    resize(760, 365);
    Layout();
}

CServerListDlg::~CServerListDlg() = default;

// The top bar has fixed positions. Only the help button, the pane's height and the list follow the
// page's size, and each size is clamped at 0 for a tiny page.
void CServerListDlg::Layout() {
    const int w = width();
    const int h = height();
    m_title->setGeometry(5, 3, 110, 20);
    m_totals->setGeometry(124, 3, 150, 20);
    m_share->setGeometry(282, 3, 170, 20);
    m_channel->setGeometry(4, 28, 112, 22);
    const int buttonX[4] = {120, 196, 296, 386};
    const int buttonW[4] = {76, 100, 90, 86};
    for (int i = 0; i < 4; ++i)
        m_buttons[i]->setGeometry(buttonX[i], 26, buttonW[i], 26);
    m_help->setGeometry(w - 30, 29, 22, 22);
    m_categories->setGeometry(0, kTop, m_leftWidth, std::max(0, h - kTop));
    m_list->setGeometry(m_leftWidth, kTop, std::max(0, w - m_leftWidth), std::max(0, h - kTop));
}

void CServerListDlg::resizeEvent(QResizeEvent* e) {
    CPage::resizeEvent(e);
    Layout();
}


void CServerListDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    PaintPageGround(p, rect(), m_banner);
}

void CServerListDlg::ShowCaptions() {
    // Keeps the clear and the row set below from reaching SelectCategory.
    m_filling = true;
    m_categories->clear();
    const std::vector<std::string>& captions = m_presenter.Captions();
    // The program's own captions: "동영상\t(3)" shows a tab's gap.
    for (int c = 0; c < static_cast<int>(captions.size()); ++c)
        m_categories->AddOwnString(QString::fromStdString(captions[static_cast<size_t>(c)]), c);
    m_categories->setCurrentRow(m_presenter.Category());
    m_filling = false;
    m_totals->SetText(QString::fromStdString(m_presenter.Totals()));
}

void CServerListDlg::ShowRows() {
    // In place: the rows of servers still listed keep their selection and
    // the current row, and the views see no reset.
    m_model.SetRows(m_presenter.Rows());
}

void CServerListDlg::RequestView(bool captions) {
    // The wish for captions lasts until a view is applied, so a later category request does not
    // drop a channel request's wish.
    m_captionsWanted = m_captionsWanted || captions;
    CServerViewRequest request = m_presenter.ViewRequest();
    request.serial = ++m_serial;
    m_builder.Request(request);
}

void CServerListDlg::OnViewBuilt(CServerListView view) {
    // A newer request is on its way: only its view is shown.
    if (view.serial != m_serial)
        return;
    m_shownSerial = view.serial;
    // Example: a channel change sends serial 5 with captions, and a category click sends 6
    // without. View 5 is dropped, and view 6 is applied with captions, because the wish from 5 was
    // kept.
    const bool captions = m_captionsWanted;
    m_captionsWanted = false;
    m_presenter.Apply(view, captions);
    if (captions)
        ShowCaptions();
    ShowRows();
}

void CServerListDlg::Refresh() { RequestView(true); }

void CServerListDlg::SelectChannel(int channel) {
    if (m_channel->currentIndex() != channel) {
        // The blocker keeps this change made by code from re-entering SelectChannel.
        const QSignalBlocker quiet(m_channel);
        m_channel->setCurrentIndex(channel);
    }
    m_presenter.SetChannel(channel);
    // A channel change asks for the captions again; a category change only asks for rows.
    RequestView(true);
}

void CServerListDlg::SelectCategory(int category) {
    if (m_categories->currentRow() != category) {
        m_filling = true;
        m_categories->setCurrentRow(category);
        m_filling = false;
    }
    m_presenter.SetCategory(category);
    RequestView(false);
}

void CServerListDlg::SetShareOnly(bool on) {
    m_presenter.SetShareOnly(on);
    // The box shows what the presenter kept, which may differ from the click.
    m_share->setChecked(m_presenter.ShareOnly());
    Refresh();
}

void CServerListDlg::SortByColumn(int column) {
    if (column < 0 || column >= SERVERS_COLUMNS)
        return;
    // Each column keeps its own direction, and each click flips it.
    bool& ascending = m_ascending[static_cast<size_t>(column)];
    ascending = !ascending;
    m_model.SortByColumn(column, ascending);
}

std::string CServerListDlg::UserIdOfRow(int row) const { return m_model.UserIdOfRow(row); }

std::string CServerListDlg::FirstSelectedUserId() const {
    const QModelIndexList rows = SelectedRowsInOrder(*m_list);
    // Selected rows in view order; with no selection the ID is empty.
    return rows.isEmpty() ? std::string() : UserIdOfRow(rows.front().row());
}

std::unique_ptr<QMenu> CServerListDlg::BuildMenu(bool rowUnderClick) {
    return MenuOf(ServerListMenuStates(rowUnderClick), this);
}

void CServerListDlg::RunCommand(int command) {
    // The ID is copied before anything runs: the rows may be refilled while
    // a question is open.
    const std::string id = FirstSelectedUserId();
    m_presenter.RunCommand(command, id);
}

bool CServerListDlg::AskYesNo(const std::string& text) {
    return AskAppYesNo(this, QString::fromStdString(text));
}

void CServerListDlg::ShowMessage(const std::string& text) {
    ShowAppMessage(this, QString::fromStdString(text));
}

void CServerListDlg::CopyText(const std::string& text) {
    // Without a clipboard nothing is copied.
    if (QClipboard* clipboard = QApplication::clipboard())
        clipboard->setText(QString::fromStdString(text));
}

} // namespace velodar

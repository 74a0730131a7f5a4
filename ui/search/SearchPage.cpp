/*
 * Builds the search page's widgets in the constructor, places them at fixed positions in Layout,
 * and passes user actions to the CSearchPresenter member, while the presenter's reports come back
 * through the ISearchReports overrides. Results live in m_model and are shown by m_list. The
 * presenter only ever receives copies of the selected rows, taken in list order by SelectedRows.
 * m_searching is set only through SetSearchingMode, and it decides which of the search and cancel
 * buttons is enabled and whether Enter in the words box starts a search. When no other ISearchUi
 * is given, the page's private ISearchUi overrides supply the message boxes, the yes/no question
 * and the clipboard.
 */
#include "ui/search/SearchPage.h"

#include "controls/skin/AppMessageBox.h"
#include "controls/report/HistoryComboBox.h"
#include "controls/report/ColumnFitter.h"
#include "controls/report/ListCtrlEx.h"
#include "controls/report/ShadedProgressCtrl.h"
#include "controls/skin/FlatEdit.h"
#include "controls/skin/HtmlStatic.h"
#include "controls/skin/SkinButton.h"
#include "engine/store/AppDatabase.h"
#include "ui/main/GuiQuestions.h"
#include "ui/pages/PageLook.h"
#include "ui/pages/TransferPageParts.h"
#include "ui/settings/HeldFileSteps.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QSignalBlocker>

#include <algorithm>

namespace velodar {

namespace {

// Height of the two button rows above the list; Layout starts the list here and gives it the
// remaining height, clamped at zero.
constexpr int kListTop = 52;

// Makes a push skin button from three picture ids (normal, pressed, hover); the last two
// SetBitmaps slots stay 0. Tab focus only, so a mouse click does not take focus away from the
// words box.
CSkinButton* MakeButton(QWidget* parent, const char* name, const char* accessible, int normal, int pressed,
                        int hover) {
    auto* button = new CSkinButton(SkinButtonKind::Push, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAccessibleName(QString::fromUtf8(accessible));
    button->SetBitmaps(normal, pressed, hover, 0, 0);
    // The page's pictures have no disabled one: 검색 and 취소 take turns
    // being disabled, and each must look it.
    button->SetWashedOutWhenDisabled(true);
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

} // namespace

CFindFileDlg::CFindFileDlg(IPageHost& host, ISearchUi* ui, QWidget* parent)
    : CPage(parent), m_presenter(host, ui ? *ui : static_cast<ISearchUi&>(*this)) {
    setObjectName(QStringLiteral("searchPage"));
    m_band.LoadFromResource(1304);
    const QFont font = PageFont(QStringLiteral("돋움"), 12);
    setFont(font);

    m_title = new CHtmlStatic(this);
    m_title->SetText(QString::fromUtf8(kPageTitle));
    m_title->SetBkColor(Qt::white);
    m_link = new CHtmlStatic(this);
    m_link->setObjectName(QStringLiteral("monitorLink"));
    m_link->SetText(QString::fromUtf8(kMonitorLink));
    m_link->SetBkColor(Qt::white);
    connect(m_link, &CHtmlStatic::appCommand, this, &CFindFileDlg::OnLinkCommand);

    m_words = new CFlatEdit(this);
    m_words->setObjectName(QStringLiteral("searchWords"));
    m_words->setMaxLength(kWordBufferBytes - 1);
    // Enter searches only while no search runs, which is the same rule the disabled search button
    // gives the mouse.
    connect(m_words, &QLineEdit::returnPressed, this, [this] {
        if (!m_searching)
            OnSearch();
    });
    m_search = MakeButton(this, "searchButton", "검색", 266, 267, 268);
    m_cancel = MakeButton(this, "cancelButton", "취소", 269, 270, 271);
    connect(m_search, &QAbstractButton::clicked, this, &CFindFileDlg::OnSearch);
    connect(m_cancel, &QAbstractButton::clicked, this, &CFindFileDlg::OnCancel);

    m_extCheck = new QCheckBox(QStringLiteral("확장자"), this);
    m_extCheck->setObjectName(QStringLiteral("extCheck"));
    m_ext = new CHistoryComboBox(false, this);
    m_ext->setObjectName(QStringLiteral("extCombo"));
    m_ext->SetMaxHistoryItems(kHistoryEntries);
    m_ext->LoadHistory(true, QString::fromUtf8(kHistorySection), QString::fromUtf8(kHistoryPrefix));
    // Prefills the extension box with the newest history entry, unless that entry is the clear
    // item's text.
    if (!m_ext->History().Items().isEmpty() && m_ext->History().Items().front() != CHistoryList::kClearItemText)
        m_ext->setEditText(m_ext->History().Items().front());
    m_ext->setEnabled(false);
    // The combo follows the check box; unticking also empties its text.
    connect(m_extCheck, &QCheckBox::toggled, this, [this](bool on) {
        m_ext->setEnabled(on);
        if (!on)
            m_ext->setEditText(QString());
    });

    m_autoSort = new QCheckBox(QStringLiteral("자동정렬"), this);
    m_autoSort->setObjectName(QStringLiteral("autoSortCheck"));
    m_sortChoice = new QComboBox(this);
    m_sortChoice->setObjectName(QStringLiteral("sortChoice"));
    for (int i = 0; i < kSortChoices; ++i)
        m_sortChoice->addItem(QString::fromUtf8(SortChoiceText(i)));
    // m_steps must exist before SetSteps and LoadAutoSort, because the presenter runs its settings
    // reads and writes through it.
    m_steps = std::make_unique<CHeldFileSteps>(this);
    m_presenter.SetSteps(*m_steps);
    // Disabled until the stored choice came: at once unless another
    // process holds the registry.
    m_autoSort->setEnabled(false);
    m_sortChoice->setEnabled(false);
    m_presenter.LoadAutoSort([this](bool on, int choice) {
        // What was stored is shown, not stored again.
        const QSignalBlocker checkQuiet(m_autoSort);
        const QSignalBlocker choiceQuiet(m_sortChoice);
        // Both boxes are quiet here, so neither change reaches StoreSortChoice or StoreAutoSort
        // below.
        m_sortChoice->setCurrentIndex(choice);
        m_autoSort->setChecked(on);
        m_autoSort->setEnabled(true);
        m_sortChoice->setEnabled(on);
    });
    // A user toggle is stored at once, and the choice box is enabled to match; the stored choice
    // itself is not touched.
    connect(m_autoSort, &QCheckBox::toggled, this, [this](bool on) {
        m_sortChoice->setEnabled(on);
        m_presenter.StoreAutoSort(on);
    });
    // currentIndexChanged also fires on changes made in code; the only such change here happens
    // inside the blocked load above.
    connect(m_sortChoice, &QComboBox::currentIndexChanged, this,
            [this](int index) { m_presenter.StoreSortChoice(index); });

    m_help = MakeButton(this, "helpButton", "도움말", 214, 1253, 1254);
    connect(m_help, &QAbstractButton::clicked, this, [this] { m_presenter.Help(); });
    m_download = MakeButton(this, "downloadButton", "다운로드", 280, 281, 284);
    m_connect = MakeButton(this, "connectButton", "접속하기", 272, 273, 275);
    m_clear = MakeButton(this, "clearButton", "목록 삭제", 276, 277, 279);
    connect(m_download, &QAbstractButton::clicked, this, &CFindFileDlg::DownloadSelected);
    connect(m_connect, &QAbstractButton::clicked, this, &CFindFileDlg::ConnectSelected);
    connect(m_clear, &QAbstractButton::clicked, this, &CFindFileDlg::ClearResults);

    m_progress = new CShadedProgressCtrl(this);
    m_progress->setObjectName(QStringLiteral("searchProgress"));
    // Percent scale; OnSearchProgress clamps reports to this same 0..100 range.
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    m_progress->SetBarColor(QColor(100, 150, 255));

    m_list = new CListCtrlEx(this);
    m_list->setObjectName(QStringLiteral("resultList"));
    m_list->setModel(&m_model);
    m_list->SetSmallIcons(true);
    m_list->SetShowSelAlways(true);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setRootIsDecorated(false);
    // Sorting stays with the model: header clicks go to SortByColumn, which keeps its own
    // direction for each column.
    m_list->setSortingEnabled(false);
    m_list->setUniformRowHeights(true);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->header()->setSectionsClickable(true);
    m_list->header()->setSectionsMovable(false);
    // The window's widths; sizes, IDs and pings read whole first, the file
    // name gives way for them and takes the room left, the path widens once
    // the names read whole.
    std::vector<CColumnFit> fits;
    for (int c = 0; c < SEARCH_COLUMNS; ++c)
        fits.push_back({SearchColumn(c).width, c == SEARCH_COL_NAME, c <= SEARCH_COL_TYPE, c == SEARCH_COL_PATH});
    CColumnFitter::Attach(*m_list, std::move(fits));
    connect(m_list->header(), &QHeaderView::sectionClicked, this, &CFindFileDlg::SortByColumn);
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // What the menu offers depends on whether a row lies under the click; a click on blank
        // space still opens a menu.
        std::unique_ptr<QMenu> menu = BuildMenu(m_list->indexAt(at).isValid());
        // exec returns null when the menu is dismissed, and then nothing runs; the unique_ptr
        // frees the menu afterwards.
        if (QAction* chosen = menu->exec(m_list->viewport()->mapToGlobal(at)))
            RunCommand(chosen->data().toInt());
    });
    connect(m_list, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        // A double click on blank space gives an invalid index and does nothing; a double click on
        // a row downloads the whole selection, not only that row.
        if (index.isValid())
            DownloadSelected();
    });

    // Starting size; Layout runs last so the widgets are placed even before the first resize
    // event.
    resize(760, 365);
    // Starts idle: search enabled, cancel disabled, progress hidden.
    SetSearchingMode(false);
    Layout();
}

CFindFileDlg::~CFindFileDlg() = default;

// The top two rows sit at fixed x positions. The help button, sort choice and auto-sort check are
// placed from the right edge, and the progress bar stretches to 6 px short of it. For example, at
// width 760 the bar is 760 - 452 - 6 = 302 px wide and the sort choice starts at 760 - 112 = 648.
void CFindFileDlg::Layout() {
    const int w = width();
    const int h = height();
    m_title->setGeometry(6, 5, 60, 16);
    m_words->setGeometry(68, 2, 190, 22);
    m_search->setGeometry(262, 2, 60, 22);
    m_cancel->setGeometry(324, 2, 60, 22);
    m_extCheck->setGeometry(392, 4, 66, 18);
    m_ext->setGeometry(458, 2, 90, 22);
    m_help->setGeometry(w - 26, 2, 22, 22);
    m_sortChoice->setGeometry(w - 26 - 86, 2, 82, 22);
    m_autoSort->setGeometry(w - 26 - 86 - 80, 4, 78, 18);
    m_link->setGeometry(6, 31, 150, 16);
    m_download->setGeometry(160, 26, 80, 26);
    m_connect->setGeometry(240, 26, 80, 26);
    m_clear->setGeometry(320, 26, 122, 26);
    m_progress->setGeometry(452, 31, std::max(0, w - 452 - 6), 16);
    m_list->setGeometry(0, kListTop, w, std::max(0, h - kListTop));
}

void CFindFileDlg::resizeEvent(QResizeEvent* e) {
    CPage::resizeEvent(e);
    Layout();
}

// Only the background band is painted here; the child widgets paint themselves.
void CFindFileDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    PaintPageGround(p, rect(), m_band);
}


// The extension history is written on every close event, before the base class decides anything
// about the close.
void CFindFileDlg::closeEvent(QCloseEvent* e) {
    SaveHistory();
    CPage::closeEvent(e);
}

void CFindFileDlg::SaveHistory() { m_ext->SaveHistory(true); }

// Focus returns to the words box on each switch, so the user can type again as soon as a search
// ends or is cancelled.
void CFindFileDlg::SetSearchingMode(bool searching) {
    m_searching = searching;
    m_search->setEnabled(!searching);
    m_cancel->setEnabled(searching);
    m_progress->setVisible(searching);
    m_words->setFocus();
}

void CFindFileDlg::OnSearchClear() { m_model.Clear(); }

void CFindFileDlg::OnSearchingMode(bool searching) { SetSearchingMode(searching); }

// Out-of-range reports are clamped: 120 shows as 100 and -5 shows as 0.
void CFindFileDlg::OnSearchProgress(int percent) { m_progress->setValue(std::clamp(percent, 0, 100)); }

void CFindFileDlg::OnSearchResults(const std::vector<CSearchHit>& hits, const CSearchTime& arrived) {
    // New rows are appended to the ones already held; only OnSearchClear and ClearResults empty
    // the model.
    m_model.AddRows(m_presenter.MakeRows(hits, arrived));
}

void CFindFileDlg::OnSearchAutoSort(int sortChoice) {
    // A choice that maps to no column (a negative result) leaves the order as it is. Otherwise the
    // call flips that column's direction, the same as a header click.
    const int column = SortChoiceColumn(sortChoice);
    if (column >= 0)
        SortByColumn(column);
}

// Input checks, messages and starting the search all happen in the presenter; the page only adds
// the result's historyText, when it is non-empty, to the extension history.
void CFindFileDlg::OnSearch() {
    const CSearchInputResult result =
        m_presenter.Search(m_words->text().toStdString(), m_extCheck->isChecked(), m_ext->currentText().toStdString());
    if (!result.historyText.empty())
        m_ext->AddString(QString::fromStdString(result.historyText));
}

void CFindFileDlg::OnCancel() {
    // The page leaves searching mode itself rather than waiting for a report, and resets the bar
    // to 0.
    m_presenter.Cancel();
    m_progress->setValue(0);
    SetSearchingMode(false);
}

// Unlike OnCancel, this neither stops a running search nor changes the mode, so rows that still
// arrive land in the emptied model.
void CFindFileDlg::ClearResults() {
    m_model.Clear();
    m_progress->setValue(0);
}

// Out-of-range columns are ignored. Every direction starts false, so the first sort of a column
// flips it to true (ascending) and the second to descending; NextSortAscending reads the same
// array.
void CFindFileDlg::SortByColumn(int column) {
    if (column < 0 || column >= SEARCH_COLUMNS)
        return;
    bool& ascending = m_ascending[static_cast<size_t>(column)];
    ascending = !ascending;
    m_model.SortByColumn(column, ascending);
}

std::vector<CSearchRow> CFindFileDlg::SelectedRows() const {
    std::vector<CSearchRow> rows;
    // Selected indexes with no model row behind them are skipped; the rows are copied, so the
    // presenter's vector does not point into the model.
    for (const QModelIndex& index : SelectedRowsInOrder(*m_list))
        if (const CSearchRow* row = m_model.Row(index.row()))
            rows.push_back(*row);
    return rows;
}

void CFindFileDlg::DownloadSelected() { m_presenter.DownloadSelected(SelectedRows()); }

void CFindFileDlg::ConnectSelected() { m_presenter.ConnectSelected(SelectedRows()); }

std::unique_ptr<QMenu> CFindFileDlg::BuildMenu(bool rowUnderClick) {
    return MenuOf(SearchMenuStates(rowUnderClick), this);
}

// Download, connect and clear are handled on the page. Every other id goes to the presenter
// together with the current selection.
void CFindFileDlg::RunCommand(int command) {
    switch (command) {
    case CMD_SEARCH_DOWNLOAD:
        DownloadSelected();
        break;
    case CMD_SEARCH_CONNECT:
        ConnectSelected();
        break;
    case CMD_SEARCH_CLEAR:
        ClearResults();
        break;
    default:
        m_presenter.RunRowCommand(command, SelectedRows());
        break;
    }
}

void CFindFileDlg::OnLinkCommand(const QString& command) {
    // Any other link command is ignored.
    if (command == QStringLiteral("FINDINGWORD"))
        m_presenter.OpenMonitor();
}

void CFindFileDlg::ShowMessage(const std::string& text) {
    ShowAppMessage(this, QString::fromStdString(text));
}

bool CFindFileDlg::AskYesNo(const std::string& text) {
    return AskAppYesNo(this, QString::fromStdString(text));
}

void CFindFileDlg::CopyText(const std::string& text) {
    // Nothing is copied when no clipboard is available.
    if (QClipboard* clipboard = QApplication::clipboard())
        clipboard->setText(QString::fromStdString(text));
}

} // namespace velodar

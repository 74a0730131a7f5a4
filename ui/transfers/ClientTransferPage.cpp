#include "ui/transfers/ClientTransferPage.h"

#include "controls/skin/AppMessageBox.h"
#include "controls/report/ListCtrlEx.h"
#include "controls/skin/ResourceImages.h"
#include "controls/skin/SkinButton.h"
#include "ui/pages/ServerOpPage.h"
#include "ui/pages/TransferPageParts.h"

#include <QApplication>
#include <QClipboard>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>

#include <algorithm>
#include <QSignalBlocker>


namespace velodar {

namespace {

const CPageButtonSpec kButtons[CClientTransferTabDlg::BUTTONS] = {
    {"stopButton", QRect(5, 26, 81, 26), 328, 329, 331, CMD_CLIENT_STOP},
    {"resendButton", QRect(86, 26, 82, 26), 324, 325, 327, CMD_CLIENT_RESEND},
    {"deleteButton", QRect(168, 26, 92, 26), 317, 318, 320, CMD_CLIENT_DELETE},
    {"removeDonePeerButton", QRect(260, 26, 129, 26), 309, 310, 312, CMD_CLIENT_REMOVE_DONE_PEER},
    {"removeDoneAllButton", QRect(389, 26, 128, 26), 313, 314, 316, CMD_CLIENT_REMOVE_DONE_ALL},
    {"openFolderButton", QRect(14, 1, 139, 20), 321, 322, 323, CMD_CLIENT_OPEN_FOLDER},
};

} // namespace

CClientTransferTabDlg::CClientTransferTabDlg(IPageHost& host, IClientTransferUi* ui, QWidget* parent)
    : CPage(parent), m_presenter(host, ui ? *ui : static_cast<IClientTransferUi&>(*this)) {
    setObjectName(QStringLiteral("clientTransferPage"));
    setAutoFillBackground(false);
    m_banner.LoadFromResource(1304);

    m_peerTitle = new QLabel(this);
    m_peerTitle->setPixmap(QPixmap(CResourceImages::Bitmap(356)));
    m_peers = new CRClickListBox(this);
    m_peers->setObjectName(QStringLiteral("peerList"));
    CImageList peerImages(QSize(16, 16));
    peerImages.Add(QPixmap(CResourceImages::Icon(350)));
    m_peers->SetImageList(peerImages);
    connect(m_peers, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        m_presenter.SelectPeer(item ? item->data(Qt::UserRole).toString().toStdString() : std::string());
        ShowPeers();
        ShowRows();
    });
    connect(m_peers, &CRClickListBox::RightClicked, this, [this](const QPoint& at) {
        std::unique_ptr<QMenu> menu = BuildPeerMenu();
        if (QAction* chosen = menu->exec(at))
            RunPeerCommand(chosen->data().toInt());
    });

    m_model.SetImages(TransferRowImages());
    m_list = new CListCtrlEx(this);
    m_list->setObjectName(QStringLiteral("transferList"));
    SetUpTransferList(*m_list, m_model, CLIENT_COL_PROGRESS, CLIENT_COLUMNS, &ClientColumn);
    // The selected rows stay marked while the user works elsewhere (the peer
    // list, a button), so what a command will act on stays in sight.
    m_list->SetShowSelAlways(true);
    // An upload's name is its whole local path: a cut keeps both ends, so
    // the file's own name stays in sight. A remark cut ends with "…".
    m_list->SetMiddleCutColumn(CLIENT_COL_NAME);
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        std::unique_ptr<QMenu> menu = BuildTransferMenu(m_list->indexAt(at).isValid());
        if (QAction* chosen = menu->exec(m_list->viewport()->mapToGlobal(at)))
            RunTransferCommand(chosen->data().toInt());
    });
    connect(m_list, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { DoubleClickRow(index.row()); });

    m_help = new CSkinButton(SkinButtonKind::Push, this);
    m_help->setObjectName(QStringLiteral("helpButton"));
    m_help->SetBitmaps(214, 1253, 1254, 0, 0, 0, 0, 0, 4);
    connect(m_help, &QAbstractButton::clicked, this, [this] { m_presenter.Help(); });
    for (int i = 0; i < BUTTONS; ++i) {
        m_buttons[i] = MakePageButton(*this, kButtons[i]);
        const int command = kButtons[i].command;
        connect(m_buttons[i], &QAbstractButton::clicked, this, [this, command] { RunTransferCommand(command); });
    }

    resize(760, 365);
    MakeSpeedGraphs(*this, m_up, m_down);

    Layout();
    // The feed's builds come to the window thread as queued calls; none
    // arrives once the page is gone (the presenter ends the feed first, and
    // Qt drops calls queued for a deleted page).
    m_presenter.StartFeed([this](CClientRowsUpdate update) {
        QMetaObject::invokeMethod(
            this,
            [this, update = std::move(update)] {
                if (m_presenter.Apply(update)) {
                    ShowPeers();
                    ShowRows();
                }
            },
            Qt::QueuedConnection);
    });
    m_presenter.RefreshFirst();
    ShowPeers();
    ShowRows();
}

CClientTransferTabDlg::~CClientTransferTabDlg() = default;

void CClientTransferTabDlg::Layout() {
    const int w = width();
    m_help->setGeometry(w - 30, 29, 22, 22);
    for (int i = 0; i < BUTTONS; ++i)
        m_buttons[i]->setGeometry(kButtons[i].place);
    PlaceTransferColumns(size(), *m_peerTitle, *m_peers, *m_up, *m_down, *m_list);
}

void CClientTransferTabDlg::resizeEvent(QResizeEvent* e) {
    CPage::resizeEvent(e);
    Layout();
}


void CClientTransferTabDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    PaintPageGround(p, rect(), m_banner);
}

void CClientTransferTabDlg::OnTick() {
    m_presenter.RequestTick();
    ShowPeers();
    ShowRows();
}

void CClientTransferTabDlg::OnSpeedStep() {
    AddSpeeds(*m_up, *m_down, m_presenter.SpeedStep());
}

void CClientTransferTabDlg::OnPageReport(int report) {
    if (report == PAGE_CLIENT_CHANGED) {
        m_presenter.RequestRefresh();
        ShowPeers();
        ShowRows();
    }
}

void CClientTransferTabDlg::Refresh() {
    m_presenter.Refresh();
    ShowPeers();
    ShowRows();
}

void CClientTransferTabDlg::ShowRows() {
    const CClientRowsUpdate& shown = m_presenter.Shown();
    if (shown.serial == m_modelSerial)
        return;
    // The build after the one in the list: only its edits are made; any
    // other (a build was passed over) is compared with the list whole.
    if (shown.base == m_modelSerial)
        m_model.ApplyEdits(*shown.rows, *shown.keys, shown.edits);
    else
        m_model.SetRows(*shown.rows, *shown.keys);
    m_modelSerial = shown.serial;
}

void CClientTransferTabDlg::ShowPeers() {
    // The list follows the presenter; its own signals would select again.
    const QSignalBlocker quiet(m_peers);
    const std::vector<std::string>& peers = m_presenter.Peers();
    bool same = m_peers->count() == static_cast<int>(peers.size());
    for (int i = 0; same && i < m_peers->count(); ++i)
        same = m_peers->item(i)->data(Qt::UserRole).toString().toStdString() == peers[static_cast<std::size_t>(i)];
    if (!same) {
        m_peers->clear();
        for (const std::string& id : peers) {
            const int index = m_peers->AddString(QString::fromStdString(id), 0);
            if (QListWidgetItem* item = m_peers->item(index))
                item->setData(Qt::UserRole, QString::fromStdString(id));
        }
    }
    const int selected = m_presenter.SelectedIndex();
    if (m_peers->currentRow() != selected || (selected >= 0 && !m_peers->item(selected)->isSelected())) {
        m_peers->setCurrentRow(selected);
        if (selected < 0)
            m_peers->clearSelection();
    }
}

CClientSelection CClientTransferTabDlg::Selection() const {
    // Ctrl+A selects thousands of rows: only the selection's ranges are
    // read here. The list shows the presenter's build, whose rows are
    // shared as they are; what a command reads of them is read where it
    // runs.
    const QItemSelectionModel* chosen = m_list->selectionModel();
    const int count = m_model.rowCount();
    if (!chosen || count == 0)
        return {};
    std::vector<CRowRange> ranges;
    for (const QItemSelectionRange& range : chosen->selection())
        ranges.push_back({range.top(), range.bottom() - range.top() + 1});
    const CClientRowsUpdate& shown = m_presenter.Shown();
    if (shown.serial == m_modelSerial && shown.rows && static_cast<int>(shown.rows->size()) == count)
        return CClientSelection::Of(shown.rows, std::move(ranges));
    // The list holds rows of its own (no build shown yet): copies of them.
    return CClientSelection::Of(std::make_shared<const std::vector<CClientRow>>(m_model.Rows()), std::move(ranges));
}

std::unique_ptr<QMenu> CClientTransferTabDlg::BuildTransferMenu(bool rowUnderClick) {
    const CClientSelection rows = Selection();
    const CClientRow* first = rows.First();
    return MenuOf(TransferMenuStates(rowUnderClick && first != nullptr, static_cast<int>(rows.Count()),
                                     first ? first->state : 0),
                  this);
}

std::unique_ptr<QMenu> CClientTransferTabDlg::BuildPeerMenu() {
    return MenuOf(PeerMenuStates(!m_presenter.SelectedPeer().empty()), this);
}

void CClientTransferTabDlg::RunTransferCommand(int command) {
    // Copies: the rows may be replaced while a command's box is open.
    m_presenter.RunTransferCommandOn(command, Selection());
}

void CClientTransferTabDlg::RunPeerCommand(int command) { m_presenter.RunPeerCommand(command); }

void CClientTransferTabDlg::DoubleClickRow(int row) {
    if (const CClientRow* hit = m_model.Row(row)) {
        const CClientRow copy = *hit;
        m_presenter.DoubleClick(copy);
    }
}

bool CClientTransferTabDlg::AskYesNo(const std::string& text) {
    return AskAppYesNo(this, QString::fromStdString(text));
}

void CClientTransferTabDlg::CopyText(const std::string& text) {
    if (QClipboard* clipboard = QApplication::clipboard())
        clipboard->setText(QString::fromStdString(text));
}

} // namespace velodar

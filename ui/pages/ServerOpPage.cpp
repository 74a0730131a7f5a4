/*
 * Builds the server-operation page: a visitor list with a right-click menu, the served-transfer
 * table, four command buttons, the completed-log check box, three counters and a speed-limit
 * slider, placed at fixed coordinates over a banner. Commands go through the presenter, which gets
 * a held-file step runner the page owns; after a command the model takes the presenter's rows
 * again. OnTick refreshes counters and rows and pulls back settings changed elsewhere, and page
 * reports refill the visitor or transfer list. Unless another UI is given, the page itself serves
 * as the presenter's UI.
 */
#include "ui/pages/ServerOpPage.h"

#include "controls/skin/AppMessageBox.h"
#include "ui/pages/PageLook.h"

#include "controls/report/ListCtrlEx.h"
#include "controls/skin/ResourceImages.h"
#include "controls/skin/SkinButton.h"
#include "ui/pages/CompleteListDlg.h"
#include "ui/pages/TransferPageParts.h"
#include "engine/fileserver/VisitorList.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QSlider>

#include <optional>

namespace velodar {

namespace {

// Each entry places a button at a fixed rectangle with three bitmap IDs; a command of 0 marks the
// log button, which opens the completed-transfer list instead of running a command.
const CPageButtonSpec kButtons[4] = {
    {"stopButton", QRect(5, 26, 81, 26), 340, 341, 343, CMD_SERVED_STOP},
    {"removeButton", QRect(86, 26, 131, 26), 336, 337, 339, CMD_SERVED_REMOVE},
    {"removeAllButton", QRect(217, 26, 124, 26), 332, 333, 335, CMD_SERVED_REMOVE_FINISHED},
    {"logButton", QRect(341, 26, 100, 26), 344, 345, 347, 0},
};

} // namespace

void CRClickListBox::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::RightButton) {
        // Select the entry under the cursor, as a left click would.
        QListWidgetItem* item = itemAt(e->position().toPoint());
        setCurrentItem(item);
        // A press on empty space leaves no current item and no selection, so the menu built on
        // release sees no selected visitor.
        if (!item)
            clearSelection();
        // The right press is not passed to the base class, so only this handler deals with it.
        e->accept();
        return;
    }
    CIconListBox::mousePressEvent(e);
}

void CRClickListBox::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::RightButton) {
        // The menu opens on release, at the global point, after the press has already set the
        // selection.
        emit RightClicked(e->globalPosition().toPoint());
        e->accept();
        return;
    }
    CIconListBox::mouseReleaseEvent(e);
}

CTransferTabDlg::CTransferTabDlg(IPageHost& host, IServerOpUi* ui, QWidget* parent)
    : CPage(parent), m_presenter(host, ui ? *ui : static_cast<IServerOpUi&>(*this), g_ServedTransferList,
                                 g_VisitorList) {
    setObjectName(QStringLiteral("serverOpPage"));
    m_steps = std::make_unique<CHeldFileSteps>(this);
    // The presenter is given a reference to the runner that the page owns.
    m_presenter.SetSteps(*m_steps);
    setAutoFillBackground(false);
    m_limitFont = PageFont(QString(), 11);
    m_banner.LoadFromResource(1304);

    m_visitorTitle = new QLabel(this);
    m_visitorTitle->setPixmap(QPixmap(CResourceImages::Bitmap(357)));
    m_visitors = new CRClickListBox(this);
    m_visitors->setObjectName(QStringLiteral("visitorBox"));
    CImageList visitorImages(QSize(16, 16));
    visitorImages.Add(QPixmap(CResourceImages::Icon(350)));
    m_visitors->SetImageList(visitorImages);
    connect(m_visitors, &CRClickListBox::RightClicked, this, [this](const QPoint& at) {
        // The menu is built anew at each right-click from the current selection and is freed when
        // the handler returns; the chosen action's data carries the command ID.
        std::unique_ptr<QMenu> menu = BuildVisitorMenu();
        if (QAction* chosen = menu->exec(at))
            RunVisitorCommand(chosen->data().toInt());
    });

    m_model.SetImages(TransferRowImages());
    m_list = new CListCtrlEx(this);
    m_list->setObjectName(QStringLiteral("servedList"));
    SetUpTransferList(*m_list, m_model, SERVED_COL_PROGRESS, SERVED_COLUMNS, &ServedColumn);
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The entries depend on whether a row lies under the click point; the point is mapped from
        // viewport to global coordinates for exec.
        std::unique_ptr<QMenu> menu = BuildServedMenu(m_list->indexAt(at).isValid());
        if (QAction* chosen = menu->exec(m_list->viewport()->mapToGlobal(at)))
            RunServedCommand(chosen->data().toInt());
    });
    connect(m_list, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (const CServedRow* row = m_model.Row(index.row())) {
            // Copied before the presenter runs, since the pointer points into the model's rows,
            // which SetRows may replace.
            const CServedRow copy = *row;
            m_presenter.DoubleClick(copy);
            m_model.SetRows(m_presenter.Rows());
        }
    });

    m_help = new CSkinButton(SkinButtonKind::Push, this);
    m_help->SetBitmaps(214, 1253, 1254, 0, 0, 0, 0, 0, 4);
    connect(m_help, &QAbstractButton::clicked, this, [this] { m_presenter.Help(); });
    for (int i = 0; i < 4; ++i) {
        m_buttons[i] = MakePageButton(*this, kButtons[i]);
        const int command = kButtons[i].command;
        connect(m_buttons[i], &QAbstractButton::clicked, this, [this, command] {
            if (command != 0)
                RunServedCommand(command);
            else
                ShowCompleteList();
        });
    }

    m_save = new QCheckBox(QStringLiteral("완료된 목록 로그 남김"), this);
    m_save->setObjectName(QStringLiteral("saveCheck"));
    m_save->setChecked(CServerOpPresenter::TransCompleteSave());
    connect(m_save, &QCheckBox::clicked, this, [this](bool on) {
        const bool stored = m_presenter.SetTransCompleteSave(on);
        // The box shows what the presenter reports as stored, which may differ from the click.
        m_save->setChecked(stored);
    });

    const char* captions[3] = {"탐색자수 :", "받는파일 :", "보내는 파일 :"};
    for (int i = 0; i < 3; ++i) {
        m_counterCaptions[i] = new QLabel(QString::fromUtf8(captions[i]), this);
        m_counters[i] = new QLabel(QStringLiteral("0"), this);
        m_counters[i]->setObjectName(QStringLiteral("counter%1").arg(i));
    }

    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setObjectName(QStringLiteral("speedLimit"));
    // Eleven positions, 0 to 10, one notch per page step, starting at the stored limit.
    m_slider->setRange(0, 10);
    m_slider->setPageStep(1);
    m_slider->setValue(CServerOpPresenter::LimitSpeed());
    connect(m_slider, &QSlider::valueChanged, this, [this](int value) {
        m_presenter.SetLimitSpeed(value);
        // Repaints only the top-right strip, 203 pixels wide and 20 high, where paintEvent draws
        // the limit text.
        update(QRect(width() - 203, 0, 203, 20));
    });

    resize(760, 365);
    MakeSpeedGraphs(*this, m_up, m_down);

    Layout();
    RefillTransferList();
    RefreshVisitorList();
}

CTransferTabDlg::~CTransferTabDlg() = default;

void CTransferTabDlg::Layout() {
    const int w = width();
    m_slider->setGeometry(w - 110, 3, 100, 18);
    m_help->setGeometry(w - 30, 29, 22, 22);
    for (int i = 0; i < 4; ++i)
        m_buttons[i]->setGeometry(kButtons[i].place);
    m_save->setGeometry(450, 30, 170, 18);
    int x = 5;
    for (int i = 0; i < 3; ++i) {
        const int cw = m_counterCaptions[i]->sizeHint().width();
        m_counterCaptions[i]->setGeometry(x, 4, cw, 18);
        m_counters[i]->setGeometry(x + cw + 3, 4, 40, 18);
        // Each caption gets its own width, its number sits 3 pixels after it in a 40 pixel box,
        // and the next caption starts the caption width plus 50 further on: a 60 pixel caption at
        // x 5 puts the next one at x 115.
        x += cw + 50;
    }
    // The visitor title, the visitor box, both speed graphs and the transfer table are placed by
    // the shared helper from the page size.
    PlaceTransferColumns(size(), *m_visitorTitle, *m_visitors, *m_up, *m_down, *m_list);
}

void CTransferTabDlg::resizeEvent(QResizeEvent* e) {
    CPage::resizeEvent(e);
    Layout();
}


QString CTransferTabDlg::SpeedLimitLine() const {
    return QString::fromStdString(SpeedLimitText(CServerOpPresenter::LimitSpeed()));
}

void CTransferTabDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    PaintPageGround(p, rect(), m_banner);
    p.setFont(m_limitFont);
    p.setPen(Qt::black);
    // The text spans width minus 203 to width minus 113, just left of the slider that Layout puts
    // at width minus 110.
    p.drawText(QRect(width() - 203, 5, 90, 14), Qt::AlignLeft | Qt::AlignVCenter, SpeedLimitLine());
}

QString CTransferTabDlg::CounterText(int which) const {
    // An index outside 0 to 2 gives an empty string instead of reading past m_counters.
    if (which < 0 || which > 2)
        return {};
    return m_counters[which]->text();
}

void CTransferTabDlg::OnTick() {
    const CServerOpCounters c = CServerOpPresenter::Counters();
    m_counters[0]->setText(QString::number(c.visitors));
    m_counters[1]->setText(QString::number(c.transfersIn));
    m_counters[2]->setText(QString::number(c.transfersOut));
    // Tick's rows update the model in place, so the selection stays on its entries.
    m_model.SetRows(m_presenter.Tick());
    // The settings dialog may have changed the settings meanwhile.
    if (!m_slider->isSliderDown() && m_slider->value() != CServerOpPresenter::LimitSpeed()) {
        // The blocker holds back valueChanged, so pulling the stored value back does not pass it
        // to SetLimitSpeed again; a slider the user is dragging is left alone.
        const QSignalBlocker quiet(m_slider);
        m_slider->setValue(CServerOpPresenter::LimitSpeed());
        update(QRect(width() - 203, 0, 203, 20));
    }
    if (m_save->isChecked() != CServerOpPresenter::TransCompleteSave()) {
        const QSignalBlocker quiet(m_save);
        m_save->setChecked(CServerOpPresenter::TransCompleteSave());
    }
}

void CTransferTabDlg::OnSpeedStep() {
    AddSpeeds(*m_up, *m_down, m_presenter.SpeedStep());
}

void CTransferTabDlg::OnPageReport(int report) {
    // Any other report code is ignored.
    if (report == PAGE_VISITORS_CHANGED)
        RefreshVisitorList();
    else if (report == PAGE_SERVED_CHANGED)
        RefillTransferList();
}

void CTransferTabDlg::RefillTransferList() { m_model.SetRows(m_presenter.Refill()); }

void CTransferTabDlg::RefreshVisitorList() {
    m_visitors->clear();
    for (const std::string& id : m_presenter.Visitors()) {
        const int index = m_visitors->AddString(QString::fromStdString(id), 0);
        // Each item keeps the visitor's ID under UserRole, and SelectedVisitor reads the ID from
        // there rather than from the shown text.
        if (QListWidgetItem* item = m_visitors->item(index))
            item->setData(Qt::UserRole, QString::fromStdString(id));
    }
}

int CTransferTabDlg::SelectedRowCount() const {
    // Gives zero when the list has no selection model.
    return m_list->selectionModel() ? static_cast<int>(m_list->selectionModel()->selectedRows().size()) : 0;
}

const CServedRow* CTransferTabDlg::FirstSelectedRow() const {
    const QModelIndexList rows = SelectedRowsInOrder(*m_list);
    // Null when nothing is selected or when the model has no row at the first selected index.
    return rows.isEmpty() ? nullptr : m_model.Row(rows.front().row());
}

std::string CTransferTabDlg::SelectedVisitor() const {
    const QList<QListWidgetItem*> items = m_visitors->selectedItems();
    if (items.isEmpty())
        return {};
    return items.front()->data(Qt::UserRole).toString().toStdString();
}

std::unique_ptr<QMenu> CTransferTabDlg::BuildServedMenu(bool rowUnderClick) {
    const CServedRow* first = FirstSelectedRow();
    // The row state comes from the first selected row; with no selection the state passed is 0,
    // and a row counts as clicked only if one lies under the click and one is selected.
    return MenuOf(ServedMenuStates(rowUnderClick && first, SelectedRowCount(), first ? first->state : 0), this);
}

std::unique_ptr<QMenu> CTransferTabDlg::BuildVisitorMenu() {
    return MenuOf(VisitorMenuStates(!SelectedVisitor().empty()), this);
}

void CTransferTabDlg::RunServedCommand(int command) {
    // A copy: the rows may be replaced while a box is open.
    const CServedRow* first = FirstSelectedRow();
    std::optional<CServedRow> row;
    if (first)
        row = *first;
    // The model takes the presenter's rows again only when the presenter returns true.
    if (m_presenter.RunServedCommand(command, row ? &*row : nullptr))
        m_model.SetRows(m_presenter.Rows());
}

void CTransferTabDlg::RunVisitorCommand(int command) {
    const std::string id = SelectedVisitor();
    m_presenter.RunVisitorCommand(command, id);
    // Only the browse command refreshes the visitor list afterwards.
    if (command == CMD_VISITOR_BROWSE)
        RefreshVisitorList();
}

void CTransferTabDlg::ShowCompleteList() {
    // Modal: exec returns when the dialog closes, and the dialog uses its own held-file runner and
    // the global completed-list database.
    CCompleteListDlg dlg(this);
    dlg.exec();
}

void CTransferTabDlg::ShowMessage(const std::string& text) {
    ShowAppMessage(this, QString::fromStdString(text));
}

bool CTransferTabDlg::AskYesNo(const std::string& text) {
    return AskAppYesNo(this, QString::fromStdString(text));
}

void CTransferTabDlg::CopyText(const std::string& text) {
    // When there is no clipboard, nothing is copied.
    if (QClipboard* clipboard = QApplication::clipboard())
        clipboard->setText(QString::fromStdString(text));
}

} // namespace velodar

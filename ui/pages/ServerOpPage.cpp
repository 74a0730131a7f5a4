#include "ui/pages/ServerOpPage.h"

#include "controls/report/ListCtrlEx.h"
#include "controls/report/SpeedGraph.h"
#include "controls/skin/ResourceImages.h"
#include "controls/skin/SkinButton.h"
#include "ui/pages/CompleteListDlg.h"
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

#include <algorithm>
#include <optional>

namespace velodar {

namespace {

// Pictures of equal width side by side in one bitmap; white is transparent.
void AddStrip(CImageList& list, int bitmapId, QSize size) {
    QImage strip(CResourceImages::Bitmap(bitmapId));
    if (strip.isNull())
        return;
    strip = strip.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < strip.height(); ++y)
        for (int x = 0; x < strip.width(); ++x)
            if ((strip.pixel(x, y) & 0xFFFFFFu) == 0xFFFFFFu)
                strip.setPixel(x, y, 0);
    for (int x = 0; x + size.width() <= strip.width(); x += size.width())
        list.Add(QPixmap::fromImage(strip.copy(x, 0, size.width(), size.height())));
}

constexpr int kLeftWidth = 150;
constexpr int kTop = 52;
constexpr int kGraphBand = 65; // both graphs below the visitor box

} // namespace

void CRClickListBox::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::RightButton) {
        // Select the entry under the cursor, as a left click would.
        QListWidgetItem* item = itemAt(e->position().toPoint());
        setCurrentItem(item);
        if (!item)
            clearSelection();
        e->accept();
        return;
    }
    CIconListBox::mousePressEvent(e);
}

void CRClickListBox::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::RightButton) {
        emit RightClicked(e->globalPosition().toPoint());
        e->accept();
        return;
    }
    CIconListBox::mouseReleaseEvent(e);
}

CServerOpPage::CServerOpPage(IPageHost& host, IServerOpUi* ui, QWidget* parent)
    : CPage(parent), m_presenter(host, ui ? *ui : static_cast<IServerOpUi&>(*this), g_ServedTransferList,
                                 g_VisitorList) {
    setObjectName(QStringLiteral("serverOpPage"));
    setAutoFillBackground(false);
    m_limitFont = QFont(QStringLiteral("NanumGothic"));
    m_limitFont.setPixelSize(11);
    m_banner.LoadFromResource(1304);

    m_visitorTitle = new QLabel(this);
    m_visitorTitle->setPixmap(QPixmap(CResourceImages::Bitmap(357)));
    m_visitors = new CRClickListBox(this);
    m_visitors->setObjectName(QStringLiteral("visitorBox"));
    CImageList visitorImages(QSize(16, 16));
    visitorImages.Add(QPixmap(CResourceImages::Icon(350)));
    m_visitors->SetImageList(visitorImages);
    connect(m_visitors, &CRClickListBox::RightClicked, this, [this](const QPoint& at) {
        std::unique_ptr<QMenu> menu = BuildVisitorMenu();
        if (QAction* chosen = menu->exec(at))
            RunVisitorCommand(chosen->data().toInt());
    });

    CImageList rowImages(QSize(16, 15));
    AddStrip(rowImages, 169, QSize(16, 15));
    AddStrip(rowImages, 198, QSize(16, 15));
    m_model.SetImages(rowImages);
    m_list = new CListCtrlEx(this);
    m_list->setObjectName(QStringLiteral("servedList"));
    m_list->setModel(&m_model);
    m_list->SetProgressColumn(SERVED_COL_PROGRESS);
    m_list->SetSmallIcons(true);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setRootIsDecorated(false);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    for (int c = 0; c < SERVED_COLUMNS; ++c)
        m_list->setColumnWidth(c, ServedColumn(c).width);
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        std::unique_ptr<QMenu> menu = BuildServedMenu(m_list->indexAt(at).isValid());
        if (QAction* chosen = menu->exec(m_list->viewport()->mapToGlobal(at)))
            RunServedCommand(chosen->data().toInt());
    });
    connect(m_list, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (const CServedRow* row = m_model.Row(index.row())) {
            const CServedRow copy = *row;
            m_presenter.DoubleClick(copy);
            m_model.SetRows(m_presenter.Rows());
        }
    });

    m_help = new CSkinButton(SkinButtonKind::Push, this);
    m_help->SetBitmaps(214, 1253, 1254, 0, 0, 0, 0, 0, 4);
    connect(m_help, &QAbstractButton::clicked, this, [this] { m_presenter.Help(); });
    const int bitmaps[4][3] = {{340, 341, 343}, {336, 337, 339}, {332, 333, 335}, {344, 345, 347}};
    const char* names[4] = {"stopButton", "removeButton", "removeAllButton", "logButton"};
    for (int i = 0; i < 4; ++i) {
        m_buttons[i] = new CSkinButton(SkinButtonKind::Push, this);
        m_buttons[i]->setObjectName(QString::fromLatin1(names[i]));
        m_buttons[i]->SetBitmaps(bitmaps[i][0], bitmaps[i][1], bitmaps[i][2], 0, 0, 0, 0, 0, 4);
    }
    connect(m_buttons[0], &QAbstractButton::clicked, this, [this] { RunServedCommand(CMD_SERVED_STOP); });
    connect(m_buttons[1], &QAbstractButton::clicked, this, [this] { RunServedCommand(CMD_SERVED_REMOVE); });
    connect(m_buttons[2], &QAbstractButton::clicked, this,
            [this] { RunServedCommand(CMD_SERVED_REMOVE_FINISHED); });
    connect(m_buttons[3], &QAbstractButton::clicked, this, [this] { ShowCompleteList(); });

    m_save = new QCheckBox(QStringLiteral("완료된 목록 로그 남김"), this);
    m_save->setObjectName(QStringLiteral("saveCheck"));
    m_save->setChecked(CServerOpPresenter::TransCompleteSave());
    connect(m_save, &QCheckBox::clicked, this, [this](bool on) {
        const bool stored = m_presenter.SetTransCompleteSave(on);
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
    m_slider->setRange(0, 10);
    m_slider->setPageStep(1);
    m_slider->setValue(CServerOpPresenter::LimitSpeed());
    connect(m_slider, &QSlider::valueChanged, this, [this](int value) {
        m_presenter.SetLimitSpeed(value);
        update(QRect(width() - 203, 0, 203, 20));
    });

    m_up = new CSpeedGraph(this);
    m_down = new CSpeedGraph(this);
    m_up->setObjectName(QStringLiteral("upGraph"));
    m_down->setObjectName(QStringLiteral("downGraph"));
    resize(760, 365);
    m_up->Create(QRect(0, 300, kLeftWidth, 32), this);
    m_down->Create(QRect(0, 332, kLeftWidth, 33), this);
    m_up->SetTitleAndMax(QStringLiteral("up"), 1000);
    m_down->SetTitleAndMax(QStringLiteral("down"), 1000);
    m_up->AddValue(0);
    m_down->AddValue(0);

    Layout();
    RefillTransferList();
    RefreshVisitorList();
}

CServerOpPage::~CServerOpPage() = default;

void CServerOpPage::Layout() {
    const int w = width();
    const int h = height();
    m_slider->setGeometry(w - 110, 3, 100, 18);
    m_help->setGeometry(w - 30, 29, 22, 22);
    const int buttonX[4] = {5, 86, 217, 341};
    const int buttonW[4] = {81, 131, 124, 100};
    for (int i = 0; i < 4; ++i)
        m_buttons[i]->setGeometry(buttonX[i], 26, buttonW[i], 26);
    m_save->setGeometry(450, 30, 170, 18);
    int x = 5;
    for (int i = 0; i < 3; ++i) {
        const int cw = m_counterCaptions[i]->sizeHint().width();
        m_counterCaptions[i]->setGeometry(x, 4, cw, 18);
        m_counters[i]->setGeometry(x + cw + 3, 4, 40, 18);
        x += cw + 50;
    }
    m_visitorTitle->setGeometry(0, kTop, kLeftWidth, 17);
    const int graphTop = std::max(kTop + 17, h - kGraphBand);
    m_visitors->setGeometry(0, kTop + 17, kLeftWidth, graphTop - kTop - 17);
    m_up->setGeometry(0, graphTop, kLeftWidth, 32);
    m_down->setGeometry(0, graphTop + 32, kLeftWidth, 33);
    m_list->setGeometry(kLeftWidth, kTop, std::max(0, w - kLeftWidth), std::max(0, h - kTop));
}

void CServerOpPage::resizeEvent(QResizeEvent* e) {
    CPage::resizeEvent(e);
    Layout();
}

void CServerOpPage::keyPressEvent(QKeyEvent* e) {
    // Enter and Escape do nothing on a page.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Escape) {
        e->accept();
        return;
    }
    CPage::keyPressEvent(e);
}

QString CServerOpPage::SpeedLimitLine() const {
    return QString::fromStdString(SpeedLimitText(CServerOpPresenter::LimitSpeed()));
}

void CServerOpPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    if (!m_banner.IsNull())
        p.drawImage(QRect(0, 26, width(), m_banner.Size().height()), m_banner.Image());
    p.setFont(m_limitFont);
    p.setPen(Qt::black);
    p.drawText(QRect(width() - 203, 5, 90, 14), Qt::AlignLeft | Qt::AlignVCenter, SpeedLimitLine());
}

QString CServerOpPage::CounterText(int which) const {
    if (which < 0 || which > 2)
        return {};
    return m_counters[which]->text();
}

void CServerOpPage::OnTick() {
    const CServerOpCounters c = CServerOpPresenter::Counters();
    m_counters[0]->setText(QString::number(c.visitors));
    m_counters[1]->setText(QString::number(c.transfersIn));
    m_counters[2]->setText(QString::number(c.transfersOut));
    m_model.SetRows(m_presenter.Tick());
    // The settings dialog may have changed the settings meanwhile.
    if (!m_slider->isSliderDown() && m_slider->value() != CServerOpPresenter::LimitSpeed()) {
        const QSignalBlocker quiet(m_slider);
        m_slider->setValue(CServerOpPresenter::LimitSpeed());
        update(QRect(width() - 203, 0, 203, 20));
    }
    if (m_save->isChecked() != CServerOpPresenter::TransCompleteSave()) {
        const QSignalBlocker quiet(m_save);
        m_save->setChecked(CServerOpPresenter::TransCompleteSave());
    }
}

void CServerOpPage::OnSpeedStep() {
    const CServedSpeeds s = m_presenter.SpeedStep();
    m_up->AddValue(static_cast<unsigned>(s.upKBps * 1024));
    m_down->AddValue(static_cast<unsigned>(s.downKBps * 1024));
}

void CServerOpPage::OnPageReport(int report) {
    if (report == PAGE_VISITORS_CHANGED)
        RefreshVisitorList();
    else if (report == PAGE_SERVED_CHANGED)
        RefillTransferList();
}

void CServerOpPage::RefillTransferList() { m_model.SetRows(m_presenter.Refill()); }

void CServerOpPage::RefreshVisitorList() {
    m_visitors->clear();
    for (const std::string& id : m_presenter.Visitors()) {
        const int index = m_visitors->AddString(QString::fromStdString(id), 0);
        if (QListWidgetItem* item = m_visitors->item(index))
            item->setData(Qt::UserRole, QString::fromStdString(id));
    }
}

int CServerOpPage::SelectedRowCount() const {
    return m_list->selectionModel() ? static_cast<int>(m_list->selectionModel()->selectedRows().size()) : 0;
}

const CServedRow* CServerOpPage::FirstSelectedRow() const {
    if (!m_list->selectionModel())
        return nullptr;
    QModelIndexList rows = m_list->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return nullptr;
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    return m_model.Row(rows.front().row());
}

std::string CServerOpPage::SelectedVisitor() const {
    const QList<QListWidgetItem*> items = m_visitors->selectedItems();
    if (items.isEmpty())
        return {};
    return items.front()->data(Qt::UserRole).toString().toStdString();
}

namespace {

std::unique_ptr<QMenu> MenuOf(const std::vector<CMenuItemState>& states, QWidget* parent) {
    auto menu = std::make_unique<QMenu>(parent);
    for (const CMenuItemState& s : states) {
        if (s.command == 0) {
            menu->addSeparator();
            continue;
        }
        QAction* a = menu->addAction(QString::fromStdString(s.text));
        a->setData(s.command);
        a->setEnabled(s.enabled);
        if (s.isDefault)
            menu->setDefaultAction(a);
    }
    return menu;
}

} // namespace

std::unique_ptr<QMenu> CServerOpPage::BuildServedMenu(bool rowUnderClick) {
    const CServedRow* first = FirstSelectedRow();
    return MenuOf(ServedMenuStates(rowUnderClick && first, SelectedRowCount(), first ? first->state : 0), this);
}

std::unique_ptr<QMenu> CServerOpPage::BuildVisitorMenu() {
    return MenuOf(VisitorMenuStates(!SelectedVisitor().empty()), this);
}

void CServerOpPage::RunServedCommand(int command) {
    // A copy: the rows may be replaced while a box is open.
    const CServedRow* first = FirstSelectedRow();
    std::optional<CServedRow> row;
    if (first)
        row = *first;
    if (m_presenter.RunServedCommand(command, row ? &*row : nullptr))
        m_model.SetRows(m_presenter.Rows());
}

void CServerOpPage::RunVisitorCommand(int command) {
    const std::string id = SelectedVisitor();
    m_presenter.RunVisitorCommand(command, id);
    if (command == CMD_VISITOR_BROWSE)
        RefreshVisitorList();
}

void CServerOpPage::ShowCompleteList() {
    CCompleteListDlg dlg(this);
    dlg.exec();
}

void CServerOpPage::ShowMessage(const std::string& text) {
    QMessageBox::information(this, QStringLiteral("velodar"), QString::fromStdString(text));
}

bool CServerOpPage::AskYesNo(const std::string& text) {
    return QMessageBox::question(this, QStringLiteral("velodar"), QString::fromStdString(text),
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void CServerOpPage::CopyText(const std::string& text) {
    if (QClipboard* clipboard = QApplication::clipboard())
        clipboard->setText(QString::fromStdString(text));
}

} // namespace velodar

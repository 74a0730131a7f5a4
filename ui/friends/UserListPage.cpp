#include "ui/friends/UserListPage.h"

#include "controls/skin/PlainText.h"

#include "controls/report/ColumnFitter.h"

#include "controls/skin/AppMessageBox.h"
#include "ui/settings/SettingsButtons.h"

#include "controls/skin/SkinButton.h"
#include "ui/friends/UserEntryDlg.h"
#include "ui/settings/HeldFileSteps.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QStyle>
#include <QMessageBox>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace velodar {

namespace {

constexpr int kUserIdRole = Qt::UserRole + 1;
constexpr int kDescriptionRole = Qt::UserRole + 2;
} // namespace

CFriendListPage::CFriendListPage(EUserList list, IPageHost& host, IUserListUi* ui, QWidget* parent,
                                 IDatabaseSteps* runner)
    : QWidget(parent),
      m_busy(runner ? std::make_unique<CBusySteps>(*runner, [this](bool busy) { SetBusy(busy); }) : nullptr),
      m_presenter(list, host, ui ? *ui : static_cast<IUserListUi&>(*this), m_busy.get()) {
    setObjectName(QString::fromLatin1(list == USERLIST_DENY ? "denyPage" : "friendPage"));
    m_list = new QTreeWidget(this);
    m_list->setItemDelegate(new CShownTextDelegate(m_list));
    m_list->setObjectName(QStringLiteral("userList"));
    m_list->setColumnCount(2);
    m_list->setHeaderLabels({QString::fromUtf8(kUserIdColumn), QString::fromUtf8(kDescriptionColumn)});
    // The description takes the room the ID leaves; the ID widens for the
    // IDs the list holds, and what does not fit reads whole in its tooltip.
    CColumnFitter::Attach(*m_list, {{kUserIdColumnWidth}, {kDescriptionColumnWidth, true}});
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setAllColumnsShowFocus(true);
    m_list->setUniformRowHeights(true);
    // Grid lines between the cells. An item rule takes the drawing of the
    // item away from the style, selection included: the selected row gets its
    // colours here too, the same with or without the focus, so the ID about
    // to be deleted stays readable.
    const QPalette pal = m_list->palette();
    m_list->setStyleSheet(QStringLiteral("QTreeView::item { border-right: 1px solid #d8d8d8; "
                                         "border-bottom: 1px solid #d8d8d8; }"
                                         "QTreeView::item:selected { background-color: %1; color: %2; }")
                              .arg(pal.color(QPalette::Active, QPalette::Highlight).name(),
                                   pal.color(QPalette::Active, QPalette::HighlightedText).name()));

    const int bitmaps[BUTTONS] = {161, 164, 163, 351};
    const char* names[BUTTONS] = {"addButton", "deleteButton", "changeButton", "connectButton"};
    auto* buttons = new QHBoxLayout;
    // Add, delete and change draw their captions on the dialogs' shared
    // faces; the connect picture carries its own.
    const char* captions[BUTTONS] = {"추가", "삭제", "변경", nullptr};
    for (int i = 0; i < BUTTONS; ++i) {
        if (captions[i]) {
            m_buttons[i] = MakeSettingsButton(bitmaps[i], QString::fromUtf8(captions[i]), this);
        } else {
            m_buttons[i] = new CSkinButton(SkinButtonKind::Push, this);
            m_buttons[i]->SetBitmaps(bitmaps[i], 0, 0, 0, 0, 0, 0, 0, 4);
            // One picture for every state: washed out while the list waits
            // for a held file, as the other buttons are.
            m_buttons[i]->SetWashedOutWhenDisabled(true);
        }
        m_buttons[i]->setObjectName(QString::fromLatin1(names[i]));
        m_buttons[i]->setFixedSize(56, 22);
        buttons->addWidget(m_buttons[i]);
    }
    buttons->addStretch();
    // The rows show when a read of them came.
    m_presenter.onRowsChanged = [this] { Reload(); };
    m_presenter.onChangesWaiting = [this] { emit ChangesWaitingChanged(); };
    connect(m_buttons[BUTTON_ADD], &QAbstractButton::clicked, this, [this] { m_presenter.Add(); });
    connect(m_buttons[BUTTON_DELETE], &QAbstractButton::clicked, this, [this] { m_presenter.Delete(Selected()); });
    connect(m_buttons[BUTTON_CHANGE], &QAbstractButton::clicked, this, [this] { m_presenter.Change(Selected()); });
    connect(m_buttons[BUTTON_CONNECT], &QAbstractButton::clicked, this, [this] { m_presenter.Connect(Selected()); });

    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(6, 6, 6, 6);
    top->addWidget(m_list);
    top->addLayout(buttons);
    m_presenter.Load();
}

CFriendListPage::~CFriendListPage() = default;

int CFriendListPage::WholeValuesWidth() const {
    const QFontMetrics fm(m_list->font());
    // The wider of the two forms a value of that many bytes takes.
    const auto widest = [&](int bytes) {
        return std::max(fm.horizontalAdvance(QString(bytes, QLatin1Char('n'))),
                        fm.horizontalAdvance(QString(bytes / 2, QChar(0xAC00))));
    };
    // Each cell's margins, the list's frame, a vertical bar and the page's
    // own margins.
    const int cellMargins = 2 * 12;
    const QMargins page = layout()->contentsMargins();
    return widest(kUserIdMaxBytes) + widest(kDescriptionMaxBytes) + cellMargins + 2 * m_list->frameWidth() +
           m_list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_list) + page.left() + page.right();
}

bool CFriendListPage::Busy() const { return m_busy && m_busy->Waiting(); }

void CFriendListPage::SetBusy(bool busy) {
    // A list that could not be read takes no input either: its rows are
    // not known.
    const bool usable = !busy && !m_presenter.Unread();
    m_list->setEnabled(usable);
    for (CSkinButton* button : m_buttons)
        button->setEnabled(usable);
}

void CFriendListPage::Reload() {
    SetBusy(Busy());
    m_list->clear();
    for (const CUserListRow& row : m_presenter.Rows()) {
        auto* item = new QTreeWidgetItem(m_list);
        // Whole strings, shown as plain text; the identity stays in the data.
        item->setText(0, QString::fromStdString(row.userId));
        item->setText(1, QString::fromStdString(row.description));
        item->setData(0, kUserIdRole, QString::fromStdString(row.userId));
        item->setData(0, kDescriptionRole, QString::fromStdString(row.description));
    }
}

std::optional<CUserListRow> CFriendListPage::Selected() const {
    const QList<QTreeWidgetItem*> items = m_list->selectedItems();
    if (items.isEmpty())
        return std::nullopt;
    return CUserListRow{items.front()->data(0, kUserIdRole).toString().toStdString(),
                        items.front()->data(0, kDescriptionRole).toString().toStdString()};
}

void CFriendListPage::SelectRow(int row) {
    if (QTreeWidgetItem* item = m_list->topLevelItem(row))
        m_list->setCurrentItem(item);
    else
        m_list->clearSelection();
}

void CFriendListPage::RunPreset() {
    if (!m_preset)
        return;
    const std::string id = *m_preset;
    m_preset.reset();
    m_presenter.AddPreset(id);
}

void CFriendListPage::keyPressEvent(QKeyEvent* e) {
    // The manager neither closes nor presses a button by these keys.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Escape) {
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

void CFriendListPage::ShowMessage(const std::string& text) {
    ShowAppMessage(this, QString::fromStdString(text));
}

bool CFriendListPage::AskYesNo(const std::string& text) {
    return AskAppYesNo(this, QString::fromStdString(text));
}

std::optional<CUserListRow> CFriendListPage::AskAdd(const CUserListRow& preset) {
    CUserIdDlg dlg(CUserIdDlg::Add, preset, this);
    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    return dlg.Entry();
}

std::optional<CUserListRow> CFriendListPage::AskChange(const CUserListRow& entry) {
    CUserIdDlg dlg(CUserIdDlg::Change, entry, this);
    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    return dlg.Entry();
}

} // namespace velodar

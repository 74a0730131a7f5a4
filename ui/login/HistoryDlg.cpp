#include "ui/login/HistoryDlg.h"

#include "controls/skin/PlainText.h"

#include "controls/skin/ResourceImages.h"
#include "ui/login/LoginTexts.h"
#include "ui/login/MessageBoxHook.h"
#include "ui/settings/HeldFileSteps.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace velodar {

CHistoryDlg::CHistoryDlg(QWidget* parent, IDatabaseSteps* steps) : QDialog(parent) {
    setWindowTitle(QString::fromUtf8(kHistoryTitle));
    const QIcon icon(CResourceImages::Path(QStringLiteral("ICON"), kHistoryIconId));
    if (!icon.isNull())
        setWindowIcon(icon);
    // Modal to the window it opened from; the program's other windows
    // answer while it waits.
    setWindowModality(Qt::WindowModal);

    m_list = new QListWidget(this);
    m_list->setItemDelegate(new CShownTextDelegate(m_list));
    m_list->setObjectName(QString::number(IDC_HISTORY_LIST));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Over the rows' room, not a child of the list, so it reads in full
    // while the list is greyed: a list that waits or could not be read
    // never looks like an empty history.
    m_listNote = new QLabel(this);
    m_listNote->setObjectName(QStringLiteral("historyListState"));
    m_listNote->setTextFormat(Qt::PlainText);
    m_listNote->setWordWrap(true);
    m_listNote->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_listNote->setContentsMargins(8, 8, 8, 8);
    m_listNote->hide();
    m_connect = new QPushButton(QString::fromUtf8(kHistoryConnectText), this);
    m_connect->setObjectName(QString::number(IDC_HISTORY_CONNECT));
    m_connect->setDefault(true);
    m_clear = new QPushButton(QString::fromUtf8(kHistoryClearText), this);
    m_clear->setObjectName(QString::number(IDC_HISTORY_CLEAR));
    m_close = new QPushButton(QString::fromUtf8(kHistoryCloseText), this);
    m_close->setObjectName(QString::number(IDC_HISTORY_CLOSE));

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(m_connect);
    buttons->addWidget(m_clear);
    buttons->addStretch(1);
    buttons->addWidget(m_close);
    auto* listCell = new QGridLayout;
    listCell->addWidget(m_list, 0, 0);
    listCell->addWidget(m_listNote, 0, 0);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(listCell, 1);
    layout->addLayout(buttons);

    connect(m_connect, &QPushButton::clicked, this, &CHistoryDlg::OnConnect);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &CHistoryDlg::OnConnect);
    connect(m_clear, &QPushButton::clicked, this, &CHistoryDlg::OnClear);
    connect(m_close, &QPushButton::clicked, this, &CHistoryDlg::reject);

    if (!steps) {
        m_ownSteps = std::make_unique<CHeldFileSteps>(this);
        m_ownSteps->onWaitingChanged = [this](bool waiting) {
            if (waiting)
                setCursor(Qt::BusyCursor);
            else
                unsetCursor();
        };
        steps = m_ownSteps.get();
    }
    m_presenter = std::make_unique<CHistoryPresenter>(steps);
    m_presenter->onBusyChanged = [this] { UpdateEnabled(); };
    m_presenter->onRowsChanged = [this] { Reload(); };
    m_presenter->onHeld = [this](const std::string& text) {
        // A dialog closed meanwhile leaves the word to the window it stood on.
        ShowDialogMessage(isVisible() ? this : parentWidget(), QString::fromStdString(text));
    };
    // Greyed from the first moment: the read ends at once unless the file
    // is held.
    UpdateEnabled();
    m_presenter->Load();
}

CHistoryDlg::~CHistoryDlg() {
    m_ownSteps.reset();
    m_presenter.reset();
}

void CHistoryDlg::UpdateEnabled() {
    const bool usable = m_presenter->Read() && !m_presenter->Busy();
    m_list->setEnabled(usable);
    m_connect->setEnabled(usable);
    m_clear->setEnabled(usable);
    const bool waiting = m_presenter->Busy() || (!m_presenter->Read() && !m_presenter->Unread());
    m_listNote->setText(QString::fromUtf8(waiting ? kHistoryWaitingText : kHistoryUnreadText));
    // Rows read before (a clear that waits) stay in view; the line then
    // stands below them.
    m_listNote->setAlignment(m_list->count() == 0 ? Qt::AlignCenter : (Qt::AlignHCenter | Qt::AlignBottom));
    m_listNote->setVisible(waiting || m_presenter->Unread());
}

void CHistoryDlg::Reload() {
    m_list->clear();
    for (const QString& id : m_presenter->UserIds()) {
        auto* item = new QListWidgetItem(id, m_list);
        item->setData(kUserIdRole, id);
    }
    // The row that carries the current-item frame is the selected one, so
    // what looks chosen is what "연결" and Enter act on.
    if (m_list->count() > 0)
        m_list->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
    UpdateEnabled();
}

void CHistoryDlg::OnConnect() {
    // Enter and a double-click come while the list is greyed too.
    if (!m_connect->isEnabled())
        return;
    if (QListWidgetItem* item = m_list->currentItem(); item && item->isSelected())
        m_selectedUserId = item->data(kUserIdRole).toString();
    accept();
}

void CHistoryDlg::OnClear() {
    if (!m_clear->isEnabled())
        return;
    m_presenter->Clear();
}

} // namespace velodar

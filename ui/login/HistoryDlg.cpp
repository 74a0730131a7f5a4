#include "ui/login/HistoryDlg.h"

#include "controls/skin/PlainText.h"

#include "controls/skin/ResourceImages.h"
#include "ui/login/LoginTexts.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QItemSelectionModel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace velodar {

CHistoryDlg::CHistoryDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromUtf8(kHistoryTitle));
    const QIcon icon(CResourceImages::Path(QStringLiteral("ICON"), kHistoryIconId));
    if (!icon.isNull())
        setWindowIcon(icon);

    m_list = new QListWidget(this);
    m_list->setItemDelegate(new CShownTextDelegate(m_list));
    m_list->setObjectName(QString::number(IDC_HISTORY_LIST));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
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
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);

    connect(m_connect, &QPushButton::clicked, this, &CHistoryDlg::OnConnect);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &CHistoryDlg::OnConnect);
    connect(m_clear, &QPushButton::clicked, this, &CHistoryDlg::OnClear);
    connect(m_close, &QPushButton::clicked, this, &CHistoryDlg::reject);

    m_presenter.Load();
    Reload();
}

CHistoryDlg::~CHistoryDlg() = default;

void CHistoryDlg::Reload() {
    m_list->clear();
    for (const QString& id : m_presenter.UserIds()) {
        auto* item = new QListWidgetItem(id, m_list);
        item->setData(kUserIdRole, id);
    }
    // The row that carries the current-item frame is the selected one, so
    // what looks chosen is what "연결" and Enter act on.
    if (m_list->count() > 0)
        m_list->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
}

void CHistoryDlg::OnConnect() {
    if (QListWidgetItem* item = m_list->currentItem(); item && item->isSelected())
        m_selectedUserId = item->data(kUserIdRole).toString();
    accept();
}

void CHistoryDlg::OnClear() {
    m_presenter.Clear();
    Reload();
}

} // namespace velodar

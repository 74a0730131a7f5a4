#include "ui/pages/CompleteListDlg.h"

#include "controls/skin/PlainText.h"

#include "controls/report/ColumnFitter.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QStyle>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace velodar {

const std::vector<CCompleteRecord>& CCompleteListPresenter::Load() {
    m_rows.clear();
    m_db.ReadAll(&m_rows);
    return m_rows;
}

const std::vector<CCompleteRecord>& CCompleteListPresenter::Clear() {
    if (m_db.Clear()) {
        m_rows.clear();
        return m_rows;
    }
    return Load();
}

namespace {

struct CColumn {
    const char* title;
    Qt::Alignment alignment;
    int width;
};

const CColumn kColumns[] = {
    {"시간", Qt::AlignHCenter | Qt::AlignVCenter, 120}, {"동작", Qt::AlignLeft | Qt::AlignVCenter, 40},
    {"아이디", Qt::AlignLeft | Qt::AlignVCenter, 60},   {"파일명", Qt::AlignLeft | Qt::AlignVCenter, 120},
    {"크기", Qt::AlignRight | Qt::AlignVCenter, 60},
};

} // namespace

CCompleteListDlg::CCompleteListDlg(QWidget* parent, CCompleteListDB& db) : QDialog(parent), m_presenter(db) {
    setWindowTitle(QString::fromUtf8(kCaption));
    if (parent && !parent->window()->windowIcon().isNull())
        setWindowIcon(parent->window()->windowIcon());
    auto* layout = new QVBoxLayout(this);
    auto* note = new QLabel(QStringLiteral("서버운영의 \"완료된 목록 로그 남김\"이 선택되어 있을 때만 "
                                           "완료된 전송이 기록됩니다."),
                            this);
    note->setWordWrap(true);
    layout->addWidget(note);
    m_list = new QTreeWidget(this);
    m_list->setItemDelegate(new CShownTextDelegate(m_list));
    m_list->setObjectName(QStringLiteral("completeList"));
    m_list->setRootIsDecorated(false);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setColumnCount(5);
    auto* header = new QTreeWidgetItem;
    for (int c = 0; c < 5; ++c) {
        header->setText(c, QString::fromUtf8(kColumns[c].title));
        header->setTextAlignment(c, kColumns[c].alignment);
    }
    m_list->setHeaderItem(header);
    // The window's widths; times, IDs and sizes read whole first, the file
    // name gives way for them and takes the room left.
    std::vector<CColumnFit> fits;
    for (int c = 0; c < 5; ++c)
        fits.push_back({kColumns[c].width, c == 3});
    CColumnFitter* fitter = CColumnFitter::Attach(*m_list, fits);
    layout->addWidget(m_list, 1);
    auto* buttons = new QHBoxLayout;
    m_clear = new QPushButton(QStringLiteral("로그 모두 삭제"), this);
    m_close = new QPushButton(QStringLiteral("닫기"), this);
    m_clear->setAutoDefault(false);
    m_close->setAutoDefault(false);
    buttons->addStretch(1);
    buttons->addWidget(m_clear);
    buttons->addWidget(m_close);
    layout->addLayout(buttons);
    connect(m_clear, &QPushButton::clicked, this, [this] {
        m_presenter.Clear();
        ShowRows();
    });
    connect(m_close, &QPushButton::clicked, this, [this] { done(1); });
    m_presenter.Load();
    ShowRows();
    // Opened wide enough for every title and every logged value whole, the
    // file name at its width; a wider window gives the name the rest.
    const int bar = m_list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_list);
    const QMargins margins = layout->contentsMargins();
    resize(std::max(440, fitter->WholeWidth() + 2 * m_list->frameWidth() + bar + margins.left() + margins.right()),
           300);
}

void CCompleteListDlg::ShowRows() {
    m_list->clear();
    for (const CCompleteRecord& r : m_presenter.Rows()) {
        auto* item = new QTreeWidgetItem(m_list);
        const std::string* values[] = {&r.completeTime, &r.op, &r.userId, &r.fileName, &r.fileSize};
        for (int c = 0; c < 5; ++c) {
            item->setText(c, QString::fromStdString(*values[c]));
            item->setTextAlignment(c, kColumns[c].alignment);
        }
    }
}

} // namespace velodar

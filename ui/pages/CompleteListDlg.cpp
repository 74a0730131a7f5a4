#include "ui/pages/CompleteListDlg.h"

#include "controls/skin/PlainText.h"

#include "controls/report/ColumnFitter.h"

#include "controls/skin/AppMessageBox.h"
#include "ui/settings/HeldFileSteps.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QStyle>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace velodar {

CCompleteListPresenter::CCompleteListPresenter(CCompleteListDB& db, IDatabaseSteps* steps)
    : m_db(db), m_busy(std::make_unique<CBusySteps>(steps ? *steps : CWaitingDatabaseSteps::Shared(), [this](bool) {
          if (onBusyChanged)
              onBusyChanged();
      })) {}

CCompleteListPresenter::~CCompleteListPresenter() = default;

bool CCompleteListPresenter::Busy() const { return m_busy->Waiting(); }

void CCompleteListPresenter::RowsChanged() {
    if (onRowsChanged)
        onRowsChanged();
}

const std::vector<CCompleteRecord>& CCompleteListPresenter::Load() {
    auto rows = std::make_shared<std::vector<CCompleteRecord>>();
    CCompleteListDB* db = &m_db;
    const unsigned seq = ++m_reads;
    m_busy->Run([db, rows] { db->ReadAll(rows.get()); }, DatabaseStepBoundMs(), [this, rows, seq](bool ok) {
        if (seq != m_reads)
            return;
        m_unread = !ok;
        m_read = ok;
        m_rows.clear();
        if (ok)
            m_rows = std::move(*rows);
        // The list shows what it knows before the box says why.
        RowsChanged();
        if (!ok && onHeld)
            onHeld(kCompleteListHeldReadText);
    });
    return m_rows;
}

const std::vector<CCompleteRecord>& CCompleteListPresenter::Clear() {
    auto cleared = std::make_shared<bool>(false);
    CCompleteListDB* db = &m_db;
    m_busy->Run([db, cleared] { *cleared = db->Clear(); }, DatabaseStepBoundMs(), [this, cleared](bool ok) {
        if (!ok) {
            // Nothing was deleted: the rows stay as they were.
            if (onHeld)
                onHeld(kCompleteListHeldClearText);
            return;
        }
        if (!*cleared) {
            Load();
            return;
        }
        ++m_reads; // a read still to end would bring the deleted rows back
        m_rows.clear();
        m_read = true;
        m_unread = false;
        RowsChanged();
    });
    return m_rows;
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

// What the list says while it cannot show the stored log.
constexpr const char* kCompleteListWaitingText =
    "다른 프로그램이 완료 목록 파일(completelist.db)을 사용하고 있어 목록을 읽을 수 있을 때까지 기다리는 중입니다...";
constexpr const char* kCompleteListUnreadText = "목록을 읽지 못했습니다. 창을 다시 열어 주세요.";

} // namespace

CCompleteListDlg::CCompleteListDlg(QWidget* parent, CCompleteListDB& db, IDatabaseSteps* steps) : QDialog(parent) {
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
    m_presenter = std::make_unique<CCompleteListPresenter>(db, steps);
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
    // Over the rows' room, not a child of the list, so it reads in full
    // while the list is greyed: a log that waits or could not be read never
    // looks like an empty one.
    m_listNote = new QLabel(this);
    m_listNote->setObjectName(QStringLiteral("completeListState"));
    m_listNote->setTextFormat(Qt::PlainText);
    m_listNote->setWordWrap(true);
    m_listNote->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_listNote->setContentsMargins(8, 8, 8, 8);
    m_listNote->hide();
    auto* listCell = new QGridLayout;
    listCell->addWidget(m_list, 0, 0);
    listCell->addWidget(m_listNote, 0, 0);
    layout->addLayout(listCell, 1);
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
        if (m_clear->isEnabled())
            m_presenter->Clear();
    });
    connect(m_close, &QPushButton::clicked, this, [this] { done(1); });
    m_presenter->onBusyChanged = [this] { UpdateEnabled(); };
    m_presenter->onRowsChanged = [this] { ShowRows(); };
    m_presenter->onHeld = [this](const std::string& text) {
        // A dialog closed meanwhile leaves the word to the window it stood on.
        ShowAppMessage(isVisible() ? this : parentWidget(), QString::fromStdString(text));
    };
    // Greyed from the first moment: the read ends at once unless the file
    // is held.
    UpdateEnabled();
    m_presenter->Load();
    // Opened wide enough for every title and every logged value whole, the
    // file name at its width; a wider window gives the name the rest.
    const int bar = m_list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_list);
    const QMargins margins = layout->contentsMargins();
    resize(std::max(440, fitter->WholeWidth() + 2 * m_list->frameWidth() + bar + margins.left() + margins.right()),
           300);
}

CCompleteListDlg::~CCompleteListDlg() {
    m_ownSteps.reset();
    m_presenter.reset();
}

void CCompleteListDlg::UpdateEnabled() {
    const bool usable = m_presenter->Read() && !m_presenter->Busy();
    m_list->setEnabled(usable);
    m_clear->setEnabled(usable);
    const bool waiting = m_presenter->Busy() || (!m_presenter->Read() && !m_presenter->Unread());
    m_listNote->setText(QString::fromUtf8(waiting ? kCompleteListWaitingText : kCompleteListUnreadText));
    // Rows read before (a clear that waits) stay in view; the line then
    // stands below them.
    m_listNote->setAlignment(m_list->topLevelItemCount() == 0 ? Qt::AlignCenter
                                                              : (Qt::AlignHCenter | Qt::AlignBottom));
    m_listNote->setVisible(waiting || m_presenter->Unread());
}

void CCompleteListDlg::ShowRows() {
    m_list->clear();
    for (const CCompleteRecord& r : m_presenter->Rows()) {
        auto* item = new QTreeWidgetItem(m_list);
        const std::string* values[] = {&r.completeTime, &r.op, &r.userId, &r.fileName, &r.fileSize};
        for (int c = 0; c < 5; ++c) {
            item->setText(c, QString::fromStdString(*values[c]));
            item->setTextAlignment(c, kColumns[c].alignment);
        }
    }
    UpdateEnabled();
}

} // namespace velodar

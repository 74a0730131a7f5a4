#include "ui/servers/IllegalShareDlg.h"

#include "controls/report/ColumnFitter.h"

#include "controls/report/ListCtrlEx.h"
#include "controls/skin/ResourceImages.h"
#include "engine/badword/BadWordDB.h"
#include "engine/store/AppDatabase.h"
#include "ui/settings/HeldFileSteps.h"
#include "ui/settings/SettingsTexts.h"
#include "ui/settings/ShareTexts.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace velodar {

namespace {

const CIllegalColumnSpec kColumns[ILLEGAL_COLUMNS] = {
    {"파일명", Qt::AlignHCenter | Qt::AlignVCenter, 100},
    {"경로", Qt::AlignLeft | Qt::AlignVCenter, 150},
    {"금지어", Qt::AlignRight | Qt::AlignVCenter, 80},
    {"비고", Qt::AlignRight | Qt::AlignVCenter, 80},
};

} // namespace

const CIllegalColumnSpec& IllegalShareColumn(int column) {
    if (column < 0 || column >= ILLEGAL_COLUMNS)
        column = 0;
    return kColumns[column];
}

CIllegalShareDlg* CIllegalShareDlg::OpenNew(DatabaseFailureFn onDatabaseFailure) {
    auto* dlg = new CIllegalShareDlg();
    dlg->SetDatabaseFailure(std::move(onDatabaseFailure));
    dlg->show();
    return dlg;
}

void CIllegalShareDlg::EndAllScans() {
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows)
        if (auto* dlg = qobject_cast<CIllegalShareDlg*>(window))
            dlg->m_scan.Cancel();
    for (QWidget* window : windows)
        if (auto* dlg = qobject_cast<CIllegalShareDlg*>(window))
            dlg->m_scan.Join();
}

CIllegalShareDlg::CIllegalShareDlg() : CModelessDialog(nullptr) {
    // A window of its own, not a dialog of another: nothing ties it to the
    // window it was opened from (the settings, modal to the main window),
    // so that window's modality never blocks it and it outlives it.
    setWindowFlags(Qt::Window);
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("illegalShare"));
    setWindowTitle(QStringLiteral("불법 공유 자료 확인"));
    setWindowIcon(QIcon(CResourceImages::Icon(128)));

    m_model.setColumnCount(ILLEGAL_COLUMNS);
    for (int c = 0; c < ILLEGAL_COLUMNS; ++c) {
        m_model.setHeaderData(c, Qt::Horizontal, QString::fromUtf8(kColumns[c].title));
        m_model.setHeaderData(c, Qt::Horizontal, kColumns[c].alignment, Qt::TextAlignmentRole);
    }
    m_list = new CListCtrlEx(this);
    m_list->setObjectName(QStringLiteral("findings"));
    m_list->setModel(&m_model);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The word and the remark read whole; the file name takes the room
    // left, the path widens once the names read whole.
    std::vector<CColumnFit> fits;
    for (int c = 0; c < ILLEGAL_COLUMNS; ++c)
        fits.push_back({kColumns[c].width, c == 0, false, c == 1});
    CColumnFitter::Attach(*m_list, std::move(fits));

    QString hint = QString::fromUtf8(kIllegalShareHint);
    hint.remove(QLatin1Char('\r'));
    m_hint = new QLabel(hint, this);
    m_hint->setTextFormat(Qt::PlainText);
    m_status = new QLabel(QString::fromUtf8(kDatabaseHeldScanWaitText), this);
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);
    m_status->hide();
    m_start = new QPushButton(QStringLiteral("검색 시작"), this);
    m_start->setObjectName(QStringLiteral("start"));
    m_close = new QPushButton(QStringLiteral("닫기"), this);
    m_close->setObjectName(QStringLiteral("close"));
    for (QPushButton* b : {m_start, m_close}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    connect(m_start, &QPushButton::clicked, this, &CIllegalShareDlg::StartScan);
    // Like the close box: the walk ends and the window goes.
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);

    auto* buttons = new QHBoxLayout();
    buttons->addWidget(m_hint, 1);
    buttons->addWidget(m_start);
    buttons->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_status);
    layout->addLayout(buttons);
    resize(460, 320);

    m_steps = std::make_unique<CHeldFileSteps>(this);
    m_steps->onWaitingChanged = [this](bool waiting) {
        m_status->setVisible(waiting);
        if (waiting)
            setCursor(Qt::BusyCursor);
        else
            unsetCursor();
    };
}

CIllegalShareDlg::~CIllegalShareDlg() {
    // The worker posts to this window: it ends before the window does.
    m_scan.Cancel();
    m_scan.Join();
}

void CIllegalShareDlg::StartScan() {
    m_model.removeRows(0, m_model.rowCount());
    m_start->setEnabled(false);
    if (m_scan.Running() || m_reading || m_closed)
        return;
    m_reading = true;
    auto rows = std::make_shared<std::optional<std::vector<CShareFolderRow>>>();
    // The line shows again only while this read waits.
    m_status->setText(QString::fromUtf8(kDatabaseHeldScanWaitText));
    m_status->hide();
    m_steps->Run([rows] { *rows = g_AppDatabase.ShareFolders(); }, DatabaseStepBoundMs(), [this, rows](bool ok) {
        m_reading = false;
        if (m_closed)
            return;
        // Nothing is walked without the folders: no folders read is not
        // "nothing found".
        if (!ok) {
            // Busy, not broken: said in the window, which goes on.
            m_status->setText(QString::fromUtf8(kDatabaseHeldScanText));
            m_status->show();
            m_start->setEnabled(true);
            return;
        }
        if (!*rows) {
            m_start->setEnabled(true);
            if (m_onFailure)
                m_onFailure(kDatabaseBrokenText);
            return;
        }
        std::vector<std::string> folders;
        for (const CShareFolderRow& row : **rows)
            folders.push_back(row.path);
        Walk(std::move(folders));
    });
}

void CIllegalShareDlg::Walk(std::vector<std::string> folders) {
    QPointer<CIllegalShareDlg> self(this);
    const bool started = m_scan.Start(
        std::move(folders), m_db ? m_db : g_pBadWordDB,
        [self](std::vector<CIllegalMatch>&& batch) {
            QMetaObject::invokeMethod(self, [self, batch = std::move(batch)] {
                if (self)
                    self->AddMatches(batch);
            }, Qt::QueuedConnection);
        },
        [self](bool) {
            QMetaObject::invokeMethod(self, [self] {
                if (self)
                    self->EndScan();
            }, Qt::QueuedConnection);
        });
    if (!started)
        m_start->setEnabled(true);
}

void CIllegalShareDlg::AddMatches(const std::vector<CIllegalMatch>& batch) {
    ++m_batches;
    for (const CIllegalMatch& m : batch) {
        QList<QStandardItem*> items;
        for (const std::string* text : {&m.name, &m.folder, &m.word, &m.req}) {
            auto* item = new QStandardItem(QString::fromStdString(*text));
            item->setEditable(false);
            items.push_back(item);
        }
        items[ILLEGAL_COL_FOLDER]->setData(QString::fromStdString(m.folder), Qt::UserRole);
        m_model.appendRow(items);
    }
}

void CIllegalShareDlg::EndScan() {
    if (m_scan.Running())
        return;
    m_start->setEnabled(true);
    emit ScanEnded();
}

void CIllegalShareDlg::closeEvent(QCloseEvent* e) {
    // A read still waiting starts nothing (its end is dropped with the
    // window); a walk ends after the current entry: the wait is that short.
    m_closed = true;
    m_scan.Cancel();
    m_scan.Join();
    QDialog::closeEvent(e);
}

} // namespace velodar

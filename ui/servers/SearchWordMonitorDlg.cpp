/*
 * Keeps at most one search-word monitor window. Open raises the window g_openMonitor still points
 * to, or creates and shows a new one. A 90 ms timer calls Step, which reads the responder's state
 * and keyword, lets CSearchWordMonitor decide, and mirrors its lines into the list widget.
 */
#include "ui/servers/SearchWordMonitorDlg.h"

#include "controls/skin/PlainText.h"

#include "controls/skin/ResourceImages.h"
#include "engine/core/Globals.h"
#include "engine/search/SearchRobot.h"

#include <QKeyEvent>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace velodar {

namespace {
// The open flag and pointer: cleared by Qt when the window is deleted.
QPointer<CSearchWordMonitorDlg> g_openMonitor;
} // namespace

CSearchWordMonitorDlg* CSearchWordMonitorDlg::Open() {
    // The QPointer turns null once the self-deleting window is gone, so a closed monitor is never
    // raised.
    if (g_openMonitor) {
        g_openMonitor->raise();
        g_openMonitor->activateWindow();
        return g_openMonitor;
    }
    auto* dlg = new CSearchWordMonitorDlg();
    g_openMonitor = dlg;
    dlg->show();
    return dlg;
}

CSearchWordMonitorDlg* CSearchWordMonitorDlg::Current() { return g_openMonitor; }

CSearchWordMonitorDlg::CSearchWordMonitorDlg() : CModelessDialog(nullptr) {
    // Deletion on close frees the window; the cleared QPointer then lets Open make a new one.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("searchWordMonitor"));
    setWindowTitle(QStringLiteral("현재 진행중인  검색어"));
    setWindowIcon(QIcon(CResourceImages::Icon(387)));
    m_words = new QListWidget(this);
    m_words->setItemDelegate(new CShownTextDelegate(m_words));
    m_words->setObjectName(QStringLiteral("words"));
    m_words->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pause = new QPushButton(QString::fromUtf8(CSearchWordMonitor::PauseCaption(true)), this);
    m_pause->setObjectName(QStringLiteral("pause"));
    // Neither default nor auto-default, so the pause button is never the dialog's default button.
    m_pause->setAutoDefault(false);
    m_pause->setDefault(false);
    connect(m_pause, &QPushButton::clicked, this, &CSearchWordMonitorDlg::TogglePause);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(m_words);
    layout->addWidget(m_pause, 0, Qt::AlignRight);
    resize(260, 300);
    m_timer.setInterval(CSearchWordMonitor::kPeriodMs);
    connect(&m_timer, &QTimer::timeout, this, &CSearchWordMonitorDlg::Step);
    m_timer.start();
}

CSearchWordMonitorDlg::~CSearchWordMonitorDlg() { m_timer.stop(); }

void CSearchWordMonitorDlg::Step() {
    const bool running = g_SearchRobot.IsRunning();
    const bool loggedIn = g_bLoggedIn.load();
    // The keyword is a copy: the responder's lock is held only inside the call.
    const std::string keyword = running && loggedIn ? g_SearchRobot.GetLastKeyword() : std::string();
    if (!m_monitor.Step(running, loggedIn, keyword))
        return;
    const std::deque<std::string>& lines = m_monitor.Lines();
    // Usually the monitor added one line, so the widget is one short and the newest line goes on
    // top. Any other gap empties the widget and refills it from all lines. Example: the monitor
    // cleared from 101 lines to 1 while the widget still held 101.
    if (m_words->count() + 1 != static_cast<int>(lines.size()))
        m_words->clear();
    if (m_words->count() == 0) {
        for (const std::string& line : lines)
            m_words->addItem(QString::fromStdString(line));
        return;
    }
    m_words->insertItem(0, QString::fromStdString(lines.front()));
}

void CSearchWordMonitorDlg::TogglePause() { m_pause->setText(QString::fromUtf8(m_monitor.TogglePause())); }

} // namespace velodar

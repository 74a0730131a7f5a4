/*
 * Builds the home page from a table of six toolbar buttons, a title label, an HTML status line and
 * a browser widget placed below them. Button clicks, status-line words, new-window requests and
 * program links go to a CHomePresenter. The presenter decides what to do and calls back into this
 * page through IHomeActions. Those callbacks run CHomeCommands functions or the page host. The
 * constructor gives three of the commands defaults, so only the others need an empty check.
 * resizeEvent places everything at fixed coordinates, and only the help button and the title
 * follow the width.
 */
#include "ui/web/HomePage.h"

#include <QDesktopServices>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>

#include "controls/skin/HtmlStatic.h"
#include "controls/skin/ResourceImages.h"
#include "controls/skin/SkinButton.h"
#include "engine/core/Globals.h"
#include "engine/session/CashSession.h"
#include "platform/os/ProgramFolder.h"
#include "ui/web/WebEngineBrowser.h"
#include "ui/web/WebPopupDlg.h"

namespace velodar {
namespace {

// One toolbar button: its presenter id, its position and size at the design width, skin resource
// ids handed to SetBitmaps in that order, a text offset, and its accessible name.
struct CToolSpec {
    int id;
    int x, y, width, height;
    int normal, pressed, hover, disabled, focus, textOffset;
    const char* name;
};

// The index in this table is the index in m_tools. The constructor, ToolButton and resizeEvent all
// walk exactly six entries.
const CToolSpec kTools[6] = {
    {CHomePresenter::kBack, 5, 26, 58, 26, 1218, 1268, 1269, 1280, 1218, 0, "뒤로"},
    {CHomePresenter::kForward, 63, 26, 67, 26, 1219, 1271, 1272, 1279, 0, 0, "앞으로"},
    {CHomePresenter::kStop, 130, 26, 56, 26, 1221, 1277, 1278, 0, 0, 4, "중지"},
    {CHomePresenter::kRefresh, 186, 26, 80, 26, 1220, 1274, 1275, 0, 0, 4, "새로고침"},
    {CHomePresenter::kHome, 266, 26, 80, 26, 1217, 1265, 1266, 0, 0, 4, "홈"},
    {CHomePresenter::kHelp, 730, 29, 22, 22, 214, 1253, 1254, 0, 0, 4, "도움말"},
};

// The width the toolbar was laid out for; the help button keeps its
// distance from the right edge.
constexpr int kDesignWidth = 760;
// The browser starts below the status line (y 3, 21 high) and the toolbar row (y 26, 26 high).
constexpr int kBrowserTop = 52;

} // namespace

CHomeTabDlg::CHomeTabDlg(IPageHost& host, CHomeCommands commands, IWebBrowser* browser, QWidget* parent)
    : CPage(parent), m_host(host), m_commands(std::move(commands)),
      m_browser(browser ? browser : new CWebEngineBrowser(this)), m_presenter(*m_browser, *this) {
    // These three commands get defaults, so RefreshPoints, OpenInDesktop and LoggedIn call them
    // with no empty check. Connect, disconnect, openSettings and openProgramLink stay optional.
    if (!m_commands.requestBalance)
        m_commands.requestBalance = [] {
            // With no cash session yet, the refresh only writes its log line.
            if (g_pCashSession)
                g_pCashSession->RequestBalance();
        };
    if (!m_commands.openInDesktop)
        m_commands.openInDesktop = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    if (!m_commands.loggedIn)
        m_commands.loggedIn = [] { return g_bLoggedIn.load(); };

    m_banner = QImage(CResourceImages::Path(QStringLiteral("JPG"), 1304));
    for (int i = 0; i < 6; ++i) {
        const CToolSpec& spec = kTools[i];
        auto* button = new CSkinButton(SkinButtonKind::Push, this);
        button->SetBitmaps(spec.normal, spec.pressed, spec.hover, spec.disabled, spec.focus, 0, 0, 0,
                           spec.textOffset);
        button->setObjectName(QStringLiteral("tool%1").arg(spec.id));
        button->setAccessibleName(QString::fromUtf8(spec.name));
        button->setFocusPolicy(Qt::NoFocus);
        const int id = spec.id;
        // The id is captured by value, so each button keeps its own id after the loop moves on.
        connect(button, &QAbstractButton::clicked, this, [this, id] { m_presenter.OnButton(id); });
        m_tools[i] = button;
    }
    m_title = new QLabel(QStringLiteral("Welcome !"), this);
    m_title->setObjectName(QStringLiteral("title"));
    // Page titles come from the web: never markup.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setAutoFillBackground(true);
    QPalette grey = m_title->palette();
    grey.setColor(QPalette::Window, QColor(205, 205, 203));
    m_title->setPalette(grey);
    m_title->setIndent(4);

    m_statusLine = new CHtmlStatic(this);
    m_statusLine->setObjectName(QStringLiteral("status"));
    m_statusLine->SetBkColor(QColor(255, 255, 255));
    // The word runs once the click that produced it has returned.
    connect(m_statusLine, &CHtmlStatic::appCommand, this, [this](const QString& word) {
        QMetaObject::invokeMethod(this, [this, word] { m_presenter.OnStatusCommand(word); }, Qt::QueuedConnection);
    });

    QWidget* view = m_browser->Widget();
    // Reparenting the widget lets resizeEvent place it in the area below the toolbar.
    view->setParent(this);
    connect(m_browser, &IWebBrowser::titleChanged, m_title, &QLabel::setText);
    connect(m_browser, &IWebBrowser::historyChanged, this, &CHomeTabDlg::UpdateHistoryButtons);
    connect(m_browser, &IWebBrowser::newWindowRequested, this,
            [this](INewWindowRequest& request) { m_presenter.OnNewWindow(request); });
    connect(m_browser, &IWebBrowser::programLinkClicked, this,
            [this](const QByteArray& text) { m_presenter.OnProgramLink(text); });
    // Sets the back and forward states before any historyChanged signal arrives; both start from
    // the browser's current history.
    UpdateHistoryButtons();
    resize(800, 500);
    // The home page load starts here, after all signal connections exist, so its title and history
    // changes reach the widgets.
    m_presenter.Start();
    SetStatus(0);
}

CHomeTabDlg::~CHomeTabDlg() = default;

// Returns null for an id not in kTools. The callers pass only kBack, kForward and kHelp, which the
// table holds.
CSkinButton* CHomeTabDlg::ToolButton(int id) const {
    for (int i = 0; i < 6; ++i)
        if (kTools[i].id == id)
            return m_tools[i];
    return nullptr;
}

void CHomeTabDlg::SetStatus(int state) { m_statusLine->SetText(HomeStatusText(state)); }

void CHomeTabDlg::OpenLogin(const std::string& userId, const std::string& password) {
    m_presenter.OpenLogin(userId, password);
}

void CHomeTabDlg::UpdateHistoryButtons() {
    ToolButton(CHomePresenter::kBack)->setEnabled(m_presenter.BackEnabled());
    ToolButton(CHomePresenter::kForward)->setEnabled(m_presenter.ForwardEnabled());
}

void CHomeTabDlg::paintEvent(QPaintEvent* event) {
    (void)event;
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    // The banner is drawn at y 26, stretched to the page width at its own height. If the image
    // failed to load, the area stays white.
    if (!m_banner.isNull())
        painter.drawImage(QRect(0, 26, width(), m_banner.height()), m_banner);
}

void CHomeTabDlg::resizeEvent(QResizeEvent* event) {
    CPage::resizeEvent(event);
    const int w = width();
    for (int i = 0; i < 6; ++i) {
        const CToolSpec& spec = kTools[i];
        // Only the help button moves with the width. At width 800 it goes to 730 + (800 − 760) =
        // 770, so it keeps the same 30 px gap from the right edge that it had at 760.
        const int x = spec.id == CHomePresenter::kHelp ? spec.x + (w - kDesignWidth) : spec.x;
        m_tools[i]->setGeometry(x, spec.y, spec.width, spec.height);
    }
    const int titleLeft = 352;
    // The title runs from 352 to 6 px left of the help button. At width 800 that is 764 − 352 =
    // 412 px. On narrow pages the help button moves left of 352, and std::max keeps the width at
    // zero.
    const int titleRight = ToolButton(CHomePresenter::kHelp)->x() - 6;
    m_title->setGeometry(titleLeft, 30, std::max(0, titleRight - titleLeft), 18);
    m_statusLine->setGeometry(5, 3, std::max(0, w - 10), 21);
    m_browser->Widget()->setGeometry(0, kBrowserTop, w, std::max(0, height() - kBrowserTop));
}


void CHomeTabDlg::Connect() {
    // An empty command makes the status-line word do nothing.
    if (m_commands.connect)
        m_commands.connect();
}

void CHomeTabDlg::Disconnect() {
    if (m_commands.disconnect)
        m_commands.disconnect();
}

void CHomeTabDlg::OpenSettings() {
    if (m_commands.openSettings)
        m_commands.openSettings();
}

void CHomeTabDlg::OpenLogFolder() { m_host.OpenLocalPath(GetProgramFolder() + "Log"); }

void CHomeTabDlg::RefreshPoints() {
    // The log line is written before the request, so it appears even when no cash session exists.
    m_host.AddLog(kRefreshPointText, 2);
    m_commands.requestBalance();
}

void CHomeTabDlg::OpenHelp() { m_host.OpenWebPage("HELP", kHelpWebPath); }

// m_popup is a QPointer, so it becomes null once that popup is destroyed. A new popup replaces the
// one kept before it.
void CHomeTabDlg::OpenPopup(INewWindowRequest& request) { m_popup = CWebPopupDlg::Open(request, this, *m_browser); }

void CHomeTabDlg::OpenInDesktop(const QUrl& url) { m_commands.openInDesktop(url); }

void CHomeTabDlg::OpenProgramLink(const QByteArray& text) {
    if (m_commands.openProgramLink)
        m_commands.openProgramLink(text);
}

bool CHomeTabDlg::LoggedIn() const { return m_commands.loggedIn(); }

} // namespace velodar

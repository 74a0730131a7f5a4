#include "ui/main/MainWindow.h"

#include "engine/store/SettingsCopies.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStorageInfo>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include <arpa/inet.h>

#include <memory>
#include <thread>

#include "controls/skin/AppMessageBox.h"
#include "controls/skin/AnyFilePicker.h"
#include "ui/instance/HandOverMessage.h"
#include "controls/report/GifAnimStatic.h"
#include "controls/report/SkinStatusBar.h"
#include "controls/report/StatusPaneLayout.h"
#include "controls/skin/ResourceImages.h"
#include "controls/skin/SkinButton.h"
#include "engine/core/EngineTiming.h"
#include "engine/core/Globals.h"
#include "engine/fileserver/PeerListener.h"
#include "engine/session/AccountGlobals.h"
#include "engine/session/PointAccount.h"
#include "engine/store/AppDatabase.h"
#include "engine/transfer/TransferManager.h"
#include "engine/udp/UdpProbe.h"
#include "engine/update/UpdateVersions.h"
#include "ui/friends/FriendManageDlg.h"
#include "ui/main/GuiQuestions.h"
#include "ui/main/LiveUpdateRun.h"
#include "ui/main/LogList.h"
#include "ui/main/PageTexts.h"
#include "ui/popups/NotifierPopup.h"
#include "ui/popups/StatusPopup.h"
#include "ui/settings/HeldFileSteps.h"
#include "ui/settings/SettingsDlg.h"
#include "ui/settings/SettingsTexts.h"
#include "ui/settings/SettingsHost.h"
#include "ui/servers/IllegalShareDlg.h"
#include "ui/servers/SearchWordMonitorDlg.h"
#include "ui/servers/ServerListPage.h"
#include "ui/web/AdvertWindow.h"
#include "ui/web/WebDownloadSaver.h"
#include "ui/web/WebEngineBrowser.h"
#include "ui/web/WebPageWindow.h"
#include "ui/web/WebScriptBox.h"
#include "ui/web/WebRules.h"
#include "ui/notes/NoteBoxDlg.h"
#include "ui/notes/NoteSendDlg.h"
#include "ui/notes/NoticePopup.h"

namespace velodar {
namespace {

struct CButtonSpec {
    int id;
    int normal, pressed, hover, disabled;
    const char* tooltip;
    const char* name; // the accessible name (the pictures carry the text)
};

// Page buttons in page order, then notes, user management, settings, help.
const CButtonSpec kButtonSpecs[CMainLayout::kButtons] = {
    {1104, 218, 219, 220, 219, "벨로다홈 - 벨로다의 웹페이지를 보실수 있으며 서버의 접속/접속종료 메뉴가 있습니다.",
     "홈페이지"},
    {1100, 246, 247, 248, 247, "서버리스트 - 벨로다 서버를 운영중인 유저의 리스트를 볼수있습니다.", "서버 리스트"},
    {1099, 221, 222, 223, 222, "파일검색 - 찾고자하는 파일을 쉽게 검색하실수 있습니다.", "파일 검색"},
    {1101, 224, 225, 226, 225, "서버연결 - 벨로다 서버를 운영중인 유저가 공유한 파일들을 보실수 있습니다.", "서버 탐색"},
    {1102, 227, 228, 229, 228,
     "파일전송 - 현재 내가 다운로드하고 있는 파일이나 업로드하고 있는 파일의 진행상태을 볼수있습니다.", "파일 전송"},
    {1103, 230, 231, 232, 231,
     "현재상태 - 내 서버에접속한 유저나 내 서버에서파일을 내려받는 유저의 상태를볼수있고 컨트롤할수 있습니다.",
     "서버 운영"},
    {1007, 233, 234, 236, 235, "쪽지을 주고 받아요", "쪽지"},
    {1006, 240, 241, 242, 241, "", "사용자관리"},
    {1004, 237, 238, 239, 238, "", "환경설정"},
    {1005, 243, 244, 245, 244, "", "도움말"},
};

const char* const kPageNames[CPageSelector::kPages] = {"홈페이지", "서버 리스트", "파일 검색",
                                                       "서버 탐색", "파일 전송", "서버 운영"};

QIcon ResourceIcon(int id) { return QIcon(CResourceImages::Icon(id)); }

} // namespace

QRect CMainLayout::ButtonRect(int index, QSize client) {
    static const QRect kFixed[7] = {{95, 5, 73, 58},  {176, 5, 68, 58}, {257, 5, 68, 58}, {338, 5, 68, 58},
                                    {419, 5, 68, 58}, {500, 5, 68, 58}, {591, 15, 39, 39}};
    if (index >= 0 && index < 7)
        return kFixed[index];
    // User management, settings and help stand one above the other at the
    // right edge of the header.
    if (index >= 7 && index < kButtons)
        return {client.width() - 64, (index - 7) * 22, 60, 22};
    return {};
}

CMainDlg::CMainDlg(CAppCore& core, CUiBridge& bridge, CGuiQuestions& questions, ILoginDialogs& dialogs,
                         QWidget* parent)
    : QWidget(parent), m_core(core), m_bridge(bridge), m_questions(questions), m_dialogs(dialogs),
      m_login(*this, core) {
    setWindowTitle(QString::fromUtf8(kAppTitle));
    setWindowIcon(ResourceIcon(128));
    setMinimumSize(CMainLayout::SmallestSize(0));
    m_headerLeft = QImage(CResourceImages::Path(QStringLiteral("JPG"), 210));
    m_headerFill = QImage(CResourceImages::Path(QStringLiteral("JPG"), 208));
    m_reconnect.setSingleShot(true);
    connect(&m_reconnect, &QTimer::timeout, this, [this] { m_queue.Run([this] { Chain().OnReconnectTimer(); }); });
    connect(&m_tick, &QTimer::timeout, this, &CMainDlg::Tick);
    StartNoteSteps();
}

CMainDlg::~CMainDlg() {
    StopNoteSteps();
    m_bridge.SetReceiver(nullptr, nullptr);
    m_questions.SetParentWindow(nullptr);
    CWebDownloadSaver::SetLog(nullptr);
    CWebScriptBox::SetLog(nullptr);
    // The popups have no parent (they slide out while the window is hidden);
    // they go with the window unless something closed them before.
    delete m_notifier.data();
    delete m_statusPopup.data();
    delete m_trayMenu.data();
}

void CMainDlg::Initialise() {
    g_bLoggedIn = false;
    m_animation = new CGifAnimStatic(this);
    // The ground of the control is the header's picture: the animation's
    // transparent pixels, and what a frame's disposal clears, show it.
    QPalette ground = m_animation->palette();
    ground.setColor(QPalette::Window, Qt::transparent);
    ground.setColor(QPalette::Button, Qt::transparent);
    m_animation->setPalette(ground);
    m_animation->setGeometry(CMainLayout::AnimationRect());
    if (m_animation->Load(CResourceImages::Path(QStringLiteral("GIF"), 401)))
        m_animation->Draw();
    CreateButtons();
    CreatePages();
    m_log = new CLogList(this);
    CWebDownloadSaver::SetLog([this](const std::string& text) { AddLog(text, LOG_WARNING); });
    CWebScriptBox::SetLog([this](const std::string& text) { AddLog(text, LOG_WARNING); });
    m_advert = new CAdvertWindow(this);
    CreateStatusBar();
    m_bridge.SetReceiver(this, this);
    m_questions.SetParentWindow(this);
    CreateTray();
    resize(800, 600);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(400, 300));
    }
    Layout();
    SetStatusText(0);
    m_tick.start(g_Timing.windowTickMs.load());
    if (!g_bUdpReachable.load()) {
        AddLog("공유기(NAT), 방화벽이 세팅된 환경이거나 회선이 불량합니다.", LOG_WARNING);
        AddLog("서버가 제대로 동작하지 않을수 있습니다. 자세한 내용은 홈페이지을 참고하세요", LOG_WARNING);
    }
    // After the window has been shown.
    QTimer::singleShot(0, this, &CMainDlg::StartLoginOrShow);
}

CHeldFileSteps& CMainDlg::StartSteps() {
    if (!m_startSteps) {
        m_startSteps = std::make_unique<CHeldFileSteps>(this);
        m_startSteps->onWaitingChanged = [this](bool waiting) {
            if (waiting)
                setCursor(Qt::BusyCursor);
            else
                unsetCursor();
        };
    }
    return *m_startSteps;
}

void CMainDlg::RunDatabaseRead(std::function<void()> read, int boundMs, std::function<void(bool ok)> done) {
    // An end within this call belongs to the chain call that asked; a later
    // one is a chain call of its own, in the chain's queue.
    auto asking = std::make_shared<bool>(true);
    StartSteps().Run(std::move(read), boundMs, [this, asking, done = std::move(done)](bool ok) {
        if (*asking)
            done(ok);
        else
            m_queue.Run([done, ok] { done(ok); });
    });
    *asking = false;
}

void CMainDlg::StartLoginOrShow() {
    auto autoLogin = std::make_shared<std::uint32_t>(0);
    StartSteps().Run([autoLogin] { g_AppDatabase.GetAutoLogin(autoLogin.get()); }, kRegistryStepBoundMs,
                      [this, autoLogin](bool ok) {
                          // Unread, the login is the person's: never one of
                          // its own on a value nobody stored.
                          if (!ok)
                              AddLog(kRegistryHeldAutoLoginText, LOG_WARNING);
                          if (ok && *autoLogin != 0)
                              m_queue.Run([this] { Chain().DoLogin(); });
                          else
                              m_queue.Run([this] { Chain().ShowLoginDialog(); });
                      });
}

void CMainDlg::CreateButtons() {
    for (int i = 0; i < CMainLayout::kButtons; ++i) {
        const CButtonSpec& spec = kButtonSpecs[i];
        auto* button = new CSkinButton(SkinButtonKind::Push, this);
        button->SetBitmaps(spec.normal, spec.pressed, spec.hover, spec.disabled, 0);
        button->SetTooltipText(QString::fromUtf8(spec.tooltip));
        button->setAccessibleName(QString::fromUtf8(spec.name));
        button->setObjectName(QStringLiteral("button%1").arg(spec.id));
        m_buttons[i] = button;
        if (i < CPageSelector::kPages) {
            connect(button, &QAbstractButton::clicked, this, [this, i] { SelectPage(i); });
        }
    }
    m_buttons[0]->setEnabled(false);
    connect(m_buttons[6], &QAbstractButton::clicked, this, &CMainDlg::OpenNotesBox);
    connect(m_buttons[7], &QAbstractButton::clicked, this, [this] { OpenFriendManager(0, {}); });
    connect(m_buttons[8], &QAbstractButton::clicked, this, [this] { OpenSettings(0); });
    connect(m_buttons[9], &QAbstractButton::clicked, this, [this] { OpenWebPage("HELP", kHelpWebPath, 0); });
}

void CMainDlg::CreatePages() {
    for (int i = 0; i < CPageSelector::kPages; ++i) {
        auto* page = new QWidget(this);
        page->setObjectName(QStringLiteral("page%1").arg(i));
        page->setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(page);
        auto* title = new QLabel(QString::fromUtf8(kPageNames[i]), page);
        QFont font = title->font();
        font.setPointSize(font.pointSize() + 4);
        font.setBold(true);
        title->setFont(font);
        layout->addWidget(title);
        if (i == 0) {
            m_homeStatus = new QLabel(page);
            m_homeStatus->setTextFormat(Qt::PlainText);
            layout->addWidget(m_homeStatus);
            auto* row = new QHBoxLayout();
            auto* connectButton = new QPushButton(QStringLiteral("서버 연결"), page);
            auto* stopButton = new QPushButton(QStringLiteral("서버 중지"), page);
            connect(connectButton, &QPushButton::clicked, this, [this] { m_queue.Run([this] { Chain().Connect(); }); });
            connect(stopButton, &QPushButton::clicked, this, [this] { m_queue.Run([this] { Chain().Disconnect(); }); });
            row->addWidget(connectButton);
            row->addWidget(stopButton);
            row->addStretch();
            layout->addLayout(row);
        }
        m_pageTicks[i] = new QLabel(page);
        m_pageTicks[i]->setObjectName(QStringLiteral("ticks"));
        layout->addWidget(m_pageTicks[i]);
        layout->addStretch();
        page->setVisible(i == 0);
        m_pageWidgets[i] = page;
    }
}

void CMainDlg::CreateStatusBar() {
    m_status = new CSkinStatusBar(this);
    std::vector<CSkinStatusBar::Indicator> panes = {
        {121, QStringLiteral("서버를 시작하시려면 \"시작\"버튼을 누르세요"), QStringLiteral("참고 설명"), QIcon()},
        {120, QStringLiteral("탐색:0명"), QStringLiteral("동작상태"), ResourceIcon(355)},
        {117, QStringLiteral("업로드:0명"), QStringLiteral("업로드 중인 숫자"), ResourceIcon(353)},
        {118, QStringLiteral("다운로드:0명"), QStringLiteral("다운로드 중인 숫자"), ResourceIcon(354)},
        {119, QStringLiteral("(X)0.00G free"), QString(), ResourceIcon(352)},
    };
    m_status->SetIndicators(panes);
    m_status->SetPaneInfo(0, 121, CSkinStatusBar::kStretch, 0);
    m_status->SetPaneInfo(1, 120, CSkinStatusBar::kNormal, 100);
    m_status->SetPaneInfo(2, 117, CSkinStatusBar::kNormal, 100);
    m_status->SetPaneInfo(3, 118, CSkinStatusBar::kNormal, 100);
    m_status->SetPaneInfo(4, 119, CSkinStatusBar::kNormal, 130);
    // The first pane stretches: its longest fixed text decides how narrow
    // the window may get.
    int firstPane = m_status->fontMetrics().horizontalAdvance(panes[0].text);
    for (int state : {0, 2})
        if (const auto text = ConnectionStateText(state))
            firstPane = std::max(firstPane, m_status->fontMetrics().horizontalAdvance(QString::fromStdString(*text)));
    // The bar's hint counts a gap after the last pane too.
    const int barWidth = m_status->sizeHint().width() - CStatusPaneLayout::kGap + firstPane;
    setMinimumSize(CMainLayout::SmallestSize(barWidth));
}

void CMainDlg::CreateTray() {
    m_tray = new QSystemTrayIcon(ResourceIcon(368), this);
    m_tray->setToolTip(QStringLiteral("개인 서버 프로그램"));
    // No parent either: a dialog that stands on this window (window modal)
    // must not block the tray's menu, the way out while one is open.
    m_trayMenu = new QMenu();
    m_showAction = m_trayMenu->addAction(QStringLiteral("트레이에 숨기기"), this, &CMainDlg::ToggleVisible);
    m_trayMenu->addSeparator();
    m_connectAction = m_trayMenu->addAction(QStringLiteral("서버연결"), this, [this] {
        if (g_bLoggedIn.load())
            m_queue.Run([this] { Chain().Disconnect(); });
        else
            m_queue.Run([this] { Chain().Connect(); });
    });
    m_trayMenu->addSeparator();
    m_trayMenu->addAction(QStringLiteral("환경설정"), this, [this] { OpenSettings(0); });
    m_trayMenu->addSeparator();
    m_trayMenu->addAction(QStringLiteral("프로그램 종료"), this, [this] { Exit(true); });
    m_tray->setContextMenu(m_trayMenu);

    // The two sliding popups. Their clicks arrive queued, once their mouse
    // handlers have returned, so a box opened here never runs inside one.
    m_statusPopup = new CTaskbarSmartInfo();
    // Font and colours are the popups' own defaults; the window gives the skins.
    m_statusPopup->SetSkin(QImage(CResourceImages::Path(QStringLiteral("JPG"), 375)));
    m_notifier = new CTaskbarNotifier();
    m_notifier->SetSkin(QImage(CResourceImages::Path(QStringLiteral("JPG"), 374)));
    m_notifier->SetTextRect(QRect(12, 30, 147, 68));
    // Both come out beside the tray icon where its place is known.
    m_statusPopup->SetTrayIcon(m_tray);
    m_notifier->SetTrayIcon(m_tray);
    connect(m_notifier.data(), &CTaskbarNotifier::Clicked, this, [this](int clickCode) {
        m_notifier->Hide();
        ShowFromTray();
        // Code 5 is a login or connection message; the others mean the notes.
        if (clickCode != 5)
            OpenNotesBox();
    }, Qt::QueuedConnection);
    connect(m_statusPopup.data(), &CTaskbarSmartInfo::LinkClicked, this, [this] {
        m_statusPopup->Hide();
        const std::string path = g_szDownloadPath.Get();
        if (!path.empty())
            OpenLocalPath(path);
    }, Qt::QueuedConnection);
    connect(m_statusPopup.data(), &CTaskbarSmartInfo::Clicked, this, [this] {
        m_statusPopup->Hide();
        ShowFromTray();
    }, Qt::QueuedConnection);

    // A left click shows the status popup, a double click the window.
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger) {
            m_statusPopup->ShowFor(g_bLoggedIn.load(), g_nTransfersOut.load(), g_nTransfersIn.load());
        } else if (reason == QSystemTrayIcon::DoubleClick) {
            ShowFromTray();
            m_statusPopup->Hide();
        }
    });
    if (QSystemTrayIcon::isSystemTrayAvailable())
        m_tray->show();
    UpdateTrayMenu();
}

void CMainDlg::UpdateTrayMenu() {
    if (!m_trayMenu)
        return;
    m_showAction->setText(m_visible ? QStringLiteral("트레이에 숨기기") : QStringLiteral("프로그램 보이기"));
    m_connectAction->setText(g_bLoggedIn.load() ? QStringLiteral("서버중지") : QStringLiteral("서버연결"));
}

void CMainDlg::Layout() {
    const QSize client = size();
    for (int i = 0; i < CMainLayout::kButtons; ++i)
        if (m_buttons[i])
            m_buttons[i]->setGeometry(CMainLayout::ButtonRect(i, client));
    for (QWidget* page : m_pageWidgets)
        if (page)
            page->setGeometry(CMainLayout::PageRect(client));
    if (m_log)
        m_log->setGeometry(CMainLayout::LogRect(client));
    if (m_advert)
        m_advert->setGeometry(CMainLayout::AdvertRect(client));
    if (m_status)
        m_status->setGeometry(CMainLayout::StatusRect(client));
}

void CMainDlg::SelectPage(int page) {
    const int old = m_pages.Current();
    if (!m_pages.Select(page))
        return;
    m_pageWidgets[old]->hide();
    m_buttons[old]->setEnabled(true);
    m_buttons[page]->setEnabled(false);
    m_pageWidgets[page]->show();
    m_pageWidgets[page]->setFocus();
    // The page refreshes at once.
    if (auto* real = dynamic_cast<CPage*>(m_pageWidgets[page]))
        real->OnTick();
    else
        m_pageTicks[page]->setText(QStringLiteral("갱신 %1").arg(m_ticks));
}

void CMainDlg::SetPage(int index, CPage* page) {
    if (index < 0 || index >= CPageSelector::kPages || !page)
        return;
    delete m_pageWidgets[index];
    m_pageTicks[index] = nullptr;
    page->setParent(this);
    page->setObjectName(QStringLiteral("page%1").arg(index));
    page->setGeometry(CMainLayout::PageRect(size()));
    page->setVisible(index == m_pages.Current());
    m_pageWidgets[index] = page;
}

void CMainDlg::RefreshVisiblePage() {
    m_pageBehind = false;
    if (auto* real = dynamic_cast<CPage*>(m_pageWidgets[m_pages.Current()]))
        real->OnTick();
    else if (QLabel* ticks = m_pageTicks[m_pages.Current()])
        ticks->setText(QStringLiteral("갱신 %1").arg(m_ticks));
}

void CMainDlg::Tick() {
    ++m_ticks;
    const bool questionOpen = CGuiQuestions::QuestionOpen();
    // 1. Only the visible page refreshes, and only while it can be seen.
    if (!questionOpen) {
        if (CanBeSeen())
            RefreshVisiblePage();
        else
            m_pageBehind = true;
    }
    // 2. The balance request, unless a chain call is open (it would only wait).
    if (!m_queue.Busy())
        m_queue.Run([this] { Chain().RequestPointsTick(); });
    // 3. Panes 1 to 4.
    m_status->SetPaneText(1, QString::fromStdString(VisitorsPaneText(g_nVisitors.load())));
    m_status->SetPaneText(2, QString::fromStdString(UploadsPaneText(g_nTransfersOut.load())));
    m_status->SetPaneText(3, QString::fromStdString(DownloadsPaneText(g_nTransfersIn.load())));
    if (m_freeTicks.Tick())
        UpdateFreeSpace();
    // 4. The tray tip, only when it changes; a tray that appeared late shows the icon.
    const bool loggedIn = g_bLoggedIn.load();
    const std::string tip = TrayTipText(loggedIn, g_nVisitors.load(), g_nTransfersOut.load(), g_nTransfersIn.load());
    if (tip != m_lastTip) {
        m_tray->setToolTip(QString::fromStdString(tip));
        m_lastTip = tip;
    }
    if (!m_tray->isVisible() && QSystemTrayIcon::isSystemTrayAvailable())
        m_tray->show();
    // 5. Pane 0.
    m_status->SetPaneText(0, QString::fromStdString(ServiceLineText(loggedIn, Chain().UserId(),
                                                                     g_PointAccount.Balance(),
                                                                     g_tRestrictedSince.load() != 0)));
    // 6. The speed steps of the pages, whichever page is visible.
    if (!questionOpen)
        for (QWidget* page : m_pageWidgets)
            if (auto* real = dynamic_cast<CPage*>(page))
                real->OnSpeedStep();
}

void CMainDlg::ShowLoginDialog() {
    m_queue.Run([this] { Chain().ShowLoginDialog(); });
}

void CMainDlg::OpenWebPage(const std::string& title, const std::string& webPath) {
    OpenWebPage(title, webPath, 0);
}

void CMainDlg::OpenWebPage(const std::string& title, const std::string& webPath, int mode) {
    // One window, reused for every page while it exists.
    if (!m_webWindow) {
        m_webWindow = new CWebPageDlg(this);
        connect(&m_webWindow->Browser(), &IWebBrowser::programLinkClicked, this,
                [this](const QByteArray& text) { OnLinkHandedOver(0, text); });
    }
    m_webWindow->Present(QRect(mapToGlobal(QPoint(0, 0)), WebPageWindowSize(mode)));
    m_webWindow->SetTitle(QString::fromStdString(title));
    m_webWindow->Navigate(ServiceUrl(webPath.c_str()));
}

CHomeCommands CMainDlg::HomeCommands() {
    CHomeCommands commands;
    commands.connect = [this] { m_queue.Run([this] { Chain().Connect(); }); };
    commands.disconnect = [this] { m_queue.Run([this] { Chain().Disconnect(); }); };
    commands.openSettings = [this] { OpenSettings(0); };
    commands.openProgramLink = [this](const QByteArray& text) { OnLinkHandedOver(0, text); };
    return commands;
}

void CMainDlg::OpenNoteDialog(int mode, const std::string& userId, const std::string& text) {
    OpenNoteSendDialog(this, mode, userId, text, g_bLoggedIn.load(), CNoteSendPresenter::ListSessionSender());
}

void CMainDlg::OpenNotesBox() {
    if (!m_notesBox)
        m_notesBox = new CNoteBoxDlg(CNoteSendPresenter::ListSessionSender(), [] { return g_bLoggedIn.load(); }, this,
                                     m_noteSteps.get());
    m_notesBox->OpenOrRefresh();
}

void CMainDlg::OpenFriendManager(int tab, const std::string& presetId) {
    CFriendManageDlg dlg(*this, tab, presetId, this);
    dlg.exec();
}

void CMainDlg::OpenLocalPath(const std::string& path) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

void CMainDlg::FatalDatabaseError(const std::string& text) {
    MessageBox(text);
    EndProcess(-1);
}

void CMainDlg::OnEnginePageReport(int report) {
    for (QWidget* page : m_pageWidgets)
        if (auto* real = dynamic_cast<CPage*>(page))
            real->OnPageReport(report);
}

void CMainDlg::UpdateFreeSpace() {
    // The query may wait on a slow mount: off the window thread, one at a time.
    if (m_freeQueryRunning) {
        m_status->SetPaneText(4, QString::fromStdString(m_freeText));
        return;
    }
    // The settings' copy, not the database: a command writing thousands of
    // "rtfl.db" rows in one transaction holds the database meanwhile.
    const std::string path = g_szDownloadPath.Get();
    m_freeQueryRunning = true;
    QPointer<CMainDlg> self(this);
    std::thread([self, path] {
        QStorageInfo info(QString::fromStdString(path));
        const bool ok = !path.empty() && info.isValid() && info.isReady();
        const std::string text = FreeSpacePaneText(
            ok ? info.rootPath().toStdString() : std::string(),
            ok ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(info.bytesAvailable())) : std::nullopt);
        QMetaObject::invokeMethod(qApp, [self, text] {
            if (!self)
                return;
            self->m_freeQueryRunning = false;
            self->m_freeText = text;
            self->m_status->SetPaneText(4, QString::fromStdString(text));
        }, Qt::QueuedConnection);
    }).detach();
}

void CMainDlg::SetStatusText(int state) {
    static const char* const kHome[] = {"서버에 연결되어 있지 않습니다.", "서버에 연결되었습니다.",
                                        "서버에 연결하는 중입니다."};
    if (state < 0 || state > 2)
        return;
    // Logging out ends every page's script box.
    if (state == 0 && m_lastStatusState == 1)
        CWebScriptBox::EndAll();
    m_lastStatusState = state;
    if (m_homeStatus)
        m_homeStatus->setText(QString::fromUtf8(kHome[state]));
    if (auto* home = dynamic_cast<CHomeTabDlg*>(m_pageWidgets[0]))
        home->SetStatus(state);
    if (const auto text = ConnectionStateText(state); text && m_status)
        m_status->SetPaneText(0, QString::fromStdString(*text));
    UpdateTrayMenu();
}

void CMainDlg::SetStatusPane(const std::string& text) {
    if (m_status)
        m_status->SetPaneText(0, QString::fromStdString(text));
}

void CMainDlg::AddLog(const std::string& text, int kind) {
    if (m_log)
        m_log->AddLog(text, kind);
}

void CMainDlg::ShowNotifier(const std::string& text) {
    // Login and connection messages: a click only brings the window up.
    OnEngineNotifier(text, 5);
}

void CMainDlg::SetWaitText(const std::string& text) { m_dialogs.SetWaitText(text); }
void CMainDlg::ShowWaitDialog() { m_dialogs.ShowWait(this); }
void CMainDlg::CloseWaitDialog() { m_dialogs.CloseWait(); }

void CMainDlg::MessageBox(const std::string& text) {
    ShowAppMessage(this, QString::fromStdString(text));
}

bool CMainDlg::OpenSettings(int page) {
    CSettingsDesktopHost host;
    host.chooseFolder = [this](const std::string& title, const std::string& start) {
        return ChooseFolder(title, start);
    };
    host.fatal = [this](const std::string& text) { FatalDatabaseError(text); };
    // Modeless and without a parent: one more window per click, not
    // blocked by the settings, and living on after the settings closed.
    host.openIllegalShareScan = [self = QPointer<CMainDlg>(this)] {
        CIllegalShareDlg::OpenNew([self](const std::string& text) {
            if (self)
                self->FatalDatabaseError(text);
        });
    };
    // The preview is the notice popup a visitor will see; a child of the
    // settings dialog, so that dialog's modality does not block it.
    host.showNoticePreview = [this](const std::string& text) {
        ShowNoticePopup(
            text, [this](const std::string& link) { OnLinkHandedOver(0, QByteArray::fromStdString(link)); },
            QApplication::activeModalWidget());
    };
    // OK saves the shown pages and reloads the engine's copies itself.
    CSettingsDlg dialog(&m_core, host, page, this);
    return dialog.exec() == QDialog::Accepted;
}

bool CMainDlg::RunLoginDialog() {
    const CLoginAnswer answer = m_dialogs.RunLogin(this);
    if (!answer.ok) {
        // No login: the links that waited for it go with the dialog.
        m_links.Clear();
        // Its links show their pages here, on the home page.
        if (!answer.webPath.empty())
            OpenHomeUrl(answer.webPath);
        return false;
    }
    // The login starts once the dialog (and the chain call that opened it)
    // has returned.
    const std::string id = answer.userId;
    const std::string pw = answer.password;
    m_queue.Run([this, id, pw] { Chain().DoLogin(id, pw); });
    return true;
}

void CMainDlg::OpenHomeUrl(const std::string& webPath) {
    SelectPage(0);
    if (auto* home = dynamic_cast<CHomeTabDlg*>(m_pageWidgets[0]))
        home->Navigate(ServiceUrl(webPath.c_str()));
}

void CMainDlg::OpenHomeLogin(const std::string& userId, const std::string& password) {
    // A form post: the credentials never stand in an address (the history,
    // the web host's access log). They are not kept or logged here.
    SelectPage(0);
    if (auto* home = dynamic_cast<CHomeTabDlg*>(m_pageWidgets[0]))
        home->OpenLogin(userId, password);
}

void CMainDlg::RefreshServerList() {
    if (auto* servers = dynamic_cast<CServerListDlg*>(m_pageWidgets[1]))
        servers->Refresh();
}

void CMainDlg::OpenSearchWordMonitor() { CSearchWordMonitorDlg::Open(); }


void CMainDlg::CheckLiveUpdate() {
    if (RunLiveUpdateCheck(m_questions) == ELiveUpdate::StartedPatcher) {
        // The patcher waits for this process: go at once.
        if (m_tray)
            m_tray->hide();
        if (onProcessEnd)
            onProcessEnd(1);
        else
            CAppCore::ExitProcess(1);
    }
}

void CMainDlg::StartReconnectTimer(int ms) { m_reconnect.start(ms); }
void CMainDlg::KillReconnectTimer() { m_reconnect.stop(); }

void CMainDlg::EndProcess(int exitCode) {
    if (m_tray)
        m_tray->hide();
    CIllegalShareDlg::EndAllScans();
    m_core.Stop();
    if (onProcessEnd)
        onProcessEnd(exitCode);
    else
        CAppCore::ExitProcess(exitCode);
}

void CMainDlg::OnEngineLog(const std::string& text, int kind) { AddLog(text, kind); }

void CMainDlg::OnEngineSessionProgress(int step, int status) {
    m_queue.Run([this, step, status] {
        m_login.OnSessionProgress(step, status);
        UpdateTrayMenu();
    });
}

void CMainDlg::OnEngineSessionLost(int socketError, int which) {
    m_queue.Run([this, socketError, which] {
        m_login.OnSessionLost(socketError, which);
        UpdateTrayMenu();
    });
}

void CMainDlg::OnEngineServerListDone() {
    m_queue.Run([this] {
        m_login.OnServerListDone();
        if (!m_links.Empty())
            OpenLink();
    });
}

void CMainDlg::OnEngineAccountInfo() {
    m_queue.Run([this] { m_login.OnAccountInfo(); });
}

void CMainDlg::OnEngineServerNotice(int value) {
    m_queue.Run([this, value] {
        m_login.OnServerNotice(value);
        UpdateTrayMenu();
    });
}

void CMainDlg::OnEngineNoteArrived() { OpenNotesBox(); }

void CMainDlg::OnEngineNotifier(const std::string& text, int clickCode) {
    if (clickCode == 0)
        return;
    if (m_notifier && PopupsCanBePlaced()) {
        m_notifier->Show(text, clickCode);
        return;
    }
    // Where a program cannot place its own windows the tray's message stands in.
    if (m_tray && m_tray->isVisible() && QSystemTrayIcon::supportsMessages())
        m_tray->showMessage(QString::fromUtf8(kAppTitle), QString::fromStdString(text).trimmed());
}

void CMainDlg::OnEngineShowLogin() {
    m_queue.Run([this] { Chain().ShowLoginDialog(); });
}

void CMainDlg::OnEngineCommandDone(std::uint32_t ticket, int command, int result) {
    if (command == CMD_QUEUE_DOWNLOADS && m_showTransfersAfter.erase(ticket) > 0)
        ShowTransfersWhenQueued(result > 0 ? static_cast<std::size_t>(result) : 0);
}

void CMainDlg::ShowTransfersWhenQueued(std::size_t queued) {
    if (queued > 0)
        SelectPage(4);
}

ISearchReports* CMainDlg::SearchReports() { return dynamic_cast<ISearchReports*>(m_pageWidgets[2]); }

void CMainDlg::OnLinkHandedOver(quint32 dataNumber, const QByteArray& text) {
    if (dataNumber != 0)
        return;
    QApplication::alert(this);
    // In line behind the links before it: one whose question is up, or that
    // wait for the login, are never overwritten.
    m_links.Add(text.toStdString());
    // A login dialog that is open, or opened before this hand-over's turn
    // comes, or a login under way takes the link with it: the login opens
    // it once the server list has come, and no second dialog follows.
    if (Chain().LoginDialogOpen())
        return;
    m_queue.Run([this, dialogs = Chain().LoginDialogsShown()] {
        if (g_bLoggedIn.load())
            OpenLink();
        else if (Chain().LoginDialogsShown() == dialogs && !Chain().Attempting())
            Chain().ShowLoginDialog();
    });
}

void CMainDlg::OnSecondStart(quint32 dataNumber, const QByteArray& text) {
    ShowFromTray();
    if (dataNumber == kHandOverTooLong) {
        AddLog(kHandedOverLinkTooLongLog, LOG_WARNING);
        return;
    }
    OnLinkHandedOver(dataNumber, text);
}

void CMainDlg::OpenLink() {
    // A link's question answers that link only; the links that came while
    // it was up are opened after it by this same run, each in its turn.
    m_links.OpenAll([] { return g_bLoggedIn.load(); },
                    [this](const std::string& text) { return OpenLinkText(text, *this); });
}

void CMainDlg::RequestDownload(const std::string& userId, const std::string& folderPath,
                                  const std::string& fileName, int64_t size, uint32_t address, uint16_t tcpPort) {
    m_funnel.Submit([=, this] {
        std::size_t queued = 0;
        g_TransferManager.RequestDownload(userId, folderPath, fileName, size, address, tcpPort, &queued);
        ShowTransfersWhenQueued(queued);
    });
}

bool CMainDlg::QueueDownload(const std::string& peerId, const std::string& remoteFolder, const std::string& name,
                                std::int64_t size, std::uint32_t address, std::uint16_t port) {
    // Known only when the request runs at once; one that waits goes on.
    auto ended = std::make_shared<bool>(false);
    m_funnel.Submit([=, this] {
        std::size_t queued = 0;
        *ended = g_TransferManager.RequestDownload(peerId, remoteFolder, name, size, address, port, &queued) ==
                 ERequestEnd::EndedByUser;
        ShowTransfersWhenQueued(queued);
    });
    return !*ended;
}

// Thousands of files are checked, decided, stat'ed and written to "rtfl.db"
// on the core's command thread, in one transaction; their questions come
// back here as message boxes, and the page learns of the rows through the
// bridge's one change report.
void CMainDlg::QueueFolderDownload(const std::string& peerId, const std::vector<CFolderDownloadFile>& files,
                                      std::uint32_t address, std::uint16_t port) {
    m_funnel.Submit([=, this] { m_core.QueueDownloads(peerId, files, address, port); });
}

void CMainDlg::QueueDownloads(const std::string& peerId, const std::vector<CFolderDownloadFile>& files,
                                 std::uint32_t address, std::uint16_t port) {
    // They are decided off this thread: page 4 comes with the command's end,
    // when it queued something.
    m_funnel.Submit([=, this] {
        if (const std::uint32_t ticket = m_core.QueueDownloads(peerId, files, address, port, true))
            m_showTransfersAfter.insert(ticket);
    });
}

void CMainDlg::QueueUpload(const std::string& peerId, const std::string& remoteFolder,
                              const std::string& localPath, std::int64_t size, std::uint32_t address,
                              std::uint16_t port) {
    m_funnel.Submit([=, this] {
        std::size_t queued = 0;
        g_TransferManager.RequestUpload(peerId, remoteFolder, localPath, size, address, port, &queued);
        ShowTransfersWhenQueued(queued);
    });
}

std::optional<std::string> CMainDlg::ChooseFile(const std::string& title, const std::string& startFolder) {
    return PickAnyFile(this, QString::fromStdString(title), QString::fromStdString(startFolder));
}

std::optional<std::string> CMainDlg::ChooseFolder(const std::string& title, const std::string& startFolder) {
    return PickFolder(this, QString::fromStdString(title), QString::fromStdString(startFolder));
}

void CMainDlg::ExplorePeer(uint32_t address, uint16_t tcpPort, const std::string& userId) {
    ExplorePeerAt(address, tcpPort, userId, "\\");
}

void CMainDlg::ExplorePeerAt(std::uint32_t address, std::uint16_t tcpPort, const std::string& userId,
                                const std::string& startPath) {
    if (!g_bLoggedIn.load()) {
        AddLog("서버를 시작하지 않으면 탐색 서비스가 불가능합니다.", LOG_INFO);
        if (m_questions.Ask(kNotLoggedInQuestion, EButtons::YesNo) == EAnswer::Yes)
            ShowLoginDialog();
        return;
    }
    // The own server is reached on this machine, at the port it listens on.
    if (userId == Chain().UserId() && g_pPeerListener) {
        address = htonl(INADDR_LOOPBACK);
        tcpPort = g_pPeerListener->GetPort();
    }
    if (auto* receiver = dynamic_cast<IBrowseReceiver*>(m_pageWidgets[3]))
        receiver->OnBrowseStarting(address, tcpPort, userId);
    // The session's first listing brings page 3 forward.
    m_core.StartBrowse(address, tcpPort, userId, startPath.empty() ? std::string("\\") : startPath);
}

void CMainDlg::OnEngineBrowseReport(const CBrowseReport& report) {
    if (auto* receiver = dynamic_cast<IBrowseReceiver*>(m_pageWidgets[3]))
        receiver->OnBrowseReport(report);
}

void CMainDlg::OnEngineBrowseReports(const std::vector<CBrowseReport>& reports) {
    if (auto* receiver = dynamic_cast<IBrowseReceiver*>(m_pageWidgets[3]))
        receiver->OnBrowseReports(reports);
}

void CMainDlg::ShowFromTray() {
    show();
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    raise();
    activateWindow();
    m_visible = true;
    UpdateTrayMenu();
}

void CMainDlg::ToggleVisible() {
    if (m_visible) {
        hide();
        m_visible = false;
        UpdateTrayMenu();
    } else {
        ShowFromTray();
    }
}

void CMainDlg::Exit(bool ask) {
    if (m_exiting)
        return;
    if (ask) {
        // One question at a time: asked again (the tray menu, the header's
        // menu) while it is up, the question comes forward.
        if (m_exitQuestion) {
            m_exitQuestion->show();
            m_exitQuestion->raise();
            m_exitQuestion->activateWindow();
            return;
        }
        QMessageBox box(QMessageBox::Question, QStringLiteral("벨로다"), QStringLiteral("종료하시겠습니까?"),
                        QMessageBox::Yes | QMessageBox::No, this);
        DressAppMessageBox(box);
        m_exitQuestion = &box;
        const int answer = box.exec();
        m_exitQuestion = nullptr;
        if (answer != QMessageBox::Yes || m_exiting)
            return;
    }
    m_exiting = true;
    m_tick.stop();
    if (m_tray)
        m_tray->hide();
    // The pages keep what they remember (the search page its extensions) as
    // on closing: the process ends without destroying them.
    for (QWidget* page : m_pageWidgets) {
        QCloseEvent close;
        if (page)
            QCoreApplication::sendEvent(page, &close);
    }
    // The scans' walks end before the engine does (each after its current file).
    CIllegalShareDlg::EndAllScans();
    m_core.Stop();
    if (onProcessEnd)
        onProcessEnd(1);
    else
        CAppCore::ExitProcess(1);
}

void CMainDlg::ShowAbout() {
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("정보"), QStringLiteral("파일공유 프로그램 \"벨로다\""),
                    QMessageBox::Ok, this);
    box.setIconPixmap(ResourceIcon(128).pixmap(32, 32));
    DressAppMessageBox(box);
    box.exec();
}

bool CMainDlg::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // Shown again from the tray, or restored: the page catches up with the
    // ticks it missed at once, not a tick later.
    const QEvent::Type type = event->type();
    if ((type == QEvent::Show || type == QEvent::WindowStateChange) && m_pageBehind && CanBeSeen() &&
        !CGuiQuestions::QuestionOpen())
        RefreshVisiblePage();
    return handled;
}

void CMainDlg::paintEvent(QPaintEvent* event) {
    // The header is composed once per width: the animation repaints a
    // small square of it many times a second.
    const int headerHeight = std::max(m_headerLeft.height(), m_headerFill.height());
    if (m_header.width() != width() || m_header.height() != headerHeight) {
        m_header = QPixmap(width(), std::max(headerHeight, 0));
        if (!m_header.isNull()) {
            m_header.fill(palette().window().color());
            QPainter header(&m_header);
            if (!m_headerFill.isNull() && width() > 689)
                header.drawImage(QRect(689, 0, width() - 689, m_headerFill.height()), m_headerFill);
            if (!m_headerLeft.isNull())
                header.drawImage(QPoint(0, 0), m_headerLeft);
        }
    }
    QPainter painter(this);
    const QRect dirty = event->rect();
    const QRect inHeader = dirty.intersected(QRect(QPoint(0, 0), m_header.size()));
    if (!inHeader.isEmpty())
        painter.drawPixmap(inHeader.topLeft(), m_header, inHeader);
    for (const QRect& r : QRegion(dirty).subtracted(inHeader))
        painter.fillRect(r, palette().window());
}

void CMainDlg::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Layout();
}

void CMainDlg::closeEvent(QCloseEvent* event) {
    event->ignore();
    if (m_exiting)
        return;
    // With a tray icon the window only hides to it; where none can be shown
    // (no tray host, or it went away) a hidden window could not be found
    // again, so it is only minimised.
    if (TrayIconShown()) {
        hide();
        m_visible = false;
        UpdateTrayMenu();
        return;
    }
    showMinimized();
}

bool CMainDlg::TrayIconShown() const {
    return m_tray && m_tray->isVisible() && QSystemTrayIcon::isSystemTrayAvailable();
}

void CMainDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CMainDlg::contextMenuEvent(QContextMenuEvent* event) {
    if (event->pos().y() >= 74) {
        QWidget::contextMenuEvent(event);
        return;
    }
    QMenu menu(this);
    menu.addAction(QStringLiteral("벨로다 정보(&A)..."), this, &CMainDlg::ShowAbout);
    // The tray menu's exit is the only way out; where no tray icon can be
    // shown the close box only minimises, so the exit comes here instead.
    if (!TrayIconShown())
        menu.addAction(QStringLiteral("프로그램 종료(&X)"), this, [this] { Exit(true); });
    menu.exec(event->globalPos());
}

// ---- The notes' runner of held-file steps

void CMainDlg::StartNoteSteps() {
    m_noteSteps = std::make_unique<CHeldFileSteps>(this);
    CNoticePopupDlg::SetSettingSteps(m_noteSteps.get());
}

void CMainDlg::StopNoteSteps() {
    if (CNoticePopupDlg::SettingSteps() == m_noteSteps.get())
        CNoticePopupDlg::SetSettingSteps(nullptr);
}

} // namespace velodar

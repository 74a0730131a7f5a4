#pragma once
// The main window: the header with the ten buttons, six pages, the event
// log, the status bar, the 1100 ms tick, the tray icon and its menu, and the
// window side of the login chain (it is the chain's host). Closing it hides
// it to the tray; only the exit command ends the program, through the
// application core's shutdown and an immediate process exit.
//
// Without a tray host (none at the start, or it went away) the window still
// completes its initialisation; its close box then minimises it (a window
// hidden with no icon to bring it back would be lost), and each tick shows
// the tray icon once a tray appears.
//
// Window thread only. Every engine input reaches the chain through the
// chain queue, so a box opened inside a chain call never runs another.

#include <QPixmap>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "app/AppCore.h"
#include "app/AppLogin.h"
#include "engine/link/LinkOpener.h"
#include "engine/login/ILoginHost.h"
#include "ui/main/ChainQueue.h"
#include "ui/main/HandedOverLinks.h"
#include "ui/main/LoginDialogs.h"
#include "ui/main/MainTexts.h"
#include "ui/main/Page.h"
#include "ui/main/TransferFunnel.h"
#include "ui/main/UiBridge.h"
#include "ui/popups/NotifierPopup.h"
#include "ui/popups/StatusPopup.h"
#include "ui/web/HomePage.h"
#include "ui/web/WebPageWindow.h"
#include "ui/notes/NoteBoxDlg.h"
#include "ui/settings/HeldFileSteps.h"

class QLabel;
class QMenu;
class QMessageBox;
class QAction;
class QPushButton;

namespace velodar {

class CSkinButton;
class CSkinStatusBar;
class CLogList;
class CGifAnimStatic;
class CGuiQuestions;
class CHeldFileSteps;



// Where the main window's parts sit in a client area of the given size.
struct CMainLayout {
    static QRect PageRect(QSize client) { return {0, 74, client.width(), client.height() - 98 - 74}; }
    static QRect LogRect(QSize client) { return {0, client.height() - 98, client.width() - 252, 80}; }
    static QRect AdvertRect(QSize client) { return {client.width() - 252, client.height() - 99, 252, 81}; }
    static QRect StatusRect(QSize client) { return {0, client.height() - 18, client.width(), 18}; }
    // The ten buttons: the six page buttons, notes, user management,
    // settings, help (the last three stay at the right edge).
    static QRect ButtonRect(int index, QSize client);
    static constexpr int kButtons = 10;
    // The header's animated picture, left of the three tool buttons.
    static QRect AnimationRect() { return {652, 13, 48, 48}; }
    // The window's smallest size: the tool buttons' column clear of the
    // animation (and so of the notes button), and the status bar as wide as
    // its fixed panes and the first pane's longest fixed text need (the
    // status bar's width for them); the pages keep the height their
    // controls need.
    static QSize SmallestSize(int statusWidth) {
        return {std::max(AnimationRect().right() + 1 + 64, statusWidth), 520};
    }
};

class CMainDlg : public QWidget, public ILoginHost, public IUiReceiver, public ILinkOpener, public IPageHost {
public:
    CMainDlg(CAppCore& core, CUiBridge& bridge, CGuiQuestions& questions, ILoginDialogs& dialogs,
                QWidget* parent = nullptr);
    ~CMainDlg() override;

    // The initialisation: pages, log, status bar, tray, the tick, then the
    // login (AutoLogin) or the login dialog. Returns at once.
    void Initialise();

    void SelectPage(int page) override;
    // Puts a real page in the place of a plain one (the window owns it).
    void SetPage(int index, CPage* page);
    int CurrentPage() const { return m_pages.Current(); }
    QWidget* Page(int index) const { return m_pageWidgets[index]; }
    CSkinButton* Button(int index) const { return m_buttons[index]; }
    CLogList* Log() const { return m_log; }
    CSkinStatusBar* StatusBar() const { return m_status; }
    CGifAnimStatic* Animation() const { return m_animation; }
    CLoginChain& Chain() { return m_login.Chain(); }
    CChainQueue& Queue() { return m_queue; }
    QSystemTrayIcon* Tray() const { return m_tray; }
    CTaskbarNotifier* Notifier() const { return m_notifier.data(); }
    CTaskbarSmartInfo* StatusPopup() const { return m_statusPopup.data(); }
    int Ticks() const { return m_ticks; }
    // The links handed over that wait for their turn, the login or its
    // server list.
    const std::deque<std::string>& PendingLinks() const { return m_links.Pending(); }

    // A link from a second start or a page (data number 0: a link of the
    // program's scheme; anything else is ignored). Each is acted on once, in
    // the order they came, whatever is open when it comes.
    void OnLinkHandedOver(quint32 dataNumber, const QByteArray& text);
    // A link from the command line (or handed over before this window
    // existed): pending until the login's server list has come.
    void AddPendingLink(const std::string& link) { m_links.Add(link); }
    // A second start of the program: this window comes to the front (a
    // hidden one is shown, a minimised one restored), then its argument is
    // handed over as above.
    void OnSecondStart(quint32 dataNumber, const QByteArray& text);

    // The notes box over the stored notes (opened or brought forward).
    void OpenNotesBox();
    // The search-word monitor (one at a time): the file search page's link
    // opens it.
    void OpenSearchWordMonitor();

    // The exit command: asks first unless `ask` is false (session end).
    void Exit(bool ask);
    // What the exit does after the question; tests replace the process end.
    std::function<void(int)> onProcessEnd;

    // ILoginHost
    void SetStatusText(int state) override;
    void SetStatusPane(const std::string& text) override;
    void AddLog(const std::string& text, int kind) override; // also IPageHost
    void ShowNotifier(const std::string& text) override;
    void SetWaitText(const std::string& text) override;
    void ShowWaitDialog() override;
    void CloseWaitDialog() override;
    void MessageBox(const std::string& text) override;
    bool OpenSettings(int page) override;
    bool RunLoginDialog() override;
    void OpenHomeLogin(const std::string& userId, const std::string& password) override;
    void RefreshServerList() override;
    void CheckLiveUpdate() override;
    void StartReconnectTimer(int ms) override;
    void KillReconnectTimer() override;
    void EndProcess(int exitCode) override;
    // Through the held-file runner: the window thread never waits for the file.
    void RunDatabaseRead(std::function<void()> read, int boundMs, std::function<void(bool ok)> done) override;

    // IUiReceiver (window thread, from the bridge)
    void OnEngineLog(const std::string& text, int kind) override;
    void OnEngineSessionProgress(int step, int status) override;
    void OnEngineSessionLost(int socketError, int which) override;
    void OnEngineServerListDone() override;
    void OnEngineAccountInfo() override;
    void OnEngineServerNotice(int value) override;
    void OnEngineNoteArrived() override;
    void OnEngineNotifier(const std::string& text, int clickCode) override;
    void OnEngineShowLogin() override;
    void OnEngineCommandDone(std::uint32_t ticket, int command, int result) override;
    // The file search's reports go to page 2 once it is the real page.
    ISearchReports* SearchReports() override;

    // ILinkOpener
    void RequestDownload(const std::string& userId, const std::string& folderPath, const std::string& fileName,
                         int64_t size, uint32_t address, uint16_t tcpPort) override;
    void ExplorePeer(uint32_t address, uint16_t tcpPort, const std::string& userId) override;
    // IPageHost: a browse that starts in a folder of the peer's server.
    void ExplorePeerAt(std::uint32_t address, std::uint16_t tcpPort, const std::string& userId,
                       const std::string& startPath) override;

    // IPageHost (SelectPage, ExplorePeer and AddLog above)
    CAppCore& Core() override { return m_core; }
    void ShowLoginDialog() override;
    void OpenWebPage(const std::string& title, const std::string& webPath) override;
    // Mode 0: a help page's size; any other: a user board's.
    void OpenWebPage(const std::string& title, const std::string& webPath, int mode) override;
    CWebPageDlg* WebPageWindow() const { return m_webWindow; }
    // What the home page asks of this window beyond the page host.
    CHomeCommands HomeCommands();
    void OpenNoteDialog(int mode, const std::string& userId, const std::string& text) override;
    void OpenFriendManager(int tab, const std::string& presetId) override;
    void OpenLocalPath(const std::string& path) override;
    void FatalDatabaseError(const std::string& text) override;
    bool QueueDownload(const std::string& peerId, const std::string& remoteFolder, const std::string& name,
                       std::int64_t size, std::uint32_t address, std::uint16_t port) override;
    void QueueFolderDownload(const std::string& peerId, const std::vector<CFolderDownloadFile>& files,
                             std::uint32_t address, std::uint16_t port) override;
    void QueueDownloads(const std::string& peerId, const std::vector<CFolderDownloadFile>& files,
                        std::uint32_t address, std::uint16_t port) override;
    void QueueUpload(const std::string& peerId, const std::string& remoteFolder, const std::string& localPath,
                     std::int64_t size, std::uint32_t address, std::uint16_t port) override;
    std::optional<std::string> ChooseFile(const std::string& title, const std::string& startFolder) override;
    std::optional<std::string> ChooseFolder(const std::string& title, const std::string& startFolder) override;
    CTransferFunnel& Funnel() { return m_funnel; }
    void OnEnginePageReport(int report) override;
    // The browse session's reports go to page 3 (when it receives them).
    void OnEngineBrowseReport(const CBrowseReport& report) override;
    void OnEngineBrowseReports(const std::vector<CBrowseReport>& reports) override;
    // The notes box, once it was opened (tests).
    CNoteBoxDlg* NotesBox() const { return m_notesBox; }

    // One tick of timer 1 (public for the tests). While the window cannot
    // be seen (hidden to the tray or minimised) the tick does all its work
    // but the visible page's refresh, which the page gets at once when the
    // window is shown again.
    void Tick();
    // Shown and not minimised.
    bool CanBeSeen() const { return isVisible() && !isMinimized(); }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Whether the tray icon is in a tray now.
    bool TrayIconShown() const;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void CreateButtons();
    void CreatePages();
    void CreateStatusBar();
    void CreateTray();
    void UpdateTrayMenu();
    void Layout();
    // Opens the pending links, in order (logged in only).
    void OpenLink();
    // The home page (page 0) shows a page of the web site.
    void OpenHomeUrl(const std::string& webPath);
    void ShowFromTray();
    void ToggleVisible();
    void ShowAbout();
    void UpdateFreeSpace();
    void StartLoginOrShow();
    // The start's read of AutoLogin and the login chain's reads of
    // "velodar.dat": they wait off the window thread while another process
    // holds their file.
    std::unique_ptr<CHeldFileSteps> m_startSteps;
    CHeldFileSteps& StartSteps();
    // Timer 1's refresh of the visible page (step 1 of the tick).
    void RefreshVisiblePage();
    // Page 4 after a transfer request that queued something.
    void ShowTransfersWhenQueued(std::size_t queued);

    CAppCore& m_core;
    CUiBridge& m_bridge;
    CGuiQuestions& m_questions;
    ILoginDialogs& m_dialogs;
    CAppLogin m_login;
    CChainQueue m_queue;
    CTransferFunnel m_funnel;
    // The explorer's downloads under way on the core's thread: page 4 comes
    // with their end when they queued something.
    std::set<std::uint32_t> m_showTransfersAfter;
    CPageSelector m_pages;
    CFreeSpaceTicks m_freeTicks;
    std::array<CSkinButton*, CMainLayout::kButtons> m_buttons{};
    QPointer<CNoteBoxDlg> m_notesBox;
    std::array<QWidget*, CPageSelector::kPages> m_pageWidgets{};
    std::array<QLabel*, CPageSelector::kPages> m_pageTicks{};
    QPointer<QLabel> m_homeStatus; // gone once the home page takes page 0
    CLogList* m_log = nullptr;
    CSkinStatusBar* m_status = nullptr;
    QWidget* m_advert = nullptr;
    QPointer<CWebPageDlg> m_webWindow;
    // The connection state last shown (SetStatusText).
    int m_lastStatusState = -1;
    CGifAnimStatic* m_animation = nullptr;
    QSystemTrayIcon* m_tray = nullptr;
    QPointer<QMenu> m_trayMenu;
    QAction* m_showAction = nullptr;
    QAction* m_connectAction = nullptr;
    // Top-level windows of their own: they slide out while this one is hidden.
    QPointer<CTaskbarNotifier> m_notifier;
    QPointer<CTaskbarSmartInfo> m_statusPopup;
    QTimer m_tick;
    QTimer m_reconnect;
    QImage m_headerLeft;
    QImage m_headerFill;
    QPixmap m_header; // both header pictures at the window's width
    CHandedOverLinks m_links;
    std::string m_lastTip;
    std::string m_freeText;
    bool m_freeQueryRunning = false;
    bool m_visible = true;
    bool m_exiting = false;
    // The exit question while it is up.
    QPointer<QMessageBox> m_exitQuestion;
    // A tick left the visible page unrefreshed while the window could not
    // be seen: the page is refreshed as soon as it can.
    bool m_pageBehind = false;
    int m_ticks = 0;

    // ---- The notes' reads and writes of "registry.db" (the notes box, its
    // check boxes, the notice popups' "자동 닫힘"): one runner of held-file
    // steps that lives as long as this window, so a write begun as a box or
    // popup closes still ends while another process holds the file.
    void StartNoteSteps();
    void StopNoteSteps();
    std::unique_ptr<CHeldFileSteps> m_noteSteps;
};

} // namespace velodar

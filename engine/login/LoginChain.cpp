/*
 * Drives a login from the saved or typed credentials to a running server, then keeps it through
 * losses, refusals and the periodic tick. RunLogin resets any live connection and reads the
 * share-folder count through the host, which may answer later. ContinueLogin then checks the
 * settings and starts the list session. From there, session callbacks into OnSessionProgress move
 * the attempt through its steps: ports and the list login, then the cash session, then starting
 * the own servers. State shared across these calls (m_attempting, m_awaiting, m_loginRun,
 * m_reconnectBarred, m_reconnectPending and g_bLoggedIn) decides whether a late callback, a lost
 * link or the reconnect timer still has anything to act on.
 */
#include "engine/login/LoginChain.h"

#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/core/EngineTiming.h"
#include "engine/core/EventSink.h"
#include "engine/core/Globals.h"
#include "engine/net/LinkLoss.h"
#include "engine/session/AccountGlobals.h"
#include "engine/session/CashSession.h"
#include "engine/session/ListSession.h"
#include "engine/session/PointAccount.h"
#include "engine/session/TransferIdMap.h"
#include "engine/store/AppDatabase.h"
#include "engine/util/FileUtil.h"
#include "engine/util/TextFormat.h"
#include "platform/text/Cp949.h"

namespace velodar {
namespace {

// Each port text serves both as the log line and as the notifier text when Fail is called with it.
constexpr const char* kTcpPortAutoFail =
    "TCP 포트를 열수 없습니다. 포트의 할당이 늦어져 초기화에 실패할수 있습니다. 잠시 후 다시 시작해 보십시오.";
constexpr const char* kLoginRequestFail = "네트워크 오류:인증 요청에 실패 했습니다.";
constexpr const char* kCashLoginFailLog = "서버에 연결하지 못했습니다. 로그인요청에 실패 했습니다.";
constexpr const char* kCashLoginFailNotifier =
    "결재 서버에 연결 실패하였습니다. 서버 점검 시간이거나 회선에 문제가 발생했습니다.";
constexpr const char* kUdpPortAutoFail =
    "UDP포트를 열수 없습니다. 포트의 할당이 늦어져 초기화에 실패할수 있습니다. 잠시 후 다시 시작해 보십시오.";

// A lost session's cause in the log's words: the system's text for a
// failed socket call, else a short sentence of our own; never empty. A
// server that ends the conversation, with or without unread bytes left
// (a reset), has closed the connection as far as the user is concerned.
std::string LinkLossText(int cause) {
    // A named cause matched here never reaches FormatNetError, so a reset or broken pipe reads the
    // same as an orderly close.
    if (cause == kLossPeerClosed || cause == ECONNRESET || cause == EPIPE)
        return "서버가 연결을 끊었습니다";
    if (cause == kLossBadData)
        return "서버로부터 잘못된 데이터를 받았습니다";
    // Only a positive cause is passed to FormatNetError; any other unnamed cause, or one the
    // system has no text for, becomes a number, e.g. cause -7 gives "알 수 없는 오류 -7".
    std::string text = cause > 0 ? FormatNetError(cause) : std::string();
    if (text.empty())
        text = "알 수 없는 오류 " + std::to_string(cause);
    return text;
}

// Waits (bounded) until the session thread has sent what is queued, so a
// logout queued just before a stop reaches the server.
void WaitSendRingEmpty(const CBufferedSocket& socket) {
    // The bound is logoutFlushMs from now; the poll sleeps at least 1 ms even when sessionPollMs
    // is zero or negative, so the loop never spins.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(g_Timing.logoutFlushMs.load());
    while (socket.SendRingCount() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(std::max(1, g_Timing.sessionPollMs.load())));
}

} // namespace

// Without arguments the credentials come from the database and need the save-password option (see
// ContinueLogin).
void CLoginChain::DoLogin() { RunLogin(false, {}, {}); }

void CLoginChain::DoLogin(const std::string& userId, const std::string& password) {
    RunLogin(true, userId, password);
}

void CLoginChain::Connect() {
    // Only opens the login dialog when no login is live; a logged-in user gets nothing.
    if (!g_bLoggedIn.load())
        ShowLoginDialog();
}

void CLoginChain::Disconnect() {
    // Nothing to end when not logged in, so no status change or log line in that case.
    if (!g_bLoggedIn.load())
        return;
    ResetConnection();
    m_host.SetStatusText(0);
    m_host.AddLog("사용자에 의해 서버가 종료되었습니다.", LOG_OPERATION);
}

void CLoginChain::ShowLoginDialog() {
    // Guards against a second dialog while one is open. Clearing m_reconnectPending makes a
    // reconnect timer that fires meanwhile do nothing, so it cannot start a login under the user's
    // dialog.
    if (m_loginDialogOpen)
        return;
    m_reconnectPending = false;
    m_loginDialogOpen = true;
    ++m_loginDialogsShown;
    m_host.RunLoginDialog();
    m_loginDialogOpen = false;
}

void CLoginChain::ResetConnection() {
    // Acts only on a completed login. g_bLoggedIn is cleared first, so a nested or repeated call
    // returns at once. Attempts that never logged in need StopSessions instead.
    if (!g_bLoggedIn.load())
        return;
    g_bLoggedIn = false;
    // The own servers stop before the sessions' logouts, so peers are cut before the list server
    // hears of the logout.
    m_servers.Stop();
    // The search client and the browse session end with the connection.
    m_servers.StopClients();
    std::this_thread::sleep_for(std::chrono::milliseconds(g_Timing.resetPauseMs.load()));
    if (g_pListSession) {
        // A logout that was queued (0) is given up to logoutFlushMs to leave the send ring before
        // the session is stopped; a failed one is not waited for.
        if (g_pListSession->Logout() == 0)
            WaitSendRingEmpty(*g_pListSession);
        g_pListSession->Stop();
    }
    if (g_pCashSession) {
        if (g_pCashSession->Logout() == 0)
            WaitSendRingEmpty(*g_pCashSession);
        g_pCashSession->StopThread();
    }
    // The transfer and visitor counters restart from zero for the next login.
    g_nTransfersIn.exchange(0);
    g_nVisitors.exchange(0);
    g_nTransfersOut.exchange(0);
}

// Stops everything without logging out; used where ResetConnection had nothing to do because the
// login never completed.
void CLoginChain::StopSessions() {
    m_servers.Stop();
    if (g_pListSession)
        g_pListSession->Stop();
    if (g_pCashSession)
        g_pCashSession->StopThread();
}

void CLoginChain::RunLogin(bool given, const std::string& userIdIn, const std::string& passwordIn) {
    ResetConnection();
    // Each run gets a fresh number; a database callback that carries an older number belongs to an
    // overtaken login and is ignored.
    const unsigned run = ++m_loginRun;
    // An earlier login that waited for the file is overtaken: its wait
    // dialog does not stay over this one's boxes.
    if (m_databaseWait)
        CloseWait();
    m_databaseWait = false;
    m_host.SetStatusText(2);

    std::string serverName;
    g_AppDatabase.GetServerName(&serverName);
    // Without a server description the login stops here. OK in the settings runs it again from the
    // start with the same arguments; cancel leaves it ended.
    if (serverName.empty()) {
        m_host.MessageBox("서버설명란이 비어 있습니다. [환경설정]->[필수설정]의 기본설정중 [서버설명]을 입력하세요");
        if (m_host.OpenSettings(0))
            RunLogin(given, userIdIn, passwordIn);
        return;
    }

    CLoginStart start;
    start.given = given;
    if (given) {
        start.userIdIn = userIdIn;
        start.passwordIn = passwordIn;
    } else {
        g_AppDatabase.GetUserID(&start.userIdIn);
        g_AppDatabase.GetUserPW(&start.passwordIn);
        g_AppDatabase.GetSavePassword(&start.savePassword);
    }

    // Read off this thread whenever the file is held; the chain goes on
    // when the count came, unless a later login overtook this one.
    struct CShareCountRead {
        int read = 0;
        long count = 0;
    };
    // Shared, because `read` may run on another thread and `done` may come after this function has
    // returned.
    auto count = std::make_shared<CShareCountRead>();
    // Set by `done`, so the code below can tell whether the read finished inside RunDatabaseRead.
    auto ended = std::make_shared<bool>(false);
    m_host.RunDatabaseRead(
        [count] {
            long n = 0;
            count->read = g_AppDatabase.GetShareFolderCount(&n);
            count->count = n;
        },
        g_Timing.databaseStepBoundMs.load(),
        [this, run, start, count, ended](bool readWhole) {
            *ended = true;
            // A later RunLogin changed m_loginRun, so this result is dropped.
            if (run != m_loginRun)
                return;
            const bool waited = m_databaseWait;
            m_databaseWait = false;
            ContinueLogin(start, waited, readWhole, count->read, count->count);
        });
    // If `done` already ran, ContinueLogin has already shown or closed what it needed; a nested
    // login from its settings dialog also bumps m_loginRun. Either way no database wait dialog is
    // shown.
    if (*ended || run != m_loginRun)
        return;
    // The read goes on elsewhere: the wait dialog stays until `done` comes, and `waited` then
    // tells ContinueLogin to close it.
    m_databaseWait = true;
    m_host.SetWaitText(kLoginDatabaseWaitText);
    m_waitShown = true;
    m_host.ShowWaitDialog();
}

void CLoginChain::ContinueLogin(const CLoginStart& start, bool waited, bool readWhole, int countRead, long shareCount) {
    const bool given = start.given;
    const std::string& userIdIn = start.userIdIn;
    const std::string& passwordIn = start.passwordIn;
    // Its boxes and the settings come over the main window, not under the
    // wait dialog; the wait shows again once the list session started.
    if (waited)
        CloseWait();
    // The file stayed held for the whole bound. That is a busy database, not a broken one, so the
    // process stays and only this login ends.
    if (!readWhole) {
        // Busy, not broken: the login is given up and the program goes on.
        g_bLoggedIn = false;
        m_host.SetStatusText(0);
        m_host.AddLog(kLoginDatabaseHeldText, LOG_WARNING);
        m_host.MessageBox(kLoginDatabaseHeldText);
        return;
    }
    // The saved credentials need all four: save-password on, a non-empty ID, a non-empty password
    // and at least one share folder. The message is chosen in that order. E.g. save on, ID "abc",
    // empty password, three folders gives the "not entered" box and the login dialog.
    if (!given) {
        if (!countRead) {
            m_host.MessageBox("치명적인 오류!공유폴더의 전체수를 읽지 못했습니다.");
            m_host.EndProcess(-1);
            return;
        }
        // Cut to the wire byte limits in CP949, the same cut as for typed credentials.
        m_userId = TruncateCp949(userIdIn, kMaxUserIdBytes);
        m_password = TruncateCp949(passwordIn, kMaxPasswordBytes);
        if (!(start.savePassword != 0 && !m_userId.empty() && !m_password.empty() && shareCount != 0)) {
            m_userId.clear();
            m_password.clear();
            g_bLoggedIn = false;
            m_host.SetStatusText(0);
            if (start.savePassword == 0) {
                m_host.MessageBox("아이디와 패스워드저장 옵션이 꺼져 있습니다. 자동로그인 옵션은 해당 옵션이 "
                                  "선택되어져 있어야합니다.");
                ShowLoginDialog();
            } else if (shareCount != 0) {
                m_host.MessageBox("아이디와 패스워드을 입력하시지 않으셨습니다.");
                ShowLoginDialog();
            } else {
                m_host.MessageBox("옵션에 [필수설정]이 설정되어 있지 않습니다. \r\n환경설정의 [필수설정]에서 공유 "
                                  "폴더을 하나 이상을 세팅해주십시오.");
                // `given` is false here, so the rerun reads the credentials from the database
                // again; the empty arguments are unused.
                if (m_host.OpenSettings(0))
                    RunLogin(given, {}, {});
            }
            return;
        }
    } else {
        if (!countRead) {
            m_host.MessageBox("어플리케이션의 구성 요소가 파괴되었습니다");
            m_host.EndProcess(-1);
            return;
        }
        // Typed credentials skip the save-password rule but still need a share folder.
        if (shareCount == 0) {
            m_host.MessageBox("옵션에 [필수설정] 설정되어 있지 않습니다. \r\n공유 폴더가 하나 이상 세팅되어 있어야합니다.");
            m_host.SetStatusText(0);
            if (m_host.OpenSettings(0))
                RunLogin(given, userIdIn, passwordIn);
            return;
        }
        m_userId = TruncateCp949(userIdIn, kMaxUserIdBytes);
        m_password = TruncateCp949(passwordIn, kMaxPasswordBytes);
    }

    // An empty path and a path that is not a directory get different texts but the same path back
    // through the settings.
    std::string downloadPath;
    g_AppDatabase.GetDownloadPath(&downloadPath);
    const char* downloadError = nullptr;
    if (downloadPath.empty())
        downloadError = "다운로드 폴더를 지정하지 않으셨습니다. 환경설정의 [필수설정]에서 다운로드 폴더를 "
                        "지정하셔야합니다.";
    else if (!IsDirectory(downloadPath))
        downloadError = "다운로드 폴더가 잘못되어 있습니다. 환경설정의 [필수설정]에서 다운로드 폴더를 "
                        "지정하셔야합니다.";
    if (downloadError) {
        m_host.SetStatusText(0);
        g_bLoggedIn = false;
        m_host.MessageBox(downloadError);
        if (m_host.OpenSettings(0))
            RunLogin(given, userIdIn, passwordIn);
        return;
    }

    // Answers still pending for point queries and payments belong to the old connection and are
    // dropped under their own locks.
    g_bLoggedIn = false;
    {
        std::lock_guard<std::recursive_mutex> lock(g_PointInfoWaits.Lock());
        g_PointInfoWaits.RemoveAll();
    }
    {
        std::lock_guard<std::recursive_mutex> lock(g_PaymentWaits.Lock());
        g_PaymentWaits.RemoveAll();
    }

    // From here on the attempt moves only through OnSessionProgress and OnSessionLost callbacks.
    if (!g_pListSession || g_pListSession->Start(m_userId.c_str(), m_password.c_str()) != 0) {
        m_host.SetStatusText(0);
        m_host.MessageBox("세션프로세스 생성 실패! 연결할수 없습니다.");
        return;
    }
    // A fresh attempt lifts the bar a refusal or notice set. m_awaiting -1 keeps CheckAnswerDue
    // idle until a login request is actually sent.
    m_reconnectBarred = false;
    m_attempting = true;
    m_awaiting = -1;
    m_host.AddLog("서버에 연결중입니다. 잠시만 기다려 주십시오", LOG_OPERATION);
    m_host.SetWaitText("서버에 접속중입니다.잠시만 기다려 주십시오.");
    m_waitShown = true;
    m_host.ShowWaitDialog();
}

// Safe to call repeatedly; only the first call after a show reaches the host.
void CLoginChain::CloseWait() {
    if (!m_waitShown)
        return;
    m_waitShown = false;
    m_host.CloseWaitDialog();
}

// Server 0 is the list server, 1 the cash server; the deadline is checked by CheckAnswerDue from
// the tick.
void CLoginChain::AwaitAnswer(int server) {
    m_awaiting = server;
    m_answerDue = std::chrono::steady_clock::now() + std::chrono::milliseconds(g_Timing.loginAnswerTimeoutMs.load());
}

// Idle unless an attempt is running and has a request out whose deadline has passed.
void CLoginChain::CheckAnswerDue() {
    if (!m_attempting || m_awaiting < 0 || std::chrono::steady_clock::now() < m_answerDue)
        return;
    // A server that took the connection and never answers would hold the
    // wait dialog (which nothing else closes) for ever.
    if (m_awaiting == 0)
        Fail(kLoginRequestFail, kLoginRequestFail);
    else
        Fail(kCashLoginFailLog, kCashLoginFailNotifier);
}

void CLoginChain::Fail(const std::string& logText, const std::string& notifierText) {
    m_attempting = false;
    m_awaiting = -1;
    // Read before ResetConnection, which clears it, and which does nothing at all when no login
    // was complete.
    const bool wasLoggedIn = g_bLoggedIn.load();
    ResetConnection();
    // A chain that failed before the login left its sessions and ports
    // running; the list server would keep listing a user whose server is
    // not there.
    if (!wasLoggedIn)
        StopSessions();
    g_bLoggedIn = false;
    CloseWait();
    m_host.SetStatusText(0);
    m_host.AddLog(logText, LOG_OPERATION);
    m_host.ShowNotifier(notifierText);
}

// With auto port both sockets take any free port. Otherwise TCP and UDP share the one configured
// number.
bool CLoginChain::OpenPorts() {
    std::uint32_t autoPort = 0;
    std::uint32_t listenPort = 0;
    g_AppDatabase.GetAUTOPORT(&autoPort);
    g_AppDatabase.GetLISTENPORT(&listenPort);
    if (autoPort != 0) {
        if (!m_servers.ListenTcp(0)) {
            Fail(kTcpPortAutoFail, kTcpPortAutoFail);
            return false;
        }
        if (!m_servers.BindUdp(0)) {
            Fail(kUdpPortAutoFail, kUdpPortAutoFail);
            return false;
        }
        return true;
    }
    const std::uint16_t port = static_cast<std::uint16_t>(listenPort);
    // A stored value above 65535, e.g. 70000, fails here instead of being cut to a 16-bit port by
    // the cast above.
    if (listenPort > 0xFFFF || !m_servers.ListenTcp(port)) {
        Fail("서버에 연결하지 못했습니다. TCP포트를 열수 없습니다.", "\n서버에 연결하지 못 했습니다. TCP포트를 열수 없습니다.");
        return false;
    }
    if (!m_servers.BindUdp(port)) {
        Fail("서버에 연결하지 못했습니다. UDP포트를 열수 없습니다.", "\n서버에 연결하지 못 했습니다. UDP포트를 열수 없습니다.");
        return false;
    }
    return true;
}

// Steps come from the sessions. 0 is a failed list connect, 1 the list link is up, 2 a list
// refusal with `status`, 3 the list login accepted, 4 the cash login accepted, 5 a cash failure.
void CLoginChain::OnSessionProgress(int step, int status) {
    // The steps of an attempt that already ended (lost, failed or refused)
    // must not bring it back: a cash answer after the list link dropped
    // would otherwise report a login that no server knows of.
    if (!m_attempting)
        return;
    switch (step) {
    case 0:
        m_reconnectBarred = false;
        Fail("세션 서버에 연결이 실패 하였습니다. 서버 점검중이거나 네트웤 상태가 좋지 않을 경우 발생 할수 있습니다.",
             "세션 서버에 연결이 실패 하였습니다. 서버 점검중이거나 네트웤 상태가 좋지 않을 경우 발생 할수 있습니다.");
        break;
    // Earlier sockets are closed and the ports opened before the list login, because the login
    // request carries both ports.
    case 1: {
        m_reconnectBarred = false;
        m_servers.Reset();
        if (!OpenPorts())
            break;
        m_host.SetWaitText("인증을 요청했습니다. 잠시만 기다려 주십시오.");
        std::uint32_t dataGroup = 0;
        std::string serverName;
        g_AppDatabase.GetDataGroup(&dataGroup);
        g_AppDatabase.GetServerName(&serverName);
        // The data group is sent as one byte. A failed send ends the attempt, while a sent one
        // starts the list answer deadline.
        if (!g_pListSession || g_pListSession->Login(static_cast<std::uint8_t>(dataGroup), serverName,
                                                     m_servers.TcpPortNet(), m_servers.UdpPortNet()) != 0)
            Fail(kLoginRequestFail, kLoginRequestFail);
        else
            AwaitAnswer(0);
        break;
    }
    // Everything stops, including sessions that never logged in. Only codes -1 to -4 get a log
    // line and notifier; -4 also starts the live-update check.
    case 2: {
        m_attempting = false;
        ResetConnection();
        StopSessions();
        g_bLoggedIn = false;
        m_host.SetStatusText(0);
        CloseWait();
        switch (status) {
        case -1:
            m_host.AddLog("서버에 연결하지 못했습니다. 서비스 장애", LOG_OPERATION);
            m_host.ShowNotifier("\n\n서버에 연결하지 못했습니다. 서비스 장애");
            break;
        case -2:
            m_host.AddLog("서버에 연결하지 못했습니다. 잘못된 인증정보", LOG_OPERATION);
            m_host.ShowNotifier("\n\n인증 실패:아이디와 패스워드를 확인하세요!");
            break;
        case -3:
            m_host.AddLog("서버에 연결하지 못했습니다. 이미 로그인중", LOG_OPERATION);
            m_host.ShowNotifier("\n\n인증 실패:이미 해당 로그인중입니다!");
            break;
        case -4:
            m_host.AddLog("서버에 연결하지 못했습니다. 잘못된 버젼", LOG_OPERATION);
            m_host.ShowNotifier("\n\n인증 실패:잘못된 버젼!");
            m_host.CheckLiveUpdate();
            break;
        default:
            break;
        }
        // The list link that drops after a refusal must not schedule a reconnect into the same
        // refusal.
        m_reconnectBarred = true;
        break;
    }
    // The cash session starts with the same truncated credentials, and its answer gets its own
    // deadline.
    case 3:
        if (!g_pCashSession || g_pCashSession->StartThread(m_userId.c_str(), m_password.c_str()) != 0)
            Fail(kCashLoginFailLog, kCashLoginFailNotifier);
        else
            AwaitAnswer(1);
        break;
    case 4: {
        m_attempting = false;
        CloseWait();
        std::uint32_t maxDown = 5;
        std::uint32_t maxUp = 5;
        g_AppDatabase.GetMAXDOWN(&maxDown);
        g_AppDatabase.GetMAXUP(&maxUp);
        CUserLimits limits;
        // The database's MAXDOWN goes to maxUploadingPeers and MAXUP to maxDownloadingPeers, each
        // plus one; starting from 5 each limit becomes 6.
        limits.maxUploadingPeers = static_cast<int>(maxDown) + 1;
        limits.maxDownloadingPeers = static_cast<int>(maxUp) + 1;
        m_servers.Start(limits);
        g_bLoggedIn = true;
        // The balance tick count restarts, so the first tick after login already asks for the
        // balance.
        m_balanceTicks = 0;
        m_diskTicks = 0;
        m_host.SetStatusText(1);
        m_host.AddLog("서버 인증작업이 끝났습니다. 서버를 시작합니다.", LOG_OPERATION);
        m_host.ShowNotifier("\n서비스를 시작합니다. 인증이 마무리 되었습니다.");
        if (g_pListSession)
            g_pListSession->RequestList(0);
        m_host.OpenHomeLogin(m_userId, m_password);
        // A successful login cancels a reconnect that was still armed.
        m_reconnectPending = false;
        break;
    }
    // Like a refusal: the attempt ends and the link loss that follows must not reconnect.
    case 5:
        m_attempting = false;
        m_reconnectBarred = true;
        ResetConnection();
        StopSessions();
        g_bLoggedIn = false;
        m_host.SetStatusText(0);
        CloseWait();
        m_host.ShowNotifier("\n\n인증 실패:결재 서버에 연결하지 못했습니다.");
        break;
    default:
        break;
    }
}

void CLoginChain::OnSessionLost(int socketError, int which) {
    CloseWait();
    ResetConnection();
    // ResetConnection above only ends a completed login. A mid-attempt loss still has running
    // sessions and sockets to stop here.
    if (m_attempting) {
        // Lost before the login completed: the attempt ends here as a loss
        // (the reset above had nothing to end) and reconnects like one.
        m_attempting = false;
        StopSessions();
        g_bLoggedIn = false;
    }
    // A refusal, a cash failure or a duplicate-login notice set the bar, so the loss is ended
    // silently; the next user login lifts it.
    if (m_reconnectBarred)
        return;
    const std::string reason = LinkLossText(socketError);
    std::string text = which == 0 ? "세션서버로 부터 접속이 끊어졌습니다. 서버를 중지합니다. ("
                                  : "캐쉬서버로 부터 접속이 끊어졌습니다. 서버를 중지합니다. (";
    text += reason;
    text += ")";
    m_host.AddLog(text, LOG_WARNING);
    m_host.ShowNotifier("\n" + text);
    m_host.SetStatusText(0);
    // The pending flag lets OnReconnectTimer tell a live reconnect from one the login dialog or a
    // successful login cancelled.
    m_reconnectPending = true;
    m_host.StartReconnectTimer(g_Timing.reconnectTimerMs.load());
}

void CLoginChain::OnReconnectTimer() {
    m_host.KillReconnectTimer();
    if (!m_reconnectPending)
        return;
    ResetConnection();
    // Local copies keep the arguments apart from m_userId and m_password, which the new login
    // assigns again.
    const std::string userId = m_userId;
    const std::string password = m_password;
    DoLogin(userId, password);
}

void CLoginChain::OnServerListDone() {
    m_host.AddLog("모든 사용자 리스트를 받았습니다.", LOG_INFO);
    m_host.RefreshServerList();
}

// The restriction note is added to the status line whenever a restriction time is set, whatever
// the warning count.
void CLoginChain::OnAccountInfo() {
    char line[256];
    const std::time_t restricted = g_tRestrictedSince.load();
    std::snprintf(line, sizeof line,
                  restricted != 0 ? "서비스 중(%s) - 현재 포인트 : %" PRId64 ", 서버운영 제한"
                                  : "서비스 중(%s) - 현재 포인트 : %" PRId64,
                  m_userId.c_str(), g_PointAccount.Balance());
    m_host.SetStatusPane(line);

    // The count comes as an unsigned field; a "negative" one is bit 31 set.
    const std::int32_t warnings = static_cast<std::int32_t>(g_nWarnings.load());
    // More than three warnings, or a negative count, means a permanent restriction. One to three
    // warnings with a restriction time give its end, 259200 s (three days) after it began. Zero
    // warnings show no box.
    if (warnings > 3 || warnings < 0) {
        std::snprintf(line, sizeof line,
                      "비신사적인 행위로 인해 %d회 경고로 서버운영이 영구 제한 됩니다. \r\n자세한 내용은 "
                      "홈페이지을 참고 하세요",
                      warnings);
        m_host.MessageBox(line);
    } else if (warnings >= 1 && restricted != 0) {
        const std::time_t until = restricted + 259200;
        std::tm local{};
        localtime_r(&until, &local);
        std::snprintf(line, sizeof line,
                      "비신사적인 행위로 인해 %d회 경고로 %04d/%02d/%02d %02d:%02d 까지 서버운영이 제한됩니다."
                      "자세한 내용은 홈페이지을 참고 하세요",
                      warnings, local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                      local.tm_min);
        m_host.MessageBox(line);
    }
}

// Only -1, a login of the same ID elsewhere, is acted on; other values are ignored.
void CLoginChain::OnServerNotice(int value) {
    if (value != -1)
        return;
    ResetConnection();
    // Two machines of one user would otherwise knock each other off for
    // ever, each reconnecting 40 s after the other's login: the loss that
    // follows this notice must not arm the reconnect. The user's own next
    // login lifts the bar.
    m_reconnectBarred = true;
    const char* text = "다른곳에서 동일한 아이디로 로그인 하였습니다. 접속을 해제합니다.";
    m_host.AddLog(text, LOG_WARNING);
    m_host.ShowNotifier(text);
    m_host.SetStatusText(0);
}

// The answer deadline is checked first and on every tick, since it matters only while not yet
// logged in.
void CLoginChain::RequestPointsTick() {
    CheckAnswerDue();
    if (!g_bLoggedIn.load())
        return;
    ++m_balanceTicks;
    ++m_diskTicks;
    // With kBalanceTicks 10 the balance is asked on ticks 1, 11, 21, …, counted from the login.
    if (m_balanceTicks % kBalanceTicks == 1 && g_pCashSession)
        g_pCashSession->RequestBalance();
    // The disk counter runs from 1 to 31 and then starts again at 0.
    if (m_diskTicks > 30)
        m_diskTicks = 0;
}

} // namespace velodar

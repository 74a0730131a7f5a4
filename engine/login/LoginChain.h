#pragma once
// The connect chain: the settings check, the list server's connection, the
// own server ports and the login record, the cash server's login, then the
// own servers start and the server list is fetched. Also the connection
// reset, the lost-session handling with its automatic reconnect, the server
// notice "logged in elsewhere", the account line and the periodic balance
// request.
//
// The chain is driven by the event-sink reports of the list and cash
// sessions (OnSessionProgress, OnSessionLost, OnServerListDone,
// OnAccountInfo, OnServerNotice), which the owner passes on here, in order,
// on the ONE thread that drives the chain (the window thread; in the
// headless node its dispatcher thread). Every method must be called on that
// thread. Calls block while sessions are stopped (a reset waits for the
// session threads), never on the network otherwise.
//
// Uses g_pListSession and g_pCashSession, which the start-up code has
// created and given their server addresses, and g_AppDatabase.
//
// The shared-folder count of a login comes from "velodar.dat", which
// another process (a backup, a database viewer) may hold for a while: the
// count is read through the host (ILoginHost::RunDatabaseRead), so the
// chain's thread never waits for it; the login-wait dialog says that the
// login waits for the file, and past the database's bound
// (g_Timing.databaseStepBoundMs) the login is given up in a box and the
// program goes on. Only a count that failed otherwise (a damaged file)
// ends the program.

#include <chrono>
#include <cstdint>
#include <string>

#include "engine/login/ILoginHost.h"
#include "engine/login/IOwnServers.h"

namespace velodar {

// The login-wait dialog's text while the login waits for a held "velodar.dat".
inline constexpr const char* kLoginDatabaseWaitText =
    "다른 프로그램이 데이터베이스(velodar.dat)를 사용하고 있어 기다리는 중입니다. 잠시만 기다려 주십시오.";
// The file stayed held for the whole bound: the login was given up (a box and
// the event log); the person logs in again once the other program let go.
inline constexpr const char* kLoginDatabaseHeldText =
    "다른 프로그램이 데이터베이스(velodar.dat)를 사용하고 있어 로그인하지 못했습니다. 잠시 후 다시 시도해 주세요.";

class CLoginChain {
public:
    // Wire bytes (CP949) of the user ID and the password.
    static constexpr int kMaxUserIdBytes = 20;
    static constexpr int kMaxPasswordBytes = 12;
    // Balance request every this many window ticks (the first one right
    // after the login).
    static constexpr int kBalanceTicks = 180;

    CLoginChain(ILoginHost& host, IOwnServers& servers) : m_host(host), m_servers(servers) {}

    // Logs in with the saved credentials (auto login, the reconnect's
    // fallback).
    void DoLogin();
    // Logs in with these credentials (the login dialog's OK).
    void DoLogin(const std::string& userId, const std::string& password);

    // The connect command: shows the login dialog unless logged in.
    void Connect();
    // The stop command: resets the connection when logged in.
    void Disconnect();
    // Runs the login dialog unless it is open already.
    void ShowLoginDialog();
    // Ends every running session: nothing while not logged in.
    void ResetConnection();

    // Reports of the sessions, in the order they came.
    void OnSessionProgress(int step, int status);
    void OnSessionLost(int socketError, int which);
    void OnServerListDone();
    void OnAccountInfo();
    void OnServerNotice(int value);

    // The reconnect timer fired.
    void OnReconnectTimer();
    // Every window tick (g_Timing.windowTickMs) while the program runs: the
    // periodic balance request, and the end of a login whose answer is
    // overdue (g_Timing.loginAnswerTimeoutMs after its record went out).
    void RequestPointsTick();

    const std::string& UserId() const { return m_userId; }
    // The password of the current (or last) login, for the payment tickets.
    const std::string& Password() const { return m_password; }
    bool ReconnectPending() const { return m_reconnectPending; }
    // The login dialog is open; how many times it has been opened; a login
    // attempt runs (its end logs in or fails).
    bool LoginDialogOpen() const { return m_loginDialogOpen; }
    int LoginDialogsShown() const { return m_loginDialogsShown; }
    bool Attempting() const { return m_attempting; }
    bool ReconnectBarred() const { return m_reconnectBarred; }
    int BalanceTicks() const { return m_balanceTicks; }
    // A login waits for the shared-folder count of a held "velodar.dat".
    bool WaitingForDatabase() const { return m_databaseWait; }

private:
    // What a login knows before its shared-folder count: the credentials it
    // was given, or the saved ones with the SavePassword setting.
    struct CLoginStart {
        bool given = false;
        std::string userIdIn;
        std::string passwordIn;
        std::uint32_t savePassword = 0;
    };
    void RunLogin(bool given, const std::string& userId, const std::string& password);
    // The rest of a login once its count was read (`waited`: the wait
    // dialog showed meanwhile): `readWhole` false when the file stayed held
    // for the whole bound, else `countRead` as the count call gave (0: the
    // database failed) with the count.
    void ContinueLogin(const CLoginStart& start, bool waited, bool readWhole, int countRead, long shareCount);
    // Ends the chain in failure: reset, status, wait dialog, log and notifier.
    void Fail(const std::string& logText, const std::string& notifierText);
    void CloseWait();
    // Stops what a chain that did not reach the login left running.
    void StopSessions();
    bool OpenPorts();
    // A login record went out (0 list, 1 cash server): its answer is due
    // within the bound.
    void AwaitAnswer(int server);
    // The answer did not come in time: the attempt fails with the texts of
    // the step that sent the record.
    void CheckAnswerDue();

    ILoginHost& m_host;
    IOwnServers& m_servers;
    std::string m_userId;
    std::string m_password;
    bool m_loginDialogOpen = false;
    int m_loginDialogsShown = 0;
    bool m_waitShown = false;
    bool m_reconnectPending = false;
    bool m_reconnectBarred = false;
    // A login attempt runs: the list session was started and neither the
    // login completed nor the attempt ended. Reports of an attempt that
    // ended (a loss before its login completed) change nothing.
    bool m_attempting = false;
    // Which server's login answer is awaited (-1 none) and until when.
    int m_awaiting = -1;
    std::chrono::steady_clock::time_point m_answerDue;
    int m_balanceTicks = 0;
    int m_diskTicks = 0;
    // Each login's number: the end of an earlier login's count read that
    // a later login overtook is dropped.
    unsigned m_loginRun = 0;
    bool m_databaseWait = false;
};

} // namespace velodar

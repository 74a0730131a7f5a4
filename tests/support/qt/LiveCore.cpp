/*
 * Builds and tears down the live program a window test runs against. StartService makes the
 * folder, sets VELODAR_HOME and the timing, and starts the test service with its users. StartCore
 * then writes the service's ports to the registry, creates the database, starts the core, applies
 * the usual settings and installs the bridge. Stop undoes these steps in reverse and puts the
 * engine's globals back, so the next test starts clean.
 */
#include "support/qt/LiveCore.h"

#include <QApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/ServiceEndpoints.h"
#include "engine/core/EngineTiming.h"
#include "engine/core/Globals.h"
#include "engine/registry/RegistryRoutines.h"
#include "engine/store/AppDatabase.h"
#include "engine/store/AppDatabaseSchema.h"

namespace velodar::test {

bool Spin(const std::function<bool()>& done, int ms) {
    QElapsedTimer timer;
    timer.start();
    // The condition is checked before any events run, so a condition that already holds returns
    // true even with ms 0.
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        // Each round handles events for at most 10 ms, so the bound is checked often.
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

void UseQuickTiming() {
    g_Timing.sessionPollMs = 2;
    g_Timing.listConnectTimeoutMs = 2000;
    g_Timing.cashConnectTimeoutMs = 2000;
    g_Timing.resetPauseMs = 5;
    g_Timing.responderPollMs = 5;
    g_Timing.peerAcceptPollMs = 20;
    g_Timing.windowTickMs = 50;
}

void WriteServiceEndpoints(const testservice::ServicePorts& ports, bool withProbe) {
    RegSetString(HKEY_LOCAL_MACHINE, kAppKey, "ListServerAddress", "127.0.0.1");
    RegSetDWORD(HKEY_LOCAL_MACHINE, kAppKey, kListServerPortValue, ports.list);
    RegSetDWORD(HKEY_LOCAL_MACHINE, kAppKey, kCashServerPortValue, ports.cash);
    RegSetDWORD(HKEY_LOCAL_MACHINE, kAppKey, kAuthServerPortValue, ports.auth);
    if (withProbe)
        RegSetDWORD(HKEY_LOCAL_MACHINE, kAppKey, kProbeServerPortValue, ports.probe);
}

std::vector<std::string> NodeArgs(const std::string& nodeHome, const testservice::ServicePorts& ports,
                                  const std::vector<std::string>& more) {
    std::vector<std::string> args = {"--home",       nodeHome,
                                     "--list-host",  "127.0.0.1",
                                     "--list-port",  std::to_string(ports.list),
                                     "--cash-port",  std::to_string(ports.cash),
                                     "--probe-port", std::to_string(ports.probe),
                                     "--auth-port",  std::to_string(ports.auth)};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

void LiveCore::StartService(const LiveCoreOptions& options) {
    m_options = options;
    m_temp = std::make_unique<TempDir>();
    // With programFolder "prog" the home is <temp>/prog; an empty name makes the temporary folder
    // itself the home.
    m_home = options.programFolder.empty() ? m_temp->Str() : m_temp->Str() + "/" + options.programFolder;
    std::filesystem::create_directories(m_home);
    setenv("VELODAR_HOME", m_home.c_str(), 1);
    if (options.quickTiming)
        UseQuickTiming();
    else
        g_Timing.windowTickMs = 50;
    // On failure ASSERT_TRUE returns from this function only, so no users are added; Start checks
    // for the fatal failure before going on.
    ASSERT_TRUE(service.Start());
    for (const LiveUser& user : options.users)
        service.AddUser(user.id, user.password, user.balance);
}

void LiveCore::StartCore() {
    // Only the list, cash and auth ports are written here, not the probe port.
    WriteServiceEndpoints(service.Ports());
    // The database file must exist before the core starts.
    ASSERT_TRUE(CreateAppDatabaseFile(m_home + "/" + kAppDatabaseFile));
    ASSERT_EQ(core.Start(&questions), EAppStart::Ok);
    if (m_options.usualSettings) {
        g_AppDatabase.SetServerName(m_options.serverName);
        g_AppDatabase.SetAUTOPORT(1);
        std::filesystem::create_directories(m_home + "/down");
        g_AppDatabase.SetDownloadPath(m_home + "/down");
        const std::string share =
            m_options.shareFolder.empty() ? m_home : m_home + "/" + m_options.shareFolder;
        std::filesystem::create_directories(share);
        bool exists = false;
        // exists is filled in by AddShareFolder and not read here.
        g_AppDatabase.AddShareFolder(&exists, m_options.shareName, share, "");
    }
    SetEventSink(&bridge);
}

void LiveCore::Start(const LiveCoreOptions& options) {
    StartService(options);
    if (::testing::Test::HasFatalFailure())
        return;
    StartCore();
}

void LiveCore::OpenWindow(ILoginDialogs& dialogs) {
    window = std::make_unique<CMainDlg>(core, bridge, questions, dialogs);
}

void LiveCore::LogIn(int ms) {
    ASSERT_TRUE(window) << "no window to log in";
    window->Initialise();
    ASSERT_TRUE(Spin([] { return g_bLoggedIn.load(); }, ms)) << "the login did not finish";
}

void LiveCore::LogIn(ScriptedLogin& dialogs, int ms) {
    ASSERT_FALSE(m_options.users.empty()) << "no account to log in with";
    const LiveUser& user = m_options.users.front();
    // The answer is accepted, with the first user's id and password.
    dialogs.answer = {true, user.id, user.password, ""};
    LogIn(ms);
}

void LiveCore::StopCore() {
    window.reset();
    // The flag makes the core stop once, even when a test called StopCore before Stop.
    if (!m_coreStopped)
        core.Stop(3000);
    m_coreStopped = true;
}

void LiveCore::Stop() {
    StopCore();
    SetEventSink(nullptr);
    service.Stop();
    // The logged-in flag is global and would otherwise carry over into the next test.
    g_bLoggedIn = false;
    g_AppDatabase.Close();
    g_AppDatabase.CloseTransferList();
    g_Timing.Reset();
    unsetenv("VELODAR_HOME");
    // The folder goes last, after the database and transfer list are closed.
    m_temp.reset();
}

} // namespace velodar::test

#pragma once

// The set-up most window tests share: a private program folder, the test
// service with its users, the service's endpoints in the registry, a fresh
// application database, a started application core with the usual settings,
// the window bridge as the event sink, and, where a test wants it, the main
// window (logged in or not). Stop() undoes all of it, in the order the
// program itself would.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/AppCore.h"
#include "service/TestService.h"
#include "support/TempDir.h"
#include "ui/main/GuiQuestions.h"
#include "ui/main/LoginDialogs.h"
#include "ui/main/MainWindow.h"
#include "ui/main/UiBridge.h"

namespace velodar::test {

// Spins the window thread's event loop until the condition holds or the
// bound passes; false when it passed.
bool Spin(const std::function<bool()>& done, int ms = 8000);

// The engine's waits shortened for loopback tests; g_Timing.Reset() undoes it.
void UseQuickTiming();

// Points the program at the test service on 127.0.0.1 (list, cash and
// authentication ports; the probe port too when asked).
void WriteServiceEndpoints(const testservice::ServicePorts& ports, bool withProbe = false);

// The arguments that point a velodar-node at the test service, its own
// folder first, then the timing and options the test wants.
std::vector<std::string> NodeArgs(const std::string& nodeHome, const testservice::ServicePorts& ports,
                                  const std::vector<std::string>& more = {});

// Login dialogs that answer with alice's account at once and show nothing.
class AnswerLogin : public ILoginDialogs {
public:
    CLoginAnswer RunLogin(QWidget*) override { return {true, "alice", "secret12", ""}; }
    void SetWaitText(const std::string&) override {}
    void ShowWait(QWidget*) override {}
    void CloseWait() override {}
};

// Login dialogs that answer what the test put in `answer` (cancelled unless
// set) and remember what the window asked of them.
class ScriptedLogin : public ILoginDialogs {
public:
    CLoginAnswer RunLogin(QWidget*) override {
        ++logins;
        return answer;
    }
    void SetWaitText(const std::string& text) override { waitText = text; }
    void ShowWait(QWidget*) override { waitShown = true; }
    void CloseWait() override { waitShown = false; }

    CLoginAnswer answer;
    int logins = 0;
    std::string waitText;
    bool waitShown = false;
};

struct LiveUser {
    std::string id;
    std::string password;
    std::int64_t balance = 1000;
};

struct LiveCoreOptions {
    // Accounts on the test service; the window logs in as the first.
    std::vector<LiveUser> users{{"alice", "secret12", 1000}};
    // The program folder below the temporary folder ("" is the folder itself).
    std::string programFolder;
    bool quickTiming = true;
    // The usual settings once the core runs: a server name, automatic
    // ports, a download folder "down" and the program folder shared as "s".
    bool usualSettings = true;
    std::string serverName = "alice's place";
    // The name of the usual shared folder.
    std::string shareName = "s";
    // The shared folder below the program folder ("" shares the program
    // folder itself).
    std::string shareFolder;
};

class LiveCore {
public:
    // The temporary folder, VELODAR_HOME, the timing and the started service
    // with its users. Fails the test (fatally) when the service cannot start.
    void StartService(const LiveCoreOptions& options = {});
    // The endpoints, the database, the started core, the usual settings and
    // the bridge as event sink. Call after StartService.
    void StartCore();
    // Both of the above.
    void Start(const LiveCoreOptions& options = {});
    // The main window on this core, not yet initialised.
    void OpenWindow(ILoginDialogs& dialogs);
    // The window initialised with dialogs that log in, then waits for the login.
    void LogIn(int ms = 8000);
    // The same with scripted dialogs, told first to answer with the first
    // user's account.
    void LogIn(ScriptedLogin& dialogs, int ms = 8000);
    // The window closed and the core stopped, for a test that clears more
    // of the engine before the rest goes; Stop() does it when not done yet.
    void StopCore();
    // The window, the core, the sink and the service stopped; the engine's
    // globals, the timing and VELODAR_HOME put back; the folder removed.
    void Stop();

    std::string TempPath() const { return m_temp->Str(); }
    // The program folder (VELODAR_HOME).
    const std::string& Home() const { return m_home; }
    const LiveCoreOptions& Options() const { return m_options; }

    testservice::TestService service;
    CAppCore core;
    CUiBridge bridge;
    CGuiQuestions questions;
    std::unique_ptr<CMainDlg> window;

private:
    LiveCoreOptions m_options;
    std::unique_ptr<TempDir> m_temp;
    std::string m_home;
    bool m_coreStopped = false;
};

} // namespace velodar::test

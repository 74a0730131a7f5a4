#pragma once
// What the login chain needs from the program's window side: the status bar,
// the event log, the sliding notifier, the login-wait dialog, message boxes,
// the settings and login dialogs, the home page, the reconnect timer and the
// live-update check. The main window implements it with its dialogs; the
// headless node prints a line for each call.
//
// Threads: every call comes from the thread that drives the chain (the
// window thread) and must not call back into the chain, except where noted.

#include <functional>
#include <string>

#include "platform/sync/HeldFileWait.h"

namespace velodar {

class ILoginHost {
public:
    virtual ~ILoginHost() = default;

    // Status text: 0 not connected, 1 connected, 2 initialising.
    virtual void SetStatusText(int state) = 0;
    // Status bar pane 0 (the account line).
    virtual void SetStatusPane(const std::string& text) = 0;
    // The event log; kind as ELogKind.
    virtual void AddLog(const std::string& text, int kind) = 0;
    // The sliding notifier (a click only brings the main window up).
    virtual void ShowNotifier(const std::string& text) = 0;

    // The login-wait dialog: its text, shown while the chain runs. Showing
    // returns at once; the chain closes it when it ends either way.
    virtual void SetWaitText(const std::string& text) = 0;
    virtual void ShowWaitDialog() = 0;
    virtual void CloseWaitDialog() = 0;

    // A message box with the application's title and an OK button; blocks
    // until it is closed.
    virtual void MessageBox(const std::string& text) = 0;
    // The settings dialog on `page`; true when it ended with OK.
    virtual bool OpenSettings(int page) = 0;
    // The login dialog, modal; true when it ended with OK. The host then
    // starts CLoginChain::DoLogin with the credentials once the dialog and
    // the chain call that opened it have returned.
    virtual bool RunLoginDialog() = 0;

    // The home page shows the web site's login page for these credentials.
    virtual void OpenHomeLogin(const std::string& userId, const std::string& password) = 0;
    // The online servers page shows the list again.
    virtual void RefreshServerList() = 0;
    // The list server said the program version is wrong.
    virtual void CheckLiveUpdate() = 0;

    // A one-shot timer that calls CLoginChain::OnReconnectTimer after `ms`;
    // starting it again restarts it.
    virtual void StartReconnectTimer(int ms) = 0;
    virtual void KillReconnectTimer() = 0;

    // The program cannot go on (its database is broken): end the process.
    virtual void EndProcess(int exitCode) = 0;

    // Runs a read of "velodar.dat", which another process may hold: `read`
    // is tried again between the holds for at most boundMs, and `done(ok)`
    // comes on the chain's thread, ok false when the file stayed held for
    // the whole bound. A read that found the file free at once ends inside
    // this call; one that must wait goes on elsewhere, the chain's thread
    // runs on meanwhile, and its `done` comes later as a chain call of its
    // own. `read` may run several times and on another thread: it reports
    // through what it captured. The default waits here, on the calling
    // thread (a host without a window).
    virtual void RunDatabaseRead(std::function<void()> read, int boundMs, std::function<void(bool ok)> done) {
        const bool ok = TryBetweenHolds(read, boundMs);
        done(ok);
    }
};

} // namespace velodar

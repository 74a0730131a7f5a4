#pragma once
// What the end-to-end runs of the real program share: a private Xvfb
// display, the test service with two users, alice's program folder (every
// address on 127.0.0.1, automatic login), the program and its windows found
// and pictured through xdotool and the X server. Each test program file of
// this folder is one end-to-end run; they are skipped (visibly) where Xvfb
// or xdotool is missing.

#include <gtest/gtest.h>

#include <sys/types.h>

#include <QImage>

#include <QGuiApplication>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "nodetest/NodeProcess.h"
#include "service/TestService.h"
#include "support/TempDir.h"

namespace velodar::e2e {

std::string BinDir();
std::string Shell(const std::string& command);
bool CanConnect(std::uint16_t port);
std::string ReadAll(const std::string& path);
bool LogHas(const std::string& folder, const std::string& text);
// What a failed run prints: every log file of a folder, one after another,
// and every path below a folder with the files' sizes.
std::string LogText(const std::string& folder);
std::string FolderListing(const std::string& folder);
// The web renderer processes of the program: the web engine's zygote (a
// child of the program) forks them, and they keep its command line.
std::vector<pid_t> WebRenderers(pid_t program);

// A child process with extra environment; its output goes to a file.
class CChild {
public:
    bool Start(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
               const std::string& output, int displayFd = -1);
    // The exit code, -2 for a signal, -1 when it did not end in time.
    int Wait(int ms);
    bool Running() const;
    void Signal(int sig);
    pid_t Pid() const { return m_pid; }
    ~CChild();

private:
    pid_t m_pid = -1;
};

class ProgramFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::map<std::string, std::string> Env() const;
    // Alice's program folder: every address on 127.0.0.1, automatic login,
    // "down" as the download folder and "share" shared as "s".
    void PrepareAlice();
    bool StartProgram(CChild& child, const std::vector<std::string>& extra = {});
    // Changes alice's settings and database in her program folder (after
    // PrepareAlice, before the start).
    void InAliceSettings(const std::function<void()>& change);
    // StartProgram, then waits for alice's login, the main window (its id in
    // *windowId) and the log line of her server's start. false, with the
    // step that did not come added as a failure, when one did not.
    bool StartLoggedIn(CChild& child, std::string* windowId);
    // A node logged in as bob (password "pw2") serving bobHome/share as "s",
    // waiting until its server list arrived. false when any step failed.
    bool StartBob(nodetest::NodeProcess& bob, const std::string& bobHome);

    // The first visible window whose name matches (xdotool's pattern); empty
    // when there is none yet. The main window's name holds "Build 501".
    std::string FindWindow(const std::string& namePattern);
    // The same, mapped or not: a tray host's panel is found while a loaded
    // window manager has not yet mapped it.
    std::string FindAnyWindow(const std::string& namePattern);
    // Every visible window whose name matches.
    std::vector<std::string> Windows(const std::string& namePattern);
    std::string WindowId() { return FindWindow("Build 501"); }
    // FindWindow until a window comes; empty when none did in time.
    std::string WaitWindow(const std::string& namePattern, int ms = 10000);
    // The settings dialog opened from the main window's button; empty when
    // it did not open.
    std::string OpenSettings();
    // A left click at a point of a window (window coordinates).
    void Click(const std::string& windowId, int x, int y);
    // Keys typed on the real keyboard into a window, once it has the input
    // focus (a failure is added when it did not take it).
    void TypeText(const std::string& windowId, const std::string& text);
    void Key(const std::string& windowId, const std::string& keys);
    // A picture of the window, also saved as <build>/ui-shots/<fileName>.
    // Null when the window could not be grabbed.
    QImage Shot(const std::string& windowId, const std::string& fileName);
    static bool Varied(const QImage& image);

    // Opt-in: a window manager (openbox) in the display, for the title
    // bar's buttons, the window manager's close and minimise. false (with a
    // failure added) when it did not come up.
    bool StartWindowManager();
    // The window manager's close of a window (what its close box does).
    void WmClose(const std::string& windowId);
    // The window manager's close of the window whose name matches, as a
    // person clicks the close box again when nothing happened: a loaded
    // display's window manager may pass over a close that comes while it
    // still settles another window, so the close is asked again every few
    // seconds until the window has gone or ms have passed. true when it went.
    bool WmCloseUntilGone(const std::string& namePattern, int ms = 30000);
    // The window manager's maximise (on) or restore (off) of a window.
    void WmMaximise(const std::string& windowId, bool on);
    void WmMessage(const std::string& windowId, const char* message,
                   const std::vector<std::variant<std::uint32_t, const char*>>& values);
    // Whether a window is mapped and viewable (not hidden, not minimised).
    bool Viewable(const std::string& windowId);
    // The _NET_WM_ALLOWED_ACTIONS the window manager gives a window.
    std::string AllowedActions(const std::string& windowId);

    test::TempDir dir;
    CChild xvfb;
    std::string display;
    std::string runtime;
    std::string home;
    testservice::TestService service;
    // More environment for the program (added to Env()).
    std::map<std::string, std::string> extraEnv;
    CChild windowManager;

    // The window given the input focus before keys go to it; false when it
    // did not take it in time.
    bool TakeKeyboard(const std::string& windowId);

private:

    std::unique_ptr<QGuiApplication> m_app;
};

// ---- The window thread's answer
// The window manager's ping (_NET_WM_PING) to a top-level window of the
// display, answered by the toolkit on the window thread: the milliseconds
// until the answer came, or -1 when none came within ms. A window whose
// thread waits answers no ping, as a desktop's "not responding" tells.
int PingWindowMs(const std::string& display, const std::string& windowId, int ms);

// How the window manager stacks the program's windows.
// The managed client windows of a display, bottom first, as the window
// manager stacks them (_NET_CLIENT_LIST_STACKING), as decimal ids like
// xdotool's; empty without a window manager.
std::vector<std::string> StackingOrder(const std::string& display);
// The window the window manager holds active (_NET_ACTIVE_WINDOW), "" when none.
std::string ActiveWindow(const std::string& display);
// The position of a window in StackingOrder, -1 when it is not there.
int StackingIndex(const std::vector<std::string>& order, const std::string& windowId);
// A picture of the whole screen, also saved as <build>/ui-shots/<fileName>
// (what a person sees: which window stands above which). Needs one Shot of
// the test first, which opens the display.
QImage ScreenShot(const std::string& fileName);

// ---- Pinging windows while something waits
// Pings every window given (PingWindowMs, each bounded by answerMs) at
// once and then every 200 ms until `until` holds or ms passed, so a loaded
// machine that came late to the wait still asks once; each ping's answer
// time goes to *answers (-1 for none within answerMs). true when `until`
// held.
bool PingUntil(const std::string& display, const std::vector<std::string>& windows,
               const std::function<bool()>& until, int ms, std::vector<int>* answers, int answerMs);
// The answer times as one line, for a failure's message.
std::string ListedAnswers(const std::vector<int>& answers);

} // namespace velodar::e2e

/*
 * Runs end-to-end tests of the real program on a private Xvfb display. SetUp starts Xvfb and the
 * test service, PrepareAlice writes alice's settings folder, and CChild spawns and reaps the
 * program, Xvfb and openbox, each writing its output to a file. Windows are found, clicked, typed
 * into and closed through xdotool, xprop and xwininfo run by Shell, or through raw xcb client
 * messages. Pictures come from a QGuiApplication that Shot creates on first use and TearDown
 * destroys before the service stops. PingWindowMs times a window's answer to _NET_WM_PING, and
 * PingUntil repeats that while a test waits for a condition.
 */
#include "ui/program/ProgramFixture.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <thread>

#include "app/ServiceEndpoints.h"
#include "engine/registry/RegistryRoutines.h"
#include "engine/store/AppDatabase.h"
#include "engine/store/AppDatabaseSchema.h"
#include "engine/update/UpdateVersions.h"
#include "support/WaitFor.h"

#include <xcb/xcb.h>

#include <variant>

// The process's inherited environment, walked by CChild::Start to build the child's environment.
extern char** environ;

namespace fs = std::filesystem;

namespace velodar::e2e {

// The folder of the running test binary, which holds the program and its "res" folder; "." when
// /proc/self/exe cannot be read.
std::string BinDir() {
    char self[4096] = {};
    // readlink does not add a terminator, so the string is built from exactly n bytes; the size
    // leaves one byte spare in the zeroed buffer.
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    return n > 0 ? fs::path(std::string(self, static_cast<size_t>(n))).parent_path().string() : ".";
}

// The command's standard output, read line by line until EOF; stderr is not captured, and the
// result is empty when popen fails.
std::string Shell(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p))
            out += buf;
        ::pclose(p);
    }
    return out;
}

bool CanConnect(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

// The whole file as bytes; empty when it cannot be opened.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Reads every entry directly under the folder and returns true on the first one whose content
// contains text. A missing folder yields no entries (the error goes to ec), so the answer is
// false.
bool LogHas(const std::string& folder, const std::string& text) {
    std::error_code ec;
    for (const auto& f : fs::directory_iterator(folder, ec))
        if (ReadAll(f.path().string()).find(text) != std::string::npos)
            return true;
    return false;
}

// Every file of the folder concatenated in directory order, with no separators; empty for a
// missing folder.
std::string LogText(const std::string& folder) {
    std::error_code ec;
    std::string text;
    for (const auto& f : fs::directory_iterator(folder, ec))
        text += ReadAll(f.path().string());
    return text;
}

// One line per path below the folder, recursively; regular files get their size after a space, for
// example "/tmp/x/a.log 120".
std::string FolderListing(const std::string& folder) {
    std::error_code ec;
    std::string text;
    for (const auto& f : fs::recursive_directory_iterator(folder, ec)) {
        text += f.path().string();
        if (f.is_regular_file(ec))
            text += " " + std::to_string(f.file_size(ec));
        text += "\n";
    }
    return text;
}

namespace {

// The parent pid from /proc/<pid>/stat, or 0 when it cannot be read. The command name in
// parentheses may contain spaces or ')', so the last ')' is searched; after ") " come the state
// and then the parent. Example: "123 (a b) S 45 ..." gives state "S" and parent 45.
pid_t ParentOf(pid_t pid) {
    const std::string stat = ReadAll("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size())
        return 0;
    std::istringstream rest(stat.substr(close + 2));
    std::string state;
    pid_t parent = 0;
    rest >> state >> parent;
    return parent;
}

} // namespace

// Scans every numeric /proc entry whose command line names QtWebEngineProcess. It keeps those with
// --type=renderer, and also those whose parent is neither init nor the program itself but whose
// grandparent is the program.
std::vector<pid_t> WebRenderers(pid_t program) {
    std::vector<pid_t> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) try {
        const std::string name = entry.path().filename().string();
        // Only all-digit names are processes; entries such as "self" or "sys" are skipped.
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const pid_t pid = std::atoi(name.c_str());
        const std::string cmdline = ReadAll(entry.path().string() + "/cmdline");
        if (cmdline.find("QtWebEngineProcess") == std::string::npos)
            continue;
        // parent > 1 excludes unknown (0) and init (1) parents; parent != program keeps the
        // program's direct child out of the grandchild test.
        const pid_t parent = ParentOf(pid);
        if (cmdline.find("--type=renderer") != std::string::npos ||
            (parent > 1 && parent != program && ParentOf(parent) == program))
            found.push_back(pid);
    } catch (const std::exception&) {
        // A process that ended while it was read.
    }
    return found;
}

// Spawns argv[0] by its path (no PATH search). The child gets the current environment with every
// name in env replaced by the given value, stdin from /dev/null, and stdout and stderr appended to
// output. When displayFd is given it is also placed at fd 3. m_pid is set only by a successful
// spawn.
bool CChild::Start(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                   const std::string& output, int displayFd) {
    std::vector<std::string> envText;
    // Inherited entries whose name is overridden are left out, so each name appears once; the
    // overrides are added after.
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (!env.count(name))
            envText.push_back(entry);
    }
    for (const auto& [k, v] : env)
        envText.push_back(k + "=" + v);
    // The argv and envp arrays point into argv and envText, which stay alive until posix_spawn has
    // returned.
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : envText)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    // stderr joins stdout in the same file, so the log keeps the order in which both were written.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (displayFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, displayFd, 3);
    const int rc = posix_spawn(&m_pid, argv[0].c_str(), &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0;
}

// Polls every 20 ms until the child ends or ms pass. It returns the exit code (255 as -255), -2
// when the child ended without exiting normally, -1 on timeout, and -3 when there is no child.
// Only a reap resets m_pid, so after -1 the child can still be waited for or killed.
int CChild::Wait(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (m_pid > 0) {
        int status = 0;
        const pid_t r = ::waitpid(m_pid, &status, WNOHANG);
        if (r == m_pid) {
            m_pid = -1;
            // Example: exit(3) gives 3, exit(255) gives -255, and death by SIGKILL gives -2.
            return WIFEXITED(status) ? WEXITSTATUS(status) == 255 ? -255 : WEXITSTATUS(status) : -2;
        }
        if (std::chrono::steady_clock::now() > end)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -3;
}

// Reports false for no child, for a child that has ended, and when waitid fails.
bool CChild::Running() const {
    if (m_pid <= 0)
        return false;
    // A child that ended answers kill(pid, 0) until it is reaped: ask
    // whether it ended, leaving it to be reaped by Wait (WNOWAIT).
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return false;
    // With WNOHANG, si_pid stays 0 when the child has not changed state, which means it still
    // runs.
    return info.si_pid == 0;
}

// No-op without a child, so a signal never goes to pid -1 or 0.
void CChild::Signal(int sig) {
    if (m_pid > 0)
        ::kill(m_pid, sig);
}

// Kills and reaps a child left running, so neither a zombie nor a live server outlives the CChild.
CChild::~CChild() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
}

// Skips the test without Xvfb or xdotool. Otherwise it makes up to four attempts at an Xvfb whose
// display both opens and stays up, then creates the runtime folder, starts the test service and
// adds alice and bob. Every later helper uses display, runtime and service.
void ProgramFixture::SetUp() {
    if (!fs::exists("/usr/bin/Xvfb") || Shell("command -v xdotool").empty())
        GTEST_SKIP() << "Xvfb or xdotool is missing: the end-to-end run of the program is skipped";
    // A display another server beside this run took at the same moment
    // (two servers starting at once may settle on one number) cannot be
    // opened: such a server is ended and another one started.
    for (int attempt = 0; attempt < 4 && display.empty(); ++attempt) {
        int fds[2];
        // The write end goes to Xvfb as fd 3; the read end receives the display number.
        ASSERT_EQ(::pipe(fds), 0);
        ASSERT_TRUE(xvfb.Start({"/usr/bin/Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
                               {}, dir.Str() + "/xvfb.log", fds[1]));
        ::close(fds[1]);
        std::string number;
        char c = 0;
        // Xvfb writes the number followed by a newline, for example "99\n", which gives display
        // ":99".
        while (::read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(fds[0]);
        if (!number.empty()) {
            // xcb_connect returns a connection object even on failure, so it is checked for an
            // error and always disconnected.
            xcb_connection_t* probe = xcb_connect((":" + number).c_str(), nullptr);
            const bool opened = !xcb_connection_has_error(probe);
            xcb_disconnect(probe);
            if (opened && xvfb.Running()) {
                display = ":" + number;
                break;
            }
        }
        // A failed attempt's server is ended with SIGTERM, escalating to SIGKILL after 5 s, and
        // reaped before the next attempt, because Start reuses the same CChild.
        xvfb.Signal(SIGTERM);
        if (xvfb.Wait(5000) == -1) {
            xvfb.Signal(SIGKILL);
            xvfb.Wait(5000);
        }
    }
    ASSERT_FALSE(display.empty()) << "no display could be opened: " << ReadAll(dir.Str() + "/xvfb.log");
    runtime = dir.Str() + "/rt";
    fs::create_directories(runtime);
    // The runtime folder is made owner-only (0700), the mode XDG_RUNTIME_DIR requires.
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    ASSERT_TRUE(service.Start());
    service.AddUser("alice", "secret12", 1000);
    service.AddUser("bob", "pw2", 500);
}

void ProgramFixture::TearDown() {
    // The Qt application, created by Shot, goes before the service stops.
    m_app.reset();
    service.Stop();
}

// The program's environment: the test display over xcb, alice's home (empty before PrepareAlice),
// the private runtime folder and the web engine's flags. extraEnv is applied last and replaces any
// of these names.
std::map<std::string, std::string> ProgramFixture::Env() const {
    std::map<std::string, std::string> env = {{"DISPLAY", display}, {"QT_QPA_PLATFORM", "xcb"}, {"VELODAR_HOME", home},
            {"XDG_RUNTIME_DIR", runtime}, {"QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox"}};
    for (const auto& [name, value] : extraEnv)
        env[name] = value;
    return env;
}

// Writes alice's folder: down, share, a link to the binary folder's res, a fresh app database, the
// service's ports in the registry, and the login and share settings. create_symlink throws if the
// link already exists, so this runs once per test.
void ProgramFixture::PrepareAlice() {
    home = dir.Str() + "/alice";
    fs::create_directories(home + "/down");
    fs::create_directories(home + "/share");
    fs::create_symlink(BinDir() + "/res", home + "/res");
    const std::string oldHome = std::getenv("VELODAR_HOME") ? std::getenv("VELODAR_HOME") : "";
    // VELODAR_HOME points at alice's folder only while the database and registry are written;
    // afterwards the previous value is restored, or the variable is removed when it was empty or
    // unset.
    setenv("VELODAR_HOME", home.c_str(), 1);
    ASSERT_TRUE(CreateAppDatabaseFile(home + "/" + kAppDatabaseFile));
    ASSERT_EQ(g_AppDatabase.Open(home + "/" + kAppDatabaseFile), 1);
    const auto p = service.Ports();
    RegSetString(HKEY_LOCAL_MACHINE, kAppKey, "ListServerAddress", "127.0.0.1");
    RegSetDWORD(HKEY_LOCAL_MACHINE, kAppKey, kListServerPortValue, p.list);
    RegSetDWORD(HKEY_LOCAL_MACHINE, kAppKey, kCashServerPortValue, p.cash);
    RegSetDWORD(HKEY_LOCAL_MACHINE, kAppKey, kAuthServerPortValue, p.auth);
    RegSetDWORD(HKEY_LOCAL_MACHINE, kAppKey, kProbeServerPortValue, p.probe);
    // Nothing listens there: the live update finds no update at once.
    RegSetString(HKEY_LOCAL_MACHINE, kAppKey, kWebHostValue, "http://127.0.0.1:9");
    g_AppDatabase.SetServerName("alice");
    g_AppDatabase.SetAUTOPORT(1);
    g_AppDatabase.SetDownloadPath(home + "/down");
    bool exists = false;
    g_AppDatabase.AddShareFolder(&exists, "s", home + "/share", "");
    g_AppDatabase.SetUserID("alice");
    g_AppDatabase.SetSavePassword(1);
    g_AppDatabase.SetUserPW("secret12");
    g_AppDatabase.SetAutoLogin(1);
    g_AppDatabase.SetWriteLog(1);
    // Both the settings and the transfer list are closed, so the program opens the files itself
    // when it starts.
    g_AppDatabase.Close();
    g_AppDatabase.CloseTransferList();
    if (oldHome.empty())
        unsetenv("VELODAR_HOME");
    else
        setenv("VELODAR_HOME", oldHome.c_str(), 1);
}

// Opens alice's database under her VELODAR_HOME, runs change, closes both database parts, and
// restores VELODAR_HOME as PrepareAlice does. It needs PrepareAlice to have set home.
void ProgramFixture::InAliceSettings(const std::function<void()>& change) {
    const char* old = std::getenv("VELODAR_HOME");
    const std::string oldHome = old ? old : "";
    setenv("VELODAR_HOME", home.c_str(), 1);
    ASSERT_EQ(g_AppDatabase.Open(home + "/" + kAppDatabaseFile), 1);
    change();
    g_AppDatabase.Close();
    g_AppDatabase.CloseTransferList();
    if (oldHome.empty())
        unsetenv("VELODAR_HOME");
    else
        setenv("VELODAR_HOME", oldHome.c_str(), 1);
}

// Runs the program beside the test binary with the extra arguments and Env(); output is appended
// to velodar.out across runs.
bool ProgramFixture::StartProgram(CChild& child, const std::vector<std::string>& extra) {
    std::vector<std::string> argv = {BinDir() + "/velodar"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    return child.Start(argv, Env(), dir.Str() + "/velodar.out");
}

// The three waits run in order (login seen by the list service within 30 s, main window within 15
// s, server start line in the log within 15 s), and the first that times out is added as a
// failure. *windowId keeps the last id searched for, so it is non-empty on success.
bool ProgramFixture::StartLoggedIn(CChild& child, std::string* windowId) {
    if (!StartProgram(child)) {
        ADD_FAILURE() << "the program did not start";
        return false;
    }
    if (!service.List().WaitForLogin("alice", 30000)) {
        ADD_FAILURE() << "no login: " << ReadAll(dir.Str() + "/velodar.out");
        return false;
    }
    if (!test::WaitFor([&] { return !(*windowId = WindowId()).empty(); }, 15000)) {
        ADD_FAILURE() << "no main window";
        return false;
    }
    if (!test::WaitFor([&] { return LogHas(home + "/Log", "서버 인증작업이 끝났습니다. 서버를 시작합니다."); }, 15000)) {
        ADD_FAILURE() << "the log never said the server started";
        return false;
    }
    return true;
}

// Starts the node on the service's ports, creates its folders, and sends each setting. rfind("ok",
// 0) tests whether the answer starts with "ok". The login must answer exactly "ok connect bob",
// and success needs a non-empty "event listdone" line within 10 s.
bool ProgramFixture::StartBob(nodetest::NodeProcess& bob, const std::string& bobHome) {
    const auto p = service.Ports();
    if (!bob.Start({"--home", bobHome, "--list-host", "127.0.0.1", "--list-port", std::to_string(p.list),
                    "--cash-port", std::to_string(p.cash), "--probe-port", std::to_string(p.probe), "--auth-port",
                    std::to_string(p.auth), "--poll-ms", "2", "--accept-poll-ms", "20"}))
        return false;
    fs::create_directories(bobHome + "/share");
    fs::create_directories(bobHome + "/down");
    for (const std::string& cmd : std::vector<std::string>{"set ServerName bob", "set AUTOPORT 1",
                                                           "share add s " + bobHome + "/share",
                                                           "set DownloadPath " + bobHome + "/down"})
        if (bob.Command(cmd).rfind("ok", 0) != 0)
            return false;
    if (bob.Command("connect bob pw2") != "ok connect bob")
        return false;
    return !bob.WaitFor("event listdone", 10000).empty();
}

namespace {

// The first whitespace-separated word, or empty when there is none; xdotool prints one id per
// line.
std::string FirstWord(const std::string& text) {
    std::istringstream in(text);
    std::string word;
    in >> word;
    return word;
}

} // namespace

// The first visible id xdotool prints. The pattern goes inside single quotes in a shell command,
// so it must not contain a single quote.
std::string ProgramFixture::FindWindow(const std::string& namePattern) {
    return FirstWord(
        Shell("DISPLAY=" + display + " xdotool search --onlyvisible --name '" + namePattern + "' 2>/dev/null"));
}

// Without --onlyvisible, so unmapped windows are found as well.
std::string ProgramFixture::FindAnyWindow(const std::string& namePattern) {
    return FirstWord(Shell("DISPLAY=" + display + " xdotool search --name '" + namePattern + "' 2>/dev/null"));
}

// Every visible matching id, in the order xdotool prints them.
std::vector<std::string> ProgramFixture::Windows(const std::string& namePattern) {
    std::istringstream in(
        Shell("DISPLAY=" + display + " xdotool search --onlyvisible --name '" + namePattern + "' 2>/dev/null"));
    std::vector<std::string> ids;
    for (std::string id; in >> id;)
        ids.push_back(id);
    return ids;
}

// Returns the last id searched for: a window id, or empty when WaitWindow timed out.
std::string ProgramFixture::WaitWindow(const std::string& namePattern, int ms) {
    std::string id;
    test::WaitFor([&] { return !(id = FindWindow(namePattern)).empty(); }, ms);
    return id;
}

// Up to three clicks at window point (766, 33), each followed by a wait of up to 5 s for a window
// titled exactly the settings title (the pattern is anchored at both ends), so about 15 s at most
// before it gives empty.
std::string ProgramFixture::OpenSettings() {
    const std::string main = WindowId();
    // The settings button: the middle one of the three at the right edge.
    // On a busy machine the login's wait window may still hold the input
    // when the first click comes: click again while no dialog opened.
    for (int attempt = 0; attempt < 3; ++attempt) {
        Click(main, 800 - 64 + 30, 22 + 11);
        const std::string settings = WaitWindow("^환경 설정$", 5000);
        if (!settings.empty())
            return settings;
    }
    return {};
}

// xdotool moves the pointer relative to the window and then presses and releases button 1 there.
void ProgramFixture::Click(const std::string& windowId, int x, int y) {
    Shell("DISPLAY=" + display + " xdotool mousemove --window " + windowId + " " + std::to_string(x) + " " +
          std::to_string(y) + " click 1 2>/dev/null");
}

// Polls for up to 10 s until the server's focus is this window. Each round asks the window manager
// to activate it (only when openbox runs), then sets the focus directly if that did not work; each
// xdotool call is cut off after 3 s.
bool ProgramFixture::TakeKeyboard(const std::string& windowId) {
    // Keys go where a person's keys go: to the window that has the input
    // focus, through the server's own keyboard (XTEST), press and release
    // alike. A key sent into a window instead (XSendEvent) is handed by the
    // toolkit to whichever window it last saw take the focus, and when the
    // press closes the window (Return on a dialog's default button), the
    // release that follows can no longer go the same way: the server then
    // holds the key down and repeats it into every window that comes next.
    // So the window is given the focus first (by the window manager when
    // there is one), and the keys wait until it has it.
    const std::string want = std::to_string(std::stoul(windowId));
    const auto focused = [&] {
        std::string focus = Shell("DISPLAY=" + display + " xdotool getwindowfocus 2>/dev/null");
        while (!focus.empty() && (focus.back() == '\n' || focus.back() == ' '))
            focus.pop_back();
        return focus == want;
    };
    return test::WaitFor([&] {
        if (focused())
            return true;
        if (windowManager.Running())
            Shell("DISPLAY=" + display + " timeout 3 xdotool windowactivate --sync " + windowId + " 2>/dev/null");
        if (!focused())
            Shell("DISPLAY=" + display + " timeout 3 xdotool windowfocus --sync " + windowId + " 2>/dev/null");
        return focused();
    }, 10000);
}

void ProgramFixture::TypeText(const std::string& windowId, const std::string& text) {
    if (!TakeKeyboard(windowId)) {
        ADD_FAILURE() << "window " << windowId << " did not take the focus; not typed: " << text;
        return;
    }
    // 30 ms between keys; "--" keeps text that starts with '-' from being read as an option. The
    // text goes inside single quotes, so it must not contain one.
    Shell("DISPLAY=" + display + " xdotool type --delay 30 -- '" + text + "' 2>/dev/null");
}

void ProgramFixture::Key(const std::string& windowId, const std::string& keys) {
    if (!TakeKeyboard(windowId)) {
        ADD_FAILURE() << "window " << windowId << " did not take the focus; keys not sent: " << keys;
        return;
    }
    // keys goes unquoted, so several space-separated key names are sent one after another, 20 ms
    // apart.
    Shell("DISPLAY=" + display + " xdotool key --delay 20 " + keys + " 2>/dev/null");
}

// Grabs the window through Qt's screen on the test display and saves a non-null picture in
// ui-shots next to the binary folder.
QImage ProgramFixture::Shot(const std::string& windowId, const std::string& fileName) {
    // One application per test, on this test's display, gone before it.
    if (!m_app) {
        // The xcb platform reads DISPLAY, so it must name the test display before the application
        // exists.
        qputenv("DISPLAY", display.c_str());
        // QGuiApplication keeps argc and argv for its whole life, so they are static rather than
        // locals.
        static int argc = 3;
        static char a0[] = "test_ui_program", a1[] = "-platform", a2[] = "xcb";
        static char* argv[] = {a0, a1, a2, nullptr};
        m_app = std::make_unique<QGuiApplication>(argc, argv);
    }
    // A short pause and an event pass let the window finish painting before the grab.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    QGuiApplication::processEvents();
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(std::stoul(windowId));
    const QImage image = shot.toImage();
    if (!image.isNull()) {
        const fs::path shots = fs::path(BinDir()).parent_path() / "ui-shots";
        fs::create_directories(shots);
        image.save(QString::fromStdString((shots / fileName).string()));
    }
    return image;
}

// Samples every 7th pixel in both directions and returns true as soon as one differs from the
// top-left pixel. A 1024x768 picture is checked at 147 x 110 points; a one-colour or null picture
// gives false.
bool ProgramFixture::Varied(const QImage& image) {
    if (image.isNull())
        return false;
    const QRgb corner = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7)
            if (image.pixel(x, y) != corner)
                return true;
    return false;
}

// Starts openbox with its own configuration folder as both XDG_CONFIG_HOME and HOME. It counts as
// up once the root window has _NET_SUPPORTING_WM_CHECK, and it is retried up to three times only
// while it keeps exiting.
bool ProgramFixture::StartWindowManager() {
    if (!fs::exists("/usr/bin/openbox")) {
        ADD_FAILURE() << "openbox is missing (scripts/install-deps.sh installs it)";
        return false;
    }
    // Its own configuration folder: nothing of the user's desktop is read.
    const std::string config = dir.Str() + "/wm";
    fs::create_directories(config);
    const auto taken = [&] {
        // xprop prints "... window id # 0x..." once a window manager has set the property, and
        // "not found" before.
        return Shell("DISPLAY=" + display + " xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null").find("window id") !=
               std::string::npos;
    };
    // On a loaded machine a fresh server may refuse a first client now and
    // then; a window manager that could not open the display is started
    // again, a few times.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!windowManager.Start({"/usr/bin/openbox", "--sm-disable"},
                                 {{"DISPLAY", display}, {"XDG_CONFIG_HOME", config}, {"HOME", config}},
                                 dir.Str() + "/openbox.log")) {
            ADD_FAILURE() << "openbox did not start";
            return false;
        }
        // The wait also ends when openbox exits, so a failed start is retried at once rather than
        // after 10 s.
        if (test::WaitFor([&] { return taken() || !windowManager.Running(); }, 10000) && taken())
            return true;
        // A still-running openbox that has not taken the display after 10 s is not started a
        // second time.
        if (windowManager.Running())
            break;
        // The exited openbox is reaped, resetting the CChild for the next Start.
        windowManager.Wait(1000);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    ADD_FAILURE() << "openbox did not take the display: " << ReadAll(dir.Str() + "/openbox.log");
    return false;
}

namespace {

// The atom of a name, created if the server has none yet (only_if_exists is 0); XCB_NONE when no
// reply came. The reply is malloc'd by xcb and freed here.
xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
    std::free(reply);
    return atom;
}

} // namespace

// A request to the window manager about a window, as a pager or the user's
// own tool sends it: the message's name and up to four of its values, where
// a value that names an atom is given by that atom's name.
void ProgramFixture::WmMessage(const std::string& windowId, const char* message,
                               const std::vector<std::variant<std::uint32_t, const char*>>& values) {
    // Each message uses a connection of its own, opened and closed here.
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        ADD_FAILURE() << "no connection to " << display;
        return;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    // Format 32 makes data32 the five 32-bit slots of the message; slots not filled stay zero.
    event.format = 32;
    // The id is decimal, as xdotool gives it.
    event.window = static_cast<xcb_window_t>(std::stoul(windowId));
    event.type = Atom(c, message);
    // The loop stops at five, the number of slots in data32.
    for (std::size_t i = 0; i < values.size() && i < 5; ++i)
        event.data.data32[i] = std::holds_alternative<std::uint32_t>(values[i]) ? std::get<std::uint32_t>(values[i])
                                                                                : Atom(c, std::get<const char*>(values[i]));
    // Sent to the root window with the substructure masks, where a window manager listens for such
    // requests.
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    // A round trip before the connection goes: a server that sees the
    // connection end may drop requests it has not read yet, and a loaded
    // one often has not (the window manager then never heard the message).
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_disconnect(c);
}

// _NET_CLOSE_WINDOW with the current time and source 2, which marks the request as coming from a
// pager.
void ProgramFixture::WmClose(const std::string& windowId) {
    WmMessage(windowId, "_NET_CLOSE_WINDOW", {std::uint32_t{XCB_CURRENT_TIME}, std::uint32_t{2}});
}

// Looks the window up again before each close, so a replaced window with the same name is closed
// too. Each close gets 3 s to take effect before it is sent again, and a final search after the
// deadline decides the result.
bool ProgramFixture::WmCloseUntilGone(const std::string& namePattern, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        // Found again each time: the window is the one that stands now.
        const std::string id = FindWindow(namePattern);
        if (id.empty())
            return true;
        WmClose(id);
        if (test::WaitFor([&] { return FindWindow(namePattern).empty(); }, 3000))
            return true;
    }
    return FindWindow(namePattern).empty();
}

// _NET_WM_STATE with action 1 (add) or 0 (remove) for both maximised atoms together, with source 2
// (pager).
void ProgramFixture::WmMaximise(const std::string& windowId, bool on) {
    WmMessage(windowId, "_NET_WM_STATE",
              {std::uint32_t{on ? 1u : 0u}, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ", std::uint32_t{2}});
}

// xwininfo prints "Map State: IsViewable" only for a viewable window; "IsUnMapped" and
// "IsUnviewable" do not contain that text, and a failed call prints nothing.
bool ProgramFixture::Viewable(const std::string& windowId) {
    return Shell("DISPLAY=" + display + " xwininfo -id " + windowId + " 2>/dev/null").find("IsViewable") !=
           std::string::npos;
}

// The raw xprop line, atom names included, for the test to search in.
std::string ProgramFixture::AllowedActions(const std::string& windowId) {
    return Shell("DISPLAY=" + display + " xprop -id " + windowId + " _NET_WM_ALLOWED_ACTIONS 2>/dev/null");
}

// ---- The window thread's answer

int PingWindowMs(const std::string& display, const std::string& windowId, int ms) {
    // Returns -1 when the display cannot be opened, the connection breaks, or no matching answer
    // comes within ms.
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return -1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_window_t window = static_cast<xcb_window_t>(std::stoul(windowId));
    auto atom = [c](const char* name) {
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return a;
    };
    const xcb_atom_t protocols = atom("WM_PROTOCOLS");
    const xcb_atom_t ping = atom("_NET_WM_PING");
    // The answer goes to the root window for its substructure's listeners.
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    // The toolkit sends its answer to the root window, so this connection selects root events to
    // receive it.
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    // Each call gets a fresh timestamp, so a late answer to an earlier ping is not taken for this
    // one.
    static std::uint32_t serial = 0x5000;
    const std::uint32_t stamp = ++serial;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = protocols;
    event.data.data32[0] = ping;
    event.data.data32[1] = stamp;
    event.data.data32[2] = window;
    // A round trip before timing: the server has applied the root event mask before the ping goes,
    // so the answer cannot slip past unselected.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    const auto sent = std::chrono::steady_clock::now();
    // With an empty event mask the event goes to the client that created the window, which is the
    // program.
    xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    xcb_flush(c);
    int answered = -1;
    const auto end = sent + std::chrono::milliseconds(ms);
    while (answered < 0 && std::chrono::steady_clock::now() < end) {
        xcb_generic_event_t* e = xcb_poll_for_event(c);
        if (!e) {
            if (xcb_connection_has_error(c))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        // Clearing bit 0x80 accepts events that were sent by another client through SendEvent,
        // which is how the answer arrives.
        if ((e->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
            const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(e);
            // Only an answer that matches the protocol, ping atom, stamp and window all together
            // counts.
            if (m->type == protocols && m->data.data32[0] == ping && m->data.data32[1] == stamp &&
                m->data.data32[2] == window)
                answered = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                std::chrono::steady_clock::now() - sent)
                                                .count());
        }
        std::free(e);
    }
    xcb_disconnect(c);
    return answered;
}

// How the window manager stacks the program's windows.
namespace {

// The window ids of a root window property ("... # 0x1a00003, 0x..."), in decimal.
std::vector<std::string> RootWindowList(const std::string& display, const char* property) {
    // xprop prints a property as "NAME(WINDOW): window id # 0x1a00003, 0x2000001"; only the words
    // after '#' are read.
    const std::string out =
        Shell("DISPLAY=" + display + " xprop -root " + std::string(property) + " 2>/dev/null");
    std::vector<std::string> ids;
    const size_t hash = out.find('#');
    if (hash == std::string::npos)
        return ids;
    std::istringstream in(out.substr(hash + 1));
    for (std::string word; in >> word;) {
        if (!word.empty() && word.back() == ',')
            word.pop_back();
        if (word.rfind("0x", 0) != 0)
            continue;
        // Hex to decimal as xdotool prints ids: the example gives "27262979" and "33554433". A 0x0
        // entry (for example no active window) is dropped.
        const unsigned long id = std::stoul(word, nullptr, 16);
        if (id != 0)
            ids.push_back(std::to_string(id));
    }
    return ids;
}

} // namespace

// Empty when the property is missing, which is the case without a window manager.
std::vector<std::string> StackingOrder(const std::string& display) {
    return RootWindowList(display, "_NET_CLIENT_LIST_STACKING");
}

std::string ActiveWindow(const std::string& display) {
    const std::vector<std::string> ids = RootWindowList(display, "_NET_ACTIVE_WINDOW");
    return ids.empty() ? std::string() : ids.front();
}

// The index of the first match, scanning from the bottom of the stack.
int StackingIndex(const std::vector<std::string>& order, const std::string& windowId) {
    for (size_t i = 0; i < order.size(); ++i)
        if (order[i] == windowId)
            return static_cast<int>(i);
    return -1;
}

// Empty when no QGuiApplication exists yet; otherwise window 0, the whole screen, is grabbed and
// saved like Shot's pictures.
QImage ScreenShot(const std::string& fileName) {
    if (!QGuiApplication::primaryScreen())
        return {};
    QGuiApplication::processEvents();
    const QImage image = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    if (!image.isNull()) {
        const fs::path shots = fs::path(BinDir()).parent_path() / "ui-shots";
        fs::create_directories(shots);
        image.save(QString::fromStdString((shots / fileName).string()));
    }
    return image;
}

// ---- Pinging windows while something waits

bool PingUntil(const std::string& display, const std::vector<std::string>& windows,
               const std::function<bool()>& until, int ms, std::vector<int>* answers, int answerMs) {
    // The do-while makes the first round run even when ms has already passed or is zero.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    do {
        // Windows are pinged one after another, so a round can take up to answerMs per window plus
        // the 200 ms pause. Answers are appended to *answers, which must not be null and is never
        // cleared.
        for (const std::string& w : windows)
            answers->push_back(PingWindowMs(display, w, answerMs));
        if (until())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    } while (std::chrono::steady_clock::now() < end);
    // After the deadline, until is asked once more, so a condition met during the last pause still
    // counts.
    return until();
}

// Each value followed by a space, for example {3, -1} gives "3 -1 ".
std::string ListedAnswers(const std::vector<int>& answers) {
    std::ostringstream out;
    for (int a : answers)
        out << a << " ";
    return out.str();
}

} // namespace velodar::e2e


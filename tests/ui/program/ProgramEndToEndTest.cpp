// The real program under Xvfb against the test service and one velodar-node:
// the automatic login, the log file, the window and a screenshot of it, a
// second start that hands over a file link, the notice that the same ID
// logged in elsewhere, and the end on SIGTERM. Skipped (visibly) where Xvfb
// or xdotool is missing.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/ServiceEndpoints.h"
#include "engine/registry/RegistryRoutines.h"
#include "engine/store/AppDatabase.h"
#include "engine/store/AppDatabaseSchema.h"
#include "engine/update/UpdateVersions.h"
#include "nodetest/NodeProcess.h"
#include "service/TestService.h"
#include "support/TempDir.h"
#include "support/WaitFor.h"

extern char** environ;

using namespace velodar;
namespace fs = std::filesystem;

namespace {

std::string BinDir() {
    char self[4096] = {};
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    return n > 0 ? fs::path(std::string(self, static_cast<size_t>(n))).parent_path().string() : ".";
}

// A child process with extra environment; its output goes to a file.
class CChild {
public:
    bool Start(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
               const std::string& output, int displayFd = -1) {
        std::vector<std::string> envText;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('='));
            if (!env.count(name))
                envText.push_back(entry);
        }
        for (const auto& [k, v] : env)
            envText.push_back(k + "=" + v);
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
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (displayFd >= 0)
            posix_spawn_file_actions_adddup2(&actions, displayFd, 3);
        const int rc = posix_spawn(&m_pid, argv[0].c_str(), &actions, nullptr, args.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        return rc == 0;
    }
    // The exit code, -2 for a signal, -1 when it did not end in time.
    int Wait(int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (m_pid > 0) {
            int status = 0;
            const pid_t r = ::waitpid(m_pid, &status, WNOHANG);
            if (r == m_pid) {
                m_pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) == 255 ? -255 : WEXITSTATUS(status) : -2;
            }
            if (std::chrono::steady_clock::now() > end)
                return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -3;
    }
    bool Running() const { return m_pid > 0 && ::kill(m_pid, 0) == 0; }
    void Signal(int sig) {
        if (m_pid > 0)
            ::kill(m_pid, sig);
    }
    ~CChild() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

private:
    pid_t m_pid = -1;
};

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

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool LogHas(const fs::path& folder, const std::string& text) {
    std::error_code ec;
    for (const auto& f : fs::directory_iterator(folder, ec))
        if (ReadAll(f.path()).find(text) != std::string::npos)
            return true;
    return false;
}

class ProgramEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists("/usr/bin/Xvfb") || Shell("command -v xdotool").empty())
            GTEST_SKIP() << "Xvfb or xdotool is missing: the end-to-end run of the program is skipped";
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        ASSERT_TRUE(xvfb.Start({"/usr/bin/Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
                               {}, dir.Str() + "/xvfb.log", fds[1]));
        ::close(fds[1]);
        std::string number;
        char c = 0;
        while (::read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(fds[0]);
        ASSERT_FALSE(number.empty());
        display = ":" + number;
        runtime = dir.Str() + "/rt";
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
        ASSERT_TRUE(service.Start());
        service.AddUser("alice", "secret12", 1000);
        service.AddUser("bob", "pw2", 500);
    }
    void TearDown() override { service.Stop(); }

    std::map<std::string, std::string> Env() const {
        return {{"DISPLAY", display}, {"QT_QPA_PLATFORM", "xcb"}, {"VELODAR_HOME", home},
                {"XDG_RUNTIME_DIR", runtime}, {"QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox"}};
    }
    // Alice's program folder: every address on 127.0.0.1, automatic login.
    void PrepareAlice() {
        home = dir.Str() + "/alice";
        fs::create_directories(home + "/down");
        fs::create_directories(home + "/share");
        fs::create_symlink(BinDir() + "/res", home + "/res");
        const std::string oldHome = std::getenv("VELODAR_HOME") ? std::getenv("VELODAR_HOME") : "";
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
        g_AppDatabase.Close();
        g_AppDatabase.CloseTransferList();
        if (oldHome.empty())
            unsetenv("VELODAR_HOME");
        else
            setenv("VELODAR_HOME", oldHome.c_str(), 1);
    }
    bool StartProgram(CChild& child, const std::vector<std::string>& extra = {}) {
        std::vector<std::string> argv = {BinDir() + "/velodar"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return child.Start(argv, Env(), dir.Str() + "/velodar.out");
    }
    std::string WindowId() {
        const std::string out =
            Shell("DISPLAY=" + display + " xdotool search --onlyvisible --name 'Build 501' 2>/dev/null");
        std::istringstream in(out);
        std::string id;
        in >> id;
        return id;
    }

    test::TempDir dir;
    CChild xvfb;
    std::string display;
    std::string runtime;
    std::string home;
    testservice::TestService service;
};

} // namespace

TEST_F(ProgramEndToEndTest, LogsInShowsItsWindowTakesALinkAndEnds) {
    // Bob serves one file from a node.
    nodetest::NodeProcess bob;
    const auto p = service.Ports();
    const std::string bobHome = dir.Str() + "/bob";
    ASSERT_TRUE(bob.Start({"--home", bobHome, "--list-host", "127.0.0.1", "--list-port", std::to_string(p.list),
                           "--cash-port", std::to_string(p.cash), "--probe-port", std::to_string(p.probe),
                           "--auth-port", std::to_string(p.auth), "--poll-ms", "2", "--accept-poll-ms", "20"}));
    fs::create_directories(bobHome + "/share");
    fs::create_directories(bobHome + "/down");
    std::string data(200000, '\0');
    std::mt19937 gen(7);
    for (auto& ch : data)
        ch = static_cast<char>(gen());
    std::ofstream(bobHome + "/share/f.bin", std::ios::binary) << data;
    for (const std::string& cmd : std::vector<std::string>{"set ServerName bob", "set AUTOPORT 1", "share add s " + bobHome + "/share",
                                  "set DownloadPath " + bobHome + "/down"})
        ASSERT_EQ(bob.Command(cmd).rfind("ok", 0), 0u) << cmd;
    ASSERT_EQ(bob.Command("connect bob pw2"), "ok connect bob");
    ASSERT_FALSE(bob.WaitFor("event listdone", 10000).empty());

    PrepareAlice();
    CChild first;
    ASSERT_TRUE(StartProgram(first));
    // The automatic login: the list server sees the record, its port answers.
    ASSERT_TRUE(service.List().WaitForLogin("alice", 30000)) << ReadAll(dir.Str() + "/velodar.out");
    const auto record = service.List().LastLoginRecord("alice");
    ASSERT_TRUE(record.has_value());
    EXPECT_TRUE(test::WaitFor([&] { return CanConnect(record->tcpPort); }, 10000));
    EXPECT_TRUE(test::WaitFor([&] { return LogHas(home + "/Log", "서버 인증작업이 끝났습니다. 서버를 시작합니다."); },
                              10000));

    // One window of 800 x 600, and a picture of it.
    std::string id;
    ASSERT_TRUE(test::WaitFor([&] { return !(id = WindowId()).empty(); }, 15000));
    const std::string geometry = Shell("DISPLAY=" + display + " xdotool getwindowgeometry --shell " + id);
    EXPECT_NE(geometry.find("WIDTH=800"), std::string::npos) << geometry;
    EXPECT_NE(geometry.find("HEIGHT=600"), std::string::npos) << geometry;
    {
        qputenv("DISPLAY", display.c_str());
        static int argc = 3;
        static char a0[] = "test_ui_program", a1[] = "-platform", a2[] = "xcb";
        static char* argv[] = {a0, a1, a2, nullptr};
        QGuiApplication app(argc, argv);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(std::stoul(id));
        const QImage image = shot.toImage();
        ASSERT_FALSE(image.isNull());
        const fs::path shots = fs::path(BinDir()).parent_path() / "ui-shots";
        fs::create_directories(shots);
        EXPECT_TRUE(image.save(QString::fromStdString((shots / "main-window.png").string())));
        bool varied = false;
        const QRgb corner = image.pixel(0, 0);
        for (int y = 0; y < image.height() && !varied; y += 7)
            for (int x = 0; x < image.width() && !varied; x += 7)
                varied = image.pixel(x, y) != corner;
        EXPECT_TRUE(varied) << "the window is one colour";
    }

    // A second start hands its file link over and ends with 1; the file comes.
    CChild second;
    ASSERT_TRUE(StartProgram(second, {"vel://|file|bob|\\s|f.bin|200000|/"}));
    EXPECT_EQ(second.Wait(15000), 1);
    EXPECT_TRUE(test::WaitFor([&] { return ReadAll(home + "/down/f.bin") == data; }, 20000))
        << "the linked file did not arrive whole";
    EXPECT_TRUE(first.Running());

    // Logged in elsewhere: the text in the log, the own port closed.
    ASSERT_TRUE(service.List().PushNotice("alice", 0xFFFFFFFFu));
    EXPECT_TRUE(test::WaitFor(
        [&] { return LogHas(home + "/Log", "다른곳에서 동일한 아이디로 로그인 하였습니다. 접속을 해제합니다."); }, 10000));
    EXPECT_TRUE(test::WaitFor([&] { return !CanConnect(record->tcpPort); }, 10000));

    // The session's end: exit code 1; the next start is the first copy.
    first.Signal(SIGTERM);
    EXPECT_EQ(first.Wait(20000), 1);
    CChild again;
    ASSERT_TRUE(StartProgram(again));
    EXPECT_EQ(again.Wait(3000), -1) << "the next start did not become the first copy";
    EXPECT_TRUE(service.List().WaitForLogin("alice", 30000));
    again.Signal(SIGTERM);
    EXPECT_EQ(again.Wait(20000), 1);
    bob.Quit();
}

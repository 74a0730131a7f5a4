// The application of the real web engine's tests: an Xvfb display of the
// test program's own (the engine needs a real one), a private program folder
// whose web host is the local HTTP server, and one QApplication. Without
// Xvfb every case is skipped, visibly.

#include "ui/web/RenderPath.h"
#include "WebEngineEnv.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QFont>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "engine/registry/RegistryRoutines.h"
#include "engine/update/UpdateVersions.h"
#include "ui/web/WebProfile.h"

extern char** environ;

namespace velodar::test {
namespace {

WebEngineEnv* g_env = nullptr;

} // namespace

WebEngineEnv& WebEngineEnv::Get() { return *g_env; }

void WebEngineEnv::SetUp() {
    g_env = this;
    if (!std::filesystem::exists("/usr/bin/Xvfb"))
        GTEST_SKIP() << "Xvfb is missing: the web engine's cases are skipped";
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    char a0[] = "/usr/bin/Xvfb", a1[] = "-displayfd", a2[] = "3", a3[] = "-screen", a4[] = "0",
         a5[] = "1024x768x24", a6[] = "-nolisten", a7[] = "tcp";
    char* argv[] = {a0, a1, a2, a3, a4, a5, a6, a7, nullptr};
    ASSERT_EQ(posix_spawn(&m_xvfb, a0, &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string number;
    char c = 0;
    while (::read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    ::close(fds[0]);
    ASSERT_FALSE(number.empty());
    const std::string display = ":" + number;
    setenv("DISPLAY", display.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    // Tests run as root in containers: the engine's sandbox needs that off.
    // Otherwise the engine runs as in the program on a virtual display.
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", WebEngineFlagsFor(ERenderPath::Software, "--no-sandbox").c_str(), 1);
    const std::string runtime = m_dir.Str() + "/rt";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    setenv("VELODAR_HOME", m_dir.Str().c_str(), 1);
    ASSERT_TRUE(server.Start());
    ASSERT_EQ(RegSetString(HKEY_LOCAL_MACHINE, kAppRegKey, kWebHostValue, server.Url("").c_str()), 1);

    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    static int argc = 1;
    static char name[] = "velodar-web-test";
    static char* args[] = {name, nullptr};
    m_app = new QApplication(argc, args);
    QApplication::setQuitOnLastWindowClosed(false);
    QFont f(QStringLiteral("NanumGothic"));
    f.setPixelSize(12);
    QApplication::setFont(f);
    RegisterProgramScheme();
}

void WebEngineEnv::TearDown() {
    delete m_app;
    m_app = nullptr;
    server.Stop();
    if (m_xvfb > 0) {
        ::kill(m_xvfb, SIGTERM);
        ::waitpid(m_xvfb, nullptr, 0);
    }
}

void Settle(int ms) {
    Pump([] { return false; }, ms);
}

[[maybe_unused]] ::testing::Environment* const g_webEnvironment =
    ::testing::AddGlobalTestEnvironment(new WebEngineEnv);

} // namespace velodar::test

/*
 * Lets the test program double as the program under test. A global gtest environment makes the one
 * QCoreApplication and, when VELODAR_INSTANCE_CHILD is set, runs RunChild instead of any test,
 * acting out the single-instance start-up and reporting each event as a line on stdout. Child
 * starts this same executable with its argument, read deadline and busy time passed through
 * environment variables, and collects those lines. PumpUntil drives the event loop with a time
 * bound, while RuntimeDir and ScopedRuntimeDir give each test its own folders and environment.
 */
#include "ui/instance/InstanceTestEnv.h"

#include "ui/instance/InstancePlace.h"
#include "ui/instance/SingleInstance.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace velodar::test {

namespace {

// These names are shared by Child, which sets them, and RunChild, which reads them.
constexpr char kChildVar[] = "VELODAR_INSTANCE_CHILD";
constexpr char kArgVar[] = "VELODAR_INSTANCE_ARG_HEX";
constexpr char kDeadlineVar[] = "VELODAR_INSTANCE_DEADLINE_MS";
constexpr char kBusyVar[] = "VELODAR_INSTANCE_BUSY_MS";

void PrintLine(const QByteArray& line) {
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
    std::fputc('\n', stdout);
    // Each line is flushed at once, since stdout to the parent is a pipe and would otherwise sit
    // in the buffer.
    std::fflush(stdout);
}

// What `velodar` does at start-up with the single instance, and a tick that
// shows its event loop runs.
[[noreturn]] void RunChild() {
    // The test main made a private HOME for this run; a child never uses it
    // and may be killed, so it goes at once.
    if (const char* home = std::getenv("HOME")) {
        const std::filesystem::path p(home);
        // Only a folder whose name starts with "velodar-xdg-" is removed, so a real HOME is never
        // touched; rfind(..., 0) == 0 is a prefix test.
        if (p.filename().string().rfind("velodar-xdg-", 0) == 0) {
            std::error_code ec;
            std::filesystem::remove_all(p, ec);
        }
    }
    // The argument travels as hex, so any bytes, including zeros and invalid UTF-8, survive the
    // environment.
    const QByteArray argument = QByteArray::fromHex(qgetenv(kArgVar));
    CSingleInstance instance;
    if (const int ms = qEnvironmentVariableIntValue(kDeadlineVar); ms > 0)
        instance.SetReadDeadline(ms);
    if (!instance.AcquireFirst()) {
        const bool ok = CSingleInstance::HandOver(argument, 10000);
        PrintLine(ok ? "second delivered" : "second undelivered");
        // _Exit skips destructors and exit handlers, so none of the test program's teardown runs
        // inside a child.
        std::_Exit(1);
    }
    PrintLine(instance.IsListening() ? "first listening" : "first not-listening");
    // The start-up work before the event loop runs (the live update, the
    // splash's set-up): a hand-over meanwhile has to wait in the socket.
    if (const int ms = qEnvironmentVariableIntValue(kBusyVar); ms > 0) {
        // The sleep blocks the main thread before exec, so the socket is not served until it ends.
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        PrintLine("busy done");
    }
    QObject::connect(&instance, &CSingleInstance::LinkHandedOver, [](quint32 n, const QByteArray& text) {
        // The text is printed as hex so the parent can compare the exact bytes received.
        PrintLine("link " + QByteArray::number(n) + " " + text.toHex());
    });
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [] { PrintLine("tick"); });
    tick.start(50);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&input] {
        char buf[64];
        // End of input (0) or an error means the parent closed stdin, which is how Close() and
        // ~Child end a first copy.
        if (::read(STDIN_FILENO, buf, sizeof buf) <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
        }
    });
    QCoreApplication::exec();
    std::_Exit(0);
}

class InstanceEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // static, since QCoreApplication keeps referring to argc and argv for as long as it lives.
        static int argc = 1;
        static char name[] = "test_ui_instance";
        static char* argv[] = {name, nullptr};
        m_app = std::make_unique<QCoreApplication>(argc, argv);
        // In a child, RunChild never returns, so no test runs there.
        if (std::getenv(kChildVar))
            RunChild();
    }
    void TearDown() override { m_app.reset(); }

private:
    std::unique_ptr<QCoreApplication> m_app;
};

// Registered during static initialisation, before main runs the tests; gtest owns the object.
const auto* const kRegistered = ::testing::AddGlobalTestEnvironment(new InstanceEnvironment);

} // namespace

RuntimeDir::RuntimeDir() {
    std::string tmpl = "/tmp/vi-XXXXXX";
    // mkdtemp replaces the XXXXXX in place and creates the folder with mode 0700.
    if (!mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = tmpl;
}

RuntimeDir::~RuntimeDir() {
    std::error_code ec;
    // The error_code form keeps the destructor from throwing.
    std::filesystem::remove_all(m_path, ec);
}

std::string RuntimeDir::SocketPath() const {
    return m_path + "/" + kInstanceName + ".sock";
}

// Records whether each variable was set, so the destructor can unset one that was absent instead
// of setting it to an empty string.
ScopedRuntimeDir::ScopedRuntimeDir() {
    if (const char* old = std::getenv("XDG_RUNTIME_DIR")) {
        m_old = old;
        m_hadOld = true;
    }
    setenv("XDG_RUNTIME_DIR", m_dir.Path().c_str(), 1);
    if (const char* old = std::getenv("VELODAR_HOME")) {
        m_oldHome = old;
        m_hadOldHome = true;
    }
    setenv("VELODAR_HOME", m_dir.Path().c_str(), 1);
}

ScopedRuntimeDir::~ScopedRuntimeDir() {
    if (m_hadOld)
        setenv("XDG_RUNTIME_DIR", m_old.c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
    if (m_hadOldHome)
        setenv("VELODAR_HOME", m_oldHome.c_str(), 1);
    else
        unsetenv("VELODAR_HOME");
}

// The condition is checked before every wait, so one that already holds returns true without
// running the loop.
bool PumpUntil(const std::function<bool()>& condition, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // Without this timer, WaitForMoreEvents could block with no events and never reach the time
    // check. With it, the wait wakes at least every 10 ms.
    QTimer wake; // never sleeps past the bound
    wake.start(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

Child::Child(const RuntimeDir& dir, const QByteArray& argument, int readDeadlineMs, int busyMs,
             const std::string& programFolder) {
    // Starts from this process's environment and overrides only the runtime folder, the program
    // folder and the child's variables.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(dir.Path()));
    // The program folder holds a lock of its own: each test's copies share
    // one, and no other test's.
    env.insert("VELODAR_HOME", QString::fromStdString(programFolder.empty() ? dir.Path() : programFolder));
    env.insert(kChildVar, "1");
    env.insert(kArgVar, QString::fromLatin1(argument.toHex()));
    if (readDeadlineMs > 0)
        env.insert(kDeadlineVar, QString::number(readDeadlineMs));
    if (busyMs > 0)
        env.insert(kBusyVar, QString::number(busyMs));
    m_process.setProcessEnvironment(env);
    // The child's stderr goes straight to the test's own, while stdout is collected into m_out.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput,
                     [this] { m_out += m_process.readAllStandardOutput(); });
    // applicationFilePath is this test executable, which acts as a child because kChildVar is set.
    m_process.start(QCoreApplication::applicationFilePath(), {});
}

// An ended process needs nothing. Otherwise stdin is closed so a first copy quits by itself, and
// the process is killed only if it is still running after 5 s.
Child::~Child() {
    if (m_process.state() == QProcess::NotRunning)
        return;
    Close();
    if (!WaitForExit(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool Child::Started() {
    return m_process.waitForStarted(20000);
}

QByteArray Child::Output() {
    // Also takes output that came in since the last readyReadStandardOutput, as that signal only
    // arrives while the event loop runs.
    m_out += m_process.readAllStandardOutput();
    return m_out;
}

int Child::Count(const QByteArray& line) {
    int n = 0;
    // A prefix match. For example, Count("link ") counts every hand-over received, whatever its
    // data number.
    for (const QByteArray& l : Output().split('\n'))
        if (l.startsWith(line))
            ++n;
    return n;
}

int Child::CountExact(const QByteArray& line) {
    int n = 0;
    for (const QByteArray& l : Output().split('\n'))
        if (l == line)
            ++n;
    return n;
}

bool Child::WaitForLine(const QByteArray& line, int ms) {
    // Re-reads the output on every pass of the pump, so a line is found even when it arrives in
    // several pieces.
    return PumpUntil([&] { return CountExact(line) > 0; }, ms);
}

bool Child::WaitForExit(int ms) {
    return PumpUntil([&] { return m_process.state() == QProcess::NotRunning; }, ms);
}

void Child::Kill() {
    m_process.kill();
}

void Child::Close() {
    m_process.closeWriteChannel();
}

} // namespace velodar::test

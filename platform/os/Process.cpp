#include "platform/os/Process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace velodar {

namespace {

class CSpawnSetup {
public:
    CSpawnSetup() {
        m_ok = posix_spawn_file_actions_init(&m_actions) == 0;
        if (m_ok && posix_spawnattr_init(&m_attr) != 0) {
            posix_spawn_file_actions_destroy(&m_actions);
            m_ok = false;
        }
    }
    ~CSpawnSetup() {
        if (m_ok) {
            posix_spawnattr_destroy(&m_attr);
            posix_spawn_file_actions_destroy(&m_actions);
        }
    }
    CSpawnSetup(const CSpawnSetup&) = delete;
    CSpawnSetup& operator=(const CSpawnSetup&) = delete;

    bool Prepare() {
        if (!m_ok)
            return false;
        // A descriptor that someone forgot to mark close-on-exec (a listening
        // port above all) must not live on in the started program.
        if (posix_spawn_file_actions_addclosefrom_np(&m_actions, 3) != 0)
            return false;
        sigset_t none, defaults;
        sigemptyset(&none);
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        sigaddset(&defaults, SIGCHLD);
        return posix_spawnattr_setsigmask(&m_attr, &none) == 0 &&
               posix_spawnattr_setsigdefault(&m_attr, &defaults) == 0 &&
               posix_spawnattr_setflags(&m_attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
    }

    posix_spawn_file_actions_t* Actions() { return &m_actions; }
    posix_spawnattr_t* Attr() { return &m_attr; }

private:
    bool m_ok = false;
    posix_spawn_file_actions_t m_actions{};
    posix_spawnattr_t m_attr{};
};

// Reaps `pid` when it is our child and has ended, so no zombie stays.
void ReapIfChild(int pid, int* status) {
    int st = 0;
    if (waitpid(pid, &st, WNOHANG) == pid && status)
        *status = st;
}

bool ProcessExists(int pid) {
    return kill(pid, 0) == 0 || errno == EPERM;
}

} // namespace

int StartProcess(const std::string& path, const std::vector<std::string>& args) {
    if (path.empty())
        return -1;
    CSpawnSetup setup;
    if (!setup.Prepare())
        return -1;
    std::vector<char*> argv;
    argv.reserve(args.size() + 2);
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    // glibc's posix_spawn reports a failed exec as its result, so a missing
    // or non-executable file is seen here and not as a child that exits 127.
    if (posix_spawn(&pid, path.c_str(), setup.Actions(), setup.Attr(), argv.data(), environ) != 0)
        return -1;
    return static_cast<int>(pid);
}

int WaitForProcessExit(int pid, int timeoutMs, int* status) {
    if (pid <= 0)
        return -1;
    if (timeoutMs < 0)
        timeoutMs = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);

    // A process descriptor names this very process even if its number is
    // reused later, and becomes readable when it ends: no polling.
    int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0) {
        if (errno == ESRCH)
            return 1;
        // Kernels without process descriptors: look every 10 ms until the
        // deadline (a zombie child still counts as ended once reaped).
        for (;;) {
            ReapIfChild(pid, status);
            if (!ProcessExists(pid))
                return 1;
            if (std::chrono::steady_clock::now() >= deadline)
                return 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    int result = 0;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left < 0)
            left = 0;
        pollfd p{pidfd, POLLIN, 0};
        int n = poll(&p, 1, static_cast<int>(left));
        if (n > 0) {
            result = 1;
            break;
        }
        if (n == 0)
            break;
        if (errno != EINTR)
            break;
    }
    close(pidfd);
    if (result == 1)
        ReapIfChild(pid, status);
    return result;
}

int GetOwnProcessId() {
    return static_cast<int>(getpid());
}

int GetParentProcessId() {
    return static_cast<int>(getppid());
}

} // namespace velodar

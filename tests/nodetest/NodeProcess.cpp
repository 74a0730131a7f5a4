/*
 * Runs one velodar-node child with its standard input and output on pipes, and scripts it one line
 * at a time. Start forks and execs the binary that sits beside the test program. A reader thread
 * then splits the child's output into lines under m_lock and signals m_changed. WaitFor and
 * Command scan those lines from a start index until one matches, the reader ends or the deadline
 * passes. Quit closes the input and waits for the output to end before reaping the child; Kill
 * ends it at once.
 */
#include "NodeProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

namespace velodar::nodetest {

// Quit runs before join because the reader stops only when the child's output closes, so joining
// first could block while the child lives.
NodeProcess::~NodeProcess() {
    if (m_pid > 0)
        Quit(3000);
    if (m_reader.joinable())
        m_reader.join();
    if (m_out >= 0)
        ::close(m_out);
}

std::string NodeProcess::BinaryPath() {
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "velodar-node").string();
}

bool NodeProcess::Start(const std::vector<std::string>& args, int timeoutMs) {
    int toChild[2];
    int fromChild[2];
    if (::pipe2(toChild, O_CLOEXEC) != 0)
        return false;
    if (::pipe2(fromChild, O_CLOEXEC) != 0) {
        ::close(toChild[0]);
        ::close(toChild[1]);
        return false;
    }
    // A node that died must not kill the test with SIGPIPE on the next line.
    ::signal(SIGPIPE, SIG_IGN);
    const std::string binary = BinaryPath();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(binary.c_str()));
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // In the child, dup2 gives stdin and stdout copies without O_CLOEXEC, so only those two pipe
    // ends survive execv. Exit code 127 marks a failed exec.
    m_pid = ::fork();
    if (m_pid == 0) {
        ::dup2(toChild[0], 0);
        ::dup2(fromChild[1], 1);
        ::execv(binary.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    if (m_pid < 0) {
        ::close(toChild[1]);
        ::close(fromChild[0]);
        return false;
    }
    // The parent closed the child-side ends above, so read returns 0 once the child exits.
    m_in = toChild[1];
    m_out = fromChild[0];
    m_reader = std::thread([this] { ReadLoop(); });
    // True only if a line starting with "ready " arrives in time. On false the child may still
    // run, and the destructor's Quit ends it.
    return !WaitFor("ready ", timeoutMs).empty();
}

// Bytes after the last newline wait in pending for the next read and are dropped at end of output.
// m_ended is set under the lock so no waiter misses it.
void NodeProcess::ReadLoop() {
    std::string pending;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(m_out, buffer, sizeof buffer);
        if (n <= 0)
            break;
        pending.append(buffer, static_cast<size_t>(n));
        size_t pos;
        while ((pos = pending.find('\n')) != std::string::npos) {
            {
                std::lock_guard<std::mutex> lock(m_lock);
                m_lines.push_back(pending.substr(0, pos));
            }
            pending.erase(0, pos + 1);
            m_changed.notify_all();
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_ended = true;
    }
    m_changed.notify_all();
}

bool NodeProcess::Send(const std::string& line) {
    if (m_in < 0)
        return false;
    const std::string data = line + "\n";
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(m_in, data.data() + done, data.size() - done);
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

std::string NodeProcess::WaitFor(const std::string& prefix, int timeoutMs, size_t from, size_t* index) {
    std::unique_lock<std::mutex> lock(m_lock);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    size_t next = from;
    for (;;) {
        for (; next < m_lines.size(); ++next) {
            if (m_lines[next].rfind(prefix, 0) == 0) {
                if (index)
                    *index = next;
                return m_lines[next];
            }
        }
        // After a timeout or the end of output, one last scan catches lines added just before the
        // wake-up. With timeoutMs 0 this is a plain check of the lines already there.
        if (m_ended || m_changed.wait_until(lock, deadline) == std::cv_status::timeout) {
            for (; next < m_lines.size(); ++next)
                if (m_lines[next].rfind(prefix, 0) == 0) {
                    if (index)
                        *index = next;
                    return m_lines[next];
                }
            return {};
        }
    }
}

std::string NodeProcess::Command(const std::string& line, int timeoutMs) {
    // The start index is taken before sending, so an older reply is never matched. For "download
    // bob 5 \s a" the word is "download".
    const size_t from = LineCount();
    const std::string word = line.substr(0, line.find(' '));
    if (!Send(line))
        return {};
    // The first result line of this command: "ok WORD" or "error WORD".
    std::unique_lock<std::mutex> lock(m_lock);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    size_t next = from;
    for (;;) {
        for (; next < m_lines.size(); ++next) {
            const std::string& l = m_lines[next];
            if (l.rfind("ok " + word, 0) == 0 || l.rfind("error " + word, 0) == 0)
                return l;
        }
        if (m_ended || m_changed.wait_until(lock, deadline) == std::cv_status::timeout)
            return {};
    }
}

std::vector<std::string> NodeProcess::Lines() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_lines;
}

size_t NodeProcess::LineCount() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_lines.size();
}

// Closing the input after "quit" gives the child end of file. A kill on timeout, or a death by
// signal, returns -1, and m_pid -1 makes later calls do nothing.
int NodeProcess::Quit(int timeoutMs) {
    if (m_pid <= 0)
        return -1;
    Send("quit");
    ::close(m_in);
    m_in = -1;
    // The reader sees the end of the output when the process ends.
    bool ended = false;
    {
        std::unique_lock<std::mutex> lock(m_lock);
        ended = m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_ended; });
    }
    int status = 0;
    if (!ended) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
        return -1;
    }
    ::waitpid(m_pid, &status, 0);
    m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The reader is not joined here; it ends by itself once the dead child's output closes.
void NodeProcess::Kill() {
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGKILL);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    m_pid = -1;
    if (m_in >= 0)
        ::close(m_in);
    m_in = -1;
}

} // namespace velodar::nodetest

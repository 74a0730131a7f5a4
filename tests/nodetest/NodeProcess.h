#pragma once
// One velodar-node child process, scripted over pipes: lines go to its
// standard input, every output line is collected by a reader thread and can
// be waited for (bounded).

#include <sys/types.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velodar::nodetest {

class NodeProcess {
public:
    NodeProcess() = default;
    ~NodeProcess();
    NodeProcess(const NodeProcess&) = delete;
    NodeProcess& operator=(const NodeProcess&) = delete;

    // The velodar-node beside the running test program.
    static std::string BinaryPath();

    // Starts it with these arguments and waits for its "ready" line.
    bool Start(const std::vector<std::string>& args, int timeoutMs = 20000);
    bool Send(const std::string& line);
    // Waits until a line after position `from` starts with `prefix`; the
    // line, or "" when the bound passed. *index gets its position.
    std::string WaitFor(const std::string& prefix, int timeoutMs = 8000, size_t from = 0, size_t* index = nullptr);
    // Sends the command and waits for its "ok CMD" / "error CMD" line.
    std::string Command(const std::string& line, int timeoutMs = 8000);
    std::vector<std::string> Lines() const;
    size_t LineCount() const;
    // Sends quit and waits for the exit; its exit code, or -1 (then killed).
    int Quit(int timeoutMs = 20000);
    // Ends it at once with SIGKILL, as a crash would (nothing of it runs
    // after), and reaps it.
    void Kill();

private:
    void ReadLoop();

    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    std::thread m_reader;
    mutable std::mutex m_lock; // guards m_lines and m_ended
    std::condition_variable m_changed;
    std::vector<std::string> m_lines;
    bool m_ended = false;
};

} // namespace velodar::nodetest

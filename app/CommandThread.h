#pragma once
// One thread that runs the commands which may block: those that join a
// worker, wait for a session to end or wait for the keyring. The window
// thread only posts them and learns of each end through the event sink
// (IEventSink::OnCommandDone with the ticket Post returned), so it never
// blocks and never holds an engine lock while one runs.
//
// Commands run one at a time in the order they were posted.
//
// Threads: Post from any thread; Stop from the thread that owns the core.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace velodar {

class CCommandThread {
public:
    // The command's work; its result goes to OnCommandDone.
    using Job = std::function<int()>;

    CCommandThread() = default;
    ~CCommandThread();
    CCommandThread(const CCommandThread&) = delete;
    CCommandThread& operator=(const CCommandThread&) = delete;

    // Starts the thread (again after Stop).
    void Start();
    // Queues a command of that kind (an ECommand); returns its ticket
    // (never 0), or 0 when the thread does not run (the command is dropped).
    std::uint32_t Post(int command, Job job);
    // Drops what waits, lets the running command end, and joins, but waits
    // at most boundMs: true when the thread ended in time. A thread that
    // did not end is left to the process exit.
    bool Stop(int boundMs);

    bool IsRunning() const;
    // Commands queued or running.
    std::size_t Pending() const;

private:
    struct CEntry {
        std::uint32_t ticket;
        int command;
        Job job;
    };
    void Run();

    mutable std::mutex m_lock; // guards everything below
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<CEntry> m_queue;
    bool m_running = false;
    bool m_busy = false;
    bool m_quit = false;
    bool m_ended = true;
    std::uint32_t m_nextTicket = 1;
    std::thread m_thread;
};

} // namespace velodar

#pragma once
// The windows' runner of database steps (IDatabaseSteps): a step is tried
// once at once on the window thread, where it never waits (a file another
// process holds makes it give up); one that found its file held goes to a
// worker thread, which tries it again between holds for at most its bound
// while the window answers and shows itself busy. The steps end in the
// order they were run: while one waits on the worker, later ones queue
// behind it. Ends (`done`) come to the window thread while the context
// object lives.
//
// Window thread, except the worker's tries.

#include "ui/settings/DatabaseSteps.h"

class QObject;

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace velodar {

class CHeldFileSteps : public IDatabaseSteps {
public:
    explicit CHeldFileSteps(QObject* context);
    // Ends the worker's tries (between two of them, each short) and joins;
    // the ends not yet delivered are dropped.
    ~CHeldFileSteps() override;
    CHeldFileSteps(const CHeldFileSteps&) = delete;
    CHeldFileSteps& operator=(const CHeldFileSteps&) = delete;

    void Run(std::function<void()> step, int boundMs, std::function<void(bool ok)> done) override;
    // Ends the worker's tries now, as the destructor does: the steps that
    // wait are given up (a change's try is one transaction, so nothing of
    // it stays half done) and no end comes any more.
    void Stop();

    // Steps wait on the worker.
    bool Waiting() const { return m_waiting > 0; }
    // Called when Waiting() changes (true: the first step went to the
    // worker; false: the last one's end was delivered).
    std::function<void(bool waiting)> onWaitingChanged;

private:
    struct CJob {
        std::function<void()> step;
        int boundMs;
        std::function<void(bool)> done;
    };
    void Work();
    void Finished(const std::function<void(bool)>& done, bool ok);

    QObject* m_context; // owns this runner, so it outlives the worker
    int m_waiting = 0; // window thread only
    std::mutex m_lock;  // guards m_jobs and m_quit
    std::condition_variable m_wake;
    std::deque<CJob> m_jobs;
    bool m_quit = false;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// The steps of one part of a window through the window's runner:
// showBusy(true) when the first of them goes to wait on the worker,
// showBusy(false) when the last one's end came (before that end runs).
// The runner may outlive it (one the main window owns, carrying the steps
// of a box that closes): the ends the runner delivers after it went are
// dropped, showBusy and `done` alike.
class CBusySteps : public IDatabaseSteps {
public:
    CBusySteps(IDatabaseSteps& runner, std::function<void(bool busy)> showBusy);
    void Run(std::function<void()> step, int boundMs, std::function<void(bool ok)> done) override;
    bool Waiting() const { return m_waiting > 0; }

private:
    IDatabaseSteps& m_runner;
    std::function<void(bool)> m_showBusy;
    int m_waiting = 0;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

} // namespace velodar

/*
 * Runs database steps for the window: Run tries a step at once under CHeldFileTry and, if it met a
 * held file, queues it for one worker thread, which runs each job through TryBetweenHolds in order
 * and posts its end to the context's thread. m_waiting counts the steps handed over and drives
 * onWaitingChanged. CBusySteps wraps any runner to count its own waiting steps and drop ends that
 * come after it is destroyed.
 */
#include "ui/settings/HeldFileSteps.h"

#include <QMetaObject>
#include <QObject>

#include <memory>

#include "platform/sync/HeldFileWait.h"

namespace velodar {

CHeldFileSteps::CHeldFileSteps(QObject* context) : m_context(context) {}

CHeldFileSteps::~CHeldFileSteps() { Stop(); }

void CHeldFileSteps::Stop() {
    {
        std::lock_guard lock(m_lock);
        m_quit = true;
        m_jobs.clear();
    }
    m_stop = true;
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void CHeldFileSteps::Run(std::function<void()> step, int boundMs, std::function<void(bool ok)> done) {
    // A step is tried at once only while none waits; otherwise it queues, so steps end in the
    // order they were run.
    if (m_waiting == 0) {
        bool met = false;
        {
            CHeldFileTry held;
            step();
            met = held.Met();
        }
        // A first try that met no held file is finished; its end runs before Run returns.
        if (!met) {
            if (done)
                done(true);
            return;
        }
    }
    if (++m_waiting == 1 && onWaitingChanged)
        onWaitingChanged(true);
    {
        std::lock_guard lock(m_lock);
        m_jobs.push_back({std::move(step), boundMs, std::move(done)});
    }
    if (!m_thread.joinable())
        m_thread = std::thread([this] { Work(); });
    m_wake.notify_one();
}

void CHeldFileSteps::Work() {
    for (;;) {
        CJob job;
        {
            std::unique_lock lock(m_lock);
            m_wake.wait(lock, [this] { return m_quit || !m_jobs.empty(); });
            if (m_quit)
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        const bool ok = TryBetweenHolds(job.step, job.boundMs, &m_stop);
        // A stopped runner posts nothing, so no end is delivered after Stop.
        if (m_stop)
            return;
        QMetaObject::invokeMethod(
            m_context, [this, done = std::move(job.done), ok] { Finished(done, ok); }, Qt::QueuedConnection);
    }
}

void CHeldFileSteps::Finished(const std::function<void(bool)>& done, bool ok) {
    // Not waiting any more before the end runs: a step the end runs is
    // tried at once again, unless others still wait before it.
    const bool last = --m_waiting == 0;
    if (last && onWaitingChanged)
        onWaitingChanged(false);
    if (done)
        done(ok);
}

CBusySteps::CBusySteps(IDatabaseSteps& runner, std::function<void(bool busy)> showBusy)
    : m_runner(runner), m_showBusy(std::move(showBusy)) {}

void CBusySteps::Run(std::function<void()> step, int boundMs, std::function<void(bool ok)> done) {
    // ended tells whether done ran before Run returned, as when the runner finished at once; only
    // otherwise is the step counted as waiting.
    auto ended = std::make_shared<bool>(false);
    auto waited = std::make_shared<bool>(false);
    std::weak_ptr<int> alive = m_alive;
    m_runner.Run(std::move(step), boundMs, [this, alive, ended, waited, done = std::move(done)](bool ok) {
        *ended = true;
        // Once this CBusySteps is destroyed, m_alive is gone and the end is dropped.
        if (alive.expired())
            return;
        if (*waited && --m_waiting == 0 && m_showBusy)
            m_showBusy(false);
        if (done)
            done(ok);
    });
    if (*ended)
        return;
    *waited = true;
    if (m_waiting++ == 0 && m_showBusy)
        m_showBusy(true);
}

} // namespace velodar

#pragma once
// A thread of its own that handles requests one at a time, the newest
// first: a request made while another waits takes its place (or merges
// into it, when a merge is given), so a burst of requests costs one
// handling. The thread starts with the first request and sleeps on a
// condition between them; the destructor lets the running handling end and
// joins. Whatever the handler reaches must outlive the worker: declare the
// worker after it.
//
// Threads: Request from any thread; the handler on the worker's thread.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace velodar {

template <class TRequest>
class TNewestRequestWorker {
public:
    using Handle = std::function<void(TRequest)>;
    // Makes `newer` the request that stands for both.
    using Merge = std::function<void(TRequest& newer, const TRequest& waiting)>;

    explicit TNewestRequestWorker(Handle handle, Merge merge = {})
        : m_handle(std::move(handle)), m_merge(std::move(merge)) {}
    ~TNewestRequestWorker() {
        {
            std::lock_guard lock(m_lock);
            m_quit = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }
    TNewestRequestWorker(const TNewestRequestWorker&) = delete;
    TNewestRequestWorker& operator=(const TNewestRequestWorker&) = delete;

    void Request(TRequest request) {
        {
            std::lock_guard lock(m_lock);
            if (m_waiting && m_merge)
                m_merge(request, *m_waiting);
            m_waiting = std::move(request);
            if (!m_thread.joinable())
                m_thread = std::thread([this] { Run(); });
        }
        m_wake.notify_one();
    }

private:
    void Run() {
        for (;;) {
            std::optional<TRequest> request;
            {
                std::unique_lock lock(m_lock);
                m_wake.wait(lock, [this] { return m_quit || m_waiting.has_value(); });
                if (m_quit)
                    return;
                request.swap(m_waiting);
            }
            m_handle(std::move(*request));
        }
    }

    Handle m_handle;
    Merge m_merge;
    std::mutex m_lock; // guards the three below
    std::condition_variable m_wake;
    std::optional<TRequest> m_waiting;
    bool m_quit = false;
    std::thread m_thread; // started by the first request
};

} // namespace velodar

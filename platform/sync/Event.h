#pragma once
// A Win32-style event: manual-reset or auto-reset, waited on with a bound.
// Safe to use from any thread.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace velodar {

class CEvent {
public:
    explicit CEvent(bool manualReset = false, bool initiallySet = false);

    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    void Set();
    void Reset();

    // Waits until the event is set or the time runs out; true when it was set.
    // An auto-reset event is reset by the wait that sees it set.
    bool Wait(std::chrono::milliseconds timeout);
    void Wait();

private:
    std::mutex m_mutex; // protects m_set
    std::condition_variable m_cond;
    bool m_manualReset;
    bool m_set;
};

} // namespace velodar

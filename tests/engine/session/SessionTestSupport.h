#pragma once
// What the session tests share: an event sink that records every report as
// a line, a payment waiter that records its answer, and (from the common
// support) a port on 127.0.0.1 where nothing listens. Every wait is a
// bounded upper limit.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/EventSink.h"
#include "engine/session/IPaymentWaiter.h"
#include "platform/sync/Event.h"
#include "support/FreePorts.h"

namespace velodar::test {

// Lines: "progress STEP STATUS", "lost WHICH", "log KIND TEXT".
class CRecordingSink : public IEventSink {
public:
    void AddLog(const std::string& text, int kind) override;
    void OnSessionProgress(int step, int status) override;
    void OnSessionLost(int socketError, int which) override;

    std::vector<std::string> Lines() const;
    std::size_t Count(const std::string& line) const;
    bool WaitFor(const std::string& line, std::size_t times = 1, int timeoutMs = 20000) const;

private:
    void Add(std::string line);

    mutable std::mutex m_lock; // guards m_lines
    mutable std::condition_variable m_changed;
    std::vector<std::string> m_lines;
};

// Installs a recording sink for the life of the object.
class CScopedSink {
public:
    CScopedSink() { SetEventSink(&sink); }
    ~CScopedSink() { SetEventSink(nullptr); }
    CRecordingSink sink;
};

class CRecordingWaiter : public IPaymentWaiter {
public:
    void OnPointCheckAnswer(std::int8_t status) override;
    void OnPaymentAnswer(std::int8_t status, std::uint32_t pointsReceived, std::int64_t newBalance) override;

    // Answers seen so far; the event is set by each.
    CEvent answered;
    std::atomic<int> answers{0};
    std::atomic<int> status{0};
    std::atomic<std::uint32_t> pointsReceived{0};
    std::atomic<std::int64_t> newBalance{0};
};

} // namespace velodar::test

#pragma once
// A sink that counts the reports of the file server's lists, and checks that
// each report comes while no other thread is kept from the list: a report
// made under the list's lock would block the probe below.

#include "engine/core/EventSink.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <vector>

namespace velodar::test {

class CListSink : public IEventSink {
public:
    // Run on another thread during each report; must finish within the bound.
    std::function<void()> probe;

    // Waits for the probes still blocked (declare the sink after the list it
    // probes, so it goes first).
    ~CListSink() override {
        for (auto& f : m_blocked)
            f.wait();
    }

    void OnVisitorListChanged() override { Report(visitorReports); }
    void OnTransfersChanged() override { Report(transferReports); }

    std::atomic<int> visitorReports{0};
    std::atomic<int> transferReports{0};
    std::atomic<int> reportsUnderLock{0};

private:
    void Report(std::atomic<int>& counter) {
        ++counter;
        if (!probe)
            return;
        auto done = std::async(std::launch::async, probe);
        if (done.wait_for(std::chrono::seconds(2)) != std::future_status::ready) {
            ++reportsUnderLock;
            // It finishes once the caller lets the lock go.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_blocked.push_back(std::move(done));
        }
    }

    std::mutex m_mutex;
    std::vector<std::future<void>> m_blocked;
};

} // namespace velodar::test

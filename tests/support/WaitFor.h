#pragma once
// A bounded wait for a condition that another thread makes true. The bound
// is an upper limit for a failing test, never a speed requirement.

#include <chrono>
#include <functional>
#include <thread>

namespace velodar::test {

inline bool WaitFor(const std::function<bool()>& condition, int ms = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace velodar::test

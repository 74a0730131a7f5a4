#pragma once
// Every time-out, sleep and polling period of the engine, in one place.
// The defaults are the program's own values; tests shorten them so no test
// waits for a real 12-second connect or a 40-second reconnect. Each field is
// atomic because tests may change it while engine threads read it.

#include <atomic>

namespace velodar {

struct CEngineTiming {
    // Connect time-out of the list-server link.
    std::atomic<int> listConnectTimeoutMs{12000};
    // Connect time-out of the cash-server session (each of its two addresses).
    std::atomic<int> cashConnectTimeoutMs{6000};
    // Period of a session thread's loop and the receive wait of one poll.
    std::atomic<int> sessionPollMs{10};
    // Pause before the cash session's single automatic reconnect.
    std::atomic<int> reconnectDelayMs{100};

    // Back to the defaults (tests call this between cases).
    void Reset();
};

extern CEngineTiming g_Timing;

} // namespace velodar

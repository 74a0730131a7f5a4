#pragma once
// The search responder: answers other users' file searches from the share
// index, one reply datagram per matching entry, at most 20 per query, sent
// to the address and port the query came from. It rebuilds the index when
// it starts, every g_Timing.responderRebuildSec seconds and on request, and
// keeps the keyword of the latest query for the search-word monitor.
//
// The socket is bound by the login code (CUdpSocket::Bind) before Start.
//
// Threads: one worker answers and builds; the user-interface thread starts
// and stops it, asks for a rebuild and reads the last keyword. Start and
// WaitThread block until the previous worker has ended (it ends at once
// from its wait, or at the next entry of a build). At rest the worker sleeps
// until a query, a refresh request, a stop or the next timed rebuild.

#include "engine/search/SearchProtocol.h"
#include "engine/search/ShareIndex.h"
#include "engine/udp/UdpSocket.h"
#include "platform/sync/WakeCounter.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace velodar {

// The last keyword text until the first query arrives.
inline constexpr const char* kRobotStartingText = "탐지 로봇 초기화 중...";

class CSearchRobot : public CUdpSocket {
public:
    static constexpr int kMaxReplies = 20;
    static constexpr size_t kLastKeywordBytes = 30;

    CSearchRobot();
    ~CSearchRobot() override;

    // Opens the in-memory index; once, when the main window initialises.
    int OpenIndex();
    // The own user ID that every reply carries (at most 20 wire bytes).
    void SetOwnUserId(const std::string& userId);

    // Stops a running worker, then starts a new one: 1 when it runs.
    int Start();
    // Stops a running worker and closes the socket; without a worker the
    // socket stays as it is.
    void WaitThread();
    // WaitThread, then closes the socket and the index (at exit).
    void Stop();
    // The worker rebuilds the index in its next pass, which begins at once.
    void RequestIndexRefresh();

    bool IsRunning() const { return m_running.load(); }
    // The first 30 wire bytes of the latest query's keyword (UTF-8).
    std::string GetLastKeyword();
    // Index builds done since this object was made (the monitor and tests).
    int BuildCount() const { return m_builds.load(); }
    CShareIndex& Index() { return m_index; }

private:
    void Worker();
    // Waits up to waitMs for a query, a wake or the stop's shutdown, and
    // answers at most one query.
    void Poll(int waitMs);
    // Ends the worker's wait: a refresh was asked or the worker must stop.
    void Wake();
    void OnQuery(size_t length);

    std::thread m_thread;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_refresh{false};
    std::atomic<int> m_builds{0};
    CWakeCounter m_wake; // ends the worker's wait
    std::mutex m_lock; // guards m_lastKeyword and m_ownUserId
    std::string m_lastKeyword;
    std::string m_ownUserId; // CP949, at most 20 bytes
    uint8_t m_query[kQueryBufferSize];
    CShareIndex m_index;
};

extern CSearchRobot g_SearchRobot;

} // namespace velodar

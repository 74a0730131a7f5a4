#pragma once
// Loopback peers for the socket tests, written on raw POSIX calls so that a
// fault in the code under test cannot hide in the test's own side. Every
// wait here is a bounded upper limit.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "support/FreePorts.h"

namespace velodar::test {

using Bytes = std::vector<std::uint8_t>;

// A listener on 127.0.0.1 and a free port.
class CTestListener {
public:
    // rcvBuf > 0 sets SO_RCVBUF before listen (accepted sockets inherit it).
    explicit CTestListener(int backlog = 8, int rcvBuf = 0);
    ~CTestListener();
    CTestListener(const CTestListener&) = delete;
    CTestListener& operator=(const CTestListener&) = delete;

    std::uint16_t Port() const { return m_port; }
    // An accepted connection, or -1 when none arrives within the time.
    int Accept(int timeoutMs = 20000);
    // Stops listening: later connects are refused.
    void Close();
    // Fills the accept queue with connections nobody accepts, so that the
    // next connect hangs in its handshake (needs backlog 0).
    void FillBacklog();

private:
    int m_fd = -1;
    std::uint16_t m_port = 0;
    std::vector<int> m_fillers;
};

// Plain blocking write of all bytes; false on failure.
bool WriteBytes(int fd, const Bytes& bytes);
// Exactly n bytes within the time, or an empty vector (n > 0).
Bytes ReadExactly(int fd, std::size_t n, int timeoutMs = 20000);
// What is there now, up to max bytes, without waiting.
Bytes ReadAvailable(int fd, std::size_t max);
// True when the peer closed (read returns 0) within the time.
bool WaitPeerClosed(int fd, int timeoutMs = 20000);
void CloseFd(int fd);

// Bytes of a packet's header: length and code, little-endian, as given.
Bytes Header(std::uint16_t length, std::uint16_t code);
Bytes Concat(std::initializer_list<Bytes> parts);

// Runs f on its own thread; true when it returned within the time. On a
// time-out the thread is left behind (the test has failed anyway).
bool ReturnsWithin(std::function<void()> f, int timeoutMs);

// Thread-safe list of events reported by a session under test.
class CEventLog {
public:
    void Add(std::string event);
    std::vector<std::string> Events() const;
    std::size_t Count(const std::string& event) const;
    // Waits until the event has been seen at least times times.
    bool WaitFor(const std::string& event, std::size_t times = 1, int timeoutMs = 20000) const;

private:
    mutable std::mutex m_lock; // guards m_events
    mutable std::condition_variable m_changed;
    std::vector<std::string> m_events;
};

} // namespace velodar::test

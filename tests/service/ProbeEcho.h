#pragma once
// The reachability probe's echo on UDP, 127.0.0.1. A probe is 22 bytes:
// u32 7296, u16 the port to probe (host order, little-endian), 16 bytes of
// the sender's local time. The answer, 26 bytes, goes to the probed port at
// the address the probe came from (not to the port it came from):
//   +0 u32 7296, +4 the 16 time bytes echoed, +20 the sender's IPv4 address
//   (network order), +24 u16 the probed port (little-endian).
// Other datagrams are counted and ignored. A test may silence the echo,
// delay it or change the answer's length. Thread-safe; one thread inside.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace velodar::testservice {

constexpr size_t kProbeSize = 22;
constexpr size_t kProbeAnswerSize = 26;
constexpr uint32_t kProbeMagic = 7296;

struct ProbeSeen {
    uint16_t probedPort = 0;      // from the probe
    uint16_t fromPort = 0;        // the port it was sent from
    uint32_t fromIp = 0;          // host order
    std::vector<uint8_t> time;    // the 16 time bytes
    bool answered = false;
};

class ProbeEcho {
public:
    ProbeEcho() = default;
    ~ProbeEcho();
    ProbeEcho(const ProbeEcho&) = delete;
    ProbeEcho& operator=(const ProbeEcho&) = delete;

    bool Start(uint16_t port = 0);
    void Stop();
    uint16_t Port() const { return m_port.load(); }

    void SetSilent(bool silent);
    void SetDelayMs(int ms);
    // The answer is cut or zero-padded to this length (a client must take
    // only a 26-byte answer).
    void SetAnswerLength(size_t length);

    std::vector<ProbeSeen> Probes() const;
    size_t IgnoredDatagrams() const;
    bool WaitForProbes(size_t count, int timeoutMs) const;

private:
    void Loop();

    int m_fd = -1;
    int m_wakeFd = -1; // an eventfd that Stop signals
    std::atomic<uint16_t> m_port{0};
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;

    mutable std::mutex m_mutex; // protects everything below
    mutable std::condition_variable m_changed;
    bool m_silent = false;
    int m_delayMs = 0;
    size_t m_answerLength = kProbeAnswerSize;
    std::vector<ProbeSeen> m_probes;
    size_t m_ignored = 0;
};

} // namespace velodar::testservice

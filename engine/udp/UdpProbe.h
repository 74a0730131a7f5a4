#pragma once
// The start-up reachability probe: can an unsolicited datagram from outside
// reach the user's port? The probe binds that port, asks the list server
// (from a second socket on any free port) to answer on it, and measures the
// response time from the echoed send time.
//
// Probe datagram (22 bytes, little-endian): u32 7296, u16 probed port (host
// order), 16-byte local send time. Answer (exactly 26 bytes, to the probed
// port): 4 bytes not read, the echoed send time, u32 IPv4 address from which
// the server saw the probe (network order), 2 bytes not read.
//
// Threads: the user-interface thread calls every method; the probe thread
// owns both sockets while it runs. The destructor stops and joins the thread.

#include "engine/udp/SystemTime.h"
#include "engine/udp/UdpSocket.h"
#include "platform/sync/Event.h"

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace velodar {

// Results of the start-up probe, sent in the login record: reachable, and the
// response time in milliseconds (-1 when unanswered).
extern std::atomic<bool> g_bUdpReachable;
extern std::atomic<int> g_nUdpResponseTime;

class CUdpProbe : public CUdpSocket {
public:
    static constexpr uint32_t kMagic = 7296;
    static constexpr uint16_t kServerPort = 7296;
    static constexpr int kProbeSize = 22;
    static constexpr int kAnswerSize = 26;
    static constexpr int kWaitTimeout = 258;

    CUdpProbe() = default;
    ~CUdpProbe() override;

    // Init() (a missing local address only tells the user) and stores the
    // port to probe (host order). Always 1.
    int SetPort(uint16_t port, IUserQuestions* questions = nullptr);
    // The list server's host (dotted IPv4 or a name) and its probe port.
    void SetServer(const std::string& host, uint16_t port = kServerPort);

    // Starts the probe thread; does nothing while one runs or has not been
    // collected by WaitResult. `ended` (when given) is called on the probe's
    // thread once it has ended, so a caller need not wait for its next look;
    // it must not block, nor call back into this probe.
    void Start(std::function<void()> ended = {});
    // Waits up to `milliseconds` for the thread: 0 once it has ended (its exit
    // code is kept), kWaitTimeout while it still runs.
    int WaitResult(int milliseconds);
    // After WaitResult gave 0: -1 and *answered = 0 when unanswered; else 0,
    // *answered = 1 and *responseMs = the response time.
    int GetResult(int* answered, int* responseMs) const;

    // From a counted answer: the IPv4 address (network order) from which the
    // server saw the probe.
    uint32_t SeenAddress() const { return m_seenAddress; }

private:
    int Run();

    uint16_t m_port = 0;
    std::string m_serverHost = "127.0.0.1";
    uint16_t m_serverPort = kServerPort;

    std::thread m_thread;
    std::function<void()> m_ended;
    CEvent m_finished{true, false};
    std::atomic<bool> m_stop{false};
    int m_exitCode = -1;

    CSystemTime m_sentTime;
    CSystemTime m_arrivalTime;
    uint32_t m_seenAddress = 0;
};

} // namespace velodar

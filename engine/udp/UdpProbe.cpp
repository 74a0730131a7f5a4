/*
 * Runs one reachability probe on its own thread. Start launches Run, which binds the probed port
 * on this object's socket, sends the probe from a second socket and polls for the echoed answer.
 * Run's outcome lands in m_exitCode and m_finished signals the end. WaitResult must see that
 * signal and join the thread before GetResult reads the kept times, and before Start can run
 * again.
 */
#include "engine/udp/UdpProbe.h"

#include "engine/core/EngineTiming.h"
#include "platform/sync/ThreadName.h"

#include <chrono>
#include <cstring>

namespace velodar {

std::atomic<bool> g_bUdpReachable{false};
std::atomic<int> g_nUdpResponseTime{-1};

CUdpProbe::~CUdpProbe() {
    // Run checks m_stop between rounds and between tries, so the join waits for about one receive
    // wait at most.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

int CUdpProbe::SetPort(uint16_t port, IUserQuestions* questions) {
    Init(questions);
    m_port = port;
    return 1;
}

void CUdpProbe::SetServer(const std::string& host, uint16_t port) {
    m_serverHost = host;
    m_serverPort = port;
}

void CUdpProbe::Start(std::function<void()> ended) {
    if (m_thread.joinable())
        return;
    m_stop = false;
    m_finished.Reset();
    m_ended = std::move(ended);
    m_thread = std::thread([this] {
        m_exitCode = Run();
        m_finished.Set();
        if (m_ended)
            m_ended();
    });
}

int CUdpProbe::WaitResult(int milliseconds) {
    if (!m_thread.joinable())
        return 0;
    // A negative time is taken as 0, a mere look. The join after the event collects the thread, so
    // Start may start another.
    if (!m_finished.Wait(std::chrono::milliseconds(milliseconds < 0 ? 0 : milliseconds)))
        return kWaitTimeout;
    m_thread.join();
    return 0;
}

int CUdpProbe::GetResult(int* answered, int* responseMs) const {
    // Only -1 counts as unanswered, and *responseMs is then left as it was.
    if (m_exitCode == -1) {
        *answered = 0;
        return -1;
    }
    *answered = 1;
    *responseMs = ProbeResponseMs(m_sentTime, m_arrivalTime);
    return 0;
}

int CUdpProbe::Run() {
    NameThisThread("udp probe");
    if (!Bind(m_port))
        return -1;

    uint8_t probe[kProbeSize];
    const uint32_t magic = kMagic;
    // Bytes 0-3 hold the magic, low byte first, then come the port and, at offset 6, the send
    // time.
    for (int i = 0; i < 4; ++i)
        probe[i] = static_cast<uint8_t>(magic >> (8 * i));
    probe[4] = static_cast<uint8_t>(m_port & 0xff);
    probe[5] = static_cast<uint8_t>(m_port >> 8);
    m_sentTime = CSystemTime::Now();
    m_sentTime.Encode(probe + 6);

    sockaddr_in server{};
    if (SockResolveIPv4(m_serverHost.c_str(), m_serverPort, &server) != 0)
        return -1;

    CUdpSocket sender;
    if (!sender.Bind(0))
        return -1;
    sender.SetPeer(server);

    const int rounds = g_Timing.probeRounds;
    const int tries = g_Timing.probeReceiveTries;
    const long waitUs = g_Timing.probeWaitMs * 1000L;
    for (int round = 0; round < rounds && !m_stop; ++round) {
        SetNonBlocking(true);
        sender.SetNonBlocking(true);
        // Two copies go out each round, so one lost datagram alone does not cost the round.
        sender.SendTo(probe, sizeof probe);
        sender.SendTo(probe, sizeof probe);
        for (int t = 0; t < tries && !m_stop; ++t) {
            // The wait's result is not read: RecvFrom's length decides, and anything but exactly
            // kAnswerSize bytes just uses up a try.
            WaitReadable(waitUs);
            uint8_t answer[kAnswerSize];
            if (RecvFrom(answer, sizeof answer) != kAnswerSize)
                continue;
            // Only an answer to this very probe counts: it echoes our send time.
            if (std::memcmp(answer + 4, probe + 6, CSystemTime::kWireSize) != 0)
                continue;
            m_arrivalTime = CSystemTime::Now();
            // Bytes 20-23 of the answer, kept in network order as they arrived.
            std::memcpy(&m_seenAddress, answer + 20, 4);
            return 0;
        }
    }
    return -1;
}

} // namespace velodar

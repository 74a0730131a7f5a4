/*
 * Answers UDP probes on a loopback port from one thread. The thread polls the socket together with
 * an eventfd that Stop writes to wake it. Each datagram of the probe size that starts with the
 * probe magic is recorded, and unless the server is silent, answered after the set delay. The
 * answer holds the magic, the echoed time bytes, the sender's IPv4 address and the probed port,
 * padded or cut to the answer length. Any other datagram only counts as ignored. Settings and
 * records share one mutex, whose condition variable wakes probe waiters and ends a delay on Stop.
 */
#include "service/ProbeEcho.h"

#include "service/Wire.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace velodar::testservice {

ProbeEcho::~ProbeEcho() {
    Stop();
}

// A second Start while the thread runs is refused. With port 0 the system picks the port, which
// getsockname reads back.
bool ProbeEcho::Start(uint16_t port) {
    if (m_thread.joinable())
        return false;
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    socklen_t len = sizeof addr;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        close(fd);
        return false;
    }
    int wake = eventfd(0, EFD_CLOEXEC);
    if (wake < 0) {
        close(fd);
        return false;
    }
    m_fd = fd;
    m_wakeFd = wake;
    m_port = ntohs(addr.sin_port);
    m_stopping = false;
    m_thread = std::thread([this] { Loop(); });
    return true;
}

void ProbeEcho::Stop() {
    if (!m_thread.joinable())
        return;
    m_stopping = true;
    uint64_t one = 1;
    // The eventfd write wakes poll; the notify below is needed as well, because a delayed answer
    // waits on m_changed, not in poll.
    [[maybe_unused]] ssize_t n = write(m_wakeFd, &one, sizeof one);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_changed.notify_all(); // ends a delayed answer's wait
    }
    m_thread.join();
    close(m_fd);
    close(m_wakeFd);
    m_fd = m_wakeFd = -1;
}

void ProbeEcho::SetSilent(bool silent) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_silent = silent;
}

void ProbeEcho::SetDelayMs(int ms) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_delayMs = ms;
}

void ProbeEcho::SetAnswerLength(size_t length) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answerLength = length;
}

std::vector<ProbeSeen> ProbeEcho::Probes() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_probes;
}

size_t ProbeEcho::IgnoredDatagrams() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_ignored;
}

bool ProbeEcho::WaitForProbes(size_t count, int timeoutMs) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_probes.size() >= count; });
}

void ProbeEcho::Loop() {
    while (!m_stopping.load()) {
        pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        // A stop request wins over a datagram that arrived at the same moment: the loop ends
        // without reading it.
        if (m_stopping.load() || (fds[1].revents & POLLIN))
            break;
        if (!(fds[0].revents & POLLIN))
            continue;
        uint8_t buffer[512];
        sockaddr_in from{};
        socklen_t len = sizeof from;
        ssize_t n = recvfrom(m_fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0)
            continue;
        // The fields are decoded first but used only once the length equals kProbeSize and the
        // magic matches.
        WireReader r(buffer, static_cast<size_t>(n));
        const uint32_t magic = r.U32();
        const uint16_t probed = r.U16();
        std::vector<uint8_t> time = r.Bytes(16);
        if (static_cast<size_t>(n) != kProbeSize || magic != kProbeMagic) {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_ignored;
            m_changed.notify_all();
            continue;
        }
        ProbeSeen seen;
        seen.probedPort = probed;
        seen.fromPort = ntohs(from.sin_port);
        seen.fromIp = ntohl(from.sin_addr.s_addr);
        seen.time = time;

        bool silent;
        int delayMs;
        size_t length;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            silent = m_silent;
            delayMs = m_delayMs;
            length = m_answerLength;
            seen.answered = !silent;
            m_probes.push_back(seen);
            m_changed.notify_all();
            // wait_for releases the lock during the delay, so the setters and Probes stay usable.
            // Stop's notify ends the delay early, and the answer is then dropped.
            if (!silent && delayMs > 0)
                m_changed.wait_for(lock, std::chrono::milliseconds(delayMs), [this] { return m_stopping.load(); });
        }
        if (silent || m_stopping.load())
            continue;

        WireWriter w;
        w.U32(kProbeMagic);
        w.Bytes(time.data(), time.size());
        w.U8(static_cast<uint8_t>(seen.fromIp >> 24));
        w.U8(static_cast<uint8_t>(seen.fromIp >> 16));
        w.U8(static_cast<uint8_t>(seen.fromIp >> 8));
        w.U8(static_cast<uint8_t>(seen.fromIp));
        w.U16(probed);
        std::vector<uint8_t> answer = w.Take();
        // resize pads the answer with zeros or cuts it to the set length.
        answer.resize(length, 0);

        sockaddr_in to = from;
        // The answer goes to the sender's address but at the probed port, not at the port the
        // probe came from.
        to.sin_port = htons(probed);
        sendto(m_fd, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
}

} // namespace velodar::testservice

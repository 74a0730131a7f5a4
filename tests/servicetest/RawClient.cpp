#include "RawClient.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace velodar::testservice {

namespace {

// Clamps to 0, because a negative poll time-out would mean waiting forever. A past deadline must
// instead give a poll that returns at once.
int RemainingMs(std::chrono::steady_clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

} // namespace

RawClient::~RawClient() {
    Close();
}

// Closes any earlier socket first. When connect fails, the new descriptor stays open until Close
// or the destructor.
bool RawClient::Connect(uint16_t port) {
    Close();
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
        return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    m_closed = false;
    m_pending.clear();
    m_readSizes.clear();
    return connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
}

void RawClient::Close() {
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
}

uint16_t RawClient::LocalPort() const {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len);
    return ntohs(addr.sin_port);
}

// Loops because send may take only part of the bytes, and retries after EINTR. MSG_NOSIGNAL turns
// a write to a closed peer into an error rather than SIGPIPE.
bool RawClient::Send(const std::vector<uint8_t>& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t n = send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

bool RawClient::SendPacket(uint16_t code, const std::vector<uint8_t>& payload) {
    return Send(EncodePacket(code, payload));
}

// A time-out or poll error returns false but leaves the stream open. Only recv returning 0 or an
// error sets m_closed, and after that every further read fails at once.
bool RawClient::ReadMore(int timeoutMs) {
    if (m_closed || m_fd < 0)
        return false;
    pollfd p{m_fd, POLLIN, 0};
    int r = poll(&p, 1, timeoutMs);
    if (r <= 0)
        return false;
    uint8_t buffer[65536];
    ssize_t n = recv(m_fd, buffer, sizeof buffer, 0);
    if (n <= 0) {
        m_closed = true;
        return false;
    }
    // Each entry is the byte count of one recv, so a test can see how the server split its writes.
    m_readSizes.push_back(static_cast<size_t>(n));
    m_pending.insert(m_pending.end(), buffer, buffer + n);
    return true;
}

bool RawClient::RecvExact(size_t count, std::vector<uint8_t>* out, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Each round waits only for the time left, so all the reads together stay within timeoutMs.
    while (m_pending.size() < count)
        if (!ReadMore(RemainingMs(deadline)))
            return false;
    out->assign(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(count));
    // Only the first count bytes are consumed, and the rest stay pending for the next read.
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(count));
    return true;
}

bool RawClient::RecvPacket(Packet* out, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // A fresh assembler parses the pending bytes from the start each round, so the buffer
        // holds the only state between rounds.
        PacketAssembler assembler(0xFFFF);
        assembler.Feed(m_pending.data(), m_pending.size());
        if (assembler.Next(out) == PacketAssembler::Result::Packet) {
            // Removes exactly the packet's header and payload. Bytes of any following packet stay
            // pending.
            m_pending.erase(m_pending.begin(),
                            m_pending.begin() + static_cast<std::ptrdiff_t>(kHeaderSize + out->payload.size()));
            return true;
        }
        if (!ReadMore(RemainingMs(deadline)))
            return false;
    }
}

bool RawClient::RecvPacketWithCode(uint16_t code, Packet* out, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Packets with other codes are consumed and dropped.
    while (RecvPacket(out, RemainingMs(deadline)))
        if (out->code == code)
            return true;
    return false;
}

bool RawClient::WaitClosed(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!m_closed) {
        // Data arriving before the close makes ReadMore return true and is kept. Only a false
        // return with the stream still open, meaning a time-out, ends the wait with false.
        if (!ReadMore(RemainingMs(deadline)) && !m_closed)
            return false;
    }
    return true;
}

} // namespace velodar::testservice

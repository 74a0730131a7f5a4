/*
 * Runs a UDP responder on a loopback port that answers each query passing the length and magic
 * checks with the whole list of answers, one datagram per answer. The constructor binds the socket
 * and starts the thread. The destructor sets the stop flag, joins the thread and only then closes
 * the socket, so the thread never uses a closed descriptor.
 */
#include "ForgedResponder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "LoopbackSocket.h"
#include "WireBytes.h"

namespace velodar::nodetest {
namespace {

using namespace wire;

// The first two bytes of a query and of every reply; incoming queries are checked low byte first.
constexpr std::uint16_t kMagic = 0x7296;
// The 16 query bytes starting at offset 2 are echoed into each reply; a query shorter than 18
// bytes is ignored.
constexpr size_t kTimeOffset = 2;
constexpr size_t kTimeBytes = 16;

} // namespace

ForgedResponder::ForgedResponder(std::string userId, std::vector<CAnswer> answers)
    : m_userId(std::move(userId)), m_answers(std::move(answers)) {
    std::uint16_t port = 0;
    m_socket = BindLoopback(SOCK_DGRAM, &port);
    // When binding fails, no thread starts and the port stays 0.
    if (m_socket < 0)
        return;
    m_port = port;
    m_thread = std::thread([this] { Run(); });
}

ForgedResponder::~ForgedResponder() {
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_socket >= 0)
        ::close(m_socket);
}

void ForgedResponder::Run() {
    std::uint8_t query[1024];
    while (!m_stop.load()) {
        pollfd p{m_socket, POLLIN, 0};
        // The bound only lets the loop see the stop flag.
        if (::poll(&p, 1, 50) <= 0)
            continue;
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const long n = ::recvfrom(m_socket, query, sizeof query, 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n < static_cast<long>(kTimeOffset + kTimeBytes) || query[0] != (kMagic & 0xFF) || query[1] != (kMagic >> 8))
            continue;
        for (const CAnswer& a : m_answers) {
            Bytes b;
            U16(b, kMagic);
            std::string id = m_userId;
            // The user id is padded with zeros or cut to exactly 20 bytes.
            id.resize(20, '\0');
            Text(b, id);
            b.insert(b.end(), query + kTimeOffset, query + kTimeOffset + kTimeBytes);
            U64(b, a.size);
            U16(b, static_cast<std::uint16_t>(a.name.size()));
            U16(b, static_cast<std::uint16_t>(a.path.size()));
            U16(b, static_cast<std::uint16_t>(a.ext.size()));
            U32(b, a.type);
            Text(b, a.name);
            Text(b, a.path);
            Text(b, a.ext);
            long sent;
            // Retries while the send is interrupted or the socket is briefly full, unless
            // stopping; any other failure ends this query's replies early, and the query is still
            // counted as answered.
            do {
                sent = ::sendto(m_socket, b.data(), b.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&from), len);
            } while (sent < 0 && (errno == EINTR || errno == EAGAIN || errno == ENOBUFS) && !m_stop.load());
            if (sent < 0)
                break;
            ++m_sent;
        }
        ++m_answered;
    }
}

} // namespace velodar::nodetest

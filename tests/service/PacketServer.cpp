/*
 * Runs a loopback TCP listener whose accept thread starts one serving thread per connection. Each
 * serving thread feeds a PacketAssembler, records every complete packet in the connection's log
 * under the server lock, and passes it to OnPacket until that returns false, the stream ends or
 * the framing goes bad. Outgoing packets pass the FaultScript under the connection's send lock. A
 * change counter with a condition variable drives the WaitUntil family; it moves on each accept,
 * packet, error, close or derived change. Stop shuts the sockets down to unblock the threads and
 * joins them.
 */
#include "service/PacketServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace velodar::testservice {

namespace {

// Loops until every byte is out and retries on EINTR. MSG_NOSIGNAL makes a send to a closed peer
// fail with an error instead of raising SIGPIPE, and a send of zero bytes also counts as failure.
bool SendAll(int fd, const uint8_t* data, size_t size) {
    size_t sent = 0;
    while (sent < size) {
        ssize_t n = send(fd, data + sent, size - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

PacketServer::~PacketServer() {
    Stop();
}

bool PacketServer::Start(uint16_t port) {
    if (m_running.load())
        return false;
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    // With port 0 the system picks a free port; getsockname reads it back into addr for m_port.
    socklen_t len = sizeof addr;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, SOMAXCONN) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        close(fd);
        return false;
    }
    m_listenFd = fd;
    m_port = ntohs(addr.sin_port);
    m_stopping = false;
    m_running = true;
    m_acceptThread = std::thread([this] { AcceptLoop(); });
    return true;
}

void PacketServer::Stop() {
    // The exchange makes a second Stop, such as the one in the destructor, return at once.
    if (!m_running.exchange(false))
        return;
    m_stopping = true;
    {
        std::lock_guard<std::mutex> lock(m_pauseMutex);
        m_pauseCv.notify_all();
    }
    // Shutting the listening socket down makes the blocked accept4 fail, and m_stopping then ends
    // the loop.
    shutdown(m_listenFd, SHUT_RDWR);
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    close(m_listenFd);
    m_listenFd = -1;

    // The accept thread is already joined, so no thread can be added now. The threads are joined
    // outside the lock because each serving thread takes the server lock while it closes.
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto& [id, conn] : m_conns)
            if (!conn->closed.load())
                shutdown(conn->fd, SHUT_RDWR);
        threads.swap(m_threads);
    }
    for (auto& t : threads)
        t.join();
}

void PacketServer::AcceptLoop() {
    while (!m_stopping.load()) {
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        int fd = accept4(m_listenFd, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (m_stopping.load())
                break;
            continue; // a transient failure (out of descriptors); keep listening
        }
        if (m_stopping.load()) {
            close(fd);
            break;
        }
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

        auto conn = std::make_shared<Conn>();
        conn->fd = fd;
        // The drop rule is taken at accept. With 0 the serving loop never runs, a positive count
        // ends the connection once that many packets are recorded, and a negative value sets no
        // limit.
        conn->dropAfter = m_faults.TakeDropRule();
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
        conn->log.peerAddress = text;
        conn->log.peerIp = ntohl(peer.sin_addr.s_addr);
        conn->log.peerPort = ntohs(peer.sin_port);

        std::lock_guard<std::mutex> lock(m_mutex);
        // IDs count up from 1 and are never reused, since this code never erases entries from
        // m_conns.
        conn->id = m_nextId++;
        conn->log.id = conn->id;
        m_conns[conn->id] = conn;
        ++m_changes;
        m_changed.notify_all();
        m_threads.emplace_back([this, conn] { Serve(conn); });
    }
}

void PacketServer::Serve(std::shared_ptr<Conn> conn) {
    PacketAssembler assembler;
    int count = 0;
    bool go = conn->dropAfter != 0;
    uint8_t buffer[8192];
    while (go && !m_stopping.load()) {
        ssize_t n = recv(conn->fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        assembler.Feed(buffer, static_cast<size_t>(n));
        Packet packet;
        PacketAssembler::Result result;
        while (go && (result = assembler.Next(&packet)) == PacketAssembler::Result::Packet) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                conn->log.received.push_back(packet);
                ++m_changes;
                m_changed.notify_all();
            }
            ++count;
            // The limit is checked after recording, so with dropAfter 2 the second packet is
            // logged but never reaches OnPacket.
            if (conn->dropAfter > 0 && count >= conn->dropAfter) {
                go = false;
                break;
            }
            go = OnPacket(conn->id, packet);
        }
        // Bad framing is acted on only when nothing else ended the connection first.
        if (go && result == PacketAssembler::Result::Bad) {
            RecordError(conn->id, "announced payload length over the limit");
            go = false;
        }
    }
    // OnClosed runs before closed is set and before the descriptor is closed.
    OnClosed(conn->id);
    {
        // Taking the send lock first waits out any write in progress. Once closed is set, Write
        // refuses, so no write uses the descriptor after close.
        std::lock_guard<std::recursive_mutex> sendLock(conn->sendMutex);
        std::lock_guard<std::mutex> lock(m_mutex);
        conn->closed = true;
        conn->log.open = false;
        ++m_changes;
        m_changed.notify_all();
    }
    close(conn->fd);
}

std::shared_ptr<PacketServer::Conn> PacketServer::Find(int connectionId) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_conns.find(connectionId);
    return it == m_conns.end() ? nullptr : it->second;
}

std::vector<ConnectionLog> PacketServer::Connections() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<ConnectionLog> logs;
    for (const auto& [id, conn] : m_conns)
        logs.push_back(conn->log);
    return logs;
}

std::vector<Packet> PacketServer::Received(uint16_t code) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<Packet> packets;
    // Packets come grouped by connection ID, and in arrival order within each connection.
    for (const auto& [id, conn] : m_conns)
        for (const auto& p : conn->log.received)
            if (p.code == code)
                packets.push_back(p);
    return packets;
}

size_t PacketServer::OpenConnectionCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    size_t open = 0;
    for (const auto& [id, conn] : m_conns)
        open += conn->log.open ? 1 : 0;
    return open;
}

bool PacketServer::WaitUntil(const std::function<bool()>& done, int timeoutMs) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // The counter is read before done() is checked, so a change that lands between the check
        // and the wait still ends the wait instead of being slept through.
        uint64_t seen;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            seen = m_changes;
        }
        if (done())
            return true;
        std::unique_lock<std::mutex> lock(m_mutex);
        // At the deadline, done() gets one last check with the lock released.
        if (!m_changed.wait_until(lock, deadline, [&] { return m_changes != seen; })) {
            lock.unlock();
            return done();
        }
    }
}

bool PacketServer::WaitForPackets(uint16_t code, size_t count, int timeoutMs) const {
    return WaitUntil([&] { return Received(code).size() >= count; }, timeoutMs);
}

bool PacketServer::WaitForConnections(size_t accepted, int timeoutMs) const {
    return WaitUntil(
        [&] {
            std::lock_guard<std::mutex> lock(m_mutex);
            return m_conns.size() >= accepted;
        },
        timeoutMs);
}

bool PacketServer::WaitForClosed(int connectionId, int timeoutMs) const {
    return WaitUntil(
        [&] {
            auto conn = Find(connectionId);
            return conn && conn->closed.load();
        },
        timeoutMs);
}

void PacketServer::DropConnection(int connectionId) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_conns.find(connectionId);
    // The descriptor stays valid until `closed` is set under this lock.
    if (it != m_conns.end() && !it->second->closed.load())
        shutdown(it->second->fd, SHUT_RDWR);
}

void PacketServer::DropAll() {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& [id, conn] : m_conns)
        if (!conn->closed.load())
            shutdown(conn->fd, SHUT_RDWR);
}

bool PacketServer::Write(Conn& conn, const std::vector<uint8_t>& bytes, bool split) {
    if (conn.closed.load())
        return false;
    int gapMs = 0;
    // With a segment of 0 the bytes go out in one call. Otherwise they go out in pieces of that
    // size with a pause between them: 10 bytes in segments of 4 go as 4, 4 and 2.
    size_t segment = split ? m_faults.SplitSegment(&gapMs) : 0;
    if (segment == 0)
        return SendAll(conn.fd, bytes.data(), bytes.size());
    for (size_t at = 0; at < bytes.size(); at += segment) {
        if (at > 0)
            Pause(gapMs);
        size_t n = std::min(segment, bytes.size() - at);
        if (!SendAll(conn.fd, bytes.data() + at, n))
            return false;
    }
    return true;
}

bool PacketServer::SendRaw(int connectionId, const std::vector<uint8_t>& bytes) {
    auto conn = Find(connectionId);
    if (!conn)
        return false;
    std::lock_guard<std::recursive_mutex> sendLock(conn->sendMutex);
    return Write(*conn, bytes, false);
}

bool PacketServer::SendPacket(int connectionId, uint16_t code, const std::vector<uint8_t>& payload) {
    auto conn = Find(connectionId);
    if (!conn || conn->closed.load())
        return false;
    FaultScript::Decision decision = m_faults.Decide(code);
    // A withheld packet counts as sent, so the caller gets true though nothing was written.
    if (decision.action == FaultScript::Action::Withhold)
        return true;
    std::vector<uint8_t> wire = EncodePacket(code, payload);
    // The first two bytes of the encoded packet are overwritten with the scripted length, low byte
    // first; 300 becomes 2C 01.
    if (decision.action == FaultScript::Action::Oversize) {
        wire[0] = static_cast<uint8_t>(decision.length & 0xFF);
        wire[1] = static_cast<uint8_t>(decision.length >> 8);
    }

    std::lock_guard<std::recursive_mutex> sendLock(conn->sendMutex);
    // The delay runs under the send lock, so later packets to this connection wait behind it and
    // keep their order.
    if (decision.action == FaultScript::Action::Delay)
        Pause(decision.delayMs);
    // A merge count above 1 starts a run. With 3, this packet and the next two are buffered, and
    // the third call sends all three in one split write. The earlier two calls return true while
    // the connection is open.
    if (conn->mergeLeft == 0) {
        int merge = m_faults.TakeMerge();
        if (merge > 1)
            conn->mergeLeft = merge;
    }
    if (conn->mergeLeft > 0) {
        conn->mergeBuffer.insert(conn->mergeBuffer.end(), wire.begin(), wire.end());
        if (--conn->mergeLeft > 0)
            return !conn->closed.load();
        std::vector<uint8_t> merged;
        merged.swap(conn->mergeBuffer);
        return Write(*conn, merged, true);
    }
    return Write(*conn, wire, true);
}

// The lock is recursive, so the thread holding it can still send to this connection while other
// threads wait.
std::unique_lock<std::recursive_mutex> PacketServer::HoldSends(int connectionId) {
    auto conn = Find(connectionId);
    if (!conn)
        return {};
    // The connection object outlives the hold: m_conns keeps every one.
    return std::unique_lock<std::recursive_mutex>(conn->sendMutex);
}

void PacketServer::SetUser(int connectionId, const std::string& userId) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_conns.find(connectionId);
    if (it != m_conns.end())
        it->second->log.userId = userId;
    ++m_changes;
    m_changed.notify_all();
}

std::string PacketServer::UserOf(int connectionId) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_conns.find(connectionId);
    return it == m_conns.end() ? std::string() : it->second->log.userId;
}

uint32_t PacketServer::PeerIpOf(int connectionId) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_conns.find(connectionId);
    return it == m_conns.end() ? 0 : it->second->log.peerIp;
}

void PacketServer::RecordError(int connectionId, const std::string& error) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_conns.find(connectionId);
    if (it != m_conns.end())
        it->second->log.errors.push_back(error);
    ++m_changes;
    m_changed.notify_all();
}

void PacketServer::NotifyChange() {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_changes;
    m_changed.notify_all();
}

void PacketServer::Pause(int ms) {
    if (ms <= 0)
        return;
    std::unique_lock<std::mutex> lock(m_pauseMutex);
    // The wait ends early once m_stopping is set; Stop notifies under m_pauseMutex, so a pause
    // that is just starting cannot miss it.
    m_pauseCv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stopping.load(); });
}

} // namespace velodar::testservice

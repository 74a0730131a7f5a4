#pragma once
// The common part of the service's TCP servers: listens on 127.0.0.1, runs
// one thread per accepted connection with blocking receives, cuts the stream
// into packets, records every packet per connection, hands each to the
// derived server, and sends answers through the server's FaultScript.
//
// Threads: OnPacket/OnClosed run on the connection's own thread. Every
// public operation may be called from any thread. Stop() (which every
// derived destructor calls) shuts all sockets down and joins every thread.
// Lock order: a connection's send lock, then a derived server's own lock,
// then the server lock; no call out to a derived server and no socket write
// happens under the server lock.

#include "service/FaultScript.h"
#include "service/Framing.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velodar::testservice {

// What the server saw on one connection, as a snapshot.
struct ConnectionLog {
    int id = 0;
    std::string peerAddress;  // dotted IPv4 of the client
    uint32_t peerIp = 0;      // the same, host order (0x7F000001 for 127.0.0.1)
    uint16_t peerPort = 0;    // host order
    std::string userId;       // set by an accepted login, else empty
    std::vector<Packet> received; // every complete packet, in arrival order
    std::vector<std::string> errors; // why the server refused or ended it
    bool open = true;
};

class PacketServer {
public:
    PacketServer() = default;
    virtual ~PacketServer();
    PacketServer(const PacketServer&) = delete;
    PacketServer& operator=(const PacketServer&) = delete;

    // Listens on 127.0.0.1 at `port` (0: any free port). False when it cannot
    // or when it runs already.
    bool Start(uint16_t port = 0);
    void Stop();
    uint16_t Port() const { return m_port.load(); }

    FaultScript& Faults() { return m_faults; }

    std::vector<ConnectionLog> Connections() const;
    // Every packet with this code received on any connection, in arrival order.
    std::vector<Packet> Received(uint16_t code) const;
    size_t OpenConnectionCount() const;

    // Waits up to `timeoutMs` until `done()` is true; it is checked again
    // after every change the server sees (packet, login, accept, close) and
    // is called without any server lock held.
    bool WaitUntil(const std::function<bool()>& done, int timeoutMs) const;
    bool WaitForPackets(uint16_t code, size_t count, int timeoutMs) const;
    bool WaitForConnections(size_t accepted, int timeoutMs) const;
    bool WaitForClosed(int connectionId, int timeoutMs) const;

    // Closes the connection now (the client sees the stream end).
    void DropConnection(int connectionId);
    void DropAll();
    // Writes bytes as they are, past the fault script. False when closed.
    bool SendRaw(int connectionId, const std::vector<uint8_t>& bytes);
    // Sends one packet through the fault script. False when closed or failed.
    bool SendPacket(int connectionId, uint16_t code, const std::vector<uint8_t>& payload);

protected:
    // One complete packet (already recorded). False ends the connection.
    virtual bool OnPacket(int connectionId, const Packet& packet) = 0;
    // The connection has ended; its socket is still held.
    virtual void OnClosed(int /*connectionId*/) {}

    // Holds the connection's writes back while it lives, so a derived server
    // can change its state and send a run of packets before any other
    // thread's packet to that connection. Empty when the connection is unknown.
    std::unique_lock<std::recursive_mutex> HoldSends(int connectionId);
    void SetUser(int connectionId, const std::string& userId);
    std::string UserOf(int connectionId) const;
    uint32_t PeerIpOf(int connectionId) const;
    void RecordError(int connectionId, const std::string& error);
    // Wakes WaitUntil after a change of the derived server's own state.
    void NotifyChange();
    // Waits `ms` unless the server stops first.
    void Pause(int ms);
    bool Stopping() const { return m_stopping.load(); }

private:
    struct Conn {
        int id = 0;
        int fd = -1;
        int dropAfter = -1;
        std::atomic<bool> closed{false}; // set holding both sendMutex and the server lock
        std::recursive_mutex sendMutex;  // serialises writes; guards the merge state below
        std::vector<uint8_t> mergeBuffer;
        int mergeLeft = 0;
        ConnectionLog log;               // guarded by the server lock
    };

    void AcceptLoop();
    void Serve(std::shared_ptr<Conn> conn);
    std::shared_ptr<Conn> Find(int connectionId) const;
    bool Write(Conn& conn, const std::vector<uint8_t>& bytes, bool split); // caller holds sendMutex

    FaultScript m_faults;
    int m_listenFd = -1;
    std::atomic<uint16_t> m_port{0};
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_running{false};
    std::thread m_acceptThread;

    mutable std::mutex m_mutex; // the server lock: protects everything below
    mutable std::condition_variable m_changed;
    uint64_t m_changes = 0;
    int m_nextId = 1;
    std::map<int, std::shared_ptr<Conn>> m_conns;
    std::vector<std::thread> m_threads;

    std::mutex m_pauseMutex; // only for Pause's wait, woken by Stop
    std::condition_variable m_pauseCv;
};

} // namespace velodar::testservice

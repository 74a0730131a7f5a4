/*
 * Shared scaffolding for the browse tests. CRecordingSink turns each browse report into one text
 * line and keeps the session generation beside it under a mutex, and a condition variable lets a
 * test wait for a line that arrives later. CRawPeer listens on a free loopback port, accepts one
 * visitor and sends and receives framed packets through CPacketSocket, or raw bytes for broken
 * input. BrowseTest sets short timing, a private VELODAR_HOME and the sink before attaching the
 * browser, and in TearDown stops the browser before it removes the sink and closes the registry.
 */
#pragma once
// What the browse tests share: a sink that records every browse report as
// one line, and a raw serving peer on 127.0.0.1 that a test scripts packet
// by packet (for hostile and refusing servers).

#include "engine/browse/PeerBrowser.h"
#include "engine/core/EngineTiming.h"
#include "engine/core/EventSink.h"
#include "engine/net/PacketSocket.h"
#include "engine/peer/PeerAnswerCodec.h"
#include "engine/peer/PeerRequestCodec.h"
#include "engine/registry/RegistryRoutines.h"
#include "platform/net/SocketApi.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace velodar::test {

// Each report becomes "kind:fields", e.g. OnBrowseServer(g, "bob", 7) records "server:bob:7" with
// generation g. The entry's eight-value array is not recorded.
class CRecordingSink : public IEventSink {
public:
    // Log lines take Add's default generation of 0.
    void AddLog(const std::string& text, int kind) override { Add("log" + std::to_string(kind) + ":" + text); }
    void OnBrowseConnectedLook(std::uint32_t generation, bool connected) override {
        Add(connected ? "look:on" : "look:off", generation);
    }
    void OnBrowseWelcome(std::uint32_t generation, const std::string& peerId, const std::string& text) override {
        Add("welcome:" + peerId + ":" + text, generation);
    }
    void OnBrowseNoServer(std::uint32_t generation) override { Add("noserver", generation); }
    void OnBrowseServer(std::uint32_t generation, const std::string& peerId, std::uint32_t accountValue) override {
        Add("server:" + peerId + ":" + std::to_string(accountValue), generation);
    }
    void OnBrowsePath(std::uint32_t generation, bool root, const std::string& path) override {
        Add(std::string("path:") + (root ? "root:" : "folder:") + path, generation);
    }
    void OnBrowseShareFolder(std::uint32_t generation, const std::string& name, const std::string& description,
                             int permissions) override {
        Add("share:" + name + "|" + description + "|" + std::to_string(permissions), generation);
    }
    void OnBrowseEntry(std::uint32_t generation, const std::string& name, std::uint64_t size, int type,
                       const std::uint16_t (&)[8]) override {
        Add("entry:" + name + "|" + std::to_string(size) + "|" + std::to_string(type), generation);
    }
    void OnBrowseUploadCounters(std::uint32_t generation, std::uint32_t current, std::uint32_t limit,
                                std::uint32_t speed) override {
        Add("counters:" + std::to_string(current) + "," + std::to_string(limit) + "," + std::to_string(speed),
            generation);
    }
    void OnBrowseSummary(std::uint32_t generation, std::uint32_t files, std::uint32_t folders,
                         std::uint64_t totalSize, const std::string& path) override {
        Add("summary:" + std::to_string(files) + "," + std::to_string(folders) + "," + std::to_string(totalSize) +
                "," + path,
            generation);
    }
    void OnBrowseFolderFile(std::uint32_t generation, std::uint64_t size, const std::string& localFolder,
                            const std::string& path) override {
        Add("file:" + std::to_string(size) + "|" + localFolder + "|" + path, generation);
    }

    void Clear() {
        std::lock_guard lock(m_mutex);
        m_events.clear();
        m_generations.clear();
    }
    // Returns a copy taken under the lock, so callers can scan it without holding the mutex.
    std::vector<std::string> Events() const {
        std::lock_guard lock(m_mutex);
        return m_events;
    }
    bool Has(const std::string& line) const {
        auto e = Events();
        return std::find(e.begin(), e.end(), line) != e.end();
    }
    // Lines that begin with prefix, in order.
    std::vector<std::string> With(const std::string& prefix) const {
        std::vector<std::string> out;
        // rfind(prefix, 0) == 0 checks whether the line starts with prefix.
        for (const std::string& e : Events())
            if (e.rfind(prefix, 0) == 0)
                out.push_back(e);
        return out;
    }
    // Each line of Events() with the session generation it carried; 0 for a
    // log line.
    std::vector<std::pair<std::string, std::uint32_t>> WithGenerations() const {
        std::lock_guard lock(m_mutex);
        std::vector<std::pair<std::string, std::uint32_t>> out;
        for (std::size_t i = 0; i < m_events.size(); ++i)
            out.emplace_back(m_events[i], m_generations[i]);
        return out;
    }
    // Waits (bounded) until the line has been reported.
    bool WaitFor(const std::string& line, int ms = 20000) const {
        // The predicate is checked again after every notify. The call returns false only when the
        // line has still not appeared after ms milliseconds, 20 seconds by default.
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] {
            return std::find(m_events.begin(), m_events.end(), line) != m_events.end();
        });
    }

private:
    // Both vectors grow in one locked step, so m_generations[i] always belongs to m_events[i].
    // Waiters are woken after the lock is released.
    void Add(std::string line, std::uint32_t generation = 0) {
        {
            std::lock_guard lock(m_mutex);
            m_events.push_back(std::move(line));
            m_generations.push_back(generation);
        }
        m_changed.notify_all();
    }

    mutable std::mutex m_mutex; // guards m_events and m_generations
    // Signalled by Add and waited on by WaitFor.
    mutable std::condition_variable m_changed;
    std::vector<std::string> m_events;
    std::vector<std::uint32_t> m_generations; // beside m_events
};

// One scripted serving peer: listens on 127.0.0.1, accepts one visitor and
// speaks raw packets with it.
class CRawPeer {
public:
    // The zeroed address leaves port 0, so the system picks a free loopback port, read back by
    // SockLocalPort. If bind or listen fails, m_port stays 0.
    CRawPeer() {
        m_listener = SockCreate(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int one = 1;
        ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(m_listener, 4) == 0)
            m_port = SockLocalPort(m_listener);
    }
    // Closes the accepted connection before the listener.
    ~CRawPeer() {
        m_conn.Close();
        SockClose(m_listener);
    }

    std::uint16_t Port() const { return m_port; }

    // Waits (bounded) for the visitor.
    bool Accept(int ms = 20000) {
        // A timeout or error from SockWait (a result of 0 or less) means no visitor came.
        if (SockWait(m_listener, POLLIN, ms) <= 0)
            return false;
        SOCKET s = SockAccept(m_listener, nullptr);
        if (s == INVALID_SOCKET)
            return false;
        m_conn.Attach(s);
        // Five-second limits keep a silent or stalled browser from hanging a test's Recv or Send.
        m_conn.SetRecvTimeoutMs(5000);
        m_conn.SetSendTimeoutMs(5000);
        return true;
    }
    // Accepts and reads the hello.
    bool AcceptHello(CPeerHello* hello = nullptr) {
        // Fails when no visitor arrives, no packet comes, the first packet is not PEER_HELLO or
        // its payload does not parse. *hello is written only on success.
        if (!Accept())
            return false;
        auto m = Recv();
        CPeerHello h;
        if (!m || m->code != PEER_HELLO || !ParseHello(m->payload, &h))
            return false;
        if (hello)
            *hello = h;
        return true;
    }
    bool Send(std::uint16_t code, const std::vector<std::uint8_t>& payload) {
        // Frames the payload with its length as a 16-bit value and the code. Any negative
        // SendPacket result counts as failure.
        return m_conn.SendPacket(static_cast<std::uint16_t>(payload.size()), code, payload.data()) >= 0;
    }
    bool Send(const CPeerMessage& m) { return Send(m.code, m.payload); }
    // An empty optional sends nothing and returns false.
    bool Send(const std::optional<CPeerMessage>& m) { return m && Send(*m); }
    bool SendBytes(const std::vector<std::uint8_t>& bytes) {
        // Bypasses packet framing so a test can send malformed data. MSG_NOSIGNAL turns a closed
        // peer into an error instead of a signal. This succeeds only when all bytes go in one
        // call.
        return SockSend(m_conn.Handle(), bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<long>(bytes.size());
    }
    std::optional<CPeerMessage> Recv() {
        // Copies code and payload into a message the caller owns.
        if (m_conn.RecvPacket() < 0)
            return std::nullopt;
        CPeerMessage m;
        m.code = m_conn.RecvCode();
        m.payload.assign(m_conn.RecvPayload(), m_conn.RecvPayload() + m_conn.RecvLength());
        return m;
    }
    // The path of the next list request, or nothing when another message or none came.
    std::optional<std::string> RecvListRequest() {
        auto m = Recv();
        CPeerPathRequest r;
        if (!m || m->code != PEER_LIST_REQUEST || !ParsePathRequest(m->payload, &r))
            return std::nullopt;
        return r.path;
    }
    // True when nothing arrives for that long.
    bool Silent(int ms) { return m_conn.WaitReadableMs(ms) == 0; }
    void Close() { m_conn.Close(); }

private:
    SOCKET m_listener = INVALID_SOCKET;
    std::uint16_t m_port = 0;
    CPacketSocket m_conn;
};

// Sink, timing and a private program folder (so the history value lands in
// a registry file of this case) around every browse test.
class BrowseTest : public ::testing::Test {
protected:
    // The sink is installed before AttachOwner so early reports are recorded. The connect timeout
    // is cut to 2000 ms so refusing peers end fast.
    void SetUp() override {
        g_Timing.Reset();
        g_Timing.browseConnectTimeoutMs = 2000;
        setenv("VELODAR_HOME", home.Str().c_str(), 1);
        SetEventSink(&sink);
        ASSERT_EQ(browser.AttachOwner(), 0);
        browser.SetOwnUserId("me");
    }
    void TearDown() override {
        // Stops the browser first so no report reaches a sink that is being removed, then closes
        // the registry that wrote into this case's home and restores timing.
        browser.Stop();
        SetEventSink(nullptr);
        CRegistry::Instance().Close();
        unsetenv("VELODAR_HOME");
        g_Timing.Reset();
    }

    // The start path must be set before Start. Address and port go in network byte order, and the
    // default path is a single backslash.
    int StartAt(std::uint16_t port, const std::string& peerId = "peer", const std::string& startPath = "\\") {
        browser.SetStartPath(startPath);
        return browser.Start(htonl(INADDR_LOOPBACK), htons(port), peerId.c_str());
    }
    // The session's end as the page sees it.
    bool WaitEnded(const std::string& peerId = "peer") {
        // The end counts only when both the log line of kind 1 naming the peer and "look:off"
        // appear, each within WaitFor's default limit.
        return sink.WaitFor("log1:\"" + peerId + "\"의 서버탐색이 해제되었습니다.") && sink.WaitFor("look:off");
    }

    TempDir home;
    CRecordingSink sink;
    CPeerBrowser browser;
};

} // namespace velodar::test

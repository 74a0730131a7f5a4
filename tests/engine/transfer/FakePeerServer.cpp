/*
 * Runs a loopback peer for transfer tests: the constructor binds a free port and starts a thread
 * that accepts one connection at a time and answers packets as a FakePeerScript says. Each
 * conversation takes its own copy of the script under m_mutex, so SetScript changes only later
 * conversations. What the client sent is added to m_log under the same lock and read back as a
 * copy through Log(). A download can wait on m_release until Release(), and the destructor wakes
 * every blocking wait before it joins the thread.
 */
#include "FakePeerServer.h"

#include "engine/peer/PeerAnswerCodec.h"
#include "engine/peer/PeerRequestCodec.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>

namespace velodar::test {

namespace {

void Send(CPacketSocket& s, const CPeerMessage& m) {
    // The length is the payload size cut to 16 bits, sent with the message's code.
    s.SendPacket(static_cast<std::uint16_t>(m.payload.size()), m.code, m.payload.data());
}

} // namespace

FakePeerServer::FakePeerServer(FakePeerScript script) : m_script(std::move(script)) {
    m_listener.Create(AF_INET, SOCK_STREAM, 0);
    // sin_port stays zero from value-initialisation, so the kernel picks a free port, which
    // getsockname then reads back.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(m_listener.Handle(), reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(m_listener.Handle(), 8);
    socklen_t len = sizeof addr;
    getsockname(m_listener.Handle(), reinterpret_cast<sockaddr*>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    // The thread starts last, after the listener and m_port are ready, because Run uses the
    // listener at once.
    m_thread = std::thread([this] { Run(); });
}

FakePeerServer::~FakePeerServer() {
    // Order matters: m_stop first so the loops see it, Release wakes a held download, and
    // Interrupt unblocks accept. Only then can the thread be joined and the listener closed.
    m_stop = true;
    Release();
    m_listener.Interrupt();
    m_thread.join();
    m_listener.Close();
}

std::uint32_t FakePeerServer::Address() const { return htonl(INADDR_LOOPBACK); }
// m_port is kept in host order and converted here, matching Address.
std::uint16_t FakePeerServer::Port() const { return htons(m_port); }

FakePeerLog FakePeerServer::Log() {
    std::lock_guard lock(m_mutex);
    return m_log;
}

void FakePeerServer::SetScript(const FakePeerScript& script) {
    std::lock_guard lock(m_mutex);
    m_script = script;
}

void FakePeerServer::Release() {
    std::lock_guard lock(m_mutex);
    m_released = true;
    m_release.notify_all();
}

void FakePeerServer::Run() {
    while (!m_stop.load()) {
        const int fd = accept4(m_listener.Handle(), nullptr, nullptr, SOCK_CLOEXEC);
        // A failed accept, including one caused by Interrupt in the destructor, ends the thread.
        if (fd < 0)
            return;
        CPacketSocket client;
        client.Attach(fd);
        // The 5-second receive timeout stops a silent client from holding the single serving
        // thread forever.
        client.SetRecvTimeoutMs(5000);
        Serve(client);
        client.Close();
    }
}

void FakePeerServer::Serve(CPacketSocket& client) {
    // One copy per conversation, so a SetScript during an exchange does not change its answers.
    FakePeerScript script;
    {
        std::lock_guard lock(m_mutex);
        script = m_script;
    }
    // A negative announcedSize means the file's own length: with 10 file bytes and announcedSize
    // 4, the size announced is 4.
    const std::int64_t size =
        script.announcedSize >= 0 ? script.announcedSize : static_cast<std::int64_t>(script.fileBytes.size());
    while (!m_stop.load() && client.RecvPacket() > 0) {
        const PeerPayload payload(client.RecvPayload(), client.RecvLength());
        switch (client.RecvCode()) {
        case PEER_HELLO: {
            CPeerHello hello;
            ParseHello(payload, &hello);
            {
                std::lock_guard lock(m_mutex);
                ++m_log.hellos;
                m_log.helloType = hello.type;
            }
            // Status 0 accepts with fixed values; any other status is sent back as a refusal.
            Send(client, script.helloStatus == 0 ? BuildHelloAccepted(7, "hi") : BuildHelloRefused(script.helloStatus));
            if (script.stallAfterHello) {
                // After the hello, packets are read and ignored until the client closes, the
                // timeout ends the read, or the server stops.
                while (!m_stop.load() && client.RecvPacket() > 0) {
                }
                return;
            }
            break;
        }
        case PEER_FILE_INFO_REQUEST:
        case PEER_UPLOAD_REQUEST: {
            CPeerPathRequest request;
            ParsePathRequest(payload, &request);
            {
                std::lock_guard lock(m_mutex);
                m_log.paths.push_back(request.path);
            }
            // A file-info request is answered fileInfoRepeats times, zero included; an upload
            // request gets one answer with uploadHave as the offset.
            if (client.RecvCode() == PEER_FILE_INFO_REQUEST)
                for (int i = 0; i < script.fileInfoRepeats; ++i)
                    Send(client, BuildFileInfo({script.fileInfoStatus, static_cast<std::uint64_t>(size),
                                                script.permissions}));
            else
                Send(client, BuildUploadAnswer({0, script.uploadHave}));
            break;
        }
        case PEER_DOWNLOAD_REQUEST: {
            CPeerDownloadRequest request;
            ParseDownloadRequest(payload, &request);
            {
                std::lock_guard lock(m_mutex);
                m_log.offsets.push_back(request.offset);
                m_log.tickets.push_back(request.ticket);
            }
            Send(client, BuildDownloadAnswer(script.downloadStatus));
            // A refused download ends the conversation right after the answer.
            if (script.downloadStatus != 0)
                return;
            if (script.holdData) {
                std::unique_lock lock(m_mutex);
                // m_released is never reset, so after the first Release every later held download
                // goes straight through.
                m_release.wait(lock, [this] { return m_released; });
            }
            std::size_t pos = static_cast<std::size_t>(request.offset);
            // Bytes are sent from the requested offset up to the smaller of the file and the
            // announced size, shortened further by cutAfter: 10 file bytes, offset 4 and cutAfter
            // 3 send bytes 4 to 6.
            std::size_t end = std::min(script.fileBytes.size(), static_cast<std::size_t>(std::max<std::int64_t>(size, 0)));
            if (script.cutAfter >= 0)
                end = std::min(end, pos + static_cast<std::size_t>(script.cutAfter));
            if (pos < end)
                client.SendAll(script.fileBytes.data() + pos, static_cast<int>(end - pos));
            // Extra bytes beyond the announced size: the client must not write them.
            if (script.announcedSize >= 0 && script.cutAfter < 0)
                client.SendAll("EXTRA", 5);
            // Shutting down only the sending side marks the end of the data; draining until the
            // client closes lets it finish reading before this side closes.
            shutdown(client.Handle(), SHUT_WR);
            char drain[256];
            while (client.Recv(drain, sizeof drain) > 0) {
            }
            return;
        }
        case PEER_UPLOAD_START: {
            CPeerUploadStart start;
            ParseUploadStart(payload, &start);
            {
                std::lock_guard lock(m_mutex);
                m_log.uploadSize = start.size;
                m_log.uploadPath = start.path;
            }
            Send(client, BuildUploadStartAnswer({0, script.uploadHave}));
            std::string received;
            char buffer[16384];
            // Only the bytes after the answered offset are expected: a 100-byte upload with
            // uploadHave 40 waits for 60 bytes or for the stream to end.
            std::uint64_t want = start.size - script.uploadHave;
            while (received.size() < want) {
                const int n = client.Recv(buffer, sizeof buffer);
                if (n <= 0)
                    break;
                received.append(buffer, static_cast<std::size_t>(n));
            }
            // Whatever arrived, complete or not, is recorded before the conversation ends.
            std::lock_guard lock(m_mutex);
            m_log.uploaded = received;
            return;
        }
        default:
            break;
        }
    }
}

} // namespace velodar::test

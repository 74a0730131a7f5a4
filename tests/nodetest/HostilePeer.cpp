/*
 * Serves browse sessions on a loopback TCP port with listings and folder-file records whose names
 * or target folders step out of their folder, beside a few plain ones. The builders below encode
 * each reply payload, and Conversation adds a send helper to the packet socket. Run accepts one
 * connection at a time, and Serve answers it until the visitor closes, an error occurs or the
 * object stops. The destructor shuts the listener down before joining so that a waiting loop
 * wakes.
 */
#include "HostilePeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine/net/PacketSocket.h"
#include "engine/peer/PeerProtocol.h"
#include "engine/peer/PeerRequestCodec.h"
#include "LoopbackSocket.h"
#include "WireBytes.h"

namespace velodar::nodetest {
namespace {

using namespace wire;

// Hello answer payload: the status byte followed by four and then two zero bytes.
Bytes HelloAnswer(std::uint8_t status) {
    Bytes b{status};
    U32(b, 0);
    U16(b, 0);
    return b;
}
// List header: root flag, path length and path; a root header carries three extra zero bytes after
// the path.
Bytes Header(bool root, const std::string& path) {
    Bytes b{static_cast<std::uint8_t>(root ? 1 : 0)};
    U16(b, static_cast<std::uint16_t>(path.size()));
    Text(b, path);
    if (root)
        b.insert(b.end(), 3, 0);
    return b;
}
// Shared-folder record: name length, a zero 16-bit field, the permission byte, four zero bytes and
// then the name.
Bytes Share(const std::string& name, std::uint8_t perm) {
    Bytes b;
    U16(b, static_cast<std::uint16_t>(name.size()));
    U16(b, 0);
    b.push_back(perm);
    b.insert(b.end(), 4, 0);
    Text(b, name);
    return b;
}
// Folder entry: name length, size, sixteen zero bytes, the type byte and the name.
Bytes Entry(const std::string& name, std::uint8_t type, std::uint64_t size) {
    Bytes b;
    U16(b, static_cast<std::uint16_t>(name.size()));
    U64(b, size);
    b.insert(b.end(), 16, 0);
    b.push_back(type);
    Text(b, name);
    return b;
}
// Summary with a leading zero byte, fixed counts 6 and 1 and a total of 30; the flood listing
// below sends far more records than this summary announces.
Bytes Summary(const std::string& path) {
    Bytes b{0};
    U32(b, 6);
    U32(b, 1);
    U64(b, 30);
    U16(b, static_cast<std::uint16_t>(path.size()));
    Text(b, path);
    return b;
}
// Folder-file record of size 5: the local folder and path lengths first, then both texts.
Bytes FolderFile(const std::string& local, const std::string& path) {
    Bytes b;
    U64(b, 5);
    U16(b, static_cast<std::uint16_t>(local.size()));
    U16(b, static_cast<std::uint16_t>(path.size()));
    Text(b, local);
    Text(b, path);
    return b;
}
// Server status payload of three 32-bit values: 1, 2 and 3.
Bytes Status() {
    Bytes b;
    U32(b, 1);
    U32(b, 2);
    U32(b, 3);
    return b;
}

class Conversation : public CPacketSocket {
public:
    // Returns whether SendPacket reported no error; the length is passed as 16 bits, which every
    // payload built here fits.
    bool Send(std::uint16_t code, const Bytes& payload) {
        return SendPacket(static_cast<std::uint16_t>(payload.size()), code, payload.data()) >= 0;
    }
};

} // namespace

HostilePeer::HostilePeer() {
    std::uint16_t port = 0;
    m_listener = BindLoopback(SOCK_STREAM, &port);
    if (m_listener < 0 || ::listen(m_listener, 4) != 0)
        return;
    m_port = port;
    m_thread = std::thread([this] { Run(); });
}

HostilePeer::~HostilePeer() {
    m_stop = true;
    // Shutting down before the join wakes the listener, so Run's next poll or accept returns and
    // sees the stop flag.
    if (m_listener >= 0)
        ::shutdown(m_listener, SHUT_RDWR);
    if (m_thread.joinable())
        m_thread.join();
    if (m_listener >= 0)
        ::close(m_listener);
}

void HostilePeer::Run() {
    while (!m_stop.load()) {
        pollfd p{m_listener, POLLIN, 0};
        // The bound only lets the loop see the stop flag.
        if (::poll(&p, 1, 50) <= 0)
            continue;
        // Serve runs on this thread, so a second visitor waits in the backlog of 4 until the first
        // conversation ends.
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        ++m_conversations;
        Serve(fd);
    }
}

void HostilePeer::Serve(int fd) {
    Conversation c;
    c.Attach(fd);
    // Two-second bounds keep a silent or stuck visitor from holding the thread indefinitely.
    c.SetRecvTimeoutMs(2000);
    c.SetSendTimeoutMs(2000);
    CPeerHello hello;
    if (c.RecvPacket() < 0 || c.RecvCode() != PEER_HELLO ||
        !ParseHello(PeerPayload(c.RecvPayload(), c.RecvLength()), &hello)) {
        c.Close();
        return;
    }
    // Only a browse hello is accepted; any other session type gets a denied answer, and the
    // connection closes.
    if (hello.type != PEER_SESSION_BROWSE) {
        c.Send(PEER_HELLO_ANSWER, HelloAnswer(PEER_DENIED));
        c.Close();
        return;
    }
    c.Send(PEER_HELLO_ANSWER, HelloAnswer(PEER_OK));
    // Requests until the visitor goes (or stays silent past the stop).
    while (!m_stop.load()) {
        // The bound only lets the loop see the stop flag.
        const int ready = c.WaitReadableMs(50);
        // Zero means the 50 ms wait passed with no data; the loop rechecks the stop flag and waits
        // again.
        if (ready == 0)
            continue;
        if (ready < 0 || c.RecvPacket() < 0)
            break;
        const PeerPayload payload(c.RecvPayload(), c.RecvLength());
        CPeerPathRequest request;
        CPeerFolderListingRequest listing;
        switch (c.RecvCode()) {
        case PEER_LIST_REQUEST:
            if (!ParsePathRequest(payload, &request))
                break;
            // The root path gets a root header and a single share "s" with permission 3. Every
            // other path gets five entries of size 5, four of which name a parent, an absolute
            // path or a drive.
            if (request.path == "\\") {
                c.Send(PEER_LIST_HEADER, Header(true, "\\"));
                c.Send(PEER_SHARED_FOLDER, Share("s", 3));
            } else {
                c.Send(PEER_LIST_HEADER, Header(false, request.path));
                for (const char* name : {"..\\..\\x", "/etc/x", "C:\\x", "..", "ok.bin"})
                    c.Send(PEER_FOLDER_ENTRY, Entry(name, PEER_ENTRY_FILE, 5));
            }
            break;
        case PEER_STATUS_REQUEST:
            c.Send(PEER_SERVER_STATUS, Status());
            break;
        case PEER_SUMMARY_REQUEST:
            if (ParsePathRequest(payload, &request))
                c.Send(PEER_FOLDER_SUMMARY, Summary(request.path));
            break;
        case PEER_FOLDER_LISTING_REQUEST:
            if (!ParseFolderListingRequest(payload, &listing))
                break;
            // A listing path containing "flood" gets 3000 records. When i%500 is 7 the record
            // points under \other, and when it is 9 it uses the local folder "elsewhere"; so i=7
            // and i=507 are stray, while i=8 gives path\f8.
            if (listing.path.find("flood") != std::string::npos) {
                // Far more records than the summary's six, most of them
                // in order, a few naming other folders.
                for (int i = 0; i < 3000; ++i) {
                    const std::string n = std::to_string(i);
                    if (i % 500 == 7)
                        c.Send(PEER_FOLDER_FILE, FolderFile(listing.localName, "\\other\\o" + n));
                    else if (i % 500 == 9)
                        c.Send(PEER_FOLDER_FILE, FolderFile("elsewhere", listing.path + "\\e" + n));
                    else
                        c.Send(PEER_FOLDER_FILE, FolderFile(listing.localName, listing.path + "\\f" + n));
                }
                break;
            }
            // Seven records: one plain file, then local folders or paths that climb, are absolute
            // or carry a drive.
            for (const auto& [local, path] : std::vector<std::pair<std::string, std::string>>{
                     {listing.localName, listing.path + "\\fine.bin"},
                     {"..\\..\\out", listing.path + "\\y"},
                     {listing.localName + "\\..\\..", listing.path + "\\u"},
                     {"C:\\evil", listing.path + "\\w"},
                     {"/tmp/evil", listing.path + "\\v"},
                     {listing.localName, listing.path + "\\..\\..\\..\\z"},
                     {listing.localName, "/etc/passwd"}})
                c.Send(PEER_FOLDER_FILE, FolderFile(local, path));
            break;
        default:
            break;
        }
    }
    // Closing here ends the conversation; Run then polls for the next visitor.
    c.Close();
}

} // namespace velodar::nodetest

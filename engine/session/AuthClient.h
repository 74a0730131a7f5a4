#pragma once
// The one-shot client of the authentication server, which runs on the cash
// server's host: before a paid download the downloading side names the owner
// of the file server and the cost, and gets a status, a 64-bit payment
// ticket and a value, which travel on in the download request.
//
// Threads: Request, Reply and Obtain are serialised by the client's lock, so
// two threads may share a client; in the program each transfer worker owns
// one. Blocking: Open waits up to g_Timing.authConnectTimeoutMs, Reply up to
// g_Timing.authReplyTimeoutMs; Interrupt (any thread) cuts both short.

#include <cstdint>
#include <mutex>

#include "engine/net/PacketSocket.h"

namespace velodar {

// The answer of the authentication server.
struct CAuthAnswer {
    std::uint8_t status = 0; // 0..127 granted; 128..255 (negative) refused
    std::uint64_t ticket = 0;
    std::uint32_t value = 0;

    bool Granted() const { return static_cast<std::int8_t>(status) >= 0; }
};

class CAuthClient : public CPacketSocket {
public:
    // The authentication server's port on the cash server's host.
    static constexpr std::uint16_t kPort = 7296;

    // Closes any previous connection and connects. 0 or -1.
    int Open(const char* host, std::uint16_t port = kPort);

    // The ticket request: own ID, own password as typed, the file server
    // owner's ID and the points the download will cost. 1 when sent, 0 when
    // not (also for a text that has no CP949 form).
    int Request(const char* ownId, const char* ownPassword, const char* peerId, std::uint32_t points);

    // Waits for the answer. 1 with the fields filled; 0 on time-out, receive
    // failure, another code or an answer shorter than its 13 bytes (whatever
    // follows them is ignored).
    int Reply(std::uint8_t* status, std::uint64_t* ticket, std::uint32_t* value);

    // The whole conversation: Open, Request, Reply, Close. 1 with the answer
    // in *out (granted or refused), 0 when any step failed: then the user is
    // told ServiceFailureText().
    int Obtain(const char* host, std::uint16_t port, const char* ownId, const char* ownPassword,
               const char* peerId, std::uint32_t points, CAuthAnswer* out);

    // What the user is told when the conversation failed.
    static const char* ServiceFailureText();
    // What the user is told about a refusal status; "" for a status that
    // refuses without a text of its own (and for a granted one).
    static const char* RefusalText(std::uint8_t status);

private:
    std::recursive_mutex m_lock; // one request and its reply at a time
};

} // namespace velodar

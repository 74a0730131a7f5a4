/*
 * Runs the one-shot ticket exchange with the authentication server over the packet socket base.
 * Request packs three fixed CP949 text fields and the points into a 56-byte payload, and Reply
 * waits for a 13-byte little-endian answer and parses it. Obtain runs Open, Request and Reply in
 * that order and closes in every case. The lock is recursive, so Obtain can hold it while Request
 * and Reply take it again. RefusalText maps the refusal statuses that have a message of their own.
 */
#include "engine/session/AuthClient.h"

#include <array>

#include "engine/core/EngineTiming.h"
#include "platform/text/Cp949.h"

namespace velodar {

namespace {

constexpr std::uint16_t kCodeTicketRequest = 1001;
constexpr std::uint16_t kCodeTicketAnswer = 1002;

constexpr std::size_t kIdField = 20;
constexpr std::size_t kPasswordField = 12;
// Own ID, own password, owner's ID, u32 points.
constexpr std::size_t kRequestSize = kIdField + kPasswordField + kIdField + 4;
// i8 status, u64 ticket, u32 value.
constexpr int kAnswerSize = 13;

// Refusal statuses with a text of their own.
constexpr std::uint8_t kStatusNoPoints = 252;   // -4
constexpr std::uint8_t kStatusDbFailure1 = 254; // -2
constexpr std::uint8_t kStatusDbFailure2 = 255; // -1

// Little-endian read: the last byte is shifted in first, so bytes 01 02 read as 0x0201.
std::uint64_t ReadLe(const std::uint8_t* p, int bytes) {
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

} // namespace

int CAuthClient::Open(const char* host, std::uint16_t port) {
    return ConnectTcpMs(host, port, g_Timing.authConnectTimeoutMs.load());
}

int CAuthClient::Request(const char* ownId, const char* ownPassword, const char* peerId, std::uint32_t points) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    std::array<std::uint8_t, kRequestSize> payload{};
    char* text = reinterpret_cast<char*>(payload.data());
    // A negative result from any PutFixedField returns 0 before anything is sent; a null text goes
    // as an empty field.
    if (PutFixedField(text, kIdField, ownId ? ownId : "") < 0 ||
        PutFixedField(text + kIdField, kPasswordField, ownPassword ? ownPassword : "") < 0 ||
        PutFixedField(text + kIdField + kPasswordField, kIdField, peerId ? peerId : "") < 0)
        return 0;
    // The points fill the last four bytes, offsets 52..55, low byte first.
    for (int i = 0; i < 4; ++i)
        payload[kRequestSize - 4 + i] = static_cast<std::uint8_t>(points >> (8 * i));
    return SendPacket(static_cast<std::uint16_t>(payload.size()), kCodeTicketRequest, payload.data()) > 0 ? 1 : 0;
}

int CAuthClient::Reply(std::uint8_t* status, std::uint64_t* ticket, std::uint32_t* value) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!WaitReadableMs(g_Timing.authReplyTimeoutMs.load()))
        return 0;
    if (RecvPacket() < 0 || RecvCode() != kCodeTicketAnswer)
        return 0;
    // A cut answer would read as "granted, ticket 0": not an answer at all.
    if (RecvLength() < kAnswerSize)
        return 0;
    const std::uint8_t* p = RecvPayload();
    // Answer layout: status at byte 0, ticket at bytes 1..8, value at bytes 9..12, both numbers
    // little-endian; a null out-pointer just skips its field.
    if (status)
        *status = p[0];
    if (ticket)
        *ticket = ReadLe(p + 1, 8);
    if (value)
        *value = static_cast<std::uint32_t>(ReadLe(p + 9, 4));
    return 1;
}

int CAuthClient::Obtain(const char* host, std::uint16_t port, const char* ownId, const char* ownPassword,
                        const char* peerId, std::uint32_t points, CAuthAnswer* out) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    CAuthAnswer answer;
    // Short-circuit order: Request runs only after Open returned 0, and Reply only after the
    // request was sent.
    const bool ok = Open(host, port) == 0 && Request(ownId, ownPassword, peerId, points) == 1 &&
                    Reply(&answer.status, &answer.ticket, &answer.value) == 1;
    // Close runs whether or not the steps succeeded, so a failed exchange leaves no connection
    // open.
    Close();
    if (!ok)
        return 0;
    // On failure *out is left untouched.
    if (out)
        *out = answer;
    return 1;
}

const char* CAuthClient::ServiceFailureText() {
    return "인증서버(AS)의 서비스 장애입니다.";
}

const char* CAuthClient::RefusalText(std::uint8_t status) {
    switch (status) {
    case kStatusNoPoints:
        return "포인트가 모자랍니다.";
    case kStatusDbFailure1:
    case kStatusDbFailure2:
        return "인증서버(AS)의 DB서비스 장애입니다.";
    default:
        return "";
    }
}

} // namespace velodar

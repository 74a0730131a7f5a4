#pragma once
// Whole packets over a blocking conversation. The send and receive buffers
// are laid out as on the wire; after a successful RecvPacket the receive
// buffer holds the packet unscrambled until the next RecvPacket.
//
// Threads: no lock; one thread uses an object at a time (Interrupt aside).
// Blocking: RecvPacket waits as RecvAll does; a caller that must not wait
// long calls WaitReadable first.

#include <array>
#include <cstdint>

#include "engine/net/Packet.h"
#include "engine/net/TcpSocket.h"

namespace velodar {

class CPacketSocket : public CTcpSocket {
public:
    // Builds, scrambles and sends one packet. Returns length + 4 or -1
    // (send failure, length above 16380, no payload for a non-zero length).
    int SendPacket(std::uint16_t length, std::uint16_t code, const void* payload);

    // Receives one whole packet and unscrambles it. Returns length + 4, or
    // -1 on a short read, a closed connection or a length above 16380; after
    // a failure the buffer reads as an empty packet, never a partial one, and
    // the conversation is not resynchronised (the caller ends it).
    int RecvPacket();

    std::uint16_t RecvLength() const { return ReadU16(m_recv.data()); }
    std::uint16_t RecvCode() const { return ReadU16(m_recv.data() + 2); }
    const std::uint8_t* RecvPayload() const { return m_recv.data() + kPacketHeaderSize; }
    // The whole received packet, header first.
    const std::uint8_t* RecvBuffer() const { return m_recv.data(); }

private:
    using Buffer = std::array<std::uint8_t, kPacketHeaderSize + kMaxPacketPayload>;
    Buffer m_send{};
    Buffer m_recv{};
};

} // namespace velodar

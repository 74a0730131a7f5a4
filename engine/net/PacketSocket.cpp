/*
 * Moves whole packets through fixed buffers. SendPacket builds and scrambles the packet in m_send
 * and sends all of it; RecvPacket reads the length first, then the code and payload together, and
 * unscrambles them in place.
 */
#include "engine/net/PacketSocket.h"

#include <cstring>

namespace velodar {

int CPacketSocket::SendPacket(std::uint16_t length, std::uint16_t code, const void* payload) {
    if (length > kMaxPacketPayload || (length > 0 && !payload))
        return -1;
    WriteU16(m_send.data(), length);
    WriteU16(m_send.data() + 2, code);
    if (length > 0)
        std::memcpy(m_send.data() + kPacketHeaderSize, payload, length);
    ScramblePacket(m_send.data());
    return SendAll(m_send.data(), length + kPacketHeaderSize);
}

int CPacketSocket::RecvPacket() {
    if (RecvAll(m_recv.data(), 2) != 2) {
        m_recv[0] = m_recv[1] = 0;
        return -1;
    }
    const int length = ReadU16(m_recv.data());
    // length + 2 covers the code and the payload: length 10 reads 12 more bytes and returns 14.
    if (length <= kMaxPacketPayload && RecvAll(m_recv.data() + 2, length + 2) == length + 2) {
        UnscramblePacket(m_recv.data());
        return length + kPacketHeaderSize;
    }
    WriteU16(m_recv.data(), 0);
    WriteU16(m_recv.data() + 2, 0);
    return -1;
}

} // namespace velodar

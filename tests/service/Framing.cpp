/*
 * Encodes and decodes the service's packets. EncodePacket lays out the header and payload and
 * scrambles them. PacketAssembler collects incoming bytes, cuts whole packets off the front and
 * unscrambles each with the same ScrambleWire, which undoes itself. The assembler keeps one
 * growing buffer with a read offset, and empties it once everything buffered has been handed out.
 */
#include "service/Framing.h"

#include <algorithm>

namespace velodar::testservice {

void ScrambleWire(uint8_t* wire, size_t size) {
    if (size < 2)
        return;
    // The key is the low length byte, which is never scrambled, so the receiver reads the same key
    // before undoing the transform.
    const uint8_t key = wire[0];
    // The code is XORed with the key sign-extended to 16 bits: a key of 0x80
    // or more inverts the code's high byte too.
    const uint8_t high = key >= 0x80 ? 0xFF : 0x00;
    if (size > 2)
        wire[2] ^= key;
    if (size > 3)
        wire[3] ^= high;
    // The payload end comes from the unscrambled length bytes. For example, length 5 gives key
    // 0x05 and high byte 0x00. Code 2001 (0x07D1) then goes out as 0xD4 0x07, and a payload byte
    // 0x00 goes out as 0xFA.
    const size_t length = static_cast<size_t>(wire[0]) | (static_cast<size_t>(wire[1]) << 8);
    const size_t end = std::min(size, kHeaderSize + length);
    for (size_t i = kHeaderSize; i < end; ++i)
        wire[i] = static_cast<uint8_t>(~(wire[i] ^ key));
}

std::vector<uint8_t> EncodePacket(uint16_t code, const uint8_t* payload, size_t length) {
    std::vector<uint8_t> wire(kHeaderSize + length);
    wire[0] = static_cast<uint8_t>(length & 0xFF);
    wire[1] = static_cast<uint8_t>((length >> 8) & 0xFF);
    wire[2] = static_cast<uint8_t>(code & 0xFF);
    wire[3] = static_cast<uint8_t>(code >> 8);
    if (length)
        std::copy(payload, payload + length, wire.begin() + kHeaderSize);
    ScrambleWire(wire.data(), wire.size());
    return wire;
}

std::vector<uint8_t> EncodePacket(uint16_t code, const std::vector<uint8_t>& payload) {
    return EncodePacket(code, payload.data(), payload.size());
}

void PacketAssembler::Feed(const uint8_t* data, size_t size) {
    // The buffer is reset only when everything in it was handed out, so the bytes of a partial
    // packet are kept for the next call.
    if (m_offset > 0 && m_offset == m_buffer.size()) {
        m_buffer.clear();
        m_offset = 0;
    }
    m_buffer.insert(m_buffer.end(), data, data + size);
}

PacketAssembler::Result PacketAssembler::Next(Packet* out) {
    if (m_bad)
        return Result::Bad;
    const size_t avail = m_buffer.size() - m_offset;
    if (avail < 2)
        return Result::NeedMore;
    const uint8_t* p = m_buffer.data() + m_offset;
    const size_t length = static_cast<size_t>(p[0]) | (static_cast<size_t>(p[1]) << 8);
    // Checked before waiting for the body, so a hostile length never makes
    // the service buffer more than one packet's worth.
    if (length > m_maxPayload) {
        m_bad = true;
        return Result::Bad;
    }
    // Nothing is consumed while the body is incomplete. The next Feed appends to the buffer and
    // Next retries from the same offset.
    if (avail < kHeaderSize + length)
        return Result::NeedMore;
    // The bytes are copied before unscrambling, so the buffer still holds them as received.
    std::vector<uint8_t> wire(p, p + kHeaderSize + length);
    ScrambleWire(wire.data(), wire.size());
    out->code = static_cast<uint16_t>(wire[2] | (wire[3] << 8));
    out->payload.assign(wire.begin() + kHeaderSize, wire.end());
    m_offset += kHeaderSize + length;
    if (m_offset == m_buffer.size()) {
        m_buffer.clear();
        m_offset = 0;
    }
    return Result::Packet;
}

} // namespace velodar::testservice

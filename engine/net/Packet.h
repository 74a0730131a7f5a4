#pragma once
// The packet format of every TCP conversation: a 4-byte header (u16 payload
// length in the clear, u16 message code) and the payload, both integers
// little-endian. Code and payload travel scrambled by a keyless byte
// transform whose only input is the low byte of the length.

#include <cstdint>

namespace velodar {

// Header bytes in front of every payload: length, then code.
inline constexpr int kPacketHeaderSize = 4;
// A sender never puts more payload than this into one packet, and the
// blocking receiver refuses anything longer.
inline constexpr int kMaxPacketPayload = 16380;
// The non-blocking session receiver tolerates two bytes more; its buffer is
// sized for it, so a longer length is a broken stream, not a big packet.
inline constexpr int kMaxBufferedPayload = 16382;

inline std::uint16_t ReadU16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline void WriteU16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v & 0xFF);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

// Scrambles a packet laid out as on the wire, in place. With k the low byte
// of the length, the code is XORed with k sign-extended to 16 bits and each
// payload byte b becomes NOT(b XOR k); the length stays as it is.
// The caller guarantees that the buffer holds 4 + length bytes.
void ScramblePacket(std::uint8_t* packet);

// The same transform: it is its own inverse.
void UnscramblePacket(std::uint8_t* packet);

} // namespace velodar

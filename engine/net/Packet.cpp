/*
 * Applies one scrambling transform in both directions. XOR with a fixed key and NOT each undo
 * themselves, and the length that yields the key is left untouched, so a second pass restores the
 * packet.
 */
#include "engine/net/Packet.h"

namespace velodar {

void ScramblePacket(std::uint8_t* packet) {
    const std::uint16_t length = ReadU16(packet);
    const std::uint8_t k = static_cast<std::uint8_t>(length & 0xFF);
    // Sign extension of k: k 0x05 gives 0x0005, k 0x90 gives 0xFF90.
    const std::uint16_t codeKey = k < 0x80 ? k : static_cast<std::uint16_t>(0xFF00 | k);
    WriteU16(packet + 2, static_cast<std::uint16_t>(ReadU16(packet + 2) ^ codeKey));
    std::uint8_t* payload = packet + kPacketHeaderSize;
    for (int i = 0; i < length; ++i)
        payload[i] = static_cast<std::uint8_t>(~(payload[i] ^ k));
}

void UnscramblePacket(std::uint8_t* packet) {
    ScramblePacket(packet);
}

} // namespace velodar

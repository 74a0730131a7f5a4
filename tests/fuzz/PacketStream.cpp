/*
 * Turns plain packets into the stream a session reads. ScrambledStream copies the input and
 * scrambles each whole packet in place, hopping from header to header by the u16 payload length.
 * PlainPacket and Concat build seed streams.
 */
#include "PacketStream.h"

#include "engine/net/Packet.h"

namespace velodar::fuzz {

Bytes ScrambledStream(Input plain) {
    Bytes out(plain.begin(), plain.end());
    std::size_t at = 0;
    while (out.size() - at >= static_cast<std::size_t>(kPacketHeaderSize)) {
        const std::size_t whole = kPacketHeaderSize + ReadU16(out.data() + at);
        if (out.size() - at < whole)
            break;
        // The length was read before this call changes the header, so the hop uses the plain
        // value.
        ScramblePacket(out.data() + at);
        at += whole;
    }
    return out;
}

Bytes PlainPacket(std::uint16_t code, const Bytes& payload) {
    Bytes out(kPacketHeaderSize);
    WriteU16(out.data(), static_cast<std::uint16_t>(payload.size()));
    WriteU16(out.data() + 2, code);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

Bytes Concat(const std::vector<Bytes>& parts) {
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

} // namespace velodar::fuzz

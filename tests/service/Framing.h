#pragma once
// The service's own packet framing: a 4-byte header (u16 length in the clear,
// u16 code) and the payload, code and payload scrambled with a transform
// keyed by the low byte of the length. Written apart from the program's own
// framing on purpose, so that a fault shared by both cannot hide; the tests
// pin it to fixed byte vectors. No locks, no state: safe from any thread.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velodar::testservice {

// A sender never puts more than this into one packet; the service refuses
// a longer announced length from a client as a broken stream.
constexpr size_t kMaxPayload = 16380;
constexpr size_t kHeaderSize = 4;

struct Packet {
    uint16_t code = 0;
    std::vector<uint8_t> payload;
};

// Applies the transform in place to `size` bytes laid out as on the wire.
// The transform is its own inverse. Fewer bytes than the header announces
// are scrambled as far as they go (a truncated packet for fault tests).
void ScrambleWire(uint8_t* wire, size_t size);

// The whole scrambled packet as it goes on the wire. The payload is not
// limited here, so fault scripts can build what a client must refuse.
std::vector<uint8_t> EncodePacket(uint16_t code, const uint8_t* payload, size_t length);
std::vector<uint8_t> EncodePacket(uint16_t code, const std::vector<uint8_t>& payload);

// Cuts a byte stream into packets. Feed whatever arrived; Next() hands out
// complete packets one at a time, unscrambled.
class PacketAssembler {
public:
    enum class Result { Packet, NeedMore, Bad };

    explicit PacketAssembler(size_t maxPayload = kMaxPayload) : m_maxPayload(maxPayload) {}

    void Feed(const uint8_t* data, size_t size);
    // Bad once an announced length exceeds the limit; stays Bad afterwards.
    Result Next(Packet* out);
    size_t Buffered() const { return m_buffer.size() - m_offset; }

private:
    size_t m_maxPayload;
    std::vector<uint8_t> m_buffer;
    size_t m_offset = 0; // bytes at the front already handed out
    bool m_bad = false;
};

} // namespace velodar::testservice

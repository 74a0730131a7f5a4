#pragma once
// A bare TCP client for the service's tests: writes the bytes it is given
// and reads with bounded waits, remembering the size of every read so a
// test can see how the server cut its writes.

#include "service/Framing.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velodar::testservice {

class RawClient {
public:
    RawClient() = default;
    ~RawClient();
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool Connect(uint16_t port);
    void Close();
    bool Send(const std::vector<uint8_t>& bytes);
    bool SendPacket(uint16_t code, const std::vector<uint8_t>& payload);

    // Exactly `count` bytes within `timeoutMs`; false on time-out or close.
    bool RecvExact(size_t count, std::vector<uint8_t>* out, int timeoutMs = 20000);
    // One whole packet, unscrambled (no length limit, so an over-long
    // announced length is seen as a length, not refused).
    bool RecvPacket(Packet* out, int timeoutMs = 20000);
    // Receives until `code` arrives, skipping others; false on time-out.
    bool RecvPacketWithCode(uint16_t code, Packet* out, int timeoutMs = 20000);
    // True when the server ends the stream within `timeoutMs` (bytes that
    // arrive before are kept for later reads).
    bool WaitClosed(int timeoutMs = 20000);

    const std::vector<size_t>& ReadSizes() const { return m_readSizes; }
    uint16_t LocalPort() const;

private:
    // One recv into the pending bytes; false on time-out, error or close.
    bool ReadMore(int timeoutMs);

    int m_fd = -1;
    bool m_closed = false;
    std::vector<uint8_t> m_pending;
    std::vector<size_t> m_readSizes;
};

} // namespace velodar::testservice

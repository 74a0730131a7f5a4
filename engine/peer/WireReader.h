#pragma once
// Reads the little-endian fields of one received payload. Every read checks
// the bytes left first; a read past the end reads nothing, returns zero and
// sets the failure flag, which then stays set, so a decoder may read a whole
// layout and check Failed() once at the end without ever touching a byte
// beyond the payload. No state beyond the view; not shared between threads.

#include <cstddef>
#include <cstdint>
#include <span>

namespace velodar {

class CWireReader {
public:
    explicit CWireReader(std::span<const std::uint8_t> data) : m_data(data) {}

    std::uint8_t U8();
    std::int8_t I8();
    std::uint16_t U16();
    std::int16_t I16();
    std::uint32_t U32();
    std::uint64_t U64();

    // The next n bytes, or an empty view (and the failure flag) when fewer
    // are left. The view points into the payload.
    std::span<const std::uint8_t> Bytes(std::size_t n);
    void Skip(std::size_t n);

    bool Failed() const { return m_failed; }
    std::size_t Remaining() const { return m_failed ? 0 : m_data.size() - m_pos; }
    std::size_t Position() const { return m_pos; }

private:
    // True (and the bytes consumed) when n bytes are left; else fails.
    bool Take(std::size_t n, const std::uint8_t** at);

    std::span<const std::uint8_t> m_data;
    std::size_t m_pos = 0;
    bool m_failed = false;
};

} // namespace velodar

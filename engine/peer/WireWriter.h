#pragma once
// Appends little-endian fields to a payload being built. The builders check
// every length against its limit before they write, so the writer itself
// only appends. Not shared between threads.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace velodar {

class CWireWriter {
public:
    void U8(std::uint8_t v) { m_out.push_back(v); }
    void I8(std::int8_t v) { U8(static_cast<std::uint8_t>(v)); }
    void U16(std::uint16_t v);
    void I16(std::int16_t v) { U16(static_cast<std::uint16_t>(v)); }
    void U32(std::uint32_t v);
    void U64(std::uint64_t v);
    void Bytes(std::string_view bytes);
    void Zeros(std::size_t n) { m_out.insert(m_out.end(), n, 0); }

    std::size_t Size() const { return m_out.size(); }
    // Gives the payload away; the writer is empty afterwards.
    std::vector<std::uint8_t> Take() { return std::move(m_out); }

private:
    std::vector<std::uint8_t> m_out;
};

} // namespace velodar

/*
 * Every read goes through Take, which checks the bytes left and advances the position. The number
 * readers build little-endian values from the bytes Take returns, and give zero when it fails.
 */
#include "engine/peer/WireReader.h"

namespace velodar {

bool CWireReader::Take(std::size_t n, const std::uint8_t** at) {
    // The test is n > size - pos rather than pos + n > size. pos never exceeds size, so the
    // subtraction cannot wrap, while the sum could overflow for a huge n.
    if (m_failed || n > m_data.size() - m_pos) {
        m_failed = true;
        return false;
    }
    *at = m_data.data() + m_pos;
    m_pos += n;
    return true;
}

std::uint8_t CWireReader::U8() {
    const std::uint8_t* p = nullptr;
    return Take(1, &p) ? p[0] : 0;
}

std::int8_t CWireReader::I8() {
    return static_cast<std::int8_t>(U8());
}

std::uint16_t CWireReader::U16() {
    const std::uint8_t* p = nullptr;
    if (!Take(2, &p))
        return 0;
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::int16_t CWireReader::I16() {
    return static_cast<std::int16_t>(U16());
}

std::uint32_t CWireReader::U32() {
    const std::uint8_t* p = nullptr;
    if (!Take(4, &p))
        return 0;
    std::uint32_t v = 0;
    // The loop runs from the last byte down, so the last byte ends in the top bits: bytes 01 02 03
    // 04 give 0x04030201.
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

std::uint64_t CWireReader::U64() {
    const std::uint8_t* p = nullptr;
    if (!Take(8, &p))
        return 0;
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

std::span<const std::uint8_t> CWireReader::Bytes(std::size_t n) {
    const std::uint8_t* p = nullptr;
    if (!Take(n, &p))
        return {};
    return {p, n};
}

// Skipping past the end sets the failure flag the same way a read does.
void CWireReader::Skip(std::size_t n) {
    const std::uint8_t* p = nullptr;
    Take(n, &p);
}

} // namespace velodar

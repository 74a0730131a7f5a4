/*
 * Writes integers least-significant byte first and fixed-width text fields, appending to the
 * writer's vector. The reader walks a borrowed buffer, and every typed read gets its bytes and
 * bounds check from Take.
 */
#include "service/Wire.h"

#include <algorithm>
#include <cstring>

namespace velodar::testservice {

void WireWriter::U16(uint16_t v) {
    U8(static_cast<uint8_t>(v));
    U8(static_cast<uint8_t>(v >> 8));
}

// For example, 0x12345678 becomes 78 56 34 12.
void WireWriter::U32(uint32_t v) {
    for (int i = 0; i < 4; ++i)
        U8(static_cast<uint8_t>(v >> (8 * i)));
}

void WireWriter::U64(uint64_t v) {
    for (int i = 0; i < 8; ++i)
        U8(static_cast<uint8_t>(v >> (8 * i)));
}

void WireWriter::Text(const std::string& text, size_t width) {
    const size_t n = std::min(text.size(), width);
    m_bytes.insert(m_bytes.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
    Zeros(width - n);
}

const uint8_t* WireReader::Take(size_t count) {
    // Comparing against the remaining count avoids overflow in m_pos + count. Once m_failed is
    // set, even reads that would fit fail, and each failed read yields 0 or an empty value.
    if (m_failed || m_size - m_pos < count) {
        m_failed = true;
        return nullptr;
    }
    const uint8_t* p = m_data + m_pos;
    m_pos += count;
    return p;
}

uint8_t WireReader::U8() {
    const uint8_t* p = Take(1);
    return p ? p[0] : 0;
}

uint16_t WireReader::U16() {
    const uint8_t* p = Take(2);
    return p ? static_cast<uint16_t>(p[0] | (p[1] << 8)) : 0;
}

uint32_t WireReader::U32() {
    const uint8_t* p = Take(4);
    if (!p)
        return 0;
    uint32_t v = 0;
    // Starts from the last byte so that p[0] ends up lowest, mirroring WireWriter::U32.
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

uint64_t WireReader::U64() {
    const uint8_t* p = Take(8);
    if (!p)
        return 0;
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

std::string WireReader::Text(size_t width) {
    const uint8_t* p = Take(width);
    if (!p)
        return {};
    // A field with no zero byte was filled by its text, so all width bytes are kept.
    const void* zero = std::memchr(p, 0, width);
    const size_t n = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - p) : width;
    return std::string(reinterpret_cast<const char*>(p), n);
}

std::vector<uint8_t> WireReader::Bytes(size_t count) {
    const uint8_t* p = Take(count);
    return p ? std::vector<uint8_t>(p, p + count) : std::vector<uint8_t>();
}

} // namespace velodar::testservice

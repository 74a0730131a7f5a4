/*
 * Appends integers least significant byte first and raw bytes unchanged. Nothing here checks
 * sizes.
 */
#include "engine/peer/WireWriter.h"

namespace velodar {

void CWireWriter::U16(std::uint16_t v) {
    m_out.push_back(static_cast<std::uint8_t>(v));
    m_out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void CWireWriter::U32(std::uint32_t v) {
    // The shift by 8*i picks byte i, so 0x04030201 goes out as 01 02 03 04.
    for (int i = 0; i < 4; ++i)
        m_out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void CWireWriter::U64(std::uint64_t v) {
    for (int i = 0; i < 8; ++i)
        m_out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void CWireWriter::Bytes(std::string_view bytes) {
    m_out.insert(m_out.end(), bytes.begin(), bytes.end());
}

} // namespace velodar

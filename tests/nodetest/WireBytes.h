#pragma once
// Little-endian fields written by hand, for the raw peers of the node tests
// (a file server, a search responder): their bytes are built apart from the
// engine's encoders, so a fault shared with them cannot hide.

#include <cstdint>
#include <string>
#include <vector>

namespace velodar::nodetest::wire {

using Bytes = std::vector<std::uint8_t>;

inline void U16(Bytes& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void U32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
inline void U64(Bytes& b, std::uint64_t v) {
    for (int i = 0; i < 8; ++i)
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
inline void Text(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }

} // namespace velodar::nodetest::wire

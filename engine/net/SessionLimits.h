#pragma once
// Limits of the texts a central session keeps for its current start.

#include <cstddef>
#include <string>

namespace velodar {

// Server host: a dotted address or a name.
inline constexpr std::size_t kMaxHostLength = 256;
// The login name and password travel in fixed fields of these sizes.
inline constexpr std::size_t kMaxUserIdLength = 20;
inline constexpr std::size_t kMaxPasswordLength = 12;

// The text cut to at most max bytes; a null pointer gives "".
inline std::string CutText(const char* text, std::size_t max) {
    if (!text)
        return {};
    std::string s(text);
    if (s.size() > max)
        s.resize(max);
    return s;
}

} // namespace velodar

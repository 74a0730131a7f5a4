#pragma once
// Limits of the texts a central session keeps for its current start.

#include <cstddef>
#include <string>

#include "platform/text/Cp949.h"

namespace velodar {

// Server host: a dotted address or a name.
inline constexpr std::size_t kMaxHostLength = 256;
// The login name and password travel in fixed fields of these sizes
// (CP949 bytes).
inline constexpr std::size_t kMaxUserIdLength = 20;
inline constexpr std::size_t kMaxPasswordLength = 12;

// The UTF-8 text cut to what fits max CP949 bytes, never inside a
// character (the fixed wire fields count CP949 bytes); a null pointer
// gives "".
inline std::string CutText(const char* text, std::size_t max) {
    if (!text)
        return {};
    return TruncateCp949(text, max);
}

} // namespace velodar

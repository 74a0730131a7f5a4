#include "platform/text/Utf8Cut.h"

namespace velodar {

std::size_t Utf8CutLength(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes)
        return text.size();
    std::size_t cut = maxBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return cut;
}

std::string CutUtf8(std::string_view text, std::size_t maxBytes) {
    return std::string(text.substr(0, Utf8CutLength(text, maxBytes)));
}

} // namespace velodar

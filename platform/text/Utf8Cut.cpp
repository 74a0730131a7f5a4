#include "platform/text/Utf8Cut.h"

#include "platform/text/Cp949.h"

#include <algorithm>

namespace velodar {

namespace {

// Bytes of the UTF-8 sequence that this byte begins (1 for a byte that
// begins none, so a stray byte is stepped over as a character of its own).
std::size_t SequenceBytes(unsigned char lead) {
    if (lead < 0xC0)
        return 1;
    if (lead < 0xE0)
        return 2;
    if (lead < 0xF0)
        return 3;
    return lead < 0xF8 ? 4 : 1;
}

} // namespace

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

std::size_t WireCutLength(std::string_view text, std::size_t maxBytes) {
    // No character takes more on the wire than in UTF-8.
    if (text.size() <= maxBytes)
        return text.size();
    const int whole = Cp949Length(text);
    if (whole >= 0 && static_cast<std::size_t>(whole) <= maxBytes)
        return text.size();
    std::size_t pos = 0;
    std::size_t used = 0;
    while (pos < text.size()) {
        const std::size_t length =
            std::min(SequenceBytes(static_cast<unsigned char>(text[pos])), text.size() - pos);
        std::size_t bytes = length;
        if (length > 1) {
            const int cp949 = Cp949Length(text.substr(pos, length));
            if (cp949 >= 0)
                bytes = static_cast<std::size_t>(cp949);
        }
        if (used + bytes > maxBytes)
            break;
        used += bytes;
        pos += length;
    }
    return pos;
}

std::string CutWireText(std::string_view text, std::size_t maxBytes) {
    return std::string(text.substr(0, WireCutLength(text, maxBytes)));
}

} // namespace velodar

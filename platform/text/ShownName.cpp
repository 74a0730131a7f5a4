/*
 * Builds the shown form of a UTF-8 text by decoding it one code point at a time. Each byte that
 * starts no well-formed sequence, and each code point that IsMarkedInShownName picks, becomes one
 * mark. Every other sequence is copied through unchanged.
 */
#include "platform/text/ShownName.h"

namespace velodar {

namespace {

// The length of the UTF-8 sequence at `at` and its code point; 0 when the
// bytes there are no well-formed sequence.
std::size_t DecodeOne(std::string_view text, std::size_t at, char32_t* out) {
    const auto b0 = static_cast<unsigned char>(text[at]);
    if (b0 < 0x80) {
        *out = b0;
        return 1;
    }
    std::size_t length = 0;
    char32_t c = 0;
    char32_t least = 0;
    if ((b0 & 0xE0) == 0xC0) {
        length = 2;
        c = b0 & 0x1F;
        least = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        length = 3;
        c = b0 & 0x0F;
        least = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        length = 4;
        c = b0 & 0x07;
        least = 0x10000;
    } else {
        return 0;
    }
    if (at + length > text.size())
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const auto b = static_cast<unsigned char>(text[at + i]);
        if ((b & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (b & 0x3F);
    }
    // Rejects overlong forms, surrogates and values past U+10FFFF; e.g. C0 80 decodes to 0, below
    // the least of 0x80, so it is refused.
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    *out = c;
    return length;
}

} // namespace

bool IsMarkedInShownName(char32_t c, bool keepLineBreaks) {
    if (keepLineBreaks && (c == U'\n' || c == U'\r' || c == U'\t'))
        return false;
    // The ranges covered are C0, DEL with C1, and the bidirectional and separator code points.
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
           (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x206F);
}

std::string ShownName(std::string_view utf8, bool keepLineBreaks) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size();) {
        char32_t c = 0;
        const std::size_t length = DecodeOne(utf8, at, &c);
        // Only one byte is stepped over, so E2 41 shows as the mark followed by "A", and the "A"
        // is not lost.
        if (length == 0) {
            out += kShownNameMark;
            ++at;
            continue;
        }
        if (IsMarkedInShownName(c, keepLineBreaks))
            out += kShownNameMark;
        else
            out.append(utf8.substr(at, length));
        at += length;
    }
    return out;
}

} // namespace velodar

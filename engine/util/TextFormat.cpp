/*
 * Formats error codes, durations and grouped numbers as text. Each C-buffer form builds the
 * std::string result first and hands it to CopyToBuffer, so trimming and termination happen in one
 * place.
 */
#include "engine/util/TextFormat.h"
#include "platform/text/Utf8Cut.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <netdb.h>

namespace velodar {

size_t CopyToBuffer(std::string_view text, char* buffer, size_t bufferSize) {
    if (!buffer || bufferSize == 0)
        return 0;
    // Leaves one byte for the terminator, so n is at most bufferSize - 1, and n never cuts into
    // the middle of a UTF-8 character.
    const size_t n = Utf8CutLength(text, bufferSize - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return n;
}

std::string FormatNetError(int code) {
    const char* text = nullptr;
    char buf[256];
    if (code >= 0) {
        // glibc's strerrordesc_np gives null for an errno it does not know; that case yields an
        // empty text instead of a generic "Unknown error N" line.
        if (!strerrordesc_np(code))
            return std::string();
        text = strerror_r(code, buf, sizeof buf); // the translated text when a locale is set
    } else {
        text = gai_strerror(code);
        // The text that gai_strerror gives for INT_MIN serves as the library's wording for an
        // unrecognised code, so a code with that same text counts as unknown.
        if (!text || std::strcmp(text, gai_strerror(INT_MIN)) == 0)
            return std::string();
    }
    if (!text)
        return std::string();
    std::string s(text);
    // When there is no CR or LF, find_first_of returns npos and substr keeps the whole text.
    return s.substr(0, s.find_first_of("\r\n"));
}

int FormatNetError(int code, char* buffer, size_t bufferSize) {
    std::string text = FormatNetError(code);
    if (text.empty())
        return 0;
    CopyToBuffer(text, buffer, bufferSize);
    return 1;
}

std::string FormatDuration(int64_t seconds) {
    if (seconds < 0)
        seconds = 0;
    long long hours = seconds / 3600;
    int minutes = static_cast<int>(seconds / 60 % 60);
    int secs = static_cast<int>(seconds % 60);
    char prefix[32] = "";
    // For 360000 s: hours = 100, which is past 99, so the prefix is "4일 " and hours becomes 100 %
    // 24 = 4, giving "4일 04:00:00".
    if (hours > 99) {
        std::snprintf(prefix, sizeof prefix, "%lld일 ", hours / 24);
        hours %= 24;
    }
    char out[64];
    std::snprintf(out, sizeof out, "%s%02lld:%02d:%02d", prefix, hours, minutes, secs);
    return out;
}

void FormatDuration(int64_t seconds, char* buffer, size_t bufferSize) {
    CopyToBuffer(FormatDuration(seconds), buffer, bufferSize);
}

std::string FormatNumber(int64_t value) {
    // Through the unsigned magnitude, so the smallest value has one too.
    uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    std::string digits = std::to_string(magnitude);
    std::string out;
    if (value < 0)
        out += '-';
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before digit i when the count of digits from i to the end is a multiple of
        // three: for "1234", i = 1 leaves 3 digits, giving "1,234".
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

} // namespace velodar

#include "platform/text/WireLength.h"

#include <algorithm>

#include "platform/text/Cp949.h"

namespace velodar {
namespace {

// Length in bytes of the UTF-8 character that starts with this byte.
size_t Utf8Length(unsigned char lead) {
    if (lead < 0x80)
        return 1;
    if ((lead & 0xE0) == 0xC0)
        return 2;
    if ((lead & 0xF0) == 0xE0)
        return 3;
    if ((lead & 0xF8) == 0xF0)
        return 4;
    return 1;
}

} // namespace

int WireBytes(const std::string& utf8) {
    const int n = Cp949Length(utf8);
    return n >= 0 ? n : static_cast<int>(utf8.size());
}

std::string LimitWireBytes(const std::string& utf8, int maxBytes) {
    std::string out;
    int used = 0;
    for (size_t i = 0; i < utf8.size();) {
        const size_t len = std::min(Utf8Length(static_cast<unsigned char>(utf8[i])), utf8.size() - i);
        const std::string ch = utf8.substr(i, len);
        const int n = Cp949Length(ch);
        const int bytes = n >= 0 ? n : static_cast<int>(len);
        if (used + bytes > maxBytes)
            break;
        out += ch;
        used += bytes;
        i += len;
    }
    return out;
}

} // namespace velodar

/*
 * Counts and cuts texts by their wire bytes, using Cp949Length and CutWireText.
 */
#include "platform/text/WireLength.h"

#include "platform/text/Cp949.h"
#include "platform/text/Utf8Cut.h"

namespace velodar {

int WireBytes(const std::string& utf8) {
    const int n = Cp949Length(utf8);
    return n >= 0 ? n : static_cast<int>(utf8.size());
}

std::string LimitWireBytes(const std::string& utf8, int maxBytes) {
    // A zero or negative limit gives an empty text.
    return maxBytes <= 0 ? std::string() : CutWireText(utf8, static_cast<std::size_t>(maxBytes));
}

} // namespace velodar

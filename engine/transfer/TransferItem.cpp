#include "engine/transfer/TransferItem.h"

#include "platform/text/Cp949.h"

namespace velodar {

std::string CutUtf8(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes)
        return std::string(text);
    std::size_t end = maxBytes;
    // Step back over continuation bytes so no character is cut in half.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return std::string(text.substr(0, end));
}

std::string CutUserId(std::string_view userId) {
    if (Cp949Length(userId) < 0)
        return CutUtf8(userId, kTransferUserIdBytes);
    return TruncateCp949(userId, kTransferUserIdBytes);
}

} // namespace velodar

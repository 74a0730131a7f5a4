#include "engine/transfer/TransferItem.h"

#include "platform/text/Cp949.h"

namespace velodar {

std::string CutUserId(std::string_view userId) {
    if (Cp949Length(userId) < 0)
        return CutUtf8(userId, kTransferUserIdBytes);
    return TruncateCp949(userId, kTransferUserIdBytes);
}

} // namespace velodar

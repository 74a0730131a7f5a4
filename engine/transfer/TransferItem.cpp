/*
 * Builds the path a job asks the peer for, and cuts user IDs to the wire's byte bound.
 */
#include "engine/transfer/TransferItem.h"

#include "platform/text/Cp949.h"

namespace velodar {

std::string RemoteRequestPath(int mode, std::string_view remoteFolder, std::string_view name) {
    // Uploads split on '/', downloads on '\'; e.g. "sub\a.txt" under "\pub" gives "\pub\a.txt".
    const std::size_t cut = name.rfind(mode == TRANSFER_UPLOAD ? '/' : '\\');
    std::string path(remoteFolder);
    path += '\\';
    path += cut == std::string_view::npos ? name : name.substr(cut + 1);
    return path;
}

std::string CutUserId(std::string_view userId) {
    if (Cp949Length(userId) < 0)
        return CutUtf8(userId, kTransferUserIdBytes);
    return TruncateCp949(userId, kTransferUserIdBytes);
}

} // namespace velodar

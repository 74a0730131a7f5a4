#include "NameChecks.h"

#include "FuzzSupport.h"

#include "engine/fileserver/SharePath.h"

#include <algorithm>
#include <string>
#include <vector>

namespace velodar::fuzz {
namespace {

void CheckPart(const std::string& part) {
    FUZZ_CHECK(IsValidVirtualName(part));
    FUZZ_CHECK(part != ".." && part != "." && part.find_first_of("/\\:") == std::string::npos);
    FUZZ_CHECK(std::none_of(part.begin(), part.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }));
}

} // namespace

bool PeerNameHolds(std::string_view text, EPeerName form) {
    std::vector<std::string> parts;
    if (!SplitPeerName(text, form, &parts)) {
        FUZZ_CHECK(parts.empty());
        return false;
    }
    for (const std::string& part : parts)
        CheckPart(part);
    if (form != EPeerName::RemoteFolder)
        FUZZ_CHECK(!parts.empty());
    return true;
}

bool SharePathHolds(std::string_view path) {
    std::string folder, subPath;
    std::vector<std::string> parts;
    const int kind = SplitSharePath(path, &folder, &subPath, &parts);
    if (kind == SHARE_PATH_INVALID)
        return false;
    FUZZ_CHECK(kind == SHARE_PATH_ROOT || kind == SHARE_PATH_FOLDER || kind == SHARE_PATH_FOLDER_SUB);
    // The folder's name is only looked up among the shares' own names, so
    // it is not held to the name rule; it is one component all the same.
    FUZZ_CHECK(folder.find('\\') == std::string::npos);
    for (const std::string& part : parts)
        CheckPart(part);
    if (kind == SHARE_PATH_FOLDER_SUB)
        FUZZ_CHECK(!parts.empty());
    return true;
}

} // namespace velodar::fuzz

/*
 * Picks the documents folder from an absolute XDG_DOCUMENTS_DIR, else HOME, else /tmp, trims
 * trailing slashes and tries to create it.
 */
#include "engine/store/DocumentsFolder.h"

#include <cstdlib>
#include <filesystem>

namespace velodar {

std::string GetDocumentsFolder() {
    std::string folder;
    const char* docs = std::getenv("XDG_DOCUMENTS_DIR");
    if (docs && *docs == '/') {
        folder = docs;
    } else {
        const char* home = std::getenv("HOME");
        folder = std::string(home && *home ? home : "/tmp") + "/Documents";
    }
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    std::error_code ec;
    // Creation errors are ignored; the path is returned either way.
    std::filesystem::create_directories(folder, ec);
    return folder;
}

} // namespace velodar

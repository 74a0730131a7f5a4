/*
 * Implements the bounded collection of one folder listing. Begin trims both folders and forgets
 * earlier records. Add keeps a record only while a listing is active and under the count, with a
 * remote path strictly below the listed folder and a local folder at or below the target, and
 * turns it into a download item. Finish closes the listing, logs the dropped count once and hands
 * the items over.
 */
#include "engine/transfer/FolderListing.h"

#include "engine/core/EventSink.h"

namespace velodar {

namespace {

// A path without its trailing separators ("\a\b\" is "\a\b").
std::string Trimmed(std::string path) {
    // At least one character always stays, so a lone "\" is kept as it is.
    while (path.size() > 1 && (path.back() == '\\' || path.back() == '/'))
        path.pop_back();
    return path;
}

// Whether `path` is `folder` itself (when allowed) or lies below it.
bool Below(const std::string& path, const std::string& folder, bool itself) {
    if (path == folder)
        return itself;
    // Needs a backslash right after the folder's text and at least one character after it, so
    // "\a\bc" is not below "\a\b".
    return path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 &&
           path[folder.size()] == '\\';
}

} // namespace

void CFolderListing::Begin(const std::string& folder, const std::string& target, std::uint32_t maxFiles) {
    m_active = true;
    m_folder = Trimmed(folder);
    m_target = Trimmed(target);
    m_maxFiles = maxFiles;
    m_dropped = 0;
    m_files.clear();
}

bool CFolderListing::Add(std::uint64_t size, const std::string& localFolder, const std::string& remotePath) {
    if (!m_active)
        return false;
    const std::size_t cut = remotePath.rfind('\\');
    // A record is dropped when it comes past the count, when its remote path has no backslash or
    // ends in one, when it lies outside either folder, or when its size exceeds INT64_MAX.
    const bool fits = m_files.size() < m_maxFiles && cut != std::string::npos && cut + 1 < remotePath.size() &&
                      Below(remotePath, m_folder, false) && Below(Trimmed(localFolder), m_target, true) &&
                      size <= static_cast<std::uint64_t>(INT64_MAX);
    if (!fits) {
        ++m_dropped;
        return false;
    }
    CFolderDownloadFile file;
    file.remoteFolder = remotePath.substr(0, cut);
    // Local folder "music\live\" with remote "\a\live\x.mp3" gives the name "music\live\x.mp3" and
    // the remote folder "\a\live".
    file.name = Trimmed(localFolder) + "\\" + remotePath.substr(cut + 1);
    file.size = static_cast<std::int64_t>(size);
    m_files.push_back(std::move(file));
    return true;
}

std::vector<CFolderDownloadFile> CFolderListing::Finish() {
    if (!m_active)
        return {};
    m_active = false;
    // One warning line covers the whole listing, however many records were dropped.
    if (m_dropped > 0)
        EventSink().AddLog("'" + m_folder + "' 폴더 목록에서 " + std::to_string(m_dropped) +
                               "개의 항목은 요청한 폴더나 개수를 벗어나 받지 않습니다.",
                           LOG_WARNING);
    std::vector<CFolderDownloadFile> files;
    // Swapping hands over the items without copying them and leaves m_files empty for the next
    // Begin.
    files.swap(m_files);
    return files;
}

} // namespace velodar

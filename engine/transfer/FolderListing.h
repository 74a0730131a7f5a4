#pragma once
// Collects the records of one folder listing for a folder download, within
// its bounds: at most the file count the folder summary announced, only
// files under the requested folder, only targets inside the folder the user
// chose. No message ends a listing; the caller ends it (the count reached,
// the answer to a request sent right after the listing's, or the end of the
// session) and queues what Finish hands over in one request, so the rows go
// in one transaction. What was dropped is told in one log line.
//
// No locking: one thread (the one that receives the browse reports) uses it.

#include "engine/transfer/TransferManager.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velodar {

class CFolderListing {
public:
    // A new listing of the peer's `folder` into the local `target` folder;
    // `maxFiles` is the summary's count. Forgets a listing not finished.
    void Begin(const std::string& folder, const std::string& target, std::uint32_t maxFiles);
    bool Active() const { return m_active; }
    // One folder-file record: false when it is dropped (or no listing runs).
    bool Add(std::uint64_t size, const std::string& localFolder, const std::string& remotePath);
    // Every announced file is there: the listing can end now.
    bool Full() const { return m_active && m_files.size() >= m_maxFiles; }
    // Ends the listing and hands over its files; logs one line when records
    // were dropped. Empty when no listing ran.
    std::vector<CFolderDownloadFile> Finish();
    std::size_t Dropped() const { return m_dropped; }
    const std::string& Folder() const { return m_folder; }
    const std::string& Target() const { return m_target; }

private:
    bool m_active = false;
    std::string m_folder;
    std::string m_target;
    std::size_t m_maxFiles = 0;
    std::size_t m_dropped = 0;
    std::vector<CFolderDownloadFile> m_files;
};

} // namespace velodar

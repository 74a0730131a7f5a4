#pragma once
// One queued transfer and the transfer states, shared by the queues, the
// worker, the transfer list and the transfer pages.
//
// Threads: the queue's lock guards the state, the status text, the final
// path and the identity fields. The worker writes the running item's counters and times
// without the lock (only it writes them while the item runs and a running
// item is never removed); they are atomic so the page may read them.

#include "engine/core/TransferState.h"
#include "platform/text/Utf8Cut.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velodar {

enum ETransferMode : std::int8_t {
    TRANSFER_DOWNLOAD = 1,
    TRANSFER_UPLOAD = 2,
};

// Longest status text, in bytes as the wire counts them (CP949; CutWireText).
inline constexpr std::size_t kTransferStatusBytes = 50;
// Longest name and remote folder, in the same bytes.
inline constexpr std::size_t kTransferNameBytes = 260;

// Longest peer user ID, in bytes of its CP949 form (as the server list and
// the wire hold it).
inline constexpr std::size_t kTransferUserIdBytes = 20;
// Cuts a user ID to what its CP949 form may hold; an ID without a CP949
// form is cut to as many UTF-8 bytes.
std::string CutUserId(std::string_view userId);

// The path a job asks the peer for: the remote folder, "\" and the name's
// last part (a download's name may carry sub-folders below the download
// folder, behind "\"; an upload's is the local path, behind "/"). It must
// fit the wire's bound (FitsVirtualPathBound) for the job to ask at all.
std::string RemoteRequestPath(int mode, std::string_view remoteFolder, std::string_view name);

struct CTransferItem {
    // download: the file name as the peer lists it, optionally preceded by a
    // sub-folder path (backslashes) below the download folder; upload: the
    // full local path of the file.
    std::string name;
    std::int8_t mode = TRANSFER_DOWNLOAD;
    std::int8_t state = TRANSFER_QUEUED;
    // The folder on the peer's server as its listing names it ("\..." form).
    std::string remoteFolder;
    std::atomic<std::int64_t> size{0};
    std::atomic<std::int64_t> bytesThisRun{0};
    std::atomic<std::int64_t> startOffset{0};
    std::atomic<std::uint32_t> startTime{0};
    std::atomic<std::uint32_t> lastRefreshTime{0};
    std::string statusText; // at most 50 wire bytes: set it with SetStatus
    // Where a download's job put the finished file (its name may carry a
    // number when the name was taken); empty until then.
    std::string finalPath;

    void SetStatus(std::string_view text) { statusText = CutWireText(text, kTransferStatusBytes); }
};

} // namespace velodar

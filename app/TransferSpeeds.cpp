#include "app/TransferSpeeds.h"

#include "engine/fileserver/ServedTransferList.h"
#include "engine/transfer/TransferManager.h"

namespace velodar {

CTransferSpeeds ComputeTransferSpeeds(std::time_t now) {
    double sending = 0;
    double receiving = 0;
    // The queues' part without waiting for them: while a command holds them
    // (thousands of items being queued) the caller's thread keeps its last.
    thread_local std::vector<CTransferManager::CQueueView> lastQueues;
    if (auto copy = g_TransferManager.TrySnapshot())
        lastQueues = std::move(*copy);
    for (const auto& queue : lastQueues) {
        // A worker runs one item of its peer at a time: the first running one.
        for (const auto& item : queue.items) {
            if (item.state != TRANSFER_ACTIVE)
                continue;
            const double elapsed = static_cast<double>(now) - static_cast<double>(item.startTime);
            if (elapsed > 1) {
                const double kbps = static_cast<double>(item.bytesThisRun) / 1024.0 / elapsed;
                (item.mode == TRANSFER_UPLOAD ? sending : receiving) += kbps;
            }
            break;
        }
    }
    for (const auto& copy : g_ServedTransferList.Snapshot()) {
        const CServedTransfer& entry = copy.entry;
        if (entry.state != TRANSFER_ACTIVE)
            continue;
        const double elapsed = static_cast<double>(now) - static_cast<double>(entry.startTime);
        if (elapsed <= 1)
            continue;
        const double kbps = static_cast<double>(entry.bytesThisSession) / 1024.0 / elapsed;
        (entry.direction == SERVED_SEND ? sending : receiving) += kbps;
    }
    return {static_cast<int>(sending), static_cast<int>(receiving)};
}

} // namespace velodar

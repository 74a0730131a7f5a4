#pragma once
// One file this server sends or receives, with its progress. It stays in
// the served-transfer list after its session ends until it is removed.

#include "engine/core/TransferState.h"
#include "engine/fileserver/IPeerSessionControl.h"

#include <cstdint>
#include <ctime>
#include <string>

namespace velodar {

// Direction, seen from this server.
enum EServedDirection : std::uint32_t {
    SERVED_RECEIVE = 1, // a visitor uploads into this server (shown "DN")
    SERVED_SEND = 2,    // a visitor downloads from this server (shown "UP")
};

// The served list's entries are active, failed or done (ETransferState);
// these are the finished states that the pruning removes.
inline constexpr std::uint8_t kTransferFinishedMask = TRANSFER_FAILED | TRANSFER_CANCELLED | TRANSFER_DONE;

struct CServedTransfer {
    std::uint32_t direction = SERVED_SEND;
    std::uint8_t state = TRANSFER_ACTIVE;
    std::string peerId;              // the visitor's user ID (up to 20 bytes)
    std::string name;                // a download's file name; an upload's sub path in the share
    std::int64_t bytesBefore = 0;    // offset at which this session started (resume)
    std::int64_t bytesThisSession = 0;
    std::int64_t size = 0;           // the whole file
    std::time_t startTime = 0;       // when the entry was created or restarted
    std::time_t lastSampleTime = 0;  // when the page last measured an active entry's speed
    IPeerSessionControl* session = nullptr; // none once the session was released
};

// "DN" for a received file, "UP" for a sent one.
const char* ServedDirectionText(std::uint32_t direction);

} // namespace velodar

#pragma once
// One file this server sends or receives, with its progress. It stays in
// the served-transfer list after its session ends until it is removed.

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

// State bits of a transfer row; the served list uses 1, 4 and 16.
enum ETransferState : std::uint8_t {
    TRANSFER_ACTIVE = 1,
    TRANSFER_QUEUED = 2,
    TRANSFER_FAILED = 4, // failed or stopped
    TRANSFER_CANCELLED = 8,
    TRANSFER_COMPLETE = 16,
};

// The finished states that the pruning removes.
inline constexpr std::uint8_t kTransferFinishedMask = TRANSFER_FAILED | TRANSFER_CANCELLED | TRANSFER_COMPLETE;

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

// "전송중", "전송예약", "전송실패", "취소됨", "전송완료"; "" for any other value.
const char* TransferStateText(int state);
// "DN" for a received file, "UP" for a sent one.
const char* ServedDirectionText(std::uint32_t direction);

} // namespace velodar

#pragma once
// The states of a transfer row, shared by the download/upload queues and the
// list of transfers this server serves. The values are bits, so that sets
// of states can be masks; they are stored as they are (transfer-list rows),
// so they never change.

#include <cstdint>

namespace velodar {

enum ETransferState : std::int8_t {
    TRANSFER_ACTIVE = 1,
    TRANSFER_QUEUED = 2,
    TRANSFER_FAILED = 4, // failed or stopped
    TRANSFER_CANCELLED = 8,
    TRANSFER_DONE = 16,
};

// What the pages show for a state: "전송중", "전송예약", "전송실패",
// "취소됨", "전송완료"; "" for a value that is none of them (a mask, 0).
const char* TransferStateText(int state);

} // namespace velodar

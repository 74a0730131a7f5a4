/*
 * Maps each single transfer-state bit to the label the pages show; any other value, a combined
 * mask included, gives an empty string.
 */
#include "engine/core/TransferState.h"

namespace velodar {

const char* TransferStateText(int state) {
    switch (state) {
    case TRANSFER_ACTIVE: return "전송중";
    case TRANSFER_QUEUED: return "전송예약";
    case TRANSFER_FAILED: return "전송실패";
    case TRANSFER_CANCELLED: return "취소됨";
    case TRANSFER_DONE: return "전송완료";
    default: return "";
    }
}

} // namespace velodar

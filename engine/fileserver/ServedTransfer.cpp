/*
 * Maps a served transfer's direction to its shown label; any value other than SERVED_RECEIVE reads
 * "UP".
 */
#include "engine/fileserver/ServedTransfer.h"

namespace velodar {

const char* ServedDirectionText(std::uint32_t direction) {
    return direction == SERVED_RECEIVE ? "DN" : "UP";
}

} // namespace velodar

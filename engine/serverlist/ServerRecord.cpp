/*
 * Reads the owner's ID, bounded to 20 bytes since a full field lacks a terminator.
 */
#include "engine/serverlist/ServerRecord.h"

#include <cstring>

namespace velodar {

std::string CServerRecord::UserId() const {
    return std::string(userId, strnlen(userId, sizeof userId));
}

} // namespace velodar

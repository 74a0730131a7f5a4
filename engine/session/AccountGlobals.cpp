/*
 * Defines the account atomics, each zero until the account record fills it.
 */
#include "engine/session/AccountGlobals.h"

namespace velodar {

std::atomic<std::uint32_t> g_nAccountAge{0};
std::atomic<std::uint32_t> g_nAccountValue{0};
std::atomic<std::uint32_t> g_nWarnings{0};
std::atomic<std::time_t> g_tRestrictedSince{0};

} // namespace velodar

/*
 * Defines the engine's process-wide atomic flags and counters, each starting at zero or false.
 */
#include "engine/core/Globals.h"

namespace velodar {

std::atomic<bool> g_bLoggedIn{false};
std::atomic<int> g_nVisitors{0};
std::atomic<int> g_nTransfersIn{0};
std::atomic<int> g_nTransfersOut{0};
std::atomic<float> g_fUploadSpeed{0.0f};

} // namespace velodar

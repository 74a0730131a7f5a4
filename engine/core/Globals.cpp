#include "engine/core/Globals.h"

namespace velodar {

std::atomic<bool> g_bLoggedIn{false};

} // namespace velodar

#pragma once
// Process-wide state of the engine that many modules read.

#include <atomic>

namespace velodar {

// 1 from the accepted cash-server login until any failure, reset or
// disconnect; read by the pages, the transfer code and the session threads.
extern std::atomic<bool> g_bLoggedIn;

} // namespace velodar

#pragma once
// Process-wide state of the engine that many modules read.

#include <atomic>

namespace velodar {

// 1 from the accepted cash-server login until any failure, reset or
// disconnect; read by the pages, the transfer code and the session threads.
extern std::atomic<bool> g_bLoggedIn;

// Open sessions of the own file server, also counted by the transfer worker
// for its own transfers; read without a lock by the status bar, the tray tip
// and the server-operation page, zeroed when the connection is reset.
extern std::atomic<int> g_nVisitors;     // accepted browse sessions
extern std::atomic<int> g_nTransfersIn;  // files being received
extern std::atomic<int> g_nTransfersOut; // files being sent

// The own file server's total sending speed in KB/s, recomputed by the
// server-operation page and sent to visitors in the server status.
extern std::atomic<float> g_fUploadSpeed;

} // namespace velodar

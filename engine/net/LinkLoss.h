#pragma once
// Why a long-lived connection ended. A cause is the errno of the socket
// call that failed (positive), or one of the values below when no call
// failed.

namespace velodar {

// The peer closed the connection (a receive of no bytes).
inline constexpr int kLossPeerClosed = 0;
// The peer sent what is no packet it may send (an oversized length, a
// packet too short for its code).
inline constexpr int kLossBadData = -1000;

} // namespace velodar

#pragma once
// Counters of running sessions and transfers that another part may zero at
// any moment (the connection reset does, while sessions and workers still
// run). Whoever counted itself in must then never take the counter below
// zero when it counts itself out.
//
// Any thread; lock-free.

#include <atomic>

namespace velodar {

// Lowers the counter by one, never below zero: at zero it stays zero.
void DecrementFloor(std::atomic<int>& counter);

} // namespace velodar

#pragma once
// Names the calling thread for the system's tools (top -H, /proc, a
// debugger), so a thread that works or wakes can be told by its name.

namespace velodar {

// At most 15 bytes of the name are kept; a longer one is cut.
void NameThisThread(const char* name);

} // namespace velodar

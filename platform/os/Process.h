#pragma once
// Starting another program and waiting for a process to end. Used by the
// live update (the main program starts the patcher) and by the patcher (it
// waits for the main program to end, then starts it again).

#include <string>
#include <vector>

namespace velodar {

// Starts the executable at `path` with the arguments `args` (argv[1] ...)
// and the current environment; no shell is involved, so nothing in a path or
// an argument is interpreted. The child inherits no descriptor above stderr,
// whether or not it was opened close-on-exec, and starts with the default
// signal dispositions and an empty signal mask. Returns the child's process
// id, or -1 when it could not be started (missing file, no run bit, not an
// executable). Any thread; does not block on the child.
int StartProcess(const std::string& path, const std::vector<std::string>& args);

// Waits at most timeoutMs milliseconds for the process `pid` to end.
// Returns 1 when it has ended (or no such process exists), 0 when it is still
// running at the deadline, -1 for a pid <= 0. When the process is a child of
// this one it is reaped, and its wait status is stored in *status if given.
// Blocks the calling thread.
int WaitForProcessExit(int pid, int timeoutMs, int* status = nullptr);

// This process's id, and its parent's id as it stands now (1 or a
// sub-reaper once the parent has ended).
int GetOwnProcessId();
int GetParentProcessId();

} // namespace velodar

#pragma once
// The patcher's steps that need no window: whom to wait for, the patch
// file names, removing them, and starting the main program. Every path is
// in the program folder (GetProgramFolder()). GUI thread; each call blocks
// only for its file system or process calls (the parent wait for its bound).

#include <string>
#include <vector>

namespace velodar {

// The process to wait for, from the arguments after the program name:
// "/parent <id>" names it; any other argument means the process that started
// the patcher (its parent now). 0 when there is none to wait for (no
// arguments, or the parent has already gone and the patcher was adopted).
int ParentToWaitFor(const std::vector<std::string>& args);

// Waits at most ms milliseconds for that process to end (nothing for 0).
void WaitForParentExit(int pid, int ms);

// "update_%d.zip" of the version, and its full path in the program folder.
std::string ArchiveName(int version);
std::string ArchivePath(int version);

// Removes "update.ini"; with both = 1 also the archive of `version`.
void DeletePatchFiles(int both, int version);

// Starts the main program from the program folder without arguments.
// Returns its process id, or -1 when it cannot be started.
int StartMainProgram();

} // namespace velodar

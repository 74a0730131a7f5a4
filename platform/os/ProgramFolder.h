#pragma once
// The program folder: where the executable lives, or the folder named by the
// environment variable VELODAR_HOME when it is set (tests and the headless
// node give every process a folder of its own that way). The data files, the
// registry file and the "Log" folder all live here.

#include <string>

namespace velodar {

// The program folder with a trailing '/'. Read fresh on every call, so a test
// that changes VELODAR_HOME is seen at once.
std::string GetProgramFolder();

// The folder of the running executable with a trailing '/', whatever
// VELODAR_HOME says (the patcher starts the main program from there). Read
// at the first call and kept: call it at start, before anything may move
// the executable.
std::string GetExecutableFolder();

// Makes the program folder the current directory; false when it cannot.
bool SetCurrentDirToProgramFolder();

} // namespace velodar

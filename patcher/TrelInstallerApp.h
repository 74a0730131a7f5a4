#pragma once
// The patcher program: makes the program folder the current folder, waits
// (bounded) for the main program that started it to end, runs the patch
// dialog and ends with exit code 1 on every path. GUI thread; the
// QApplication must exist.

#include <string>
#include <vector>

namespace velodar {

class CTrelInstallerApp {
public:
    // args: the command-line arguments after the program name. Returns the
    // process's exit code (always 1).
    int InitInstance(const std::vector<std::string>& args);
};

} // namespace velodar

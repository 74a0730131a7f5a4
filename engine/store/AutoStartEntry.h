#pragma once
// The desktop's autostart entry that starts the program at login:
// $XDG_CONFIG_HOME/autostart/velodar.desktop (~/.config when the variable is
// unset). Any thread; blocks on the file system.

#include <string>

namespace velodar {

// The entry's path.
std::string AutoStartEntryPath();
// The full path of the running program file.
std::string RunningProgramPath();
// Writes (or replaces) the entry so it starts `program`; 1 / 0.
int WriteAutoStartEntry(const std::string& program);
// 1 when removed or absent.
int RemoveAutoStartEntry();
// For a process that is no desktop program (the headless node): from now on
// the entry is neither written nor removed, whatever AutoStart says, so the
// user's desktop never starts it.
void DisableAutoStartEntry();
// The Exec= value for a program path: quoted and escaped as desktop entries
// require, so any path survives.
std::string DesktopExecValue(const std::string& program);

} // namespace velodar

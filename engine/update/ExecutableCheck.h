#pragma once
// Whether a fetched file can run here as a program: an ELF executable or
// shared object of this machine's kind (class, byte order and machine as the
// running program's own), or a script whose "#!" line names an absolute,
// runnable interpreter. A web page, an archive or a program for another
// machine is none. Reads the first bytes of the file; any thread.

#include <string>

namespace velodar {

bool IsExecutableForThisMachine(const std::string& path);

} // namespace velodar

#pragma once
// Files and folders of the program folder that only their user may read:
// the data files name peers, shares and transfers.

#include <string>

namespace velodar {

// Creates the file with mode 0600 when it is missing, so that a file SQLite
// opens next never exists with wider rights (SQLite gives its journal and
// write-ahead files the database file's mode). An existing file is left as
// it is. False when it cannot be made.
bool CreatePrivateFile(const std::string& path);

// Creates the folder with mode 0700 when it is missing; true when it exists
// afterwards.
bool CreatePrivateFolder(const std::string& path);

} // namespace velodar

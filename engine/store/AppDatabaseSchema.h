#pragma once
// The four tables of "velodar.dat". The program never creates this file at
// run time (it comes with the installation, and its absence stops the
// start-up); the build makes the empty one it ships from this schema, and
// tests make theirs the same way.
//
// Column order matters: it is the order the tables were always filled in.
// User IDs and folder names compare without regard to case.

#include <string>

struct sqlite3;

namespace velodar {

extern const char* const kAppDatabaseSchema;

// Creates a new database file holding the empty tables. 0 when the file
// already exists or cannot be written (nothing is left behind then).
int CreateAppDatabaseFile(const std::string& path);

// 1 when the open connection holds the four tables with their columns.
int CheckAppDatabaseSchema(sqlite3* db);

} // namespace velodar

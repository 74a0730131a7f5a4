// Build step: makes the empty "velodar.dat" that ships beside the program.
// An existing file that already holds the tables is kept as it is (only its
// time is renewed, so the build sees it as up to date); anything else at the
// path is replaced.

#include "engine/store/AppDatabaseSchema.h"

#include <sqlite3.h>

#include <cstdio>
#include <string>

#include <unistd.h>
#include <utime.h>

namespace {

bool HoldsSchema(const std::string& path) {
    sqlite3* db = nullptr;
    bool ok = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        velodar::CheckAppDatabaseSchema(db);
    sqlite3_close(db);
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
        return 2;
    }
    const std::string path = argv[1];
    if (access(path.c_str(), F_OK) == 0 && HoldsSchema(path))
        return utime(path.c_str(), nullptr) == 0 ? 0 : 1;

    const std::string tmp = path + ".new";
    unlink(tmp.c_str());
    if (!velodar::CreateAppDatabaseFile(tmp) || std::rename(tmp.c_str(), path.c_str()) != 0) {
        unlink(tmp.c_str());
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
    }
    return 0;
}

#include "platform/os/ProgramFolder.h"

#include <climits>
#include <cstdlib>
#include <unistd.h>

namespace velodar {

namespace {

std::string WithSlash(std::string path) {
    if (path.empty() || path.back() != '/')
        path += '/';
    return path;
}

std::string ReadExecutableFolder() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return "./";
    std::string path(buf, static_cast<size_t>(n));
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

} // namespace

std::string GetExecutableFolder() {
    // Read once: the patcher replaces its own executable, and from then on
    // the link names the staging folder the old file was moved into.
    static const std::string folder = ReadExecutableFolder();
    return folder;
}

std::string GetProgramFolder() {
    const char* home = std::getenv("VELODAR_HOME");
    if (home && *home)
        return WithSlash(home);
    return GetExecutableFolder();
}

bool SetCurrentDirToProgramFolder() {
    return chdir(GetProgramFolder().c_str()) == 0;
}

} // namespace velodar

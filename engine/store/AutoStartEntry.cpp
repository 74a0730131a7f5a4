/*
 * Builds and manages the login autostart desktop entry: its path comes from XDG_CONFIG_HOME or
 * HOME, its Exec value from an escaped program path, and each write goes through a temporary file
 * renamed over the entry. Once DisableAutoStartEntry sets the process-wide atomic flag, writing
 * returns 0 and removal returns 1, both without touching the file system.
 */
#include "engine/store/AutoStartEntry.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace velodar {

namespace {

std::atomic<bool> g_autoStartEntryDisabled{false};

} // namespace

void DisableAutoStartEntry() {
    g_autoStartEntryDisabled = true;
}

std::string AutoStartEntryPath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    // Only an absolute XDG_CONFIG_HOME is used; a relative or empty one falls back to HOME.
    if (config && *config == '/') {
        base = config;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home ? home : "") + "/.config";
    }
    return base + "/autostart/velodar.desktop";
}

std::string RunningProgramPath() {
    char buf[PATH_MAX];
    // readlink does not terminate the buffer, so the returned length builds the string; a failure
    // gives an empty path, which WriteAutoStartEntry refuses.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

std::string DesktopExecValue(const std::string& program) {
    // Inside the quotes ", `, $ and \ take a backslash; then, as the whole
    // value is a string, every backslash is doubled once more; % is doubled
    // for the field codes.
    std::string quoted = "\"";
    for (char c : program) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    std::string value;
    // Example: a$b first becomes a\$b inside quotes, then this pass doubles its backslash to
    // a\\$b; 50% becomes 50%%.
    for (char c : quoted) {
        if (c == '\\')
            value += "\\\\";
        else if (c == '%')
            value += "%%";
        else
            value += c;
    }
    return value;
}

int WriteAutoStartEntry(const std::string& program) {
    if (g_autoStartEntryDisabled)
        return 0;
    // A newline would end the Exec line and start a new key in the entry.
    if (program.empty() || program.find('\n') != std::string::npos)
        return 0;
    std::filesystem::path path = AutoStartEntryPath();
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    std::filesystem::path tmp = path;
    tmp += ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << "[Desktop Entry]\n"
               "Type=Application\n"
               "Name=velodar\n"
               "Exec=" << DesktopExecValue(program) << "\n"
               "Terminal=false\n"
               "X-GNOME-Autostart-enabled=true\n";
        out.flush();
        if (!out) {
            std::filesystem::remove(tmp, ec);
            return 0;
        }
    }
    // Renaming the finished temporary file over the entry means a reader never sees a half-written
    // one.
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        std::filesystem::remove(tmp, ec);
        return 0;
    }
    return 1;
}

int RemoveAutoStartEntry() {
    if (g_autoStartEntryDisabled)
        return 1;
    std::error_code ec;
    std::filesystem::remove(AutoStartEntryPath(), ec);
    return ec ? 0 : 1;
}

} // namespace velodar

/*
 * Reads announced versions and digests from the downloaded update.ini, reads installed versions
 * from registry DWORDs, and builds web-host URLs. Each ini getter resolves the path afresh through
 * UpdateIniPath. GetWebHost keeps the last host it read whole in a string guarded by a mutex, and
 * returns that string instead of a new read while a held-file try reports the settings file held.
 */
#include "engine/update/UpdateVersions.h"

#include "engine/core/EngineTiming.h"
#include "engine/registry/RegistryRoutines.h"
#include "engine/update/IniFile.h"
#include "engine/util/DownloadFile.h"
#include "platform/os/ProgramFolder.h"
#include "platform/sync/HeldFileWait.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace velodar {

namespace {

constexpr const char* kMain = "MAIN";

// The default 1 covers a missing value; a failed read also yields 1.
int GetRegWithDefault(const char* subKey, const char* name) {
    uint32_t v = 1;
    if (!RegGetDWORDDefault(HKEY_LOCAL_MACHINE, subKey, name, &v, 1))
        return 1;
    return static_cast<int>(v);
}

} // namespace

std::string PatchArchiveName(int version) {
    return "update_" + std::to_string(version) + ".zip";
}

std::string UpdateIniPath() {
    return GetProgramFolder() + kUpdateIniName;
}

int FetchUpdateIni(const std::atomic<bool>* cancel) {
    CDownloadLimits limits;
    limits.maxBytes = kMaxUpdateIniBytes;
    limits.deadlineMs = g_Timing.updateIniDeadlineMs.load();
    limits.cancel = cancel;
    return DownloadFile(WebHostUrl(kUpdateIniWebPath), UpdateIniPath(), limits);
}

bool IniHasMainSection() {
    return IniHasSection(UpdateIniPath(), kMain);
}

bool IniHasVersion() {
    // One character more than a version may have: a longer value is none,
    // and GetIniVersion would read digits that the check never saw.
    constexpr size_t kMaxVersionChars = 32;
    const std::string text = ReadIniString(UpdateIniPath(), kMain, "VERSION", "", kMaxVersionChars + 1);
    if (text.size() > kMaxVersionChars)
        return false;
    // An optional sign is skipped before the digit check, so "+", "-" and an empty value fail
    // while "-12" passes.
    size_t at = text[0] == '+' || text[0] == '-' ? 1 : 0;
    if (text.empty() || at == text.size() || text.find_first_not_of("0123456789", at) != std::string::npos)
        return false;
    // Digits alone can still overflow: strtol sets ERANGE past the range of long, and the bounds
    // test rejects values that fit a long but not an int, such as 3000000000 with a 64-bit long.
    errno = 0;
    long value = std::strtol(text.c_str(), nullptr, 10);
    return errno == 0 && value >= INT_MIN && value <= INT_MAX;
}

int GetIniVersion() {
    return ReadIniInt(UpdateIniPath(), kMain, "VERSION", 1);
}

int GetIniBadwordVersion() {
    return ReadIniInt(UpdateIniPath(), kMain, "BADWORD", 1);
}

int GetIniPatcherVersion() {
    return ReadIniInt(UpdateIniPath(), kMain, "PATCHER_VERSION", 1);
}

std::string GetIniUpdateUrl() {
    return ReadIniString(UpdateIniPath(), kMain, "UPDATEURL", "http://", kMaxUpdateUrlChars);
}

std::string GetIniPatcherSha256() {
    return ReadIniString(UpdateIniPath(), kMain, "PATCHER_SHA256", "", 128);
}

std::string GetIniArchiveSha256() {
    return ReadIniString(UpdateIniPath(), kMain, "ARCHIVE_SHA256", "", 128);
}

int GetRegVersion() {
    return GetRegWithDefault(kAppRegKey, "VERSION");
}

int GetRegBadwordVersion() {
    return GetRegWithDefault(kAppRegKey, "BADWORD");
}

int GetRegPatcherVersion() {
    return GetRegWithDefault(kPatcherRegKey, "VERSION");
}

int SetRegVersion(int version) {
    // A negative version is stored as its unsigned 32-bit pattern, and GetRegWithDefault casts it
    // back to int.
    return RegSetDWORD(HKEY_LOCAL_MACHINE, kAppRegKey, "VERSION", static_cast<uint32_t>(version));
}

int SetRegBadwordVersion(int version) {
    return RegSetDWORD(HKEY_LOCAL_MACHINE, kAppRegKey, "BADWORD", static_cast<uint32_t>(version));
}

int SetRegPatcherVersion(int version) {
    return RegSetDWORD(HKEY_LOCAL_MACHINE, kPatcherRegKey, "VERSION", static_cast<uint32_t>(version));
}

int64_t GetMaxArchiveBytes() {
    uint32_t v = 0;
    // 0 is treated like a missing value, so the cap cannot be set to nothing.
    if (!RegGetDWORD(HKEY_LOCAL_MACHINE, kPatcherRegKey, kMaxArchiveBytesValue, &v) || v == 0)
        return kDefaultMaxArchiveBytes;
    return static_cast<int64_t>(v);
}

namespace {

std::string ReadWebHost() {
    // len carries the buffer size in and the data length out. Trailing slashes are stripped so
    // that web paths starting with '/' can be appended.
    std::vector<char> buf(1025, '\0');
    uint32_t len = static_cast<uint32_t>(buf.size() - 1);
    std::string host = kDefaultWebHost;
    if (RegQueryData(HKEY_LOCAL_MACHINE, kAppRegKey, kWebHostValue, buf.data(), &len) && len > 0)
        host.assign(buf.data(), len);
    while (!host.empty() && host.back() == '/')
        host.pop_back();
    return host;
}

std::mutex g_webHostLock;
std::string g_lastWebHost; // the last value read whole; guarded by g_webHostLock

} // namespace

std::string GetWebHost() {
    std::string host;
    // When Met() reports the settings file held, the value just read is not cached. The last whole
    // value is returned instead, or the fresh one if nothing has been cached yet.
    if (CHeldFileTry::Active()) {
        CHeldFileTry held;
        host = ReadWebHost();
        if (held.Met()) {
            // The settings file is held: the value as last read.
            std::lock_guard lock(g_webHostLock);
            return g_lastWebHost.empty() ? host : g_lastWebHost;
        }
    } else {
        host = ReadWebHost();
    }
    // Only a read that was not cut short replaces the cached host.
    std::lock_guard lock(g_webHostLock);
    g_lastWebHost = host;
    return host;
}

std::string WebHostUrl(const char* webPath) {
    return GetWebHost() + webPath;
}

} // namespace velodar

#pragma once
// The version numbers that the live update compares, and where the service
// publishes its update files.
//
// Announced versions come from "update.ini" in the program folder, section
// [MAIN]; each missing key reads as 1. Installed versions are REG_DWORD values
// under HKEY_LOCAL_MACHINE; each reads as 1 and is created with 1 when
// missing. Only the patcher writes the installed VERSION; only the main
// program writes BADWORD and the patcher's version.
//
// Every call reads the file or the registry afresh and blocks for a moment;
// any thread.

#include <atomic>
#include <cstdint>
#include <string>

namespace velodar {

inline constexpr const char* kAppRegKey = "Software\\velodar\\app";
inline constexpr const char* kPatcherRegKey = "Software\\velodar\\app\\patcher";
// REG_SZ under kAppRegKey: the web host that publishes "/patchdata/...".
inline constexpr const char* kWebHostValue = "WebHost";
inline constexpr const char* kDefaultWebHost = "https://www.velodar.co.kr";

// File names in the program folder.
inline constexpr const char* kUpdateIniName = "update.ini";
inline constexpr const char* kBadwordDbName = "badword.db";
inline constexpr const char* kPatcherExeName = "update";
inline constexpr const char* kMainExeName = "velodar";

// Web paths under the web host. The patcher keeps its published name.
inline constexpr const char* kUpdateIniWebPath = "/patchdata/update.ini";
inline constexpr const char* kBadwordWebPath = "/patchdata/badword.db";
inline constexpr const char* kPatcherWebPath = "/patchdata/update.exe";

// UPDATEURL holds at most this many characters.
inline constexpr size_t kMaxUpdateUrlChars = 1023;

// REG_DWORD under kPatcherRegKey: the largest patch archive the patcher
// takes, in bytes, announced or not; missing or 0 reads as the default. A
// host that sends more (or announces more) fails the download.
inline constexpr const char* kMaxArchiveBytesValue = "MaxArchiveBytes";
inline constexpr int64_t kDefaultMaxArchiveBytes = int64_t{1} << 30;
int64_t GetMaxArchiveBytes();

// "update_<version>.zip": the patch archive of a version, in the program
// folder.
std::string PatchArchiveName(int version);

// GetProgramFolder() + "update.ini".
std::string UpdateIniPath();

// "update.ini" is a few lines; a longer body is no version file.
inline constexpr int64_t kMaxUpdateIniBytes = 64 * 1024;

// Fetches "update.ini" from the web host into the program folder, at most
// kMaxUpdateIniBytes and within g_Timing.updateIniDeadlineMs; a set
// `cancel` stops it within a moment. 1 when fetched, 0 otherwise (nothing
// is then written). Blocks the calling thread.
int FetchUpdateIni(const std::atomic<bool>* cancel = nullptr);

// True when "update.ini" has a [MAIN] section: a web page that a captive
// portal answered with has none, and nothing may be done with it.
bool IniHasMainSection();

// True only when "update.ini" has a [MAIN] section whose VERSION is a whole
// number: anything else (a web page a captive portal answered with, a file
// without its version) is no version file and nothing may be done with it.
bool IniHasVersion();

// [MAIN] of "update.ini": VERSION, BADWORD, PATCHER_VERSION (default 1),
// UPDATEURL (default "http://", at most 1023 characters).
int GetIniVersion();
int GetIniBadwordVersion();
int GetIniPatcherVersion();
std::string GetIniUpdateUrl();

// Digests that the service may publish beside the versions (lower or upper
// case hex, 64 digits): PATCHER_SHA256 for the patcher program, ARCHIVE_SHA256
// for the patch archive of the announced VERSION. Empty when not given; a
// file is then taken as it comes, as before the digests existed.
std::string GetIniPatcherSha256();
std::string GetIniArchiveSha256();

// Installed versions (created with 1 when missing; 1 when the registry
// cannot be read at all).
int GetRegVersion();
int GetRegBadwordVersion();
int GetRegPatcherVersion();
// 1 on success, 0 when the registry cannot be written.
int SetRegVersion(int version);
int SetRegBadwordVersion(int version);
int SetRegPatcherVersion(int version);

// The web host setting without a trailing '/', default kDefaultWebHost.
// Inside a CHeldFileTry, while another process holds the settings file, it
// is the value as last read (the start reads it), without waiting.
std::string GetWebHost();
// GetWebHost() followed by the web path.
std::string WebHostUrl(const char* webPath);

} // namespace velodar

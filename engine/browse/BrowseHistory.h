#pragma once
// The list of servers this user browsed, newest first, kept for the history
// dialog: registry HKEY_LOCAL_MACHINE "Software\velodar\app\history", value
// "history", REG_BINARY. Each entry is a user ID in its wire form (CP949,
// 20 bytes, zero-filled behind a shorter ID); at most 30 entries.
//
// Any thread; each call blocks on the registry file for a moment.

#include <cstddef>
#include <string>
#include <vector>

namespace velodar {

inline constexpr const char* kBrowseHistoryKey = "Software\\velodar\\app\\history";
inline constexpr const char* kBrowseHistoryValue = "history";
inline constexpr std::size_t kBrowseHistoryEntrySize = 20;
inline constexpr std::size_t kBrowseHistoryMaxEntries = 30;

// Records a browsed server. A value that is missing, longer than 30 entries
// or not a whole number of entries is replaced by this ID alone; an ID that
// is already listed keeps its place; otherwise the ID goes first and the
// oldest entry of a full list drops out. 1, or 0 when the ID has no wire
// form or the registry cannot be written.
int AddToBrowseHistory(const std::string& userId);

// The stored IDs (UTF-8), newest first. 0, and an empty list, when the value
// is missing or malformed; entries that are not CP949 are skipped.
int ReadBrowseHistory(std::vector<std::string>* userIds);

// Empties the history (the history dialog's "clear"): the value goes, so a
// later read finds no list and the next browse starts a new one. 1 when no
// history is stored afterwards (also when there was none), 0 when the
// registry cannot be read or written.
int ClearBrowseHistory();

} // namespace velodar

#pragma once
// One registry value per call, for both programs (the main program and the
// patcher). Every routine opens the key, creating it and the keys above it
// when missing (so even reading a value of an absent key leaves the empty key
// behind), does one value operation and returns 1 on success, 0 on any
// failure: a missing value, a buffer too small, an unreadable or corrupt
// registry file. subKey is a '\'-separated path such as
// "Software\velodar\app"; key and value names compare without regard to ASCII
// case. Texts are UTF-8.
//
// Thread safety: any thread; the registry serialises the calls (one mutex in
// the process, the file's lock between processes). A caller that needs a
// consistent set of several values locks around them itself. Every call
// blocks on the registry file (SQLite) for a moment.

#include "platform/registry/Registry.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velodar {

using HKEY = int; // a predefined root
inline constexpr HKEY HKEY_LOCAL_MACHINE = 1;
inline constexpr HKEY HKEY_CURRENT_USER = 2;

// REG_DWORD of 4 bytes (little-endian, as the registry stores a DWORD).
int RegSetDWORD(HKEY root, const char* subKey, const char* name, uint32_t value);
// REG_SZ; stored without the terminating zero byte (an empty text is an empty
// value, not a missing one).
int RegSetString(HKEY root, const char* subKey, const char* name, const char* text);
// REG_BINARY of exactly these bytes; length 0 stores an empty value.
int RegSetBinary(HKEY root, const char* subKey, const char* name, const void* data,
                 uint32_t length);

// Reads the value's bytes, whatever its type. *length in: the buffer's size;
// out: the bytes stored. No terminator is added: callers that read text pass
// a zero-filled buffer one byte larger than the text they accept. When the
// value is larger than the buffer the result is 0, the buffer is untouched and
// *length is the size needed. A null buffer asks only for the size (1, with
// the size in *length).
int RegQueryData(HKEY root, const char* subKey, const char* name, void* buffer, uint32_t* length);

// Reads a REG_DWORD. 1 only for a REG_DWORD of exactly 4 bytes; a missing
// value, one of another type or of any other size gives 0 and leaves *out
// untouched.
int RegGetDWORD(HKEY root, const char* subKey, const char* name, uint32_t* out);
// RegGetDWORD; when that finds no DWORD (missing, wrong type or size) writes
// defaultValue as REG_DWORD, replacing what was there, and reads again. 0
// when the write or the second read fails, and when the first read failed on
// the file itself (held by another process, unreadable): then nothing is
// written, so a stored value is never replaced by the default. *out is
// untouched on 0.
int RegGetDWORDDefault(HKEY root, const char* subKey, const char* name, uint32_t* out,
                       uint32_t defaultValue);
// True when RegQueryData into a 1024-byte buffer succeeds: a value larger
// than 1024 bytes counts as absent.
bool RegValueExists(HKEY root, const char* subKey, const char* name);

// 0 when the value is missing.
int RegDeleteValue(HKEY root, const char* subKey, const char* name);
// Every value name of the key in the order the values were created (a value
// that is overwritten keeps its place). *names is cleared first.
int RegEnumValueNames(HKEY root, const char* subKey, std::vector<std::string>* names);
// The value's type: REG_DWORD 4, REG_SZ 1, REG_BINARY 3.
int RegQueryType(HKEY root, const char* subKey, const char* name, uint32_t* type);

} // namespace velodar

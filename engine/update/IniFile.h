#pragma once
// Reading values of a Windows-style INI file ("[SECTION]" lines and
// "key=value" lines), as the service's "update.ini" is written. Section and
// key names compare without regard to ASCII case; the first matching key of
// the first matching section wins; lines starting with ';' are comments;
// blanks around names and values and one pair of surrounding quotes are
// dropped; CR LF and LF line ends and a UTF-8 byte-order mark are accepted.
//
// The file is read afresh on every call (it is tiny and changes under us when
// a new one is fetched). Any thread.

#include <string>

namespace velodar {

// Whether the file has a line opening `section`.
bool IniHasSection(const std::string& path, const char* section);

// The value of `key` in `section` of the file, cut to maxChars characters.
// `def` when the file, the section or the key is missing, or the value is
// empty.
std::string ReadIniString(const std::string& path, const char* section, const char* key, const std::string& def,
                          size_t maxChars);

// The value as an integer: leading blanks and one sign are allowed, digits
// are read up to the first non-digit ("12abc" is 12, "abc" is 0). `def` when
// the key is missing or its value empty.
int ReadIniInt(const std::string& path, const char* section, const char* key, int def);

} // namespace velodar

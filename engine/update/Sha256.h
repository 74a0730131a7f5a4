#pragma once
// SHA-256 digests of downloaded files. The service may announce a digest for
// every program file it offers; a file whose digest differs is never run or
// unpacked.

#include <string>

namespace velodar {

// Lower-case hex digest of the file's bytes; empty when it cannot be read.
// Blocks while it reads the file. Any thread.
std::string Sha256FileHex(const std::string& path);

// Lower-case hex digest of bytes in memory.
std::string Sha256Hex(const std::string& bytes);

// 1 when the file's digest equals `expectedHex` (64 hex digits, either
// case, surrounding blanks ignored), 0 when it differs, when `expectedHex`
// is not a well-formed digest or when the file cannot be read.
int CheckFileSha256(const std::string& path, const std::string& expectedHex);

} // namespace velodar

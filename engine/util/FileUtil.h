#pragma once
// File and folder helpers shared by both programs. Paths are UTF-8 and use
// '/'. No state; any thread; each call blocks only for its file system calls.
// Results are 1 on success and 0 on failure, as the callers expect.

#include <cstddef>
#include <cstdint>
#include <string>

namespace velodar {

// Capacity of a C path buffer filled by these helpers: 260 characters and
// the terminator. A longer path is cut; use the std::string forms for those.
constexpr size_t kPathBufferSize = 261;

// 1 when the path names a file (not a folder) that can be opened for reading.
int FileExists(const char* path);
int FileExists(const std::string& path);

// *out is set to 0 first; 1 and the size when the path names a file that can
// be opened for reading.
int GetFileSize64(const char* path, int64_t* out);
int GetFileSize64(const std::string& path, int64_t* out);

// 1 when the path names a folder (a link to a folder counts).
int IsDirectory(const char* path);
int IsDirectory(const std::string& path);

// Creates every folder along the path, part by part ("a/b/c" makes "a",
// "a/b", "a/b/c"); parts that exist or cannot be made are passed over.
// Returns 1 when the whole path is a folder afterwards.
int MakeDirs(const char* path);
int MakeDirs(const std::string& path);

// Writes all size bytes to the descriptor: short writes go on with the rest,
// and a write that a signal interrupts before it moved anything (EINTR) is
// made again. 0 on any other error, or when the descriptor takes nothing.
int WriteAll(int fd, const void* data, size_t size);

// Moves source to target without ever replacing an existing file: when the
// target exists, the first free name of "name(1).ext", "name(2).ext", ... in
// the target's folder is taken (the extension starts at the last '.', a
// leading '.' belongs to the name). 0 when the source does not exist (nothing
// is touched) or no free name is found within the bound (the source stays).
// On success the path used goes to outName (a kPathBufferSize buffer; may be
// null) or *outPath.
int RenameToFreeName(const char* source, const char* target, char* outName);
int RenameToFreeName(const std::string& source, const std::string& target, std::string* outPath);

// The program folder with its trailing '/': the folder named by VELODAR_HOME,
// else the running executable's. 0 (and an empty buffer) when it does not
// fit in bufferSize.
int GetModuleFolder(char* buffer, size_t bufferSize = kPathBufferSize);
std::string GetModuleFolder();

// Makes the program folder the current directory; 1 on success.
int SetCurrentDirToExe();

} // namespace velodar

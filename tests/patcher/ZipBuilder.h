#pragma once
// Builds ZIP archives for the patcher tests with libzip, entry by entry,
// including entries no honest archive holds (hostile paths, links).

#include <cstdint>
#include <string>
#include <vector>

namespace velodar::test {

struct ZipEntry {
    std::string name;     // stored path; a trailing '/' makes a folder
    std::string data;     // contents (a link's target for a link)
    uint32_t unixMode = 0; // full st_mode bits to store; 0 stores none
};

// Writes the archive with stored (uncompressed) entries, so a test can find
// an entry's bytes in the file. False when libzip refuses.
bool WriteZip(const std::string& path, const std::vector<ZipEntry>& entries);
// The same with every entry deflated.
bool WriteZip(const std::string& path, const std::vector<ZipEntry>& entries, bool deflate);

// Rewrites the uncompressed size that the archive declares for the entry
// `name` (in its local and its central header), as a hostile archive lies
// about it. False when the entry is not found.
bool SetDeclaredSize(const std::string& path, const std::string& name, uint32_t size);

// Flips one byte of the first occurrence of `needle` in the file: the entry
// that holds it then fails its CRC check. False when not found.
bool CorruptBytes(const std::string& path, const std::string& needle);

} // namespace velodar::test

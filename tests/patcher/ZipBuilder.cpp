/*
 * Writes test archives through libzip, then edits finished archives byte by byte. WriteZip adds
 * each entry in order, as a folder or a file from memory, sets its method and any Unix mode, and
 * writes everything at zip_close. SetDeclaredSize and CorruptBytes read the whole file, change
 * bytes in place and write it back.
 */
#include "ZipBuilder.h"

#include "support/TempDir.h"

#include <zip.h>

namespace velodar::test {

bool WriteZip(const std::string& path, const std::vector<ZipEntry>& entries) {
    return WriteZip(path, entries, false);
}

bool WriteZip(const std::string& path, const std::vector<ZipEntry>& entries, bool deflate) {
    int err = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!za)
        return false;
    for (const auto& e : entries) {
        zip_int64_t index;
        if (!e.name.empty() && e.name.back() == '/' && e.data.empty()) {
            index = zip_dir_add(za, e.name.c_str(), ZIP_FL_ENC_UTF_8);
        } else {
            // With 0 as the last argument libzip neither copies nor frees the buffer, and it reads
            // it at zip_close, so each entry's data must stay alive until then.
            zip_source_t* src = zip_source_buffer(za, e.data.data(), e.data.size(), 0);
            if (!src) {
                zip_discard(za);
                return false;
            }
            index = zip_file_add(za, e.name.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
            // A failed add leaves the source with the caller, so it is freed here before giving
            // up.
            if (index < 0)
                zip_source_free(src);
        }
        if (index < 0) {
            zip_discard(za);
            return false;
        }
        zip_set_file_compression(za, static_cast<zip_uint64_t>(index), deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
        // For ZIP_OPSYS_UNIX the mode sits in the high 16 bits of the external attributes, so
        // 0100755 is stored as 0100755 << 16.
        if (e.unixMode)
            zip_file_set_external_attributes(za, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                             e.unixMode << 16);
    }
    return zip_close(za) == 0;
}

namespace {

uint16_t Le16(const std::string& b, size_t at) {
    return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8));
}

// Little-endian, low byte first: 0x01020304 is stored as the bytes 04 03 02 01.
void PutLe32(std::string& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
}

} // namespace

// Scans every offset for local and central headers and patches the size field next to a name equal
// to `name` in full. Exactly one hit of each kind is required, so a duplicated entry makes it fail
// without writing the file.
bool SetDeclaredSize(const std::string& path, const std::string& name, uint32_t size) {
    std::string b = ReadFile(path);
    int found = 0;
    for (size_t at = 0; at + 46 <= b.size(); ++at) {
        if (b.compare(at, 4, "PK\x03\x04") == 0 && at + 30 <= b.size()) {
            size_t n = Le16(b, at + 26);
            if (b.compare(at + 30, n, name) == 0 && n == name.size()) {
                PutLe32(b, at + 22, size);
                ++found;
            }
        } else if (b.compare(at, 4, "PK\x01\x02") == 0) {
            size_t n = Le16(b, at + 28);
            if (b.compare(at + 46, n, name) == 0 && n == name.size()) {
                PutLe32(b, at + 24, size);
                ++found;
            }
        }
    }
    if (found != 2)
        return false;
    WriteFile(path, b);
    return true;
}

bool CorruptBytes(const std::string& path, const std::string& needle) {
    std::string bytes = ReadFile(path);
    size_t at = bytes.find(needle);
    if (at == std::string::npos)
        return false;
    // XOR with 0x20 changes one bit of the first matching byte, so 'a' becomes 'A'.
    bytes[at] = static_cast<char>(bytes[at] ^ 0x20);
    WriteFile(path, bytes);
    return true;
}

} // namespace velodar::test

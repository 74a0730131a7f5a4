#pragma once
// The 16-byte time of the peer messages (a file's last write time): eight
// little-endian 16-bit fields, year, month (1..12), day of week (0 = Sunday),
// day (1..31), hour, minute, second, milliseconds, always in UTC.

#include <cstdint>
#include <ctime>
#include <string>

namespace velodar {

class CWireReader;
class CWireWriter;

struct CPeerSystemTime {
    std::uint16_t year = 0, month = 0, dayOfWeek = 0, day = 0;
    std::uint16_t hour = 0, minute = 0, second = 0, milliseconds = 0;

    static constexpr int kWireSize = 16;

    bool operator==(const CPeerSystemTime&) const = default;

    // The UTC fields of a modification time as stat() gives it. All zero
    // when the time cannot be broken down (out of the 16-bit year range).
    static CPeerSystemTime FromUtc(const std::timespec& time);
    // The last write time of a file (links are followed); false, and an
    // all-zero time, when the file cannot be stat'ed.
    static bool FromFileMtime(const std::string& path, CPeerSystemTime* out);

    void Write(CWireWriter& w) const;
    static CPeerSystemTime Read(CWireReader& r);
};

} // namespace velodar

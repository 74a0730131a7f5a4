#pragma once
// A local wall-clock time in the 16-byte form the probe datagram carries:
// eight little-endian 16-bit fields (year, month, day of week, day, hour,
// minute, second, milliseconds).

#include <cstdint>

namespace velodar {

struct CSystemTime {
    uint16_t year = 0, month = 0, dayOfWeek = 0, day = 0;
    uint16_t hour = 0, minute = 0, second = 0, milliseconds = 0;

    static constexpr int kWireSize = 16;

    static CSystemTime Now();
    void Encode(uint8_t* out) const;
    static CSystemTime Decode(const uint8_t* in);
};

// The probe's response time in milliseconds from the echoed send time and the
// local arrival time. Only minutes, seconds and milliseconds count (hours and
// dates do not), and a result of 0 or less gives 0; so an answer across the
// full hour comes back as 0.
int ProbeResponseMs(const CSystemTime& sent, const CSystemTime& arrived);

} // namespace velodar

/*
 * Fills, writes and reads the 16-byte time the probe datagram carries, and turns a sent and an
 * arrival time into a response time. Now reads the clock once, and Encode and Decode are exact
 * inverses for all eight fields.
 */
#include "engine/udp/SystemTime.h"

#include <ctime>

namespace velodar {

CSystemTime CSystemTime::Now() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    localtime_r(&ts.tv_sec, &local);
    CSystemTime t;
    t.year = static_cast<uint16_t>(local.tm_year + 1900);
    t.month = static_cast<uint16_t>(local.tm_mon + 1);
    t.dayOfWeek = static_cast<uint16_t>(local.tm_wday);
    t.day = static_cast<uint16_t>(local.tm_mday);
    t.hour = static_cast<uint16_t>(local.tm_hour);
    t.minute = static_cast<uint16_t>(local.tm_min);
    // localtime_r may report a leap second as 60, so it is held at 59 to keep the second in 0..59.
    t.second = static_cast<uint16_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
    t.milliseconds = static_cast<uint16_t>(ts.tv_nsec / 1000000);
    return t;
}

void CSystemTime::Encode(uint8_t* out) const {
    const uint16_t fields[8] = {year, month, dayOfWeek, day, hour, minute, second, milliseconds};
    for (int i = 0; i < 8; ++i) {
        // Low byte first: a field of 0x1234 goes out as 0x34, then 0x12.
        out[2 * i] = static_cast<uint8_t>(fields[i] & 0xff);
        out[2 * i + 1] = static_cast<uint8_t>(fields[i] >> 8);
    }
}

CSystemTime CSystemTime::Decode(const uint8_t* in) {
    uint16_t f[8];
    for (int i = 0; i < 8; ++i)
        f[i] = static_cast<uint16_t>(in[2 * i] | (in[2 * i + 1] << 8));
    CSystemTime t;
    t.year = f[0];
    t.month = f[1];
    t.dayOfWeek = f[2];
    t.day = f[3];
    t.hour = f[4];
    t.minute = f[5];
    t.second = f[6];
    t.milliseconds = f[7];
    return t;
}

int ProbeResponseMs(const CSystemTime& sent, const CSystemTime& arrived) {
    // Each field's difference may be negative, but the sum still borrows correctly: 5:58.900 to
    // 5:59.100 gives 0 + 1000 - 800 = 200 ms.
    int ms = (arrived.minute - sent.minute) * 60000 + (arrived.second - sent.second) * 1000 +
             (arrived.milliseconds - sent.milliseconds);
    return ms > 0 ? ms : 0;
}

} // namespace velodar

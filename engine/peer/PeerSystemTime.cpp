/*
 * Converts a UTC instant or a file's modification time into the sixteen-byte peer time, and moves
 * that time to and from the wire. FromUtc breaks the seconds down with gmtime_r and clamps what
 * the 16-bit fields cannot hold; FromFileMtime feeds it the stat result. Write and Read handle the
 * eight fields in the same order, so Read gives back what Write wrote.
 */
#include "engine/peer/PeerSystemTime.h"

#include "engine/peer/WireReader.h"
#include "engine/peer/WireWriter.h"

#include <sys/stat.h>

namespace velodar {

CPeerSystemTime CPeerSystemTime::FromUtc(const std::timespec& time) {
    CPeerSystemTime st;
    std::tm tm{};
    if (!gmtime_r(&time.tv_sec, &tm))
        return st;
    // tm_year counts from 1900. A year outside 1..65535 does not fit the 16-bit field, so the
    // whole time stays zero rather than holding a wrapped year.
    const long year = 1900L + tm.tm_year;
    if (year < 1 || year > 0xFFFF)
        return st;
    st.year = static_cast<std::uint16_t>(year);
    st.month = static_cast<std::uint16_t>(tm.tm_mon + 1);
    st.dayOfWeek = static_cast<std::uint16_t>(tm.tm_wday);
    st.day = static_cast<std::uint16_t>(tm.tm_mday);
    st.hour = static_cast<std::uint16_t>(tm.tm_hour);
    st.minute = static_cast<std::uint16_t>(tm.tm_min);
    // A leap second (60) is folded into the last ordinary second.
    st.second = static_cast<std::uint16_t>(tm.tm_sec > 59 ? 59 : tm.tm_sec);
    // Nanoseconds become milliseconds: 123456789 ns gives 123 ms. The clamp keeps the result in
    // 0..999.
    const long ms = time.tv_nsec / 1000000L;
    st.milliseconds = static_cast<std::uint16_t>(ms < 0 ? 0 : (ms > 999 ? 999 : ms));
    return st;
}

// *out is cleared before the stat, so a failure never leaves the caller's earlier value in it.
bool CPeerSystemTime::FromFileMtime(const std::string& path, CPeerSystemTime* out) {
    *out = CPeerSystemTime{};
    struct stat sb {};
    if (::stat(path.c_str(), &sb) != 0)
        return false;
    *out = FromUtc(sb.st_mtim);
    return true;
}

void CPeerSystemTime::Write(CWireWriter& w) const {
    w.U16(year);
    w.U16(month);
    w.U16(dayOfWeek);
    w.U16(day);
    w.U16(hour);
    w.U16(minute);
    w.U16(second);
    w.U16(milliseconds);
}

CPeerSystemTime CPeerSystemTime::Read(CWireReader& r) {
    CPeerSystemTime st;
    st.year = r.U16();
    st.month = r.U16();
    st.dayOfWeek = r.U16();
    st.day = r.U16();
    st.hour = r.U16();
    st.minute = r.U16();
    st.second = r.U16();
    st.milliseconds = r.U16();
    return st;
}

} // namespace velodar

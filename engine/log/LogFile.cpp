#include "engine/log/LogFile.h"

#include <cstdio>
#include <time.h>

namespace velodar {

CLogFile g_LogFile;

namespace {

std::tm SystemLocalTime() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return tm;
}

// The longest leading part of at most max bytes that ends on a UTF-8
// character boundary.
std::string CutUtf8(const std::string& text, std::size_t max) {
    if (text.size() <= max)
        return text;
    std::size_t cut = max;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return text.substr(0, cut);
}

// The message with its trailing line breaks taken off and every other CR or
// LF turned into a blank.
std::string OneLine(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    for (char& c : text)
        if (c == '\n' || c == '\r')
            c = ' ';
    return text;
}

} // namespace

CLogFile::CLogFile() : m_prefix("./Log/") {}

void CLogFile::Init(const std::string& prefix, int period) {
    tzset();
    std::lock_guard<std::mutex> lock(m_lock);
    m_prefix = prefix.substr(0, kMaxText);
    m_period = period;
}

void CLogFile::SetClock(Clock clock) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_clock = std::move(clock);
}

std::string CLogFile::FileName(const std::string& prefix, int period, const std::tm& t) {
    char buf[96];
    const int y = t.tm_year + 1900, mo = t.tm_mon + 1;
    switch (period) {
    case LOG_PER_YEAR:
        std::snprintf(buf, sizeof buf, "%.4d.txt", y);
        break;
    case LOG_PER_MONTH:
        std::snprintf(buf, sizeof buf, "%.4d%.2d.txt", y, mo);
        break;
    case LOG_PER_DAY:
        std::snprintf(buf, sizeof buf, "%.4d%.2d%.2d.txt", y, mo, t.tm_mday);
        break;
    case LOG_PER_MINUTE:
        std::snprintf(buf, sizeof buf, "%.4d%.2d%.2d%.2d%.2d.txt", y, mo, t.tm_mday, t.tm_hour, t.tm_min);
        break;
    case LOG_PER_SECOND:
        std::snprintf(buf, sizeof buf, "%.4d%.2d%.2d%.2d%.2d%.2d.txt", y, mo, t.tm_mday, t.tm_hour,
                      t.tm_min, t.tm_sec);
        break;
    default:
        std::snprintf(buf, sizeof buf, "%.4d%.2d%.2d%.2d.txt", y, mo, t.tm_mday, t.tm_hour);
        break;
    }
    return prefix + buf;
}

std::string CLogFile::FormatLine(int period, const std::tm& local, const std::string& message) {
    // asctime's form, "Www Mmm dd hh:mm:ss yyyy\n"; 26 bytes hold it for
    // every four-digit year.
    char when[64] = "";
    if (!asctime_r(&local, when))
        when[0] = '\0';
    std::string text = OneLine(CutUtf8(message, kMaxText));
    if (period == LOG_PER_YEAR) {
        // The yearly file keeps the whole time text, its line feed included,
        // and a blank behind the message.
        return "[ " + std::string(when) + " ] " + text + "\n ";
    }
    return "[" + std::string(when).substr(0, 24) + "] " + text + "\n";
}

int CLogFile::Write(const std::string& message) {
    std::lock_guard<std::mutex> lock(m_lock);
    const std::tm now = m_clock ? m_clock() : SystemLocalTime();
    const std::string name = FileName(m_prefix, m_period, now);
    const std::string line = FormatLine(m_period, now, message);
    std::FILE* f = std::fopen(name.c_str(), "ae");
    if (!f)
        return -1;
    const bool written = std::fwrite(line.data(), 1, line.size(), f) == line.size();
    const bool closed = std::fclose(f) == 0;
    return written && closed ? 0 : -1;
}

} // namespace velodar

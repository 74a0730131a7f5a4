#include "engine/log/LogFile.h"
#include "platform/text/Utf8Cut.h"

#include <cstdio>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

namespace velodar {

CLogFile g_LogFile;

namespace {

std::tm SystemLocalTime() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return tm;
}

// The message with its trailing line breaks taken off, every other CR or LF
// turned into a blank, and every other control character written as its
// escape ("\x1B", "\u009B" for the UTF-8 form of a C1 control): a log read
// in a terminal must not run the escape sequences a peer put in its ID or
// text. Tabs stay.
std::string OneLine(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    std::string out;
    out.reserve(text.size());
    char escape[8];
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n' || c == '\r') {
            out += ' ';
        } else if ((c < 0x20 && c != '\t') || c == 0x7F) {
            std::snprintf(escape, sizeof escape, "\\x%02X", c);
            out += escape;
        } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned char>(text[++i]));
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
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
    // The log is the user's alone: it names peers and what they fetched.
    const int fd = ::open(name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    std::FILE* f = ::fdopen(fd, "a");
    if (!f) {
        ::close(fd);
        return -1;
    }
    const bool written = std::fwrite(line.data(), 1, line.size(), f) == line.size();
    const bool closed = std::fclose(f) == 0;
    return written && closed ? 0 : -1;
}

} // namespace velodar

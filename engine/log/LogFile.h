#pragma once
// Appends the lines of the event log to a text file chosen by the date.
//
// Each line is "[Www Mmm dd hh:mm:ss yyyy] message": the local time, then
// the caller's text, which is data only (a '%' in it is written as it is).
// A line break inside the message (a peer's name can hold one) becomes a
// blank so it cannot start a line of its own; the line ends with exactly one
// line feed. The file name is the prefix followed by the local date fields
// of the period (year, month, day, hour, minute, second), so "./Log/" with
// one file per day writes to ./Log/20050314.txt on 14 March 2005.
//
// Any thread may call Write; one lock serialises naming and appending. Each
// Write opens, appends and closes the file, so it blocks for that file I/O.

#include <ctime>
#include <functional>
#include <mutex>
#include <string>

namespace velodar {

// How many files: one per year, month, day, hour, minute or second. Any
// other value means one per hour.
enum ELogPeriod : int {
    LOG_PER_YEAR = 1,
    LOG_PER_MONTH = 2,
    LOG_PER_DAY = 3,
    LOG_PER_HOUR = 4,
    LOG_PER_MINUTE = 5,
    LOG_PER_SECOND = 6,
};

class CLogFile {
public:
    // Gives the current local time; tests set a clock of their own to
    // write across midnight.
    using Clock = std::function<std::tm()>;

    CLogFile();
    virtual ~CLogFile() = default;
    CLogFile(const CLogFile&) = delete;
    CLogFile& operator=(const CLogFile&) = delete;

    // Refreshes the time-zone information, then keeps the prefix (a folder
    // with its trailing '/', maybe followed by the start of a file name; at
    // most kMaxText bytes) and the period.
    void Init(const std::string& prefix, int period);

    // Appends one line. The message is cut to kMaxText bytes (never inside a
    // UTF-8 character). 0 when written, -1 when the file cannot be opened or
    // the line could not be written (a missing folder, no rights, a full
    // disk); the line is then lost and nothing else happens.
    int Write(const std::string& message);

    // nullptr restores the system's local time.
    void SetClock(Clock clock);

    // The file name for the given local time.
    static std::string FileName(const std::string& prefix, int period, const std::tm& local);
    // The line written for a message at the given local time.
    static std::string FormatLine(int period, const std::tm& local, const std::string& message);

    static constexpr std::size_t kMaxText = 1023;

private:
    std::mutex m_lock; // guards every member below
    std::string m_prefix;
    int m_period = LOG_PER_DAY;
    Clock m_clock;
};

// The program's log file, set up at start-up with the prefix "./Log/" and
// one file per day.
extern CLogFile g_LogFile;

} // namespace velodar

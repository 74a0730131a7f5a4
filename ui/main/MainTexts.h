#pragma once
// The texts of the main window that follow from the program's state: the
// status bar's panes, the tray tip, the event log's kinds. Plain functions
// and small classes without widgets, so tests check them as tables.

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace velodar {

// The event log's line when a second start brought a link too long to take.
inline constexpr const char* kHandedOverLinkTooLongLog =
    "다시 실행하면서 전달된 링크가 너무 길어서 열수 없습니다.";

// Pane 0 for a connection state given to SetStatusText: 0 not connected, 2
// connecting; nothing for 1 (the next tick writes the service line) and for
// any other value.
std::optional<std::string> ConnectionStateText(int state);
// Pane 0 on every tick.
std::string ServiceLineText(bool loggedIn, const std::string& userId, std::int64_t balance, bool restricted);
// Panes 1 to 3 and the tray tip. A counter is never shown below 0.
std::string VisitorsPaneText(int visitors);
std::string UploadsPaneText(int sending);
std::string DownloadsPaneText(int receiving);
std::string TrayTipText(bool loggedIn, int visitors, int sending, int receiving);
// Pane 4: "(/home)12.34G free"; the mount point of the download folder and
// its free bytes, or "(?)" and nothing when they could not be read.
std::string FreeSpacePaneText(const std::string& mountPoint, std::optional<std::uint64_t> bytesFree);

// When pane 4 is written: at the first tick and every 31st after it.
class CFreeSpaceTicks {
public:
    // One tick: true when pane 4 is to be written now.
    bool Tick();

private:
    int m_counter = 0;
};

// The event log's kinds: the word and the image of a kind (a single bit of
// 1, 2, 4, 8); nullptr and -1 for any other value.
const char* LogKindWord(int kind);
int LogKindImage(int kind);
// The line the log file gets (the writer adds its own time stamp).
std::string LogFileLine(int kind, const std::string& text);
// The time column: "2026-12-16 12:01:15".
std::string LogTimeText(const std::tm& local);

// The rows of the event log: more than 100 rows are emptied before the
// next one, whatever its kind; a row needs a known kind and a text.
class CLogRows {
public:
    static constexpr int kClearAbove = 100;

    struct CResult {
        bool cleared = false; // every row was removed first
        bool added = false;   // a row was appended
    };
    // What adding a row of this kind and text to a list of rowsNow rows does.
    static CResult Plan(int rowsNow, int kind, const std::string& text);
    // Whether a call with this kind and text adds a row (and a file line).
    static bool Accepts(int kind, const std::string& text);
};

// The page indices and the rule of SelectPage: 0..5 and not the current one.
class CPageSelector {
public:
    static constexpr int kPages = 6;
    int Current() const { return m_current; }
    // True when the page changes (the caller hides the old and shows the new).
    bool Select(int page);

private:
    int m_current = 0;
};

} // namespace velodar

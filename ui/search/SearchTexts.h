#pragma once
// The rules of the file search page that need no widget: the columns and
// their sort kinds, the automatic-sort choices, the search words as the page
// checks them, the travel time of an answer, the masking of forbidden words
// in names, and the states of the result list's menu. Pure functions; any
// thread.

#include "ui/main/PageTexts.h"
#include "ui/pages/TransferListTexts.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velodar {

enum ESearchColumn : int {
    SEARCH_COL_NAME = 0,
    SEARCH_COL_TYPE = 1,
    SEARCH_COL_EXT = 2,
    SEARCH_COL_PATH = 3,
    SEARCH_COL_SIZE = 4,
    SEARCH_COL_OWNER = 5,
    SEARCH_COL_PING = 6,
    SEARCH_COLUMNS = 7,
};

struct CSearchColumn {
    const char* title;
    int alignment; // Qt::AlignmentFlag
    int width;
    int sortKind;  // CListSortHelper::Kind
};
const CSearchColumn& SearchColumn(int column);

// The automatic-sort choices in the order of their combo box.
inline constexpr int kSortChoices = 6;
const char* SortChoiceText(int choice);
// The column a choice sorts ("크기" is the size column, no choice sorts the
// path); -1 for a choice outside 0..5.
int SortChoiceColumn(int choice);

// Texts of the page.
inline constexpr const char* kUnderscoreText = " '_' 는 검색어로 사용하실수 없습니다. ";
inline constexpr const char* kSearchLoggedOutLog = "서버를 시작하지 않으면 검색서비스를 사용하실수 없습니다.";
inline constexpr const char* kLoggedOutQuestion = kNotLoggedInQuestion;
inline constexpr const char* kDownloadLoggedOutLog = "서버를 시작하지 않으면 다운로드요청이 불가능합니다.";
inline constexpr const char* kConnectLoggedOutLog = kNotLoggedInBrowseLog;
inline constexpr const char* kMaskedNameLog = "해당 파일은 유해 파일로 추측됩니다. (불법공유, 음란물)";
inline constexpr const char* kNotListedLog = kServerNotListedLog;
inline constexpr const char* kPageTitle = "파일검색";
inline constexpr const char* kMonitorLink =
    "<A HREF=APP:FINDINGWORD><FONT COLOR=#0000FF>진행중인 검색어 보기</FONT></A>";
inline constexpr const char* kHistorySection = "__fileserver__";
inline constexpr const char* kHistoryPrefix = "__findfile_ext__";
inline constexpr int kHistoryEntries = 10;
// The search words are handled in a buffer of this many bytes (terminator
// included); longer input is refused with a log line.
inline constexpr int kWordBufferBytes = 1000;
// The query carries at most this many CP949 bytes of words and of extension.
inline constexpr int kMaxQueryWordBytes = 260;
inline constexpr int kMaxQueryExtBytes = 256;

// "4byte 이상의 검색어를 입력하세요(영문 4자, 한글2자) - '<words>'".
std::string ShortWordLog(const std::string& words);
// The words cannot travel: too long for the query, or a character that has
// no form on the wire.
std::string TooLongWordsLog(const std::string& words);
std::string NotSendableWordLog(const std::string& word);

// What the search button does with the typed words, step by step. The
// callbacks stand for the page's state and its boxes; the result says what
// happened.
enum class ESearchInput {
    Underscore,   // the box about "_"; nothing else
    LoggedOut,    // the not-logged-in answer
    TooShort,     // the whole input is under 4 bytes: one log line
    TooLong,      // the input or the query over its limit: one log line
    NothingLeft,  // every word was refused
    Search,       // keyword and extension are set
};
struct CSearchInputResult {
    ESearchInput outcome = ESearchInput::NothingLeft;
    std::string keyword;             // the kept words joined by single blanks
    std::string ext;                 // trimmed; empty without the check box
    // The extension combo's text to add to its history (set once the checks
    // reached the extension with the box checked and a text typed).
    std::string historyText;
    std::vector<std::string> logs;   // kind 2 lines, in order
};
struct CSearchInputEnv {
    bool loggedIn = false;
    bool extChecked = false;
    std::string extText;
    // True when the word is forbidden (the check shows its own box).
    std::function<bool(const std::string&)> forbidden;
    // Each log line as it is made (they are also kept in the result).
    std::function<void(const std::string&)> log;
};
CSearchInputResult CheckSearchInput(const std::string& typed, const CSearchInputEnv& env);

// The travel time of an answer in ms from the minute, second and
// millisecond of the send time (echoed) and of now. An answer sent in
// minute 59 that arrives in minute 0 has crossed the hour: the difference
// wraps, so it is not lost.
// Both times are the eight fields of the datagrams (minute, second and ms
// at 5, 6 and 7).
long TravelTimeMs(const std::uint16_t* sent, const std::uint16_t* now);
// The Ping column's value: the travel time less 20, and 0 below 1.
long ShownPing(long travelMs);

// The name with every occurrence of each listed part replaced by one "*"
// for each of the part's CP949 bytes.
std::string MaskName(const std::string& name, const std::function<bool(const std::string&)>& listed);

// The size column: a decimal count grouped by three with ",".
std::string SizeText(std::uint64_t size);
// "\s\sub" shown as ">s>sub".
std::string PathText(const std::string& virtualPath);

// Commands of the result list's menu.
enum ESearchCommand : int {
    CMD_SEARCH_DOWNLOAD = 32827,
    CMD_SEARCH_CONNECT = 32828,
    CMD_SEARCH_FRIEND = 32829,
    CMD_SEARCH_DENY = 32830,
    CMD_SEARCH_CLEAR = 32831,
    CMD_SEARCH_FILE_LINK = 32841,
    CMD_SEARCH_FILE_LINK_HTML = 32842,
    CMD_SEARCH_SERVER_LINK = 32843,
    CMD_SEARCH_SERVER_LINK_HTML = 32844,
    CMD_SEARCH_NOTE = 32862,
};
using CSearchMenuItem = CMenuItemState;
// A click on a row enables every command and makes the download the
// default; a click off the rows greys every command.
std::vector<CSearchMenuItem> SearchMenuStates(bool rowUnderClick);

} // namespace velodar

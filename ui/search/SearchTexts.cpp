/*
 * Implements the search page's widgetless rules: the column and sort-choice tables, the check of
 * typed words, the travel-time arithmetic, name masking and the display formats. CheckSearchInput
 * is the main path. It rejects on '_' and on the login first, then measures the whole input in
 * CP949 bytes. It then splits the input on blanks and drops words that cannot be sent, are too
 * short or are forbidden, then joins the rest and checks the query limits for the words and the
 * extension. Each log line goes into the result and, when set, to the environment's callback.
 */
#include "ui/search/SearchTexts.h"

#include "controls/report/ListSortHelper.h"
#include "engine/badword/BadWordDB.h"
#include "platform/text/Cp949.h"

#include <Qt>

#include <algorithm>

namespace velodar {

namespace {

// Indexed by ESearchColumn, so the order must match the SEARCH_COL_* values; the size and Ping
// columns sort as sizes and the rest as text.
const CSearchColumn kColumns[SEARCH_COLUMNS] = {
    {"파일명", Qt::AlignLeft, 290, CListSortHelper::kText},
    {"구분", Qt::AlignHCenter, 40, CListSortHelper::kText},
    {"확장자", Qt::AlignHCenter, 50, CListSortHelper::kText},
    {"경로", Qt::AlignLeft, 170, CListSortHelper::kText},
    {"크기(Byte)", Qt::AlignRight, 100, CListSortHelper::kSize},
    {"아이디", Qt::AlignLeft, 120, CListSortHelper::kText},
    {"Ping", Qt::AlignRight, 50, CListSortHelper::kSize},
};

// The two arrays run in parallel, so one choice index picks both the combo text and the column
// sorted. The path has no choice, so choice 3 maps to SEARCH_COL_SIZE.
const char* const kChoices[kSortChoices] = {"파일명", "구분", "확장자", "크기", "아이디", "Ping"};
const int kChoiceColumns[kSortChoices] = {SEARCH_COL_NAME, SEARCH_COL_TYPE, SEARCH_COL_EXT,
                                          SEARCH_COL_SIZE, SEARCH_COL_OWNER, SEARCH_COL_PING};

// Only ASCII blanks count, so a multibyte character is never split or trimmed.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string Trim(const std::string& text) {
    size_t first = 0;
    size_t last = text.size();
    while (first < last && IsBlank(text[first]))
        ++first;
    while (last > first && IsBlank(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

// The length the limits count: CP949 bytes; a text without a CP949 form is
// measured by its own bytes (never fewer than its CP949 form would have).
int WireLength(const std::string& text) {
    const int n = Cp949Length(text);
    return n >= 0 ? n : static_cast<int>(text.size());
}

void Log(CSearchInputResult& r, const CSearchInputEnv& env, const std::string& line) {
    r.logs.push_back(line);
    if (env.log)
        env.log(line);
}

} // namespace

const CSearchColumn& SearchColumn(int column) {
    // A column out of range is clamped: -1 gives the name column and 9 gives Ping, so callers
    // always get an entry.
    return kColumns[std::clamp(column, 0, SEARCH_COLUMNS - 1)];
}

const char* SortChoiceText(int choice) { return choice >= 0 && choice < kSortChoices ? kChoices[choice] : ""; }

int SortChoiceColumn(int choice) { return choice >= 0 && choice < kSortChoices ? kChoiceColumns[choice] : -1; }

std::string ShortWordLog(const std::string& words) {
    return "4byte 이상의 검색어를 입력하세요(영문 4자, 한글2자) - '" + words + "'";
}

std::string TooLongWordsLog(const std::string& words) {
    return "검색어가 너무 깁니다. 검색어는 한글 130자, 영문 260자까지 검색할수 있습니다. - '" +
           TruncateCp949(words, 40) + "'";
}

std::string NotSendableWordLog(const std::string& word) {
    return "'" + word + "' 에는 검색할수 없는 글자가 들어 있습니다.";
}

CSearchInputResult CheckSearchInput(const std::string& typed, const CSearchInputEnv& env) {
    CSearchInputResult r;
    // A '_' anywhere in the raw text, even among the trimmed blanks, ends the check before the
    // login test and writes no log line.
    if (typed.find('_') != std::string::npos) {
        r.outcome = ESearchInput::Underscore;
        return r;
    }
    std::string words = Trim(typed);
    // Backslashes go after trimming, so an input of backslashes alone becomes empty and ends as
    // TooShort.
    words.erase(std::remove(words.begin(), words.end(), '\\'), words.end());
    if (!env.loggedIn) {
        r.outcome = ESearchInput::LoggedOut;
        return r;
    }
    // The whole input is measured with the blanks between words: "ab cd" is 5 bytes and passes
    // here, yet both of its words are refused below as short.
    if (WireLength(words) < 4) {
        r.outcome = ESearchInput::TooShort;
        Log(r, env, ShortWordLog(words));
        return r;
    }
    // The limit is exclusive because the buffer counts its terminator, so a 999-byte input passes
    // and a 1000-byte one is refused.
    if (WireLength(words) >= kWordBufferBytes) {
        r.outcome = ESearchInput::TooLong;
        Log(r, env, TooLongWordsLog(words));
        return r;
    }
    // historyText is the combo's untrimmed text and ext is the trimmed one, so an extension of
    // blanks alone sets historyText and leaves ext empty.
    if (env.extChecked) {
        if (!env.extText.empty())
            r.historyText = env.extText;
        r.ext = Trim(env.extText);
    }

    std::vector<std::string> kept;
    size_t at = 0;
    // Words are runs of non-blank bytes; the loop stops once only blanks remain, which makes end
    // equal to at.
    while (at < words.size()) {
        while (at < words.size() && IsBlank(words[at]))
            ++at;
        size_t end = at;
        while (end < words.size() && !IsBlank(words[end]))
            ++end;
        if (end == at)
            break;
        const std::string word = words.substr(at, end - at);
        at = end;
        const int length = Cp949Length(word);
        // A negative length means the word has no CP949 form; it is logged and skipped, like a
        // word under 4 bytes. A forbidden word is dropped with no log line, because the callback
        // shows its own box.
        if (length < 0) {
            Log(r, env, NotSendableWordLog(word));
            continue;
        }
        if (length < 4) {
            Log(r, env, ShortWordLog(word));
            continue;
        }
        if (env.forbidden && env.forbidden(word))
            continue;
        kept.push_back(word);
    }
    // When every word is refused, only the per-word log lines remain.
    if (kept.empty()) {
        r.outcome = ESearchInput::NothingLeft;
        return r;
    }
    for (const std::string& word : kept) {
        if (!r.keyword.empty())
            r.keyword += ' ';
        r.keyword += word;
    }
    // The query has room for this much: a longer one would be refused by
    // the search client without a word to the user.
    const int extLength = Cp949Length(r.ext);
    // The joined keyword is measured with its blanks. On each failure the keyword is cleared, so a
    // non-empty keyword only ever comes with the Search outcome.
    if (Cp949Length(r.keyword) > kMaxQueryWordBytes) {
        r.outcome = ESearchInput::TooLong;
        Log(r, env, TooLongWordsLog(r.keyword));
        r.keyword.clear();
        return r;
    }
    // An extension with no CP949 form is logged as unsendable and an overlong one as too long;
    // both end as TooLong.
    if (extLength < 0 || extLength > kMaxQueryExtBytes) {
        r.outcome = ESearchInput::TooLong;
        Log(r, env, extLength < 0 ? NotSendableWordLog(r.ext) : TooLongWordsLog(r.ext));
        r.keyword.clear();
        return r;
    }
    r.outcome = ESearchInput::Search;
    return r;
}

long TravelTimeMs(const std::uint16_t* sent, const std::uint16_t* now) {
    // Example: sent at 59:58.900 and received at 00:01.100, minutes goes from -59 to 1, and the
    // time is (60 + 1 - 58) * 1000 + 100 - 900 = 2200 ms.
    long minutes = static_cast<long>(now[5]) - static_cast<long>(sent[5]);
    // The minute went from 59 back to 0: the answer crossed the hour.
    if (minutes < 0)
        minutes += 60;
    // The second and millisecond differences may each be negative, but the scaled sum still comes
    // out right. A clock set back can make the total negative, and it is returned as is.
    const long ping = (minutes * 60 + static_cast<long>(now[6]) - static_cast<long>(sent[6])) * 1000 +
                      static_cast<long>(now[7]) - static_cast<long>(sent[7]);
    return ping;
}

long ShownPing(long travelMs) {
    // Example: 25 ms shows 5; 20 ms or less, or a negative time, shows 0.
    const long shown = travelMs - 20;
    return shown < 1 ? 0 : shown;
}

std::string MaskName(const std::string& name, const std::function<bool(const std::string&)>& listed) {
    std::string shown = name;
    for (const std::string& part : BadWordNameParts(name)) {
        // Without a callback nothing is masked. Each listed part is replaced throughout the name
        // with one star for each CP949 byte, or for each byte of its own when it has no CP949
        // form.
        if (!listed || !listed(part))
            continue;
        const std::string stars(static_cast<size_t>(WireLength(part)), '*');
        size_t at = 0;
        while ((at = shown.find(part, at)) != std::string::npos) {
            shown.replace(at, part.size(), stars);
            // The search goes on after the inserted stars, so later parts are matched against a
            // name that already carries earlier masks.
            at += stars.size();
        }
    }
    return shown;
}

std::string SizeText(std::uint64_t size) {
    const std::string digits = std::to_string(size);
    std::string out;
    // lead is the number of digits before the first comma. 1234567 has lead 1, so commas fall
    // before indexes 1 and 4 and give 1,234,567; 123456 has lead 0, so its only comma falls before
    // index 3.
    const size_t lead = digits.size() % 3;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i != 0 && (i + 3 - lead) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

std::string PathText(const std::string& virtualPath) {
    std::string shown = virtualPath;
    std::replace(shown.begin(), shown.end(), '\\', '>');
    return shown;
}

std::vector<CSearchMenuItem> SearchMenuStates(bool rowUnderClick) {
    const std::pair<int, const char*> items[] = {
        {CMD_SEARCH_DOWNLOAD, "파일 다운로드"},
        {CMD_SEARCH_CLEAR, "목록 삭제"},
        {0, ""},
        {CMD_SEARCH_CONNECT, "접속"},
        {0, ""},
        {CMD_SEARCH_FRIEND, "친구 추가"},
        {CMD_SEARCH_DENY, "접근거부 추가"},
        {0, ""},
        {CMD_SEARCH_FILE_LINK, "파일 링크 복사"},
        {CMD_SEARCH_FILE_LINK_HTML, "파일 링크 복사(HTML)"},
        {CMD_SEARCH_SERVER_LINK, "서버 링크 복사하기"},
        {CMD_SEARCH_SERVER_LINK_HTML, "서버 링크 복사하기(HTML)"},
        {0, ""},
        {CMD_SEARCH_NOTE, "쪽지 보내기"},
    };
    std::vector<CSearchMenuItem> states;
    for (const auto& [command, text] : items) {
        CSearchMenuItem item;
        item.command = command;
        item.text = text;
        item.enabled = command != 0 && rowUnderClick;
        item.isDefault = command == CMD_SEARCH_DOWNLOAD && rowUnderClick;
        states.push_back(item);
    }
    return states;
}

} // namespace velodar

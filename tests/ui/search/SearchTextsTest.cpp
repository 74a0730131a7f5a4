// The search page's rules without a widget: the words a search sends, the
// travel time of an answer, the masking of forbidden words in names, the
// size and path texts, the sort choices and the result list's menu.

#include "ui/search/SearchTexts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

using namespace velodar;

namespace {

struct InputCase {
    const char* name;
    std::string typed;
    bool loggedIn;
    bool extChecked;
    std::string extText;
    std::set<std::string> forbidden;
    ESearchInput outcome;
    std::string keyword;
    std::string ext;
    std::vector<std::string> logs;
    std::vector<std::string> checked; // the words that reached the bad-word check
};

class SearchInputTest : public ::testing::TestWithParam<InputCase> {};

// Runs CheckSearchInput with a forbidden-word callback that records every word it is asked about
// and answers from the case's set, and a log callback that records every line. Comparing both the
// returned logs and the recorded lines requires each log line to be returned and also passed
// through env.log.
TEST_P(SearchInputTest, WordsAreCheckedInTheirOrder) {
    const InputCase& c = GetParam();
    std::vector<std::string> checked;
    std::vector<std::string> logged;
    CSearchInputEnv env;
    env.loggedIn = c.loggedIn;
    env.extChecked = c.extChecked;
    env.extText = c.extText;
    // The recorded order is compared as is: "abcd efgh" must be checked as "abcd" and then "efgh".
    // Words refused as too short never reach this callback, so the allShort row expects no checked
    // words.
    env.forbidden = [&](const std::string& word) {
        checked.push_back(word);
        return c.forbidden.count(word) > 0;
    };
    env.log = [&](const std::string& line) { logged.push_back(line); };
    const CSearchInputResult r = CheckSearchInput(c.typed, env);
    EXPECT_EQ(r.outcome, c.outcome);
    EXPECT_EQ(r.keyword, c.keyword);
    EXPECT_EQ(r.ext, c.ext);
    EXPECT_EQ(r.logs, c.logs);
    EXPECT_EQ(logged, c.logs) << "each line is told as it is made";
    EXPECT_EQ(checked, c.checked);
}

// 259 bytes of 'a'. In queryFull the short "b" is dropped and k259 alone is searched. In
// queryOverLimit "bcde" is kept, and the joined 264 bytes are refused as TooLong only after both
// words were checked. In inputOverBuffer, 1000 bytes are refused before any word is checked.
const std::string k259(259, 'a');

// Rules the rows fix. An underscore is refused before the login state counts, so
// underscoreLoggedOut gives Underscore. Backslashes are removed before the length test, so
// "a\\b\\c" becomes the short 'abc'. One Hangul syllable is too short and two are enough. Each
// short or unsendable word is logged and left out while the rest still search. The extension is
// taken, trimmed, only when its box is checked.
INSTANTIATE_TEST_SUITE_P(
    Table, SearchInputTest,
    ::testing::Values(
        InputCase{"underscore", "ab_cd", true, false, "", {}, ESearchInput::Underscore, "", "", {}, {}},
        InputCase{"underscoreLoggedOut", "ab_cd", false, false, "", {}, ESearchInput::Underscore, "", "", {}, {}},
        InputCase{"threeBytes", "abc", true, false, "", {}, ESearchInput::TooShort, "", "",
                  {"4byte 이상의 검색어를 입력하세요(영문 4자, 한글2자) - 'abc'"}, {}},
        InputCase{"fourBytes", "abcd", true, false, "", {}, ESearchInput::Search, "abcd", "", {}, {"abcd"}},
        InputCase{"twoSyllables", "음악", true, false, "", {}, ESearchInput::Search, "음악", "", {}, {"음악"}},
        InputCase{"oneSyllable", "음", true, false, "", {}, ESearchInput::TooShort, "", "",
                  {"4byte 이상의 검색어를 입력하세요(영문 4자, 한글2자) - '음'"}, {}},
        InputCase{"shortWordLeftOut", "abcd x", true, false, "", {}, ESearchInput::Search, "abcd", "",
                  {"4byte 이상의 검색어를 입력하세요(영문 4자, 한글2자) - 'x'"}, {"abcd"}},
        InputCase{"loggedOut", "abcd", false, false, "", {}, ESearchInput::LoggedOut, "", "", {}, {}},
        InputCase{"trimAndBackslash", "  ab\\cd\\  ", true, false, "", {}, ESearchInput::Search, "abcd", "", {},
                  {"abcd"}},
        InputCase{"backslashesMakeItShort", "a\\b\\c", true, false, "", {}, ESearchInput::TooShort, "", "",
                  {"4byte 이상의 검색어를 입력하세요(영문 4자, 한글2자) - 'abc'"}, {}},
        InputCase{"blanksCollapse", "abcd    efgh", true, false, "", {}, ESearchInput::Search, "abcd efgh", "", {},
                  {"abcd", "efgh"}},
        InputCase{"allForbidden", "abcd efgh", true, false, "", {"abcd", "efgh"}, ESearchInput::NothingLeft, "",
                  "", {}, {"abcd", "efgh"}},
        InputCase{"oneForbidden", "abcd efgh", true, false, "", {"abcd"}, ESearchInput::Search, "efgh", "", {},
                  {"abcd", "efgh"}},
        InputCase{"allShort", "abc de", true, false, "", {}, ESearchInput::NothingLeft, "", "",
                  {"4byte 이상의 검색어를 입력하세요(영문 4자, 한글2자) - 'abc'",
                   "4byte 이상의 검색어를 입력하세요(영문 4자, 한글2자) - 'de'"},
                  {}},
        InputCase{"extEmpty", "abcd", true, true, "", {}, ESearchInput::Search, "abcd", "", {}, {"abcd"}},
        InputCase{"extTrimmed", "abcd", true, true, " mp3 ", {}, ESearchInput::Search, "abcd", "mp3", {}, {"abcd"}},
        InputCase{"extUnchecked", "abcd", true, false, "mp3", {}, ESearchInput::Search, "abcd", "", {}, {"abcd"}},
        InputCase{"queryFull", k259 + " b", true, false, "", {}, ESearchInput::Search, k259, "",
                  {"4byte 이상의 검색어를 입력하세요(영문 4자, 한글2자) - 'b'"}, {k259}},
        InputCase{"queryOverLimit", k259 + " bcde", true, false, "", {}, ESearchInput::TooLong, "", "",
                  {TooLongWordsLog(k259 + " bcde")}, {k259, "bcde"}},
        InputCase{"inputOverBuffer", std::string(1000, 'a'), true, false, "", {}, ESearchInput::TooLong, "", "",
                  {TooLongWordsLog(std::string(1000, 'a'))}, {}},
        InputCase{"notSendable", "abcd \xF0\x9F\x98\x80\xF0\x9F\x98\x80", true, false, "", {},
                  ESearchInput::Search, "abcd", "", {NotSendableWordLog("\xF0\x9F\x98\x80\xF0\x9F\x98\x80")},
                  {"abcd"}}),
    [](const ::testing::TestParamInfo<InputCase>& p) { return std::string(p.param.name); });

// historyText carries the extension only when the box is checked and the text is non-empty. A
// refused input such as "abc" returns before the extension is read, so it also yields "".
TEST(SearchInput, TheExtensionGoesToTheHistoryOnlyWhenCheckedAndTyped) {
    CSearchInputEnv env;
    env.loggedIn = true;
    env.extChecked = true;
    env.extText = "avi";
    EXPECT_EQ(CheckSearchInput("abcd", env).historyText, "avi");
    env.extText = "";
    EXPECT_EQ(CheckSearchInput("abcd", env).historyText, "");
    env.extText = "avi";
    env.extChecked = false;
    EXPECT_EQ(CheckSearchInput("abcd", env).historyText, "");
    env.extChecked = true;
    EXPECT_EQ(CheckSearchInput("abc", env).historyText, "") << "a refused input stops before the extension";
}

// Only the minute, second and millisecond of each end vary. The hour is 13 for the send and 14 for
// now in every row.
struct PingCase {
    const char* name;
    std::uint16_t sentMin, sentSec, sentMs;
    std::uint16_t nowMin, nowSec, nowMs;
    long travel;
    long shown;
};

class PingTest : public ::testing::TestWithParam<PingCase> {};

// The hour differs by one in every row, yet thirtyMs expects 30, so hours do not enter the travel
// time. acrossTheHour counts 59:59.990 to 00:00.020 forward as 30 ms. clockSetBack, within one
// minute, gives -400. By the rows, ShownPing subtracts 20 and stops at 0: 30 becomes 10, 21
// becomes 1, 15 becomes 0, and 3500 becomes 3480.
TEST_P(PingTest, TravelTimeAndShownPing) {
    const PingCase& c = GetParam();
    const std::uint16_t sent[8] = {2026, 12, 3, 16, 13, c.sentMin, c.sentSec, c.sentMs};
    const std::uint16_t now[8] = {2026, 12, 3, 16, 14, c.nowMin, c.nowSec, c.nowMs};
    EXPECT_EQ(TravelTimeMs(sent, now), c.travel);
    // ShownPing is checked only for non-negative travel, so clockSetBack's shown value is never
    // compared.
    if (c.travel >= 0) {
        EXPECT_EQ(ShownPing(c.travel), c.shown);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, PingTest,
    ::testing::Values(PingCase{"thirtyMs", 30, 10, 0, 30, 10, 30, 30, 10},
                      PingCase{"fifteenMs", 30, 10, 0, 30, 10, 15, 15, 0},
                      PingCase{"twentyOneMs", 30, 10, 0, 30, 10, 21, 21, 1},
                      PingCase{"twentyMs", 30, 10, 0, 30, 10, 20, 20, 0},
                      PingCase{"acrossASecond", 30, 10, 990, 30, 11, 20, 30, 10},
                      PingCase{"acrossAMinute", 30, 59, 990, 31, 0, 20, 30, 10},
                      PingCase{"acrossTheHour", 59, 59, 990, 0, 0, 20, 30, 10},
                      PingCase{"acrossTheHourSlow", 59, 58, 0, 0, 1, 500, 3500, 3480},
                      PingCase{"clockSetBack", 30, 10, 500, 30, 10, 100, -400, 0}),
    [](const ::testing::TestParamInfo<PingCase>& p) { return std::string(p.param.name); });

struct MaskCase {
    const char* name;
    std::string input;
    std::set<std::string> listed;
    std::string shown;
};

class MaskTest : public ::testing::TestWithParam<MaskCase> {};

// By the rows, names are split at ( ) . space [ ] , - and _. Only a whole part that the callback
// lists is starred, so "badword" stays as it is. Every occurrence is masked. The hangul row turns
// its two syllables into four stars.
TEST_P(MaskTest, OneStarForEachByteOfAListedPart) {
    const MaskCase& c = GetParam();
    EXPECT_EQ(MaskName(c.input, [&](const std::string& part) { return c.listed.count(part) > 0; }), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MaskTest,
    ::testing::Values(MaskCase{"latin", "my-bad-word.avi", {"bad"}, "my-***-word.avi"},
                      MaskCase{"hangul", "나쁜-노래.mp3", {"나쁜"}, "****-노래.mp3"},
                      MaskCase{"nothingListed", "my-bad-word.avi", {}, "my-bad-word.avi"},
                      MaskCase{"everyOccurrence", "bad(bad)[x]bad.txt", {"bad"}, "***(***)[x]***.txt"},
                      MaskCase{"twoParts", "one two_three", {"one", "three"}, "*** two_*****"},
                      MaskCase{"wholeNameOnlyWithoutSeparators", "badword", {"bad"}, "badword"},
                      MaskCase{"everySeparator", "a(b).c d[e]f,g-h_i", {"b", "i"}, "a(*).c d[e]f,g-h_*"}),
    [](const ::testing::TestParamInfo<MaskCase>& p) { return std::string(p.param.name); });

// Commas go between groups of three digits, counted from the right, up to the largest 64-bit
// value. Numbers below 1000 get no comma.
TEST(SearchTexts, SizesAreGroupedByThree) {
    EXPECT_EQ(SizeText(0), "0");
    EXPECT_EQ(SizeText(999), "999");
    EXPECT_EQ(SizeText(1000), "1,000");
    EXPECT_EQ(SizeText(123456), "123,456");
    EXPECT_EQ(SizeText(1234567), "1,234,567");
    EXPECT_EQ(SizeText(18446744073709551615ull), "18,446,744,073,709,551,615");
}

// Every backslash becomes '>', the lone root included. A '>' that is already in the path is left
// as it is.
TEST(SearchTexts, PathsShowEveryBackslashAsArrow) {
    EXPECT_EQ(PathText("\\s\\sub"), ">s>sub");
    EXPECT_EQ(PathText("\\"), ">");
    EXPECT_EQ(PathText("\\a>b"), ">a>b");
}

// Choice i must map to the i-th entry of the column list, so kSortChoices cannot exceed its six
// entries.
TEST(SearchTexts, SortChoicesNameTheirColumns) {
    const int columns[] = {SEARCH_COL_NAME, SEARCH_COL_TYPE, SEARCH_COL_EXT, SEARCH_COL_SIZE, SEARCH_COL_OWNER,
                           SEARCH_COL_PING};
    for (int choice = 0; choice < kSortChoices; ++choice) {
        EXPECT_EQ(SortChoiceColumn(choice), columns[choice]) << choice;
        // The choice and its column carry the same title ("크기" the size's).
        EXPECT_EQ(std::string(SearchColumn(columns[choice]).title).rfind(SortChoiceText(choice), 0), 0u) << choice;
    }
    // Outside the choices, both below zero and just past the six listed, the column is -1.
    EXPECT_EQ(SortChoiceColumn(-1), -1);
    EXPECT_EQ(SortChoiceColumn(6), -1);
}

TEST(SearchTexts, Columns) {
    const char* titles[] = {"파일명", "구분", "확장자", "경로", "크기(Byte)", "아이디", "Ping"};
    const int widths[] = {290, 40, 50, 170, 100, 120, 50};
    // Every one of the SEARCH_COLUMNS columns must have the listed title and width in this order.
    // The sort-choice test above relies on these titles.
    for (int c = 0; c < SEARCH_COLUMNS; ++c) {
        EXPECT_STREQ(SearchColumn(c).title, titles[c]);
        EXPECT_EQ(SearchColumn(c).width, widths[c]);
    }
}

// Run once for a click on a row and once for a click elsewhere. Items with command 0 are skipped.
// Every other item must be enabled exactly when a row was clicked, and only download is the
// default, and only then. The remaining commands must come in the listed order.
TEST(SearchMenu, StatesFollowTheClick) {
    const int commands[] = {CMD_SEARCH_DOWNLOAD,  CMD_SEARCH_CLEAR,          CMD_SEARCH_CONNECT,
                            CMD_SEARCH_FRIEND,    CMD_SEARCH_DENY,           CMD_SEARCH_FILE_LINK,
                            CMD_SEARCH_FILE_LINK_HTML, CMD_SEARCH_SERVER_LINK, CMD_SEARCH_SERVER_LINK_HTML,
                            CMD_SEARCH_NOTE};
    for (const bool row : {true, false}) {
        const std::vector<CSearchMenuItem> items = SearchMenuStates(row);
        std::vector<int> seen;
        for (const CSearchMenuItem& item : items) {
            if (item.command == 0)
                continue;
            seen.push_back(item.command);
            EXPECT_EQ(item.enabled, row) << item.text;
            EXPECT_EQ(item.isDefault, row && item.command == CMD_SEARCH_DOWNLOAD) << item.text;
        }
        EXPECT_EQ(seen, std::vector<int>(std::begin(commands), std::end(commands)));
    }
    // The menu opens with the download item.
    EXPECT_EQ(SearchMenuStates(true).front().text, "파일 다운로드");
}

} // namespace

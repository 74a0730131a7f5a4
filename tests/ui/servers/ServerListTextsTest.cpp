// The online servers page's texts, rows and menu, the search-word monitor's
// steps and the scan's word split, as tables.

#include "ui/servers/ServerListTexts.h"
#include "ui/servers/IllegalShareScan.h"
#include "ui/servers/SearchWordMonitor.h"

#include "controls/report/ListSortHelper.h"
#include "engine/serverlist/ServerList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>

using namespace velodar;

namespace {

// Unlike the page fixture's Add, the id is copied raw without conversion, and every title is
// "title"; r{} zeroes the record, so short ids stay zero-terminated.
CServerRecord Record(int channel, int category, const char* id, std::uint32_t shareable = 1, std::int32_t ping = -1) {
    CServerRecord r{};
    r.channel = static_cast<std::uint8_t>(channel);
    r.category = static_cast<std::int8_t>(category);
    std::memcpy(r.userId, id, std::min(std::strlen(id), sizeof r.userId));
    std::memcpy(r.title, "title", 5);
    r.shareable = shareable;
    r.ping = ping;
    return r;
}

} // namespace

// Three servers sit on channel 0 in category 2, and none on channel 1.
TEST(ServerListTexts, AnEmptyChannelShowsBothTotalsZeroCaptionsAndNoRows) {
    CServerList list;
    for (const char* id : {"a", "b", "c"}) {
        const CServerRecord r = Record(0, 2, id);
        ASSERT_TRUE(list.Add(&r));
    }
    // The channel 1 copy still carries the count across both channels (3) alongside its own count
    // (0), which gives "3/0".
    const CServerChannelCopy empty = CopyServerChannel(list, 1);
    EXPECT_EQ(TotalsText(empty.bothCount, empty.count), "<B>전체:3/0</B>");
    EXPECT_EQ(CategoryCaptions(empty),
              (std::vector<std::string>{"동영상\t(0)", "이미지\t(0)", "음악\t(0)", "유틸\t(0)", "게임\t(0)", "기타\t(0)"}));
    for (int c = 0; c < kServerCategories; ++c)
        EXPECT_TRUE(MakeServerListRows(empty, c, false).empty());
    const CServerChannelCopy full = CopyServerChannel(list, 0);
    EXPECT_EQ(TotalsText(full.bothCount, full.count), "<B>전체:3/3</B>");
    EXPECT_EQ(CategoryCaptions(full)[2], "음악\t(3)");
    // Any other channel adds nothing.
    EXPECT_TRUE(CopyServerChannel(list, 2).servers.empty());
}

// Six categories have a name and an icon; any number outside 0 to 5, negative ones included, gives
// an empty name and icon 0.
TEST(ServerListTexts, CategoriesAndTheirIcons) {
    const struct {
        int category;
        const char* name;
        int icon;
    } cases[] = {{0, "동영상", 361}, {1, "이미지", 359}, {2, "음악", 363}, {3, "유틸", 362}, {4, "게임", 358},
                 {5, "기타", 360},   {6, "", 0},        {-1, "", 0}};
    for (const auto& c : cases) {
        EXPECT_STREQ(CategoryName(c.category), c.name) << c.category;
        EXPECT_EQ(CategoryIcon(c.category), c.icon) << c.category;
    }
    EXPECT_EQ(CategoryCaption(4, 12), "게임\t(12)");
}

// Ping is the only column sorted as a number (kSize); the open time has a sort kind of its own.
TEST(ServerListTexts, ColumnsAndCellTexts) {
    const struct {
        const char* title;
        int width;
        int kind;
    } columns[] = {{"운영자", 100, CListSortHelper::kText},
                   {"제목", 300, CListSortHelper::kText},
                   {"파일공유", 65, CListSortHelper::kText},
                   {"Ping", 50, CListSortHelper::kSize},
                   {"개설시간", 100, CListSortHelper::kText2}};
    for (int c = 0; c < SERVERS_COLUMNS; ++c) {
        EXPECT_STREQ(ServerListColumn(c).title, columns[c].title);
        EXPECT_EQ(ServerListColumn(c).width, columns[c].width);
        EXPECT_EQ(ServerListColumn(c).sortKind, columns[c].kind);
    }
    const struct {
        std::int32_t ping;
        const char* text;
    } pings[] = {{-1, "N/A"}, {-1000, "N/A"}, {0, "0"}, {35, "35"}, {99999, "99999"}};
    // Any ping below zero reads "N/A", whatever its size.
    for (const auto& p : pings)
        EXPECT_EQ(PingText(p.ping), p.text) << p.ping;
    // Any nonzero share value reads "공유중".
    EXPECT_EQ(ShareText(1), "공유중");
    EXPECT_EQ(ShareText(2), "공유중");
    EXPECT_EQ(ShareText(0), "Unknown");
    EXPECT_EQ(RowIcon(1), 369);
    EXPECT_EQ(RowIcon(0), 370);
    // TZ is set to UTC so the time texts do not depend on the machine's zone; the format is
    // month/day hours:minutes:seconds, with no year.
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(OpenTimeText(0), "01/01 00:00:00");
    EXPECT_EQ(OpenTimeText(1700000000u), "11/14 22:13:20");
}

// kSize compares numbers by value ("3" before "12") and ranks "N/A" above even a very large
// number.
TEST(ServerListTexts, NotAvailableSortsAsTheLargestNumber) {
    // Ascending: numbers in order, "N/A" after every one of them.
    const struct {
        const char* a;
        const char* b;
        bool aFirst;
    } cases[] = {{"5", "N/A", true}, {"N/A", "5", false}, {"99999998", "N/A", true},
                 {"12", "3", false}, {"3", "12", true}};
    for (const auto& c : cases)
        EXPECT_EQ(CListSortHelper::Compare(QString::fromUtf8(c.a), QString::fromUtf8(c.b), CListSortHelper::kSize) < 0,
                  c.aFirst)
            << c.a << " " << c.b;
}

// Records cover shared, unshared and share value 2 in category 0, one in category 1, and one on
// channel 1.
TEST(ServerListTexts, TheFilterAndTheCategoryPickTheRows) {
    CServerList list;
    const CServerRecord records[] = {Record(0, 0, "on"), Record(0, 0, "off", 0), Record(0, 0, "two", 2),
                                     Record(0, 1, "other"), Record(1, 0, "moon")};
    for (const CServerRecord& r : records)
        ASSERT_TRUE(list.Add(&r));
    const CServerChannelCopy copy = CopyServerChannel(list, 0);
    auto ids = [](const std::vector<CServerListRow>& rows) {
        std::vector<std::string> out;
        for (const auto& r : rows)
            out.push_back(r.userId);
        return out;
    };
    // The filter keeps only share value 1: "two" (value 2) is dropped, even though its text reads
    // "공유중" once the filter is off.
    EXPECT_EQ(ids(MakeServerListRows(copy, 0, true)), (std::vector<std::string>{"on"}));
    const auto all = MakeServerListRows(copy, 0, false);
    EXPECT_EQ(ids(all), (std::vector<std::string>{"on", "off", "two"}));
    EXPECT_EQ(all[1].texts[SERVERS_COL_SHARE], "Unknown");
    EXPECT_EQ(all[2].texts[SERVERS_COL_SHARE], "공유중");
    EXPECT_EQ(ids(MakeServerListRows(copy, 1, true)), (std::vector<std::string>{"other"}));
    // The channel 1 record appears only in the channel 1 copy.
    EXPECT_EQ(ids(MakeServerListRows(CopyServerChannel(list, 1), 0, true)), (std::vector<std::string>{"moon"}));
}

// The menu has seven items in a fixed order; all are enabled only on a row, and only the first
// (connect) is the default there.
TEST(ServerListTexts, TheMenuOnARowAndOffIt) {
    const std::vector<std::pair<int, const char*>> items = {
        {CMD_SERVERS_CONNECT, "접속"},
        {CMD_SERVERS_FRIEND, "친구 등록"},
        {CMD_SERVERS_DENY, "접근 거부자 등록"},
        {CMD_SERVERS_REFRESH, "목록 새로고침"},
        {CMD_SERVERS_LINK, "서버 링크 복사하기"},
        {CMD_SERVERS_LINK_HTML, "서버 링크 복사하기(HTML)"},
        {CMD_SERVERS_NOTE, "쪽지 보내기"},
    };
    for (bool onRow : {true, false}) {
        const auto states = ServerListMenuStates(onRow);
        ASSERT_EQ(states.size(), items.size());
        for (size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(states[i].command, items[i].first);
            EXPECT_EQ(states[i].text, items[i].second);
            EXPECT_EQ(states[i].enabled, onRow) << items[i].second;
            EXPECT_EQ(states[i].isDefault, onRow && i == 0) << items[i].second;
        }
    }
}

// Step returns whether a line was added. A repeated word adds nothing, a stopped responder or a
// logged-off user adds nothing, and an empty word is not listed but clears the repeat check, so
// the next "movie" is added again.
TEST(SearchWordMonitor, StepsTable) {
    struct Step {
        bool running, loggedIn;
        const char* word;
        bool changed;
    };
    const Step steps[] = {
        {true, true, "탐지 로봇 초기화 중...", true},
        {true, true, "movie", true},
        {true, true, "movie", false},  // the same word twice: one line
        {false, true, "song", false},  // the responder stopped
        {true, false, "song", false},  // logged off
        {true, true, "", false},       // an empty word is seen but not listed
        {true, true, "movie", true},   // after another word it counts again
    };
    CSearchWordMonitor m;
    for (const Step& s : steps)
        EXPECT_EQ(m.Step(s.running, s.loggedIn, s.word), s.changed) << s.word;
    // Lines run newest first.
    EXPECT_EQ(std::vector<std::string>(m.Lines().begin(), m.Lines().end()),
              (std::vector<std::string>{"movie", "movie", "탐지 로봇 초기화 중..."}));
}

// Up to 101 lines are kept; the next word clears the list and starts it again with that word
// alone.
TEST(SearchWordMonitor, PastAHundredLinesTheListStartsAgain) {
    CSearchWordMonitor m;
    for (int i = 0; i < 101; ++i)
        ASSERT_TRUE(m.Step(true, true, "w" + std::to_string(i)));
    EXPECT_EQ(m.Lines().size(), 101u);
    EXPECT_EQ(m.Lines().front(), "w100");
    ASSERT_TRUE(m.Step(true, true, "next"));
    EXPECT_EQ(std::vector<std::string>(m.Lines().begin(), m.Lines().end()), (std::vector<std::string>{"next"}));
}

TEST(SearchWordMonitor, WordsOfAPauseAreNeverAddedLater) {
    CSearchWordMonitor m;
    ASSERT_TRUE(m.Step(true, true, "a"));
    // TogglePause returns the caption for the next press: "계속" while paused, "일시중지" after
    // resuming.
    EXPECT_STREQ(m.TogglePause(), "계속");
    EXPECT_FALSE(m.Step(true, true, "during"));
    // A word seen while paused is still recorded as last seen, so after resuming the same word
    // counts as unchanged and is never listed.
    EXPECT_EQ(m.LastSeen(), "during");
    EXPECT_STREQ(m.TogglePause(), "일시중지");
    EXPECT_FALSE(m.Step(true, true, "during"));
    EXPECT_TRUE(m.Step(true, true, "after"));
    EXPECT_EQ(std::vector<std::string>(m.Lines().begin(), m.Lines().end()), (std::vector<std::string>{"after", "a"}));
}

// A word with control or direction characters reads as every window shows
// names: each such character is a mark where it stands.
TEST(SearchWordMonitor, ControlAndDirectionCharactersAreMarked) {
    // Newline, escape, tab, DEL and the right-to-left override each become one U+FFFD where they
    // stood; markup and Korean text pass unchanged.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"plain", "plain"}, {"a\nb", "a\uFFFDb"}, {"\x1b[31mred", "\uFFFD[31mred"},
                 {"tab\there", "tab\uFFFDhere"}, {"del\x7f", "del\uFFFD"}, {"<b>x</b>", "<b>x</b>"},
                 {"음악", "음악"}, {"\u202Eexe.txt", "\uFFFDexe.txt"}};
    for (const auto& c : cases)
        EXPECT_EQ(MonitorLineText(c.in), c.out) << c.in;
}

// Spaces, parentheses, dots, hyphens, underscores, commas and brackets split a name, while "%"
// does not. Adjacent separators produce no empty words, so "..." and "" give no words at all.
TEST(IllegalShareScan, NamesSplitAtTheSeparators) {
    const struct {
        const char* name;
        std::vector<std::string> words;
    } cases[] = {
        {"best (bad).avi", {"best", "bad", "avi"}},
        {"a-b_c,d[e]f", {"a", "b", "c", "d", "e", "f"}},
        {"...", {}},
        {"", {}},
        {"노래 모음.mp3", {"노래", "모음", "mp3"}},
        {"one", {"one"}},
        {"x%y", {"x%y"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitScanWords(c.name), c.words) << c.name;
}

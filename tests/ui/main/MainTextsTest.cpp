// The main window's texts and rules as tables: status panes, tray tip, the
// free-space ticks, the log kinds and rows, page selection.

#include "ui/main/MainTexts.h"

#include <gtest/gtest.h>

#include <climits>

using namespace velodar;

// Only states 0 and 2 have a text; every other state, negative or large, gives an empty optional.
TEST(MainTexts, ConnectionStates) {
    EXPECT_EQ(ConnectionStateText(0), "서버에 연결 하시려면 \"[벨로다홈]->[서버 연결]\" 을 누르세요");
    EXPECT_EQ(ConnectionStateText(2), "초기화 - 서버를 초기화 시키는중입니다..");
    for (int state : {1, 3, -1, 100})
        EXPECT_FALSE(ConnectionStateText(state).has_value()) << state;
}

// Logged out, the line is the connection prompt whatever user, balance or restriction it is given;
// logged in, the restriction suffix follows the balance only when restricted is true.
TEST(MainTexts, ServiceLineAndTip) {
    const struct {
        bool loggedIn;
        const char* user;
        std::int64_t balance;
        bool restricted;
        const char* want;
    } cases[] = {
        {true, "alice", 1000, false, "서비스 중(alice) - 현재 포인트 : 1000"},
        {true, "앨리스", -5, true, "서비스 중(앨리스) - 현재 포인트 : -5, 서버운영 제한"},
        {true, "a", INT64_MAX, false, "서비스 중(a) - 현재 포인트 : 9223372036854775807"},
        {false, "alice", 1000, true, "서버에 연결 하시려면 \"[벨로다홈]->[서버 연결]\" 을 누르세요"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ServiceLineText(c.loggedIn, c.user, c.balance, c.restricted), c.want);

    // Offline, the tip carries no counts; online, it lists visitors, uploads and downloads in that
    // order.
    EXPECT_EQ(TrayTipText(false, 3, 2, 1), "VELODAR - 오프라인");
    EXPECT_EQ(TrayTipText(true, 3, 2, 1), "VELODAR - 탐색:3명, 업로드:2명, 다운로드:1명");
    // A counter a racing reset took below zero never shows so.
    EXPECT_EQ(TrayTipText(true, -1, -1, -1), "VELODAR - 탐색:0명, 업로드:0명, 다운로드:0명");
    // Each single pane clamps a negative count to zero as the tip does, so -1 and -3 both show 0명.
    EXPECT_EQ(VisitorsPaneText(-1), "탐색:0명");
    EXPECT_EQ(UploadsPaneText(7), "업로드:7명");
    EXPECT_EQ(DownloadsPaneText(-3), "다운로드:0명");
}

TEST(MainTexts, FreeSpacePane) {
    EXPECT_EQ(FreeSpacePaneText("/home", std::uint64_t(12) << 30), "(/home)12.00G free");
    // Whole MiB only: 1.5 GiB and 1023 bytes.
    EXPECT_EQ(FreeSpacePaneText("/", (std::uint64_t(3) << 29) + 1023), "(/)1.50G free");
    // With no free-space value the path becomes ? and the amount 0.00G.
    EXPECT_EQ(FreeSpacePaneText("/", std::nullopt), "(?)0.00G free");
}

TEST(MainTexts, FreeSpaceIsWrittenAtTickOneThenEveryThirtyFirst) {
    CFreeSpaceTicks ticks;
    std::vector<int> written;
    for (int tick = 1; tick <= 95; ++tick)
        if (ticks.Tick())
            written.push_back(tick);
    // Writes come at tick 1 and then every 31 ticks: 1+31=32, 32+31=63, 63+31=94; the next would
    // be 125, past 95, so there are four.
    EXPECT_EQ(written, (std::vector<int>{1, 32, 63, 94}));
}

// The known kinds are the single bits 1, 2, 4 and 8, and their image indices are not in bit order:
// 8 takes image 2 and 4 takes image 3.
TEST(MainTexts, LogKindsAndRows) {
    const struct {
        int kind;
        const char* word;
        int image;
    } kinds[] = {{1, "운영", 0}, {2, "안내", 1}, {4, "주의", 3}, {8, "결재", 2}};
    for (const auto& k : kinds) {
        EXPECT_STREQ(LogKindWord(k.kind), k.word);
        EXPECT_EQ(LogKindImage(k.kind), k.image);
        EXPECT_EQ(LogFileLine(k.kind, "x"), std::string(k.word) + "    x");
    }
    // Combined or other values such as 0, 3 or 16 get no word, no row and no file line.
    for (int kind = 0; kind <= 16; ++kind) {
        const bool known = kind == 1 || kind == 2 || kind == 4 || kind == 8;
        EXPECT_EQ(LogKindWord(kind) != nullptr, known) << kind;
        EXPECT_EQ(CLogRows::Accepts(kind, "text"), known) << kind;
        EXPECT_EQ(LogFileLine(kind, "text").empty(), !known) << kind;
    }
    // An empty text is refused even for a known kind.
    EXPECT_FALSE(CLogRows::Accepts(1, ""));
    // More than 100 rows are emptied whatever the kind; 100 are not.
    EXPECT_TRUE(CLogRows::Plan(101, 3, "x").cleared);
    // At 101 rows the list is cleared either way, but an unknown kind such as 3 adds nothing after
    // it.
    EXPECT_FALSE(CLogRows::Plan(101, 3, "x").added);
    EXPECT_TRUE(CLogRows::Plan(101, 1, "x").added);
    EXPECT_FALSE(CLogRows::Plan(100, 1, "x").cleared);
    // tm_year counts from 1900 and tm_mon from 0, and each field is written zero-padded to two
    // digits.
    std::tm t{};
    t.tm_year = 126;
    t.tm_mon = 11;
    t.tm_mday = 6;
    t.tm_hour = 9;
    t.tm_min = 5;
    t.tm_sec = 3;
    EXPECT_EQ(LogTimeText(t), "2026-12-06 09:05:03");
}

TEST(MainTexts, SelectPage) {
    CPageSelector pages;
    EXPECT_EQ(pages.Current(), 0);
    const struct {
        int page;
        bool changes;
        int current;
    } steps[] = {{-1, false, 0}, {6, false, 0}, {0, false, 0}, {3, true, 3}, {3, false, 3},
                 {5, true, 5},   {0, true, 0},  {INT_MAX, false, 0}, {1, true, 1}};
    for (const auto& s : steps) {
        EXPECT_EQ(pages.Select(s.page), s.changes) << s.page;
        EXPECT_EQ(pages.Current(), s.current) << s.page;
    }
}

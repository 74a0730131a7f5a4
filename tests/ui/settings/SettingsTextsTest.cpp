// The settings pages' rules without a widget: the random descriptions and
// their sequence, the users lists, the port text, the radio groups both
// ways, the CP949 byte limits and the OK checks of the texts.

#include "ui/settings/SettingsTexts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace velodar;

// Each new `CUiRandom` starts the same sequence, so the first five values modulo 20 are always 1,
// 7, 14, 0, 9.
TEST(SettingsTextsTest, TheRandomSequenceOfEveryRunStartsWithRows1_7_14_0_9) {
    CUiRandom random;
    std::vector<int> rows;
    for (int i = 0; i < 5; ++i)
        rows.push_back(random.Next() % 20);
    EXPECT_EQ(rows, (std::vector<int>{1, 7, 14, 0, 9}));
    // The first two presses of a run.
    CUiRandom run;
    // A fresh generator starts over: its first value selects row 1, and the second selects row 7.
    EXPECT_EQ(RandomDescription(run.Next(), "X"), "파일 공유 합니다.!");
    EXPECT_EQ(RandomDescription(run.Next(), "X"), "엘레강스 서버ㅋㅋ");
    // The generator's numbers stay in 0..32767.
    for (int i = 0; i < 1000; ++i) {
        const int r = run.Next();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, 32767);
    }
}

TEST(SettingsTextsTest, RandomDescriptionsCoverTheTableAndRow16CarriesTheDomain) {
    const struct {
        int index;
        const char* text;
    } cases[] = {{0, "전송속도 췩오~! 빠방한 자료!"}, {5, "★★★속생속사★★★"}, {10, "UTIL"},
                 {13, "제목 없음 -_-;;"}, {19, "인기 빠방한 서버입니다."}, {20, "전송속도 췩오~! 빠방한 자료!"},
                 {39, "인기 빠방한 서버입니다."}};
    // Indexes 20 and 39 give rows 0 and 19: `RandomDescription` takes the index modulo 20.
    for (const auto& c : cases)
        EXPECT_EQ(RandomDescription(c.index, "D"), c.text) << c.index;
    // Row 16 embeds the second argument as given.
    EXPECT_EQ(RandomDescription(16, "VELODAR.EXAMPLE"), "I Love VELODAR.EXAMPLE <--뭐야 ㅋㅋ ^^;;");
    // Drops the scheme, port and path and uppercases the host.
    EXPECT_EQ(WebDomainForDescription("http://www.velodar.example:8080/x"), "WWW.VELODAR.EXAMPLE");
    EXPECT_EQ(WebDomainForDescription("https://host"), "HOST");
    // Every description fits the description's limit.
    for (int i = 0; i < 20; ++i)
        EXPECT_LE(WireBytes(RandomDescription(i, "WWW.VELODAR.EXAMPLE")), kServerNameLimit) << i;
}

TEST(SettingsTextsTest, UsersItemsSortSoThatTheIndexIsUsersMinusOne) {
    std::vector<std::string> items;
    for (int users = 1; users <= kUsersItems; ++users)
        items.push_back(UsersItemText(users));
    // Single-digit counts are padded with a leading space, so string order equals numeric order: "
    // 1 명" sorts before "50 명".
    EXPECT_EQ(items[0], " 1 명");
    EXPECT_EQ(items[49], "50 명");
    std::vector<std::string> sorted = items;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, items);
    // Stored 0..49 give the same index. 50 and 1000 give -1, which saves as 5. Both values with
    // the top bit set select index 5.
    const struct {
        std::uint32_t stored;
        int index;
        std::uint32_t saved;
    } cases[] = {{0, 0, 0},           {5, 5, 5},    {49, 49, 49}, {50, -1, 5},
                 {1000, -1, 5},       {0xFFFFFFFFu, 5, 5}, {0x80000000u, 5, 5}};
    for (const auto& c : cases) {
        EXPECT_EQ(UsersIndexFromStored(c.stored), c.index) << c.stored;
        EXPECT_EQ(UsersStoredFromIndex(UsersIndexFromStored(c.stored)), c.saved) << c.stored;
    }
    // "MAXDOWN" 5 selects the item for 6 users.
    EXPECT_EQ(items[static_cast<size_t>(UsersIndexFromStored(5))], " 6 명");
}

// Parsing follows `atoi`: leading whitespace and a sign are accepted, and reading stops at the
// first other character. "-5" wraps to 0xFFFFFFFB, overflow clamps to 2147483647, and "\t 9 9"
// gives 9.
TEST(SettingsTextsTest, ThePortTextIsReadAsAtoiReadsItAndStoredAsTyped) {
    const struct {
        const char* text;
        std::uint32_t stored;
    } cases[] = {{"8080", 8080},       {"  4000", 4000},   {"+77", 77},          {"12ab", 12},
                 {"ab12", 0},          {"", 0},            {"70000", 70000},     {"65535", 65535},
                 {"65536", 65536},     {"-5", 0xFFFFFFFBu}, {"99999999999", 2147483647u}, {"\t 9 9", 9}};
    for (const auto& c : cases)
        EXPECT_EQ(PortFromText(c.text), c.stored) << c.text;
    // The text is shown as stored, without clamping to 65535.
    EXPECT_EQ(PortText(70000), "70000");
}

// Values outside a group fall back to a button. ContinueRecv maps 3 and 0xFFFFFFFF to 1101, like
// 0. The two-button groups map any nonzero value to the button that saves 1.
TEST(SettingsTextsTest, RadioGroupsMapStoredValuesToButtonsAndBack) {
    // stored value -> button; button -> stored value.
    const struct {
        const char* group;
        int (*button)(std::uint32_t);
        std::uint32_t (*value)(int);
        std::vector<std::pair<std::uint32_t, int>> load;
        std::vector<std::pair<int, std::uint32_t>> save;
    } groups[] = {
        {"ContinueRecv", ContinueRecvButton, ContinueRecvValue,
         {{0, 1101}, {1, 1102}, {2, 1103}, {3, 1101}, {0xFFFFFFFFu, 1101}},
         {{1101, 0}, {1102, 1}, {1103, 2}}},
        {"ContinueServerRecv", ServerRecvButton, ServerRecvValue, {{0, 1108}, {1, 1107}, {7, 1107}},
         {{1108, 0}, {1107, 1}}},
        {"TempFile", TempFileButton, TempFileValue, {{0, 1111}, {1, 1112}, {2, 1112}}, {{1111, 0}, {1112, 1}}},
        {"ExistFileTransReserve", ExistFileButton, ExistFileValue, {{0, 1109}, {1, 1110}, {9, 1110}},
         {{1109, 0}, {1110, 1}}},
    };
    for (const auto& g : groups) {
        for (const auto& [stored, button] : g.load)
            EXPECT_EQ(g.button(stored), button) << g.group << " " << stored;
        for (const auto& [button, stored] : g.save)
            EXPECT_EQ(g.value(button), stored) << g.group << " " << button;
    }
}

TEST(SettingsTextsTest, LimitsCountCp949BytesAndNeverCutACharacter) {
    EXPECT_EQ(WireBytes("abc"), 3);
    // Each of the two characters is 2 CP949 bytes, so 4.
    EXPECT_EQ(WireBytes("음악"), 4);          // 6 UTF-8 bytes
    // The emoji has no CP949 form, so its 4 UTF-8 bytes are counted, plus 1 for "a".
    EXPECT_EQ(WireBytes("a😀"), 5);           // no CP949 form: UTF-8 bytes
    // "가나" is 4 bytes; a third character would make 6, over 5, so the cut falls between
    // characters.
    EXPECT_EQ(LimitWireBytes("가나다라", 5), "가나");
    EXPECT_EQ(LimitWireBytes("ab가", 3), "ab");
    EXPECT_EQ(LimitWireBytes("ab가", 4), "ab가");
    EXPECT_EQ(LimitWireBytes(std::string(60, 'x'), 50), std::string(50, 'x'));
}

// A check returns nothing for a text it accepts, and a message for one it refuses.
TEST(SettingsTextsTest, TextsTheSettingsCannotKeepAreRefusedWithAMessage) {
    EXPECT_FALSE(CheckServerDescription("파일 공유 합니다.!"));
    EXPECT_FALSE(CheckServerDescription(""));
    // 24 + 13 × 2 = 50 bytes is accepted; 51 single-byte characters are refused.
    EXPECT_FALSE(CheckServerDescription(std::string(24, 'x') + "가나다라마바사아자차카타파"));
    ASSERT_TRUE(CheckServerDescription("좋은 서버 😀"));
    EXPECT_NE(CheckServerDescription("좋은 서버 😀")->find("서버설명"), std::string::npos);
    EXPECT_TRUE(CheckServerDescription(std::string(51, 'x')));
    EXPECT_FALSE(CheckNoticeText("<b>어서 오세요</b>"));
    // Notices up to 1999 bytes pass and 2000 is refused. Markup passes, but the emoji text is
    // refused.
    EXPECT_FALSE(CheckNoticeText(std::string(1999, 'n')));
    EXPECT_TRUE(CheckNoticeText(std::string(2000, 'n')));
    EXPECT_TRUE(CheckNoticeText("notice ☃ 😀"));
}

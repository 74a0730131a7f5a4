// The shared-folder and rights dialogs' texts and checks: the rights text
// both ways, and every case of the folder form's OK.

#include "ui/settings/ShareTexts.h"

#include <gtest/gtest.h>

#include "engine/store/AppDatabase.h"

using namespace velodar;

// Each case pairs a rights value with its text. There are four fields, and each field is followed
// by one blank. A field shows its word when its bit is set and "----" when it is not. For example,
// 3 sets the two lowest bits, so the first two fields show words and the last two show dashes.
TEST(ShareTextsTest, TheRightsTextShowsEachBitInItsField) {
    const struct {
        int bits;
        const char* text;
    } cases[] = {{0, "---- ---- ---- ---- "},   {1, "탐색 ---- ---- ---- "},  {3, "탐색 다운 ---- ---- "},
                 {7, "탐색 다운 업 ---- "},     {8, "---- ---- ---- 성인 "}, {15, "탐색 다운 업 성인 "},
                 {4, "---- ---- 업 ---- "}};
    // Each case is checked both ways, so reading a text must give back exactly its bits. Case 4
    // sets only the third field, which shows that a field is read at its own place and not by
    // counting the words before it.
    for (const auto& c : cases) {
        EXPECT_EQ(RightsText(c.bits), c.text) << c.bits;
        EXPECT_EQ(RightsFromText(c.text), c.bits) << c.bits;
    }
    // The value -1 sets bits beyond the four fields, yet the text still shows only the four
    // fields, all set.
    EXPECT_EQ(RightsText(-1), "탐색 다운 업 성인 "); // every bit set
}

// A null message means the form was accepted, and the name is then stored trimmed of blanks and
// tabs at both ends. The name's length is counted in CP949 bytes: ten syllables make 20 bytes and
// pass, eleven make 22 and are refused. After trimming, "." and ".." are refused but "..." passes.
// The C1 control U+0085 counts as a bad character. The emoji is refused because it has no wire
// form. A 50-character note passes and a 51-character note is refused.
TEST(ShareTextsTest, TheFolderFormRefusesWhatCannotBeSharedOrNamedOnTheWire) {
    const struct {
        const char* name;
        const char* path;
        const char* note;
        const char* message; // nullptr: accepted
        const char* stored;  // the name as stored
    } cases[] = {
        {"movies", "/data/m", "", nullptr, "movies"},
        {"  movies  ", "/data/m", "", nullptr, "movies"},
        {"\t영화 모음 ", "/data/m", "영화", nullptr, "영화 모음"},
        {"가나다라마바사아자차", "/data/m", "", nullptr, "가나다라마바사아자차"}, // 20 CP949 bytes
        {"가나다라마바사아자차카", "/data/m", "", kNameTooLongText, nullptr},
        {"a\\b", "/data/m", "", kBackslashText, nullptr},
        {"a\\b", "", "", kBackslashText, nullptr}, // the backslash is checked first
        {"", "/data/m", "", kNameOrPathMissingText, nullptr},
        {"   ", "/data/m", "", kNameOrPathMissingText, nullptr},
        {"movies", "", "", kNameOrPathMissingText, nullptr},
        {"a/b", "/data/m", "", kNameBadCharText, nullptr},
        {"c:", "/data/m", "", kNameBadCharText, nullptr},
        {"a\x01z", "/data/m", "", kNameBadCharText, nullptr},
        {"a\x7fz", "/data/m", "", kNameBadCharText, nullptr},
        {"a\xc2\x85z", "/data/m", "", kNameBadCharText, nullptr},
        {".", "/data/m", "", kNameDotsText, nullptr},
        {" .. ", "/data/m", "", kNameDotsText, nullptr},
        {"...", "/data/m", "", nullptr, "..."},
        {"fun😀", "/data/m", "", kNameNoWireFormText, nullptr},
        {"<b>x", "/data/m", "", nullptr, "<b>x"},
        {"movies", "/data/m", "12345678901234567890123456789012345678901234567890", nullptr, "movies"},
        {"movies", "/data/m", "123456789012345678901234567890123456789012345678901", kNoteTooLongText, nullptr},
    };
    for (const auto& c : cases) {
        CFolderFields fields{c.name, c.path, c.note};
        const auto message = CheckFolderFields(&fields);
        if (c.message) {
            ASSERT_TRUE(message.has_value()) << c.name;
            EXPECT_EQ(*message, c.message) << c.name;
        } else {
            EXPECT_FALSE(message.has_value()) << c.name << ": " << message.value_or("");
            EXPECT_EQ(fields.name, c.stored);
        }
    }
    // The path limit is 255 characters: "/" plus 254 letters passes, and one more letter makes
    // 256, which is refused.
    CFolderFields longPath{"movies", "/" + std::string(254, 'p'), ""};
    EXPECT_FALSE(CheckFolderFields(&longPath));
    longPath.path += "p";
    EXPECT_EQ(CheckFolderFields(&longPath).value_or(""), kPathTooLongText);
}

TEST(ShareTextsTest, TheTextsOfTheButtonsAreTheProgramsOwn) {
    EXPECT_STREQ(kSelectUserToRemoveText,
                 "삭제하실 사용자를 선택하기 위해선 폴더 리스트를 먼저 선택하시고, 아이디를 선택해주세요1");
    // Adding and changing say the same with one blank of difference.
    EXPECT_STRNE(kBrowseAddedOnAddText, kBrowseAddedOnChangeText);
    // The offset 20 is counted in bytes of the UTF-8 text, and the two blanks in the searched text
    // are the one difference from the add text.
    EXPECT_EQ(std::string(kBrowseAddedOnChangeText).find("선택시  목록보기"), 20u);
    CRightsFields fields;
    // A fresh rights form starts with browse and download set.
    EXPECT_EQ(RightsBits(fields), PERM_BROWSE | PERM_DOWNLOAD);
    // 12 is 4 plus 8, the two upper fields, and reading the bits back must give 12 unchanged.
    SetRightsBits(&fields, 12);
    EXPECT_EQ(RightsBits(fields), 12);
}

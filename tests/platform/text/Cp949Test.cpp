#include "platform/text/Cp949.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace velodar {
namespace {

// Fixed CP949 bytes, written down from the code page's table rather than
// produced by the converter under test.
struct KnownText {
    const char* utf8;
    const char* cp949;
};

const KnownText kKnown[] = {
    {"", ""},
    {"velodar 2.01", "velodar 2.01"},
    {"한글", "\xC7\xD1\xB1\xDB"},
    {"가", "\xB0\xA1"},
    // An extended-area syllable whose trail byte looks like ASCII 'c'.
    {"똠a", "\x8C\x63" "a"},
    {"안녕하세요 velodar", "\xBE\xC8\xB3\xE7\xC7\xCF\xBC\xBC\xBF\xE4 velodar"},
    {"C:\\폴더\\a.avi", "C:\\\xC6\xFA\xB4\xF5\\a.avi"},
};

TEST(Cp949, KnownTextsConvertBothWays) {
    for (const auto& k : kKnown) {
        std::string cp, back;
        ASSERT_TRUE(Utf8ToCp949(k.utf8, &cp)) << k.utf8;
        EXPECT_EQ(cp, k.cp949) << k.utf8;
        ASSERT_TRUE(Cp949ToUtf8(k.cp949, &back)) << k.utf8;
        EXPECT_EQ(back, k.utf8);
        EXPECT_EQ(Cp949Length(k.utf8), static_cast<int>(std::string(k.cp949).size()));
    }
}

TEST(Cp949, TextWithoutCp949FormFails) {
    // An emoji and a Thai letter: neither is in the code page.
    const char* cases[] = {"smile \xF0\x9F\x98\x80", "\xE0\xB8\x81"};
    for (const char* c : cases) {
        std::string out = "stale";
        EXPECT_FALSE(Utf8ToCp949(c, &out)) << c;
        EXPECT_TRUE(out.empty());
        EXPECT_EQ(Cp949Length(c), -1);
    }
}

TEST(Cp949, InvalidUtf8Fails) {
    const char* cases[] = {
        "\xFF",          // never valid
        "ab\xC3",        // cut sequence at the end
        "\xC0\xAF",      // overlong '/'
        "\xED\xA0\x80",  // surrogate half
        "\x80" "abc",    // stray continuation byte
    };
    for (const char* c : cases) {
        std::string out;
        EXPECT_FALSE(Utf8ToCp949(c, &out)) << testing::PrintToString(std::string(c));
    }
}

TEST(Cp949, InvalidCp949BytesFail) {
    const std::string cases[] = {
        "\xC7",             // lead byte without its trail byte
        "ab\xB1",           // the same at the end of a text
        "\xC7\x20",         // trail byte out of range
        std::string("\x80", 1),
        std::string("\xFF", 1),
    };
    for (const auto& c : cases) {
        std::string out = "stale";
        EXPECT_FALSE(Cp949ToUtf8(c, &out)) << testing::PrintToString(c);
        EXPECT_TRUE(out.empty());
    }
}

TEST(Cp949FixedField, ShortTextIsZeroFilled) {
    char field[8];
    std::memset(field, 'x', sizeof field);
    EXPECT_EQ(PutFixedField(field, sizeof field, "한글"), 4);
    EXPECT_EQ(std::string(field, 8), std::string("\xC7\xD1\xB1\xDB\0\0\0\0", 8));
    std::string back;
    ASSERT_TRUE(GetFixedField(field, sizeof field, &back));
    EXPECT_EQ(back, "한글");
}

TEST(Cp949FixedField, ExactlyFullFieldHasNoTerminator) {
    char guard[12];
    std::memset(guard, 'x', sizeof guard);
    char* field = guard + 2; // 8 bytes, with guard bytes on both sides
    EXPECT_EQ(PutFixedField(field, 8, "ab한글cd"), 8);
    EXPECT_EQ(std::string(field, 8), "ab\xC7\xD1\xB1\xDB" "cd");
    EXPECT_EQ(guard[0], 'x');
    EXPECT_EQ(guard[10], 'x');
    std::string back;
    ASSERT_TRUE(GetFixedField(field, 8, &back));
    EXPECT_EQ(back, "ab한글cd"); // read up to the size, not past it
}

TEST(Cp949FixedField, CutNeverSplitsADoubleByteCharacter) {
    struct Case {
        const char* text;
        size_t size;
        int written;
        const char* kept;
    };
    const Case cases[] = {
        {"a한글", 4, 3, "a\xC7\xD1"},     // 5 bytes into 4: the last syllable goes whole
        {"a한글", 2, 1, "a"},
        {"한", 1, 0, ""},
        {"똠a", 1, 0, ""},               // trail byte 0x63 must not pass for 'c'
        {"똠ab", 3, 3, "\x8C\x63" "a"},
        {"abcdef", 3, 3, "abc"},
        {"", 3, 0, ""},
    };
    for (const auto& c : cases) {
        std::vector<char> field(c.size + 1, 'x');
        EXPECT_EQ(PutFixedField(field.data(), c.size, c.text), c.written) << c.text << " " << c.size;
        std::string expect(c.kept);
        expect.resize(c.size, '\0');
        EXPECT_EQ(std::string(field.data(), c.size), expect) << c.text << " " << c.size;
        EXPECT_EQ(field[c.size], 'x');
        std::string back;
        EXPECT_TRUE(GetFixedField(field.data(), c.size, &back));
    }
}

TEST(Cp949FixedField, TextWithoutCp949FormLeavesFieldZero) {
    char field[10];
    std::memset(field, 'x', sizeof field);
    EXPECT_EQ(PutFixedField(field, sizeof field, "a\xF0\x9F\x98\x80"), -1);
    EXPECT_EQ(std::string(field, sizeof field), std::string(sizeof field, '\0'));
}

TEST(Cp949FixedField, InvalidBytesInFieldFail) {
    const char field[6] = {'a', '\xC7', ' ', 0, 0, 0};
    std::string out;
    EXPECT_FALSE(GetFixedField(field, sizeof field, &out));
    const char lastLead[3] = {'a', 'b', '\xC7'}; // a full field that ends in a lead byte
    EXPECT_FALSE(GetFixedField(lastLead, sizeof lastLead, &out));
}

TEST(Cp949Truncate, CutsAtCharacterBoundaryByCp949Bytes) {
    struct Case {
        const char* text;
        size_t max;
        const char* expect;
    };
    const Case cases[] = {
        {"한글abc", 7, "한글abc"},
        {"한글abc", 100, "한글abc"},
        {"한글abc", 5, "한글a"},
        {"한글abc", 3, "한"},   // 3 bytes hold one syllable and half of the next: cut before it
        {"한글abc", 1, ""},
        {"a한", 2, "a"},
        {"", 0, ""},
        // Stops before a character without CP949 form or a broken sequence.
        {"ab\xF0\x9F\x98\x80" "cd", 50, "ab"},
        {"가\xFF나", 50, "가"},
        {"가\xEA\xB0", 50, "가"},
    };
    for (const auto& c : cases) {
        std::string got = TruncateCp949(c.text, c.max);
        EXPECT_EQ(got, c.expect) << c.text << " " << c.max;
        EXPECT_LE(Cp949Length(got), static_cast<int>(c.max));
    }
}

TEST(Cp949, ThreadsConvertAtTheSameTime) {
    std::vector<std::thread> threads;
    std::vector<int> failures(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < 2000; ++i) {
                const auto& k = kKnown[(i + t) % std::size(kKnown)];
                std::string cp, back;
                if (!Utf8ToCp949(k.utf8, &cp) || cp != k.cp949 || !Cp949ToUtf8(cp, &back) || back != k.utf8)
                    ++failures[static_cast<size_t>(t)];
            }
        });
    }
    for (auto& th : threads)
        th.join();
    for (int f : failures)
        EXPECT_EQ(f, 0);
}

} // namespace
} // namespace velodar

// A text with bytes that are no CP949 keeps everything else; each byte
// that starts no character shows as one "?".
TEST(Cp949, ReplacingKeepsWhatCanBeReadAndMarksTheRest) {
    const struct {
        std::string cp949;
        std::string utf8;
    } cases[] = {
        {"hello", "hello"},
        {"\xBE\xC8\xB3\xE7", "안녕"},
        {"\xFF", "?"},
        {"a\x80" "b", "a?" "b"},
        {"\xBE\xC8\x81\x20z", "안? z"},  // a lead byte without its pair
        {"\xBE\xC8\xBE", "안?"},          // cut in half at the end
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(velodar::Cp949ToUtf8Replacing(c.cp949), c.utf8) << c.utf8;
}

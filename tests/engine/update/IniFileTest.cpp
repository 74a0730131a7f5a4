/*
 * Checks the INI readers ReadIniInt and ReadIniString against a table of file texts. Each text is
 * written to a fresh temporary file and read back from section MAIN. The parameterized suite runs
 * every row through both readers, with default 1 for the number and "dflt" for the string. Two
 * more tests cover a missing file, the cap on string length, and a reader that looks only at the
 * first MiB of a file.
 */
#include "engine/update/IniFile.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace velodar {
namespace {

using test::TempDir;
using test::WriteFile;

// One row of the table; name also becomes the gtest case suffix. expectInt is what ReadIniInt
// returns with default 1, and expectString is what ReadIniString returns with default "dflt". A
// row expecting 1 and "dflt" therefore means the key was not found.
struct IniCase {
    const char* name;
    const char* text;
    const char* key;
    int expectInt;
    const char* expectString;
};

// The rows pin down the readers' rules. Section and key names match whatever their case. Blanks
// and CR around keys and values are dropped. The first of duplicate keys wins, and a MAIN section
// opened again later is still searched. Keys outside MAIN or before any section are ignored, and
// an empty value counts as missing. The number comes from the leading digits, so "12abc" gives 12
// and "abc" gives 0, while the string keeps the whole value with surrounding quotes removed.
const IniCase kCases[] = {
    {"plain", "[MAIN]\nVERSION=7\n", "VERSION", 7, "7"},
    {"crlf_and_blanks", "[MAIN]\r\n  VERSION =  12  \r\n", "VERSION", 12, "12"},
    {"case_of_names", "[main]\nversion=5\n", "VERSION", 5, "5"},
    {"bom", "\xEF\xBB\xBF[MAIN]\nVERSION=3\n", "VERSION", 3, "3"},
    {"missing_key", "[MAIN]\nBADWORD=2\n", "VERSION", 1, "dflt"},
    {"empty_value_is_default", "[MAIN]\nVERSION=\n", "VERSION", 1, "dflt"},
    {"other_section_only", "[OTHER]\nVERSION=9\n", "VERSION", 1, "dflt"},
    {"key_before_any_section", "VERSION=9\n[MAIN]\n", "VERSION", 1, "dflt"},
    {"first_of_duplicates", "[MAIN]\nVERSION=4\nVERSION=8\n", "VERSION", 4, "4"},
    {"later_section_again", "[A]\nVERSION=2\n[MAIN]\nX=1\n[A]\n[MAIN]\nVERSION=6\n", "VERSION", 6, "6"},
    {"comment_line", "[MAIN]\n;VERSION=9\nVERSION=2\n", "VERSION", 2, "2"},
    {"trailing_garbage", "[MAIN]\nVERSION=12abc\n", "VERSION", 12, "12abc"},
    {"not_a_number", "[MAIN]\nVERSION=abc\n", "VERSION", 0, "abc"},
    {"negative", "[MAIN]\nVERSION=-3\n", "VERSION", -3, "-3"},
    {"quoted", "[MAIN]\nUPDATEURL=\"http://h/p/\"\n", "UPDATEURL", 0, "http://h/p/"},
    {"equals_in_value", "[MAIN]\nUPDATEURL=http://h/?a=b\n", "UPDATEURL", 0, "http://h/?a=b"},
    {"no_final_newline", "[MAIN]\nVERSION=9", "VERSION", 9, "9"},
    {"binary_noise", "\x01\x02[MAIN\n\xff\xfe=\n[MAIN]\nVERSION=5\n", "VERSION", 5, "5"},
};

class IniFileTest : public ::testing::TestWithParam<IniCase> {};

TEST_P(IniFileTest, ReadsLikeTheProfileFunctions) {
    const IniCase& c = GetParam();
    TempDir dir;
    std::string path = (dir / "update.ini").string();
    WriteFile(path, c.text);
    EXPECT_EQ(ReadIniInt(path, "MAIN", c.key, 1), c.expectInt);
    // 1023 is the length cap; every row here is far shorter than that.
    EXPECT_EQ(ReadIniString(path, "MAIN", c.key, "dflt", 1023), c.expectString);
}

INSTANTIATE_TEST_SUITE_P(Cases, IniFileTest, ::testing::ValuesIn(kCases),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST(IniFile, MissingFileAndLengthCap) {
    TempDir dir;
    std::string path = (dir / "update.ini").string();
    // No file has been written yet, so both readers fall back to their defaults.
    EXPECT_EQ(ReadIniInt(path, "MAIN", "VERSION", 1), 1);
    EXPECT_EQ(ReadIniString(path, "MAIN", "UPDATEURL", "http://", 1023), "http://");
    WriteFile(path, "[MAIN]\nUPDATEURL=" + std::string(2000, 'x') + "\n");
    // The 2000-character value is cut to exactly the 1023-character cap, not rejected.
    EXPECT_EQ(ReadIniString(path, "MAIN", "UPDATEURL", "http://", 1023), std::string(1023, 'x'));
}

TEST(IniFile, ReadsTheFirstMebibyteOnly) {
    // Values across the reader's chunks are found whole; nothing behind the
    // first MiB is read at all.
    TempDir dir;
    std::string path = (dir / "update.ini").string();
    // ';' plus 4093 'c' plus the newline gives 4095 bytes. Being one short of 4096, each line
    // boundary shifts by one byte against 4096-byte blocks.
    const std::string filler = ";" + std::string(4093, 'c') + "\n"; // 4095 bytes: lines straddle the chunks
    std::string text = "[MAIN]\n";
    // The fill stops once one more line would pass 1048512, which is 64 bytes short of 1 MiB
    // (1048576). That leaves room for the 11-byte VERSION line inside the first MiB.
    while (text.size() + filler.size() < (1u << 20) - 64)
        text += filler;
    text += "VERSION=42\n";
    // Pads with newlines to exactly 1048576 bytes, so BADWORD starts on the first byte past the
    // limit.
    text += std::string((1u << 20) - text.size(), '\n');
    text += "BADWORD=7\n";
    WriteFile(path, text);
    EXPECT_EQ(ReadIniInt(path, "MAIN", "VERSION", 1), 42);
    // BADWORD lies wholly beyond the first MiB, so the reader never sees it and returns the
    // default 1.
    EXPECT_EQ(ReadIniInt(path, "MAIN", "BADWORD", 1), 1);
}

} // namespace
} // namespace velodar

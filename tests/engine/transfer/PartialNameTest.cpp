// The partial file's name: "_velodar_" + the name wherever that fits the
// file system's limit on a name, a stable shorter one where it does not;
// and a real download folder where names of every length up to the limit
// get a partial file, resume from it and arrive under their own names.

#include "engine/transfer/DownloadTarget.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

namespace velodar::test {
namespace {

namespace fs = std::filesystem;

const std::string kHangul = "\xEA\xB0\x80"; // 가, three bytes

// Whether text is whole UTF-8 (no sequence cut short, none begun by a
// continuation byte).
bool WholeUtf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > text.size())
            return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        i += n;
    }
    return true;
}

struct NameCase {
    const char* what;
    std::string base;
    bool keepsPartsForm; // "_velodar_" + base
};

std::string Ascii(std::size_t n) { return std::string(n, 'a'); }

// A name of about `bytes` bytes of three-byte characters after `lead` ASCII
// bytes, so that the cut of the shortened form falls at each offset inside
// a character.
std::string Hangul(std::size_t lead, std::size_t characters) {
    std::string s = Ascii(lead);
    for (std::size_t i = 0; i < characters; ++i)
        s += kHangul;
    return s;
}

class PartialNameTableTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(PartialNameTableTest, FitsTheLimitIsStableAndCutsOnACharacter) {
    const NameCase& c = GetParam();
    const std::string partial = CDownloadTarget::PartialName(c.base, 255);
    ASSERT_FALSE(partial.empty()) << c.what;
    EXPECT_LE(partial.size(), 255u) << c.what;
    EXPECT_EQ(partial, CDownloadTarget::PartialName(c.base, 255)) << c.what << ": the same every time";
    EXPECT_TRUE(WholeUtf8(partial)) << c.what << ": " << partial;
    if (c.keepsPartsForm) {
        EXPECT_EQ(partial, "_velodar_" + c.base) << c.what;
    } else {
        EXPECT_EQ(partial.rfind("_velodar~", 0), 0u) << c.what;
        // As much of the name as fits beside the digest.
        EXPECT_GE(partial.size(), 255u - 3) << c.what;
        const std::string kept = partial.substr(9, partial.size() - 9 - 17);
        EXPECT_EQ(c.base.compare(0, kept.size(), kept), 0) << c.what << ": the name's start is kept";
        EXPECT_EQ(partial[partial.size() - 17], '~') << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, PartialNameTableTest,
    ::testing::Values(NameCase{"a short name", "a.bin", true},
                      NameCase{"245 bytes", Ascii(241) + ".bin", true},
                      NameCase{"246 bytes: the Part's name is exactly 255", Ascii(242) + ".bin", true},
                      NameCase{"247 bytes: one over", Ascii(243) + ".bin", false},
                      NameCase{"250 bytes", Ascii(246) + ".bin", false},
                      NameCase{"255 bytes, the limit itself", Ascii(251) + ".bin", false},
                      NameCase{"multibyte, the Part's name fits", Hangul(0, 82), true},
                      NameCase{"multibyte, cut at a character's first byte", Hangul(0, 90), false},
                      NameCase{"multibyte, cut after its first byte", Hangul(1, 90), false},
                      NameCase{"multibyte, cut after its second byte", Hangul(2, 90), false}));

TEST(PartialNameTest, LongNamesWithTheSameStartGetDifferentPartialFiles) {
    std::set<std::string> partials;
    const std::string start = Ascii(240);
    for (const char* end : {"-1.bin", "-2.bin", "-1.bim", "-10.bin"})
        partials.insert(CDownloadTarget::PartialName(start + end, 255));
    EXPECT_EQ(partials.size(), 4u);
    // No shortened name is another name's Part form.
    EXPECT_NE(CDownloadTarget::PartialName(Ascii(250), 255),
              CDownloadTarget::PartialName(CDownloadTarget::PartialName(Ascii(250), 255).substr(9), 255));
}

TEST(PartialNameTest, ALimitTooSmallForTheShortFormGivesNoName) {
    EXPECT_EQ(CDownloadTarget::PartialName("a.bin", 14), "_velodar_a.bin");
    EXPECT_TRUE(CDownloadTarget::PartialName(Ascii(30), 26).empty());
    EXPECT_FALSE(CDownloadTarget::PartialName(Ascii(30), 27).empty());
    EXPECT_LE(CDownloadTarget::PartialName(Ascii(30), 27).size(), 27u);
}

TEST(PartialNameTest, NumberedNamesStayWithinTheLimit) {
    EXPECT_EQ(CDownloadTarget::NumberedName("a.bin", 1, 255), "a(1).bin");
    EXPECT_EQ(CDownloadTarget::NumberedName(".rc", 2, 255), ".rc(2)");
    const std::string longName = Ascii(251) + ".bin";
    const std::string numbered = CDownloadTarget::NumberedName(longName, 12, 255);
    EXPECT_EQ(numbered.size(), 255u);
    EXPECT_EQ(numbered, Ascii(247) + "(12).bin");
    const std::string hangul = CDownloadTarget::NumberedName(Hangul(0, 84) + ".bin", 1, 255);
    EXPECT_LE(hangul.size(), 255u);
    EXPECT_TRUE(WholeUtf8(hangul)) << hangul;
    EXPECT_TRUE(CDownloadTarget::NumberedName("a." + Ascii(260), 1, 255).empty());
}

// Names of every length around the limit in a real folder: the partial file
// opens, is found again by a second target of the same name (a later run),
// and finishes under the item's own name.
TEST(PartialNameTest, EveryNameUpToTheFolderLimitGetsAPartialFileAndItsOwnName) {
    TempDir dir;
    const std::string root = dir.Str();
    const std::size_t max = CDownloadTarget::NameMax(root);
    ASSERT_GE(max, 64u);
    for (const std::string& base : {Ascii(max - 9) , Ascii(max - 8), Ascii(max - 4) + ".bin", Ascii(max),
                                    Hangul(1, (max - 1) / 3), std::string("sub\\") + Ascii(max - 1)}) {
        SCOPED_TRACE(base.size());
        CDownloadTarget target;
        ASSERT_TRUE(target.Set(root, base));
        EXPECT_TRUE(CDownloadTarget::FitsFolder(root, base));
        const int fd = target.OpenPartial(O_RDWR | O_CREAT | O_TRUNC, target.HasSubFolder());
        ASSERT_GE(fd, 0) << target.PartialPath();
        ASSERT_EQ(::write(fd, "12345", 5), 5);
        ::close(fd);

        CDownloadTarget again;
        ASSERT_TRUE(again.Set(root, base));
        std::int64_t size = 0;
        EXPECT_EQ(again.PartialSize(&size), 1);
        EXPECT_EQ(size, 5);
        std::string finalPath;
        ASSERT_EQ(again.Finish(&finalPath), 1);
        EXPECT_EQ(finalPath, again.FinalPath());
        EXPECT_EQ(fs::file_size(finalPath), 5u);
        EXPECT_EQ(again.PartialSize(&size), 0);
    }
    // One byte over: the name cannot be a file there.
    EXPECT_FALSE(CDownloadTarget::FitsFolder(root, Ascii(max + 1)));
    EXPECT_FALSE(CDownloadTarget::FitsFolder(root, Ascii(max + 1) + "\\a.bin"));
}

// A finished file whose name is taken gets a numbered name that still fits.
TEST(PartialNameTest, ATakenNameAtTheLimitFinishesUnderANumberedNameThatFits) {
    TempDir dir;
    const std::string root = dir.Str();
    const std::size_t max = CDownloadTarget::NameMax(root);
    const std::string base = Ascii(max - 4) + ".bin";
    CDownloadTarget target;
    ASSERT_TRUE(target.Set(root, base));
    ASSERT_TRUE(fs::exists(root) && ::close(::open((root + "/" + base).c_str(), O_CREAT | O_WRONLY, 0644)) == 0);
    const int fd = target.OpenPartial(O_RDWR | O_CREAT | O_TRUNC, false);
    ASSERT_GE(fd, 0);
    ::close(fd);
    std::string finalPath;
    ASSERT_EQ(target.Finish(&finalPath), 1);
    EXPECT_EQ(fs::path(finalPath).filename().string(), Ascii(max - 7) + "(1).bin");
}

} // namespace
} // namespace velodar::test

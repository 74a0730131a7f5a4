// Page fonts and the file icon cache.

#include "ui/pages/PageLook.h"

#include "controls/skin/ProgramFont.h"

#include <gtest/gtest.h>

using namespace velodar;

// The two Korean names and the empty name must each give exactly ProgramFontFamilies(). Any other
// name is put first, with NanumGothic still in the list for Hangul, and PageFont keeps the pixel
// size it is given.
TEST(PageLookTest, KoreanFontNamesMapToTheProgramsListWithNanumGothicForHangul) {
    for (const char* name : {"돋움", "굴림", ""}) {
        const QStringList families = PageFontFamilies(QString::fromUtf8(name));
        EXPECT_EQ(families, ProgramFontFamilies()) << name;
        EXPECT_TRUE(families.contains(QStringLiteral("NanumGothic"))) << name;
    }
    const QStringList other = PageFontFamilies(QStringLiteral("Courier"));
    EXPECT_EQ(other.front(), QStringLiteral("Courier"));
    EXPECT_TRUE(other.contains(QStringLiteral("NanumGothic")));
    EXPECT_EQ(PageFont(QStringLiteral("굴림"), 11).pixelSize(), 11);
}

// The extension is lower-cased and taken after the last dot of the part that follows the last
// slash or backslash. A leading dot, no dot, or a trailing dot gives an empty extension, and a dot
// in a folder name does not count.
TEST(PageLookTest, ExtensionIsTheLastDotOfTheBaseName) {
    const struct {
        const char* name;
        const char* ext;
    } cases[] = {{"a.MP3", "mp3"}, {"archive.tar.gz", "gz"}, {".hidden", ""}, {"noext", ""},
                 {"dir.d/file", ""}, {"dir.d\\file.Txt", "txt"}, {"trailing.", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(CFileIconCache::ExtensionOf(QString::fromUtf8(c.name)), QString::fromUtf8(c.ext)) << c.name;
}

// Icons are shared per extension regardless of case, so both names give the same cacheKey. An
// extension nothing knows still gets a non-null icon.
TEST(PageLookTest, EveryFileGetsAnIconAndOneExtensionOneIcon) {
    auto& cache = CFileIconCache::Instance();
    const QIcon a = cache.ForFile(QStringLiteral("x.weirdext123"));
    EXPECT_FALSE(a.isNull());
    EXPECT_EQ(a.cacheKey(), cache.ForFile(QStringLiteral("other.WEIRDEXT123")).cacheKey());
    EXPECT_FALSE(cache.ForFile(QStringLiteral("song.mp3")).isNull());
    EXPECT_FALSE(cache.ForFolder().isNull());
}

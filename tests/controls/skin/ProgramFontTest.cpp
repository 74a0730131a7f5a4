// One glyph for the backslash: a line of Hangul and Latin drawn in the
// program's fonts takes every "\" from one font and one glyph, the Latin
// font's backslash, while its Hangul comes from a Korean font.

#include "controls/skin/ProgramFont.h"

#include "controls/skin/FontSpec.h"

#include <QApplication>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

namespace velodar {
namespace {

struct Drawn {
    QString family;
    quint32 glyph = 0;
};

// The font and glyph the layout draws the character at `at` with.
Drawn DrawnAt(QTextLayout& layout, int at) {
    const QList<QGlyphRun> runs = layout.glyphRuns(at, 1);
    if (runs.size() != 1 || runs.front().glyphIndexes().size() != 1)
        return {};
    return {runs.front().rawFont().familyName(), runs.front().glyphIndexes().front()};
}

class ProgramFontTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (ProgramLatinFamily().isEmpty() || !QFontDatabase::families().contains(QStringLiteral("NanumGothic")))
            GTEST_SKIP() << "no Latin font or no NanumGothic on this machine";
    }
    // The other tests of this program keep the font they were written for.
    void TearDown() override { QApplication::setFont(m_before); }

    QFont m_before = QApplication::font();
};

TEST_F(ProgramFontTest, EveryBackslashOfAMixedLineIsOneGlyphOfTheLatinFont) {
    UseProgramFonts();
    const QString lines[] = {
        QString::fromUtf8("'\\음악\\edge\\한글폴더' 폴더를 다운로드 합니다"),
        QString::fromUtf8("2005\\하위2\\e.txt longdir\\short.txt"),
        QString::fromUtf8("다음의 특수기호는 사용할수 없습니다. \\ "),
    };
    const std::pair<const char*, QFont> fonts[] = {
        {"application", QApplication::font()},
        {"message box", QApplication::font("QMessageBox")},
        {"tooltip", QApplication::font("QTipLabel")},
        {"page 굴림", [] {
             QFont f;
             f.setFamilies(ProgramFontFamilies(QString::fromUtf8("굴림")));
             f.setPixelSize(12);
             return f;
         }()},
        {"Arial face", CFontSpec(QStringLiteral("Arial")).Font()},
        {"bold", [] {
             QFont f = QApplication::font();
             f.setBold(true);
             return f;
         }()},
    };
    for (const auto& [name, font] : fonts) {
        std::set<std::pair<QString, quint32>> backslashes;
        for (const QString& line : lines) {
            QTextLayout layout(line, font);
            layout.beginLayout();
            layout.createLine();
            layout.endLayout();
            for (int i = 0; i < line.size(); ++i) {
                const Drawn drawn = DrawnAt(layout, i);
                if (line[i] == QLatin1Char('\\')) {
                    backslashes.insert({drawn.family, drawn.glyph});
                    EXPECT_EQ(drawn.family, ProgramLatinFamily()) << name << ": " << line.toStdString() << " @" << i;
                } else if (line[i].script() == QChar::Script_Hangul) {
                    EXPECT_NE(drawn.glyph, 0u) << name << ": no glyph for " << line.mid(i, 1).toStdString();
                    EXPECT_TRUE(QFontDatabase::writingSystems(drawn.family).contains(QFontDatabase::Korean))
                        << name << ": " << drawn.family.toStdString();
                }
            }
        }
        EXPECT_EQ(backslashes.size(), 1u) << name << ": the backslash is drawn more than one way";
    }
    // The identity stays the backslash: nothing was put in its place.
    EXPECT_EQ(lines[1].count(QLatin1Char('\\')), 3);
}

TEST_F(ProgramFontTest, AFaceOfItsOwnComesFirstUnlessItIsAKoreanFont) {
    EXPECT_EQ(ProgramFontFamilies().front(), ProgramLatinFamily());
    EXPECT_EQ(ProgramFontFamilies(QString::fromUtf8("돋움")), ProgramFontFamilies());
    EXPECT_EQ(ProgramFontFamilies(QStringLiteral("Courier")).front(), QStringLiteral("Courier"));
    const QStringList korean = ProgramFontFamilies(QStringLiteral("NanumMyeongjo"));
    EXPECT_EQ(korean.front(), ProgramLatinFamily());
    EXPECT_TRUE(korean.contains(QStringLiteral("NanumMyeongjo")));
}

} // namespace
} // namespace velodar

// JPEG picture, font specification, hyperlink label and fading label.

#include "controls/skin/FadeTextStatic.h"
#include "controls/skin/FontSpec.h"
#include "controls/skin/JpegBitmap.h"
#include "controls/skin/LinkStatic.h"
#include "controls/skin/ResourceImages.h"
#include "controls/skin/WebLink.h"

#include "WidgetTestSupport.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QUrl>
#include <gtest/gtest.h>

namespace velodar {
namespace {

using namespace velodar::test;

// Writes three files into a temporary folder and points CResourceImages at it. They are a real 96
// by 40 blue JPEG as jpg1304.jpg, text that is not an image as jpg403.jpg, and a 10 by 10
// transparent PNG with one white pixel at (0,0) as jpg208.png. The type and id pick the file stem,
// so the tests below load these files by number.
class JpegBitmapTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = QString::fromStdString(dir.Str());
        QImage banner(96, 40, QImage::Format_RGB32);
        banner.fill(QColor(30, 90, 200));
        ASSERT_TRUE(banner.save(QDir(folder).filePath("jpg1304.jpg"), "JPG"));
        WriteFile(dir / "jpg403.jpg", "this is not a picture at all");
        QImage other(10, 10, QImage::Format_ARGB32);
        other.fill(Qt::transparent);
        other.setPixelColor(0, 0, Qt::white);
        ASSERT_TRUE(other.save(QDir(folder).filePath("jpg208.png")));
        CResourceImages::SetFolder(folder);
    }
    // The folder is reset so that this temporary directory's path does not outlive the fixture.
    void TearDown() override { CResourceImages::SetFolder(QString()); }

    TempDir dir;
    QString folder;
};

TEST_F(JpegBitmapTest, LoadsOnceAndKeepsThePicture) {
    CJpegBitmap picture;
    // LoadFromResource returns nonzero on success; the last argument is the colour filled in under
    // transparent parts.
    ASSERT_NE(picture.LoadFromResource(1304, QStringLiteral("JPG"), Qt::black), 0);
    EXPECT_EQ(picture.Size(), QSize(96, 40));
    const QColor c = picture.Image().pixelColor(48, 20);
    // JPEG compression shifts colours slightly, so blue is compared within 8.
    EXPECT_NEAR(c.blue(), 200, 8);
    // A second load is refused and the first picture stays.
    EXPECT_EQ(picture.LoadFromResource(208, QStringLiteral("JPG")), 0);
    EXPECT_EQ(picture.Size(), QSize(96, 40));
}

TEST_F(JpegBitmapTest, MissingOrBrokenPictureLeavesItEmpty) {
    CJpegBitmap missing;
    // An id with no file, id 0, a file that is not an image, a short truncated buffer and empty
    // data each return 0 and leave the object null.
    EXPECT_EQ(missing.LoadFromResource(9999, QStringLiteral("JPG")), 0);
    EXPECT_TRUE(missing.IsNull());
    EXPECT_EQ(missing.LoadFromResource(0, QStringLiteral("JPG")), 0);

    CJpegBitmap broken;
    EXPECT_EQ(broken.LoadFromResource(403, QStringLiteral("JPG")), 0);
    EXPECT_TRUE(broken.IsNull());
    EXPECT_EQ(broken.LoadFromData(QByteArray("\xFF\xD8\xFF\xE0 truncated", 15)), 0);
    EXPECT_EQ(broken.LoadFromData(QByteArray()), 0);
    EXPECT_TRUE(broken.IsNull());
    // The object can still take a good picture afterwards.
    EXPECT_NE(broken.LoadFromResource(1304, QStringLiteral("JPG")), 0);
}

// Icons are found by type and id like every other picture: the first
// extension present wins, a missing one gives the ".png" name, id 0 nothing.
TEST_F(JpegBitmapTest, IconsAreFoundByTypeAndId) {
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(Qt::red);
    // Id 352 exists only as a BMP and id 128 only as a PNG; id 368 has no file at all.
    ASSERT_TRUE(icon.save(QDir(folder).filePath("icon352.bmp"), "BMP"));
    ASSERT_TRUE(icon.save(QDir(folder).filePath("icon128.png")));
    EXPECT_EQ(CResourceImages::Icon(352), QDir(folder).filePath("icon352.bmp"));
    EXPECT_EQ(QImage(CResourceImages::Icon(352)).size(), QSize(16, 16));
    EXPECT_EQ(CResourceImages::Icon(128), QDir(folder).filePath("icon128.png"));
    EXPECT_EQ(CResourceImages::Icon(368), QDir(folder).filePath("icon368.png"));
    EXPECT_TRUE(QImage(CResourceImages::Icon(368)).isNull());
    EXPECT_TRUE(CResourceImages::Icon(0).isEmpty());
    // The type decides the stem: a bitmap of the same id is another file.
    EXPECT_EQ(CResourceImages::Bitmap(352), QDir(folder).filePath("bitmap352.png"));
}

TEST_F(JpegBitmapTest, FillColourShowsUnderTransparentParts) {
    CJpegBitmap filled;
    // Id 208 is requested as type JPG, yet its PNG file is found. The fill is painted under
    // transparency, so pixel (5,5) becomes opaque black while the white pixel stays.
    ASSERT_NE(filled.LoadFromResource(208, QStringLiteral("JPG"), QColor(0, 0, 0)), 0);
    EXPECT_EQ(filled.Image().pixelColor(5, 5), QColor(0, 0, 0));
    EXPECT_EQ(filled.Image().pixelColor(0, 0), QColor(255, 255, 255));

    CJpegBitmap unfilled;
    // An invalid colour means no fill, so transparent pixels keep alpha 0.
    ASSERT_NE(unfilled.LoadFromResource(208, QStringLiteral("JPG"), QColor()), 0);
    EXPECT_EQ(unfilled.Image().pixelColor(5, 5).alpha(), 0);
}

TEST(FontSpecTest, Defaults) {
    CFontSpec spec(QStringLiteral("Arial"));
    // Given only a face, the font is 16 pixels, normal weight, upright, not underlined and black.
    EXPECT_EQ(spec.Font().pixelSize(), 16);
    EXPECT_EQ(spec.Font().weight(), QFont::Normal);
    EXPECT_FALSE(spec.Font().italic());
    EXPECT_FALSE(spec.Font().underline());
    EXPECT_EQ(spec.Colour(), QColor(0, 0, 0));
    // A 40-character face name is cut to 31 characters.
    EXPECT_EQ(CFontSpec(QString(40, QLatin1Char('x'))).Face().size(), 31);
}

class RecordingLink : public CLinkStatic {
public:
    using CLinkStatic::CLinkStatic;
    std::vector<int> errors;

protected:
    void ReportError(int code) override { errors.push_back(code); }
};

class LinkStaticTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The opener records each URL and returns openResult, which a test sets to false to make
        // opening fail.
        WebLink::SetOpener([this](const QUrl& url) {
            opened.push_back(url);
            return openResult;
        });
        parent.resize(400, 100);
    }
    void TearDown() override { WebLink::SetOpener({}); }

    QWidget parent;
    std::vector<QUrl> opened;
    bool openResult = true;
};

TEST_F(LinkStaticTest, TextAndUrlFillEachOther) {
    RecordingLink a(QStringLiteral("https://www.example.com/manual"), &parent);
    // Attach fills in the missing half: a link given only text takes that text as its URL, and one
    // given only a URL shows it as text. The tooltip shows the URL.
    a.Attach();
    EXPECT_EQ(a.URL(), QStringLiteral("https://www.example.com/manual"));
    EXPECT_EQ(a.toolTip(), a.URL());

    RecordingLink b(QString(), &parent);
    b.SetURL(QStringLiteral("https://www.example.com/"));
    b.Attach();
    EXPECT_EQ(b.Text(), QStringLiteral("https://www.example.com/"));
}

TEST_F(LinkStaticTest, ShrinksToItsText) {
    RecordingLink left(QStringLiteral("환경 설정 도움말"), &parent);
    left.setGeometry(10, 10, 300, 40);
    left.Attach();
    QFont underlined = left.font();
    EXPECT_TRUE(underlined.underline());
    const QFontMetrics fm(underlined);
    // Attach shrinks the 300 by 40 geometry to the underlined text's advance and height, keeping
    // the top-left corner.
    EXPECT_EQ(left.geometry(), QRect(10, 10, fm.horizontalAdvance(left.Text()), fm.height()));

    RecordingLink centred(QStringLiteral("도움말"), &parent);
    centred.setGeometry(10, 10, 300, 40);
    centred.SetAlignment(LabelAlign::Centre, true);
    centred.Attach();
    const int w = QFontMetrics(centred.font()).horizontalAdvance(centred.Text());
    // When centred, the narrower box keeps the original centre x, and its width is checked to
    // within one pixel.
    EXPECT_EQ(centred.geometry().center().x(), QRect(10, 10, 300, 40).center().x());
    EXPECT_NEAR(centred.geometry().width(), w, 1);
}

TEST_F(LinkStaticTest, ColoursFollowHoverAndVisit) {
    RecordingLink link(QStringLiteral("https://www.example.com/help"), &parent);
    link.setPalette(FixedPalette());
    // Normal and visited colours come from SetColours; the hover colour (0,120,215) is neither of
    // them.
    link.SetColours(QColor(0, 0, 238), QColor(85, 26, 139));
    link.setGeometry(0, 0, 300, 20);
    link.Attach();
    EXPECT_EQ(link.CurrentColour(), QColor(0, 0, 238));
    Enter(&link, {2, 2});
    // The hover colour takes over on enter and stays after the click even though the link is now
    // visited. Only on leave does the visited colour show.
    EXPECT_EQ(link.CurrentColour(), QColor(0, 120, 215));
    Press(&link, {2, 2});
    Release(&link, {2, 2});
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(link.IsVisited());
    EXPECT_EQ(link.CurrentColour(), QColor(0, 120, 215));
    Leave(&link);
    EXPECT_EQ(link.CurrentColour(), QColor(85, 26, 139));
    // The text is painted in that colour.
    const QImage img = Render(&link);
    bool found = false;
    for (int y = 0; y < img.height() && !found; ++y)
        for (int x = 0; x < img.width() && !found; ++x)
            found = img.pixelColor(x, y) == QColor(85, 26, 139);
    EXPECT_TRUE(found);
}

TEST_F(LinkStaticTest, FailureIsReportedAndNotVisited) {
    // With the opener reporting failure, the link is not marked visited and kLinkNoAssociation is
    // reported.
    openResult = false;
    RecordingLink link(QStringLiteral("https://www.example.com/"), &parent);
    link.Attach();
    Press(&link, {1, 1});
    Release(&link, {1, 1});
    EXPECT_FALSE(link.IsVisited());
    EXPECT_EQ(link.errors, std::vector<int>{kLinkNoAssociation});

    // A file URL is refused before the opener is called, with the same error code.
    RecordingLink local(QStringLiteral("file:///etc/passwd"), &parent);
    local.Attach();
    opened.clear();
    Press(&local, {1, 1});
    Release(&local, {1, 1});
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(local.IsVisited());
    EXPECT_EQ(local.errors, std::vector<int>{kLinkNoAssociation});
}

class ClockedFade : public CFadeTextStatic {
public:
    using CFadeTextStatic::CFadeTextStatic;
    std::uint64_t now = 1000000;

protected:
    // Time is read from now, so the fade colour follows the test's clock instead of the real one.
    std::uint64_t TickCount() const override { return now; }
};

TEST(FadeTextStaticTest, FadesFromBoxToTextColour) {
    ClockedFade fade;
    fade.resize(300, 24);
    // The fade starts from the box colour (210,210,210) and moves toward the text colour (0,0,60).
    fade.SetText(QStringLiteral("공유할 폴더를 선택하세요"), QString(), 90, true);
    EXPECT_TRUE(fade.IsFading());
    EXPECT_EQ(fade.CurrentMainColour(), QColor(210, 210, 210));
    // After 450 ms each channel is halfway: red is (210 + 0) / 2 = 105 and blue is (210 + 60) / 2
    // = 135. After 900 ms the text colour is reached.
    fade.now += 450;
    EXPECT_EQ(fade.CurrentMainColour(), QColor(105, 105, 135));
    fade.now += 450;
    EXPECT_EQ(fade.CurrentMainColour(), QColor(0, 0, 60));

    // The timer ends at its first tick after one second.
    fade.now += 200;
    QElapsedTimer bound;
    bound.start();
    // The fake clock is already 1100 ms past the start. Events are processed for at most five
    // seconds so the real timer can tick and end the fade.
    while (fade.IsFading() && bound.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_FALSE(fade.IsFading());
}

TEST(FadeTextStaticTest, OneOrTwoFramedBoxes) {
    ClockedFade fade;
    fade.setPalette(FixedPalette());
    fade.resize(300, 24);
    fade.SetText(QStringLiteral("힌트"), QString(), 10, true);
    // With no left text, one framed box fills the widget: shadow on the top-left edge, highlight
    // on the bottom-right, and box colour inside, including at x 49.
    QImage img = Render(&fade);
    EXPECT_EQ(img.pixelColor(0, 0), QColor(160, 160, 160));   // shadow at the top left
    EXPECT_EQ(img.pixelColor(299, 23), QColor(255, 255, 255)); // highlight at the bottom right
    EXPECT_EQ(img.pixelColor(3, 3), QColor(210, 210, 210));
    EXPECT_EQ(img.pixelColor(49, 3), QColor(210, 210, 210));

    fade.SetBoxColour(QColor(6, 60, 60));
    fade.SetMainColour(QColor(200, 200, 250));
    fade.SetLeftColour(QColor(200, 200, 250));
    // Passing a left text splits the widget into two framed boxes, drawn in the new box colour.
    fade.SetText(QStringLiteral("폴더"), QStringLiteral("안내"), 10, false);
    img = Render(&fade);
    EXPECT_EQ(img.pixelColor(3, 3), QColor(6, 60, 60));
    EXPECT_EQ(img.pixelColor(48, 3), QColor(255, 255, 255));  // right edge of the left box
    EXPECT_NE(img.pixelColor(49, 3), QColor(6, 60, 60));      // the one-pixel gap
    EXPECT_EQ(img.pixelColor(50, 3), QColor(160, 160, 160));  // left edge of the main box
    EXPECT_EQ(img.pixelColor(60, 3), QColor(6, 60, 60));
    // 2000 ms is past the end of the fade, so the main text should show in its main colour
    // (200,200,250) inside the main box, from x 51 to 298.
    fade.now += 2000;
    img = Render(&fade);
    bool textShown = false;
    for (int y = 0; y < 24 && !textShown; ++y)
        for (int x = 51; x < 299 && !textShown; ++x)
            textShown = qRed(img.pixel(x, y)) > 150 && qBlue(img.pixel(x, y)) > 200;
    EXPECT_TRUE(textShown);
}

} // namespace
} // namespace velodar

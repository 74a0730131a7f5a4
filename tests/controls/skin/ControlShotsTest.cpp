// Leaves a picture of every control in its main states in
// <build>/control-shots/, for a person to look at, and checks that the
// committed artwork matches its descriptions.

#include "controls/skin/FadeTextStatic.h"
#include "controls/skin/FlatEdit.h"
#include "controls/skin/HtmlStatic.h"
#include "controls/skin/IconListBox.h"
#include "controls/skin/JpegBitmap.h"
#include "controls/skin/LinkStatic.h"
#include "controls/skin/ResourceImages.h"
#include "controls/skin/SkinButton.h"
#include "controls/skin/SplitterStatic.h"

#include "WidgetTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <filesystem>
#include <fstream>
#include <set>
#include <gtest/gtest.h>
#include <cstdio>
#include <sstream>

namespace velodar {
namespace {

using namespace velodar::test;

// The repository's res folder, built from the source path the build defines as VELODAR_SOURCE_DIR
// and normalised.
QString RepoRes() {
    return QString::fromStdString((std::filesystem::path(VELODAR_SOURCE_DIR) / "res").lexically_normal().string());
}

class ControlShots : public ::testing::Test {
protected:
    // Each test in the fixture loads pictures from the committed images, and TearDown undoes the
    // setting so that it does not carry over into other tests.
    void SetUp() override { CResourceImages::SetFolder(RepoRes() + QStringLiteral("/images")); }
    void TearDown() override { CResourceImages::SetFolder(QString()); }

    // Renders the widget and saves it under the given name. A failed save fails the test and
    // reports that name.
    void Shot(QWidget* w, const char* name) { EXPECT_TRUE(SaveShot(Render(w), QString::fromUtf8(name))) << name; }
};

// Replaces the clock with a settable tick value, so each shot shows the fade at a chosen moment
// rather than whenever the test happens to run.
class ShownFade : public CFadeTextStatic {
public:
    using CFadeTextStatic::CFadeTextStatic;
    std::uint64_t now = 0;

protected:
    std::uint64_t TickCount() const override { return now; }
};

TEST_F(ControlShots, SkinButton) {
    QWidget parent;
    parent.setPalette(FixedPalette());
    // A radio-kind button at 73 x 58, the size that the artwork test expects for bitmaps 218, 219
    // and 220.
    CSkinButton page(SkinButtonKind::Radio, &parent);
    page.setGeometry(0, 0, 73, 58);
    page.SetBitmaps(218, 219, 220, 219, 0);
    Shot(&page, "skin-button-normal");
    // Enter, Press, Release and Leave drive the widget through its mouse states between shots.
    Enter(&page, {5, 5});
    Shot(&page, "skin-button-hover");
    Press(&page, {5, 5});
    Shot(&page, "skin-button-pressed");
    Release(&page, {5, 5});
    Leave(&page);
    Shot(&page, "skin-button-checked");
    // Disabled while it is still checked.
    page.setEnabled(false);
    Shot(&page, "skin-button-disabled");

    CSkinButton plain(SkinButtonKind::Push, &parent);
    plain.setGeometry(0, 0, 80, 26);
    plain.setText(QStringLiteral("검색"));
    // With empty picture names, the shot records the face the button draws without them.
    plain.SetBitmaps(QString(), QString(), QString(), QString(), QString(), 0, 0, 1, 0);
    Shot(&plain, "skin-button-plain-face");
    Press(&plain, {5, 5});
    Shot(&plain, "skin-button-plain-face-pressed");
    Release(&plain, {5, 5});
}

TEST_F(ControlShots, IconListBox) {
    CIconListBox list;
    list.setPalette(FixedPalette());
    list.resize(200, 150);
    CImageList images({16, 16});
    QPixmap icon(16, 16);
    icon.fill(Qt::transparent);
    {
        QPainter p(&icon);
        p.setBrush(QColor(60, 120, 200));
        p.setPen(Qt::NoPen);
        p.drawEllipse(1, 1, 14, 14);
    }
    images.Add(icon);
    list.SetImageList(images);
    list.AddString(QStringLiteral("mirinae (192.168.0.7)"), 0);
    // A long entry, to show how the list wraps it.
    list.AddString(QStringLiteral("방문자 목록의 긴 항목은 여러 줄로 나뉘어 보입니다"), 0);
    list.AddString(QStringLiteral("운영자"), 0);
    list.show();
    // Lets the newly shown list lay itself out before the first render.
    QCoreApplication::processEvents();
    Shot(&list, "icon-list-normal");
    // Row 1 is selected for the next shot.
    list.setCurrentRow(1);
    Shot(&list, "icon-list-selected");
    list.setEnabled(false);
    Shot(&list, "icon-list-disabled");
}

TEST_F(ControlShots, FlatEditAndSplitter) {
    QWidget back;
    back.setPalette(FixedPalette());
    // The background fills with the fixed palette, so the flat edit is shown against it.
    back.setAutoFillBackground(true);
    back.resize(160, 30);
    CFlatEdit edit(&back);
    edit.setGeometry(10, 3, 140, 24);
    edit.setText(QStringLiteral("mp3 검색어"));
    Shot(&back, "flat-edit");

    QWidget page;
    page.resize(300, 120);
    // Two white panes on either side of the bar, which is created at x 100 and is 10 pixels wide.
    QWidget left(&page), right(&page);
    left.setAutoFillBackground(true);
    right.setAutoFillBackground(true);
    QPalette white;
    white.setColor(QPalette::Window, Qt::white);
    left.setPalette(white);
    right.setPalette(white);
    left.setGeometry(0, 0, 100, 120);
    right.setGeometry(104, 0, 196, 120);
    CSplitterStatic bar(&page);
    bar.Create(QRect(100, 0, 10, 120), 1);
    Shot(&page, "splitter-idle");
    Press(&bar, {2, 5});
    // Moves with the button held, so the bar is mid-drag at 60 pixels in when the shot is taken.
    Move(&bar, {60, 5}, true);
    Shot(&page, "splitter-dragging");
    Release(&bar, {60, 5});
}

TEST_F(ControlShots, HtmlLabel) {
    CHtmlStatic label;
    label.resize(460, 44);
    label.SetBkColor(Qt::white);
    // Four links, two of them to APP:START, with font colours and sizes. The shot records how the
    // label lays them out.
    label.SetText(QStringLiteral(
        "<A HREF=APP:START><font color=\"#000000\" ><b>★서버에 연결해야 사용하실 수 있습니다.</B></font></A>"
        "   <A HREF=APP:START><font color=\"#ff00ff\" size=\"+5\"><b>[서버 연결]</b></font></A>  "
        "<A HREF=APP:CONFIG><font color=\"#0033dd\" size=\"+5\"><b>환경 설정</b></font></A> "
        "<A HREF=APP:LOG><font color=\"#0033dd\" size=\"+5\"><b>로그보기</b></font></A>"));
    Shot(&label, "html-label");
    // Links() holds indexes into Pieces(). The second link's piece gives a point to hover over.
    ASSERT_GE(label.Layout().Links().size(), 2u);
    const CHtmlRun& p = label.Layout().Pieces()[static_cast<size_t>(label.Layout().Links()[1])];
    // Moves to the centre of that piece with no button pressed, which is the hover state shot
    // next.
    Move(&label, {(p.rect.left + p.rect.right) / 2, (p.rect.top + p.rect.bottom) / 2}, false);
    Shot(&label, "html-label-hover");
}

TEST_F(ControlShots, LabelsAndPictures) {
    QWidget parent;
    parent.setPalette(FixedPalette());
    parent.resize(300, 40);
    CLinkStatic link(QStringLiteral("환경 설정하기 도움말"), &parent);
    link.setGeometry(0, 0, 300, 30);
    link.SetURL(QStringLiteral("https://www.example.com/help"));
    link.Attach();
    Shot(&link, "link-normal");
    // Entering the link gives the hover look.
    Enter(&link, {1, 1});
    Shot(&link, "link-hover");

    ShownFade fade;
    fade.resize(320, 24);
    fade.SetBoxColour(QColor(6, 60, 60));
    fade.SetMainColour(QColor(200, 200, 250));
    fade.SetLeftColour(QColor(200, 200, 250));
    // The fade starts at tick 0. The shots at 450 and 2000 record it part way through and at its
    // end, as their names say.
    fade.SetText(QStringLiteral("공유할 폴더를 선택하세요"), QStringLiteral("안내"), 90, false);
    Shot(&fade, "fade-start");
    fade.now = 450;
    Shot(&fade, "fade-half");
    fade.now = 2000;
    Shot(&fade, "fade-end");
    // New text with no title. The clock is moved well on before the shot.
    fade.SetText(QStringLiteral("한 상자에 보이는 힌트"), QString(), 10, true);
    fade.now = 5000;
    Shot(&fade, "fade-one-box");

    // Each picture id must load from the resources, where a zero result is a failure, and is saved
    // as jpeg-<id>.
    for (int id : {210, 1304, 403}) {
        CJpegBitmap picture;
        ASSERT_NE(picture.LoadFromResource(id), 0) << id;
        EXPECT_TRUE(SaveShot(picture.Image(), QStringLiteral("jpeg-%1").arg(id)));
    }
}

// Every picture a description names exists in res/images with that size.
TEST(Artwork, CommittedPicturesMatchTheirDescriptions) {
    // Each .txt file under res/art lists pictures, one per line, as a name followed by a size
    // written WxH.
    const QDir art(RepoRes() + QStringLiteral("/art"));
    const QStringList files = art.entryList({QStringLiteral("*.txt")}, QDir::Files);
    ASSERT_FALSE(files.isEmpty());
    int pictures = 0;
    for (const QString& file : files) {
        std::ifstream in(art.filePath(file).toStdString());
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string name, size;
            // Skips lines with no name, a name starting with '#', or no size field. name[0] is
            // read only after a name was read, so the name is never empty there.
            if (!(fields >> name) || name[0] == '#' || !(fields >> size))
                continue;
            int w = 0, h = 0;
            // The size must read as two integers, such as 73x58.
            ASSERT_EQ(std::sscanf(size.c_str(), "%dx%d", &w, &h), 2) << line;
            const QImage image(RepoRes() + QStringLiteral("/images/") + QString::fromStdString(name));
            // A missing picture loads as a null image of size 0 x 0 and fails here.
            EXPECT_EQ(image.size(), QSize(w, h)) << name;
            ++pictures;
        }
    }
    // Requires more than 50 described pictures in all, so an emptied description file is noticed.
    EXPECT_GT(pictures, 50);
}

// The pictures the main window loads are all there, at the sizes its layout
// uses, and none is a flat placeholder of one colour.
TEST(Artwork, MainWindowPicturesArePresent) {
    struct Case {
        const char* type;
        int id;
        QSize size;
    };
    // Each picture by resource type and id, with the size the layout uses.
    const Case cases[] = {
        {"JPG", 210, {689, 66}},   {"JPG", 208, {8, 66}},     {"JPG", 403, {400, 250}},  {"GIF", 401, {48, 48}},
        {"BITMAP", 218, {73, 58}}, {"BITMAP", 219, {73, 58}}, {"BITMAP", 220, {73, 58}}, {"BITMAP", 246, {68, 58}},
        {"BITMAP", 232, {68, 58}}, {"BITMAP", 233, {39, 39}}, {"BITMAP", 235, {39, 39}}, {"BITMAP", 236, {39, 39}},
        {"BITMAP", 237, {60, 22}}, {"BITMAP", 242, {60, 22}}, {"BITMAP", 245, {60, 22}}, {"BITMAP", 165, {64, 15}},
        {"ICON", 128, {64, 64}},   {"ICON", 368, {32, 32}},   {"ICON", 352, {16, 16}},   {"ICON", 353, {16, 16}},
        {"ICON", 354, {16, 16}},   {"ICON", 355, {16, 16}},   {"ICON", 396, {32, 32}},
    };
    // This test is not in the fixture, so it sets the folder itself and undoes the setting at the
    // end.
    CResourceImages::SetFolder(RepoRes() + QStringLiteral("/images"));
    for (const Case& c : cases) {
        const QString path = CResourceImages::Path(QString::fromLatin1(c.type), c.id);
        const QImage image(path);
        EXPECT_EQ(image.size(), c.size) << path.toStdString();
        // Counts distinct pixel values. More than 8 rules out a flat or near-flat placeholder.
        std::set<QRgb> colours;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                colours.insert(image.pixel(x, y));
        EXPECT_GT(colours.size(), 8u) << path.toStdString();
    }
    // Pressed and hover looks differ from the normal one.
    const QImage normal(CResourceImages::Bitmap(221)), pressed(CResourceImages::Bitmap(222)),
        hover(CResourceImages::Bitmap(223));
    EXPECT_NE(normal, pressed);
    EXPECT_NE(normal, hover);
    CResourceImages::SetFolder(QString());
}

} // namespace
} // namespace velodar

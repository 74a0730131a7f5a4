/*
 * Drives real CSkinButton widgets with synthetic events and checks the pixels they render. The
 * fixture writes five solid PNGs, each in its own colour, one for each state picture. A single
 * sampled pixel therefore shows which picture is drawn. Buttons are children of `parent`, so they
 * share its fixed palette and are deleted with the fixture. The `clicked` signal is counted so
 * that each interaction can also be checked for whether it counted as a click.
 */
#include "controls/skin/SkinButton.h"

#include "WidgetTestSupport.h"
#include "support/TempDir.h"

#include "controls/skin/ResourceImages.h"

#include <QApplication>
#include <QDir>
#include <gtest/gtest.h>

namespace velodar {
namespace {

using namespace velodar::test;

// The five colours are all different, so one pixel sampled with pixelColor tells the pictures
// apart.
const QColor kRed(200, 0, 0), kGreen(0, 160, 0), kBlue(0, 0, 200), kYellow(220, 220, 0), kCyan(0, 200, 200);

class SkinButtonTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test gets a fresh temporary folder for its picture files.
        folder = QString::fromStdString(dir.Str());
        normal = WriteSolidPng(folder, "n.png", {80, 26}, kRed);
        pressed = WriteSolidPng(folder, "p.png", {80, 26}, kGreen);
        hover = WriteSolidPng(folder, "h.png", {80, 26}, kBlue);
        focus = WriteSolidPng(folder, "f.png", {80, 26}, kYellow);
        disabled = WriteSolidPng(folder, "d.png", {80, 26}, kCyan);
        parent.setPalette(FixedPalette());
        parent.resize(300, 100);
    }

    CSkinButton* Make(int kind, bool pictures = true) {
        auto* b = new CSkinButton(kind, &parent);
        b->setGeometry(10, 10, 80, 26);
        if (pictures)
            b->SetBitmaps(normal, pressed, hover, QString(), focus);
        QObject::connect(b, &QAbstractButton::clicked, [this] { ++clicks; });
        return b;
    }

    // (40, 3) lies inside the 80 by 26 face, away from the caption's middle rows.
    static QColor At(CSkinButton* b, int x = 40, int y = 3) { return Render(b).pixelColor(x, y); }

    TempDir dir;
    QString folder, normal, pressed, hover, focus, disabled;
    QWidget parent;
    int clicks = 0;
};

TEST_F(SkinButtonTest, WithoutPicturesPaintsButtonFaceAndCaption) {
    CSkinButton* b = Make(SkinButtonKind::Push, false);
    b->setText(QStringLiteral("검색"));
    const QImage img = Render(b);
    // With no pictures, both corners show the palette's Button colour of 240.
    EXPECT_EQ(img.pixelColor(0, 0), QColor(240, 240, 240));
    EXPECT_EQ(img.pixelColor(79, 25), QColor(240, 240, 240));
    int dark = 0;
    // Any pixel darker than grey 100 counts as caption and must lie between x 20 and 60.
    for (int y = 0; y < 26; ++y)
        for (int x = 0; x < 80; ++x)
            if (qGray(img.pixel(x, y)) < 100) {
                ++dark;
                EXPECT_GT(x, 20) << "caption not centred";
                EXPECT_LT(x, 60) << "caption not centred";
            }
    EXPECT_GT(dark, 5);
}

TEST_F(SkinButtonTest, DisabledWithoutDisabledPictureShowsNormal) {
    CSkinButton* b = Make(SkinButtonKind::Push);
    b->setEnabled(false);
    // With no disabled picture, a disabled button falls back to the normal red picture.
    EXPECT_EQ(At(b), kRed);
    b->SetBitmaps(normal, pressed, hover, disabled, focus);
    EXPECT_EQ(At(b), kCyan);
}

// A button with one picture for every state, asked to, is washed out while
// disabled (lighter than its picture) and drawn plain again once enabled.
TEST_F(SkinButtonTest, WashedOutWhileDisabledWhenAsked) {
    CSkinButton* b = Make(SkinButtonKind::Push);
    b->SetWashedOutWhenDisabled(true);
    EXPECT_EQ(At(b), kRed);
    b->setEnabled(false);
    const QColor washed = At(b);
    // A washed-out red has gained green and is lighter in red than the picture.
    EXPECT_GT(washed.green(), 100) << "not washed out";
    EXPECT_GT(washed.red(), kRed.red());
    b->setEnabled(true);
    EXPECT_EQ(At(b), kRed);
}

TEST_F(SkinButtonTest, HoverFollowsEnterAndLeave) {
    CSkinButton* b = Make(SkinButtonKind::Push);
    EXPECT_EQ(At(b), kRed);
    Enter(b, {5, 5});
    EXPECT_TRUE(b->IsHover());
    EXPECT_EQ(At(b), kBlue);
    Leave(b);
    EXPECT_EQ(At(b), kRed);
    // A plain move over the button arms hover again.
    Move(b, {5, 5}, false);
    EXPECT_EQ(At(b), kBlue);
}

TEST_F(SkinButtonTest, PressSlideOffAndBack) {
    CSkinButton* b = Make(SkinButtonKind::Push);
    Enter(b, {5, 5});
    Press(b, {5, 5});
    EXPECT_TRUE(b->IsPressing());
    // Pressing clears hover, so the pressed picture is the one shown.
    EXPECT_FALSE(b->IsHover());
    EXPECT_EQ(At(b), kGreen);
    Move(b, {200, 5}, true);
    // Sliding off shows the normal picture, and sliding back on shows pressed again.
    EXPECT_EQ(At(b), kRed);
    Move(b, {6, 6}, true);
    EXPECT_EQ(At(b), kGreen);
    Move(b, {200, 5}, true);
    Release(b, {200, 5});
    // Letting go outside the button is no click.
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(b->IsPressing());

    Press(b, {5, 5});
    Release(b, {5, 5});
    EXPECT_EQ(clicks, 1);
}

TEST_F(SkinButtonTest, CheckBoxKeepsCheckWhenReleasedOutside) {
    CSkinButton* b = Make(SkinButtonKind::Check);
    Press(b, {5, 5});
    Move(b, {200, 5}, true);
    Release(b, {200, 5});
    // Releasing outside does not toggle the check.
    EXPECT_EQ(b->GetCheck(), 0);
    EXPECT_EQ(clicks, 0);
    Press(b, {5, 5});
    Release(b, {5, 5});
    EXPECT_EQ(b->GetCheck(), 1);
    EXPECT_EQ(clicks, 1);
    // A checked button shows the pressed picture.
    EXPECT_EQ(At(b), kGreen);
    Press(b, {5, 5});
    Release(b, {5, 5});
    EXPECT_EQ(b->GetCheck(), 0);
}

TEST_F(SkinButtonTest, DoubleClickGivesTwoPresses) {
    CSkinButton* b = Make(SkinButtonKind::Push);
    Press(b, {5, 5});
    Release(b, {5, 5});
    DoubleClick(b, {5, 5});
    // The double-click acts as a second press, so with its release the count reaches 2.
    EXPECT_EQ(At(b), kGreen);
    Release(b, {5, 5});
    EXPECT_EQ(clicks, 2);
}

TEST_F(SkinButtonTest, SpaceTogglesCheckBoxAndChecksRadio) {
    CSkinButton* check = Make(SkinButtonKind::Check);
    Key(check, Qt::Key_Space);
    EXPECT_EQ(check->GetCheck(), 1);
    EXPECT_EQ(clicks, 1);
    // Held space repeats without flipping the check back and forth.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QString(), true);
    QCoreApplication::sendEvent(check, &repeat);
    EXPECT_EQ(check->GetCheck(), 1);
    Key(check, Qt::Key_Space);
    EXPECT_EQ(check->GetCheck(), 0);

    CSkinButton* radio = Make(SkinButtonKind::Radio);
    Key(radio, Qt::Key_Space);
    // A second space does not uncheck a radio.
    Key(radio, Qt::Key_Space);
    EXPECT_EQ(radio->GetCheck(), 1);

    CSkinButton* push = Make(SkinButtonKind::Push);
    Key(push, Qt::Key_Space);
    // SetCheck on a push button is ignored, so it still reports 0.
    push->SetCheck(1);
    EXPECT_EQ(push->GetCheck(), 0);
}

TEST_F(SkinButtonTest, RadioGroupUnchecksOnNextLoopTurn) {
    CSkinButton* r1 = Make(SkinButtonKind::Radio);
    CSkinButton* r2 = Make(SkinButtonKind::Radio);
    CSkinButton* r3 = Make(SkinButtonKind::Radio);
    CSkinButton* other = Make(SkinButtonKind::Radio);
    for (CSkinButton* r : {r1, r2, r3})
        r->SetGroup(1);
    other->SetGroup(2);
    other->SetCheck(1);
    r1->SetCheck(1);
    // processEvents runs the posted uncheck events that belong to the first SetCheck.
    QCoreApplication::processEvents();
    r3->SetCheck(1);
    QCoreApplication::processEvents();
    // Checking r3 unchecked r1. The `other` radio, in group 2, is left alone.
    EXPECT_EQ(r1->GetCheck(), 0);
    Press(r2, {5, 5});
    Release(r2, {5, 5});
    EXPECT_EQ(r2->GetCheck(), 1);
    // The others are told by a posted event, so they still show the old state.
    EXPECT_EQ(r3->GetCheck(), 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(r1->GetCheck(), 0);
    EXPECT_EQ(r3->GetCheck(), 0);
    EXPECT_EQ(r2->GetCheck(), 1);
    EXPECT_EQ(other->GetCheck(), 1);
}

TEST_F(SkinButtonTest, DrawingModes) {
    // 200 x 100 picture: red where an 80 x 26 button shows it at natural
    // size, blue elsewhere.
    QImage big(200, 100, QImage::Format_RGB32);
    big.fill(kBlue);
    for (int y = 0; y < 26; ++y)
        for (int x = 0; x < 80; ++x)
            big.setPixelColor(x, y, kRed);
    const QString bigPath = QDir(folder).filePath("big.png");
    big.save(bigPath);
    CSkinButton* b = Make(SkinButtonKind::Push, false);
    // Natural draws the picture unscaled from the top left, so (79, 25) falls in the red block.
    b->SetBitmaps(bigPath, QString(), QString(), QString(), QString(), 0, SkinDrawMode::Natural);
    EXPECT_EQ(At(b, 79, 25), kRed);
    b->SetBitmaps(bigPath, QString(), QString(), QString(), QString(), 0, SkinDrawMode::Stretch);
    // Stretch squeezes 200 by 100 into 80 by 26, so (79, 25) maps to the far blue corner.
    EXPECT_EQ(At(b, 79, 25), kBlue);

    QImage tile(30, 10, QImage::Format_RGB32);
    tile.fill(Qt::white);
    tile.setPixelColor(0, 0, Qt::black);
    const QString tilePath = QDir(folder).filePath("tile.png");
    tile.save(tilePath);
    b->SetBitmaps(tilePath, QString(), QString(), QString(), QString(), 0, 7);  // clamped to tile
    const QImage img = Render(b);
    // The 30 by 10 tile repeats from the origin, so (30, 10) and (60, 20) are tile origins and
    // black. (31, 10) is white.
    EXPECT_EQ(img.pixelColor(30, 10), QColor(Qt::black));
    EXPECT_EQ(img.pixelColor(60, 20), QColor(Qt::black));
    EXPECT_EQ(img.pixelColor(31, 10), QColor(Qt::white));
}

TEST_F(SkinButtonTest, EdgeIsRaisedThenSunkenWhenPushed) {
    CSkinButton* b = Make(SkinButtonKind::Push, false);
    b->SetBitmaps(normal, pressed, QString(), QString(), QString(), 0, 0, 1, 0);
    const QPalette pal = FixedPalette();
    // The trailing arguments 0, 0, 1, 0 give this button an edge. Raised, it is Midlight at the
    // top left and Shadow at the bottom right.
    EXPECT_EQ(At(b, 0, 0), pal.color(QPalette::Midlight));
    EXPECT_EQ(At(b, 79, 25), pal.color(QPalette::Shadow));
    Press(b, {5, 5});
    // When pressed, the top left turns Dark, and the pressed green picture fills the face.
    EXPECT_EQ(At(b, 0, 0), pal.color(QPalette::Dark));
    EXPECT_EQ(At(b, 40, 10), kGreen);
    Release(b, {5, 5});
}

TEST_F(SkinButtonTest, MissingPictureFilesLeaveTheFace) {
    CSkinButton* b = Make(SkinButtonKind::Push, false);
    CResourceImages::SetFolder(folder);
    // The temporary folder holds no files for the resource ids 4242 and 4243, so neither picture
    // loads.
    b->SetBitmaps(4242, 4243, 0, 0, 0);
    // The folder is reset so that the other tests load no resources from it.
    CResourceImages::SetFolder(QString());
    EXPECT_EQ(At(b), QColor(240, 240, 240));
}

} // namespace
} // namespace velodar

// The two popups as windows, offscreen, on a fake clock: frameless, above
// the others, never taking the focus; never 0 px high while coming out; the
// artwork's size without a skin; clicks reported only after the mouse
// handler returned; the status popup's close box; the speeds of a resumed
// served transfer counted from this session only.

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QScreen>

#include <gtest/gtest.h>

#include "engine/fileserver/ServedTransferList.h"
#include "tests/ui/popups/FakePopupEnvironment.h"
#include "ui/popups/NotifierPopup.h"
#include "ui/popups/StatusPopup.h"

using namespace velodar;
using velodar::test::FakePopupEnvironment;

namespace {

// Sends a press and then a release at the same local point, with the matching global position, so
// the widget sees a whole left click.
void Release(QWidget& widget, QPoint at) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), widget.mapToGlobal(QPointF(at)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), widget.mapToGlobal(QPointF(at)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &release);
}

// Several passes of the event loop let queued signals and posted show/hide events arrive.
void Settle() {
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

// A picture of 170 x 110 standing in for a skin.
QImage TestSkin() {
    // A plain 170 x 110 image with a light fill, so drawn text shows up as dark pixels.
    QImage image(170, 110, QImage::Format_RGB32);
    image.fill(QColor(240, 240, 250));
    return image;
}

class PopupWindowsTest : public ::testing::Test {
protected:
    // Empties the global served-transfer list under its lock. It walks from the end so that
    // removals never shift the entries still to visit, and clears each session pointer before
    // removing the entry. Clearing the clock afterwards undoes SetClock.
    void TearDown() override {
        CServedTransferList::CLock lock(g_ServedTransferList);
        for (std::size_t i = g_ServedTransferList.Count(); i > 0; --i) {
            CServedTransfer* e = g_ServedTransferList.At(i - 1);
            e->session = nullptr;
            g_ServedTransferList.RemoveEntry(e);
        }
        g_ServedTransferList.SetClock(nullptr);
    }
    // Sets the fake clock to t and runs the popup's steps that are due by then.
    void To(CSlidePopupWindow& popup, std::int64_t t) {
        env.now = t;
        popup.Step();
    }
    FakePopupEnvironment env;
};

// Every spelling that starts with wayland, capitalised or not, returns false. xcb, offscreen and
// minimal return true.
TEST(PopupPlatformTest, OnlyNativeWaylandFallsBackToTheTraysMessage) {
    const std::pair<const char*, bool> cases[] = {{"xcb", true},      {"offscreen", true},    {"minimal", true},
                                                  {"wayland", false}, {"wayland-egl", false}, {"Wayland", false}};
    for (const auto& [name, placed] : cases)
        EXPECT_EQ(PopupsCanBePlaced(QString::fromLatin1(name)), placed) << name;
    EXPECT_TRUE(PopupsCanBePlaced()) << "the tests run offscreen";
}

// Both popup classes are expected to build frameless, always-on-top windows that neither take the
// focus nor activate on show.
TEST_F(PopupWindowsTest, APopupIsFramelessOnTopAndNeverTakesTheFocus) {
    CTaskbarNotifier notifier(env);
    CTaskbarSmartInfo status(env);
    for (QWidget* popup : {static_cast<QWidget*>(&notifier), static_cast<QWidget*>(&status)}) {
        const Qt::WindowFlags flags = popup->windowFlags();
        EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
        EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
        EXPECT_TRUE(popup->testAttribute(Qt::WA_ShowWithoutActivating));
        EXPECT_TRUE(popup->isWindow());
    }
    notifier.Show("\nx", 5);
    // At 600 the slide, which ends at 560 ms, is complete.
    To(notifier, 600);
    Settle();
    EXPECT_TRUE(notifier.isVisible());
    EXPECT_FALSE(notifier.hasFocus());
}

TEST_F(PopupWindowsTest, ComingOutItIsNeverZeroPixelsHighAndEndsOnItsShownRectangle) {
    CTaskbarNotifier notifier(env);
    notifier.SetSkin(TestSkin());
    notifier.Show("x", 5);
    ASSERT_TRUE(notifier.isVisible());
    EXPECT_EQ(notifier.Motion().Rect().height, 0);
    // The motion's rectangle is 0 px high, yet the window is kept at 1 px.
    EXPECT_EQ(notifier.height(), 1);
    EXPECT_EQ(notifier.width(), 170);
    // The offscreen screen has no panel: up from its bottom edge.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    To(notifier, 600);
    // With no panel, the popup lies 170 + 5 px in from the right edge and its bottom sits on the
    // screen's bottom.
    EXPECT_EQ(notifier.geometry(), QRect(screen.right() + 1 - 175, screen.bottom() + 1 - 110, 170, 110));
    To(notifier, 600 + 7000 + 200);
    EXPECT_FALSE(notifier.isVisible());
}

TEST_F(PopupWindowsTest, WithoutItsSkinAPopupKeepsTheArtworksSize) {
    CTaskbarNotifier notifier(env);
    // A path with no file yields a null image. The motion keeps the artwork's 170 x 110.
    notifier.SetSkin(QImage(QStringLiteral("/nonexistent/jpg374.png")));
    EXPECT_EQ(notifier.Motion().SkinWidth(), 170);
    EXPECT_EQ(notifier.Motion().SkinHeight(), 110);
    notifier.SetTextRect(QRect(12, 30, 147, 68));
    notifier.Show("\n<b>bob</b> 님으로 부터 쪽지가 도착했습니다.", 2);
    To(notifier, 600);
    EXPECT_EQ(notifier.size(), QSize(170, 110));
    // The text as it came, tags and all; and something was drawn.
    EXPECT_EQ(notifier.DisplayText(), QStringLiteral("\n<b>bob</b> 님으로 부터 쪽지가 도착했습니다."));
    // Counts dark pixels inside the text rectangle of the rendered window. More than 20 means text
    // was drawn there.
    const QImage picture = notifier.grab().toImage();
    int dark = 0;
    for (int y = 30; y < 98; ++y)
        for (int x = 12; x < 159; ++x)
            if (qGray(picture.pixel(x, y)) < 100)
                ++dark;
    EXPECT_GT(dark, 20);
}

// Clicked is queued: right after sendEvent nothing has arrived, and only Settle delivers it.
TEST_F(PopupWindowsTest, ANotifierClickIsReportedOnlyAfterTheMouseHandlerReturned) {
    CTaskbarNotifier notifier(env);
    notifier.SetSkin(TestSkin());
    notifier.SetTextRect(QRect(12, 30, 147, 68));
    std::vector<int> codes;
    QObject::connect(&notifier, &CTaskbarNotifier::Clicked, [&](int code) { codes.push_back(code); });
    notifier.Show("x", 2);
    To(notifier, 600);
    Release(notifier, {80, 60});
    EXPECT_TRUE(codes.empty()) << "reported inside the mouse handler";
    Settle();
    EXPECT_EQ(codes, std::vector<int>{2});
    // Outside the text: nothing; the close box: nothing, and it goes back.
    Release(notifier, {5, 100});
    Release(notifier, {158, 10});
    Settle();
    EXPECT_EQ(codes, std::vector<int>{2});
    EXPECT_EQ(notifier.Motion().State(), CSlideMotion::kHiding);
    // Closed at 600, the way back takes 10 steps over 200 ms, so it is done by 800.
    To(notifier, 800);
    EXPECT_FALSE(notifier.isVisible());
}

TEST_F(PopupWindowsTest, ThePointerOnTheNotifierHoldsIt) {
    CTaskbarNotifier notifier(env);
    notifier.SetSkin(TestSkin());
    notifier.SetTextRect(QRect(12, 30, 147, 68));
    notifier.Show("x", 2);
    To(notifier, 600);
    // A mouse move over the text makes it hot and sets the widget's cursor to a pointing hand.
    QMouseEvent move(QEvent::MouseMove, QPointF(80, 60), notifier.mapToGlobal(QPointF(80, 60)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&notifier, &move);
    EXPECT_TRUE(notifier.Motion().TextHot());
    EXPECT_EQ(notifier.cursor().shape(), Qt::PointingHandCursor);
    To(notifier, 60000);
    EXPECT_TRUE(notifier.isVisible());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&notifier, &leave);
    // The Leave event restarts the stay at 60000, so by 67200 the window is hidden.
    To(notifier, 60000 + 7000 + 200);
    EXPECT_FALSE(notifier.isVisible());
}

TEST_F(PopupWindowsTest, TheStatusPopupsCloseBoxLeavesNoTimerAndItsClicksAreQueued) {
    CTaskbarSmartInfo status(env);
    status.SetSkin(TestSkin());
    int links = 0;
    int clicks = 0;
    QObject::connect(&status, &CTaskbarSmartInfo::LinkClicked, [&] { ++links; });
    QObject::connect(&status, &CTaskbarSmartInfo::Clicked, [&] { ++clicks; });
    // (100, 95) raises LinkClicked and (100, 50) raises Clicked. Both stay queued until Settle.
    status.ShowFor(false, 0, 0);
    To(status, 600);
    Release(status, {100, 95});
    Release(status, {100, 50});
    EXPECT_EQ(links + clicks, 0);
    Settle();
    EXPECT_EQ(links, 1);
    EXPECT_EQ(clicks, 1);
    // From coming out, out and going back: hidden at once, nothing left.
    for (const std::int64_t at : {std::int64_t{100}, std::int64_t{1000}, std::int64_t{3700}}) {
        const std::int64_t start = env.now;
        status.Show();
        To(status, start + at);
        ASSERT_TRUE(status.isVisible()) << at;
        Release(status, {158, 10});
        Settle();
        EXPECT_FALSE(status.isVisible()) << at;
        EXPECT_FALSE(status.Motion().AnyTimerActive()) << at;
    }
    EXPECT_EQ(links, 1);
    EXPECT_EQ(clicks, 1);
}

TEST_F(PopupWindowsTest, TheStatusLinesShowTheSpeedsOfThisSessionOnly) {
    CTaskbarSmartInfo status(env);
    status.ShowFor(false, 2, 3);
    EXPECT_EQ(status.Motion().Lines()[0], "연결 되지 않았음");
    EXPECT_EQ(status.Motion().Lines()[1], "0개 보내는중(0kb/s)");
    // Received at 50 KB/s for 4 s after resuming at 90 MB: 50, not 23 000.
    const std::time_t t0 = 1'000'000;
    // The list's clock is fixed at t0, so the speeds asked for at t0 + 4 measure 4 seconds.
    g_ServedTransferList.SetClock([t0] { return t0; });
    {
        CServedTransferList::CLock lock(g_ServedTransferList);
        CServedTransfer* e =
            g_ServedTransferList.AddOrUpdate("bob", "bob.bin", SERVED_RECEIVE, 100 << 20, 90 << 20, nullptr);
        e->bytesThisSession = 50 * 1024 * 4;
    }
    status.ShowFor(true, 0, 1, t0 + 4);
    EXPECT_EQ(status.Motion().Lines()[0], "서버와 연결 되었음");
    EXPECT_EQ(status.Motion().Lines()[1], "0개 보내는중(0kb/s)");
    EXPECT_EQ(status.Motion().Lines()[2], "1개 받는중(50kb/s)");
    // The speed computed directly gives the same 50 KB/s as the status line.
    EXPECT_EQ(ComputeTransferSpeeds(t0 + 4).receivingKBps, 50);
    EXPECT_TRUE(status.isVisible());
}

} // namespace

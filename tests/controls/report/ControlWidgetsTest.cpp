// The controls painted on the offscreen platform at fixed sizes and colours.

#include "GifBuilder.h"
#include "QtTestEnv.h"

#include "controls/report/GifAnimStatic.h"
#include "controls/report/HistoryComboBox.h"
#include "controls/report/ListCtrlEx.h"
#include "controls/report/ListCtrlExCell.h"
#include "controls/report/ShadedProgressCtrl.h"
#include "controls/report/SkinStatusBar.h"
#include "controls/report/SpeedGraph.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStandardItemModel>
#include <QToolTip>

#include <cmath>
#include <functional>

namespace velodar {
namespace {

using test::Grab;
using test::SaveShot;

// Waits until cond holds, at most ms milliseconds of processing events.
bool WaitFor(const std::function<bool()>& cond, int ms) {
    // The clock starts before the first check, so ms bounds the whole wait, including time spent
    // inside processEvents.
    QElapsedTimer t;
    t.start();
    // Each pass handles pending events for at most 20 ms, so a condition that turns true mid-wait
    // is seen within about one slice. A condition that never holds, as in WaitFor([] { return
    // false; }, 50), turns this into a plain event-pumping pause.
    while (!cond() && t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    // The condition is checked once more instead of trusting the loop's exit, so one that became
    // true during the final slice still counts as met.
    return cond();
}

// Sum of per-channel differences over red, green and blue, with alpha ignored. For example,
// (0,128,255) against (0,160,0) gives 0 + 32 + 255 = 287.
int Distance(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// Pixels inside rect whose colour lies within tolerance of c.
int CountNear(const QImage& img, const QRect& rect, QColor c, int tolerance = 60) {
    // Both bounds are inclusive, matching QRect's right() and bottom(). A tolerance of 0 counts
    // exact matches only, which the progress and shaded-bar checks use.
    int n = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (Distance(img.pixelColor(x, y), c) <= tolerance)
                ++n;
    return n;
}

// A 16x16 solid square, so a probe anywhere inside a drawn icon reads exactly c, and the icon adds
// a known 16 pixels to a pane's width.
QIcon SquareIcon(QColor c) {
    QPixmap pm(16, 16);
    pm.fill(c);
    return QIcon(pm);
}

// ---- status bar ----------------------------------------------------------

class StatusBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The width is set before the indicators, so the panes are first laid out for 400 pixels;
        // TooltipFollowsPaneAfterResize later widens the bar from this size.
        bar.resize(400, 22);
        // Four panes: index 0 is a separator with id 0 and no text, 1 has a tooltip but no icon, 2
        // has an icon but no tooltip, and 3 has both. The tests below address panes by index and
        // expect these ids back.
        ASSERT_TRUE(bar.SetIndicators({
            {0, QString(), QString(), QIcon()},
            {101, QStringLiteral("접속중"), QStringLiteral("서버 연결 상태"), QIcon()},
            {102, QStringLiteral("방문자 3"), QString(), SquareIcon(QColor(0, 128, 0))},
            {103, QStringLiteral("전송 1"), QStringLiteral("전송 목록 열기"), SquareIcon(QColor(200, 0, 0))},
        }));
        // Every emitted command id is appended in order, so a test can compare the whole sequence
        // of double-clicks at once.
        QObject::connect(&bar, &CSkinStatusBar::command, [this](int id) { commands.push_back(id); });
    }
    void DoubleClick(QPoint at) {
        // A synthetic double-click sent straight to the bar; the global position is derived from
        // the local one so that both agree.
        QMouseEvent e(QEvent::MouseButtonDblClick, QPointF(at), QPointF(bar.mapToGlobal(at)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&bar, &e);
    }
    CSkinStatusBar bar;
    std::vector<int> commands;
};

TEST_F(StatusBarTest, DoubleClickSendsThePanesId) {
    // Clicks land on pane centres in the order 2, 3, 0, so the expected ids are 102, 103 and then
    // the separator's 0.
    DoubleClick(bar.GetItemRect(2).center());
    DoubleClick(bar.GetItemRect(3).center());
    DoubleClick(bar.GetItemRect(0).center());
    EXPECT_EQ(commands, (std::vector<int>{102, 103, 0}));
    commands.clear();
    // Right of the last pane, and in the gap between two panes: nothing.
    DoubleClick(QPoint(bar.GetItemRect(3).right() + 5, 10));
    // One pixel right of pane 1 is the gap before pane 2, which must map to no pane at all.
    DoubleClick(QPoint(bar.GetItemRect(1).right() + 1, 10));
    EXPECT_TRUE(commands.empty());
}

TEST_F(StatusBarTest, TooltipsIconsAndStretch) {
    EXPECT_EQ(bar.GetPaneTip(0), QString());
    EXPECT_EQ(bar.GetPaneTip(1), QStringLiteral("서버 연결 상태"));
    EXPECT_EQ(bar.GetPaneTip(2), QString()); // no tooltip given
    // A pane with an icon is 16 pixels wider than the same text without.
    CSkinStatusBar plain;
    // Same text as pane 2 of the fixture but without an icon, so the width difference isolates the
    // icon's share.
    plain.SetIndicators({{102, QStringLiteral("방문자 3"), QString(), QIcon()}});
    int wIcon = 0, wPlain = 0;
    // Only the width out-parameter is wanted; the null pointers skip the other fields.
    bar.GetPaneInfo(2, nullptr, nullptr, &wIcon);
    plain.GetPaneInfo(0, nullptr, nullptr, &wPlain);
    // The 16 matches the SquareIcon pixmap's width.
    EXPECT_EQ(wIcon, wPlain + 16);
    // A separator (id 0) gets neither a tooltip nor an icon.
    CSkinStatusBar sep;
    // The second pane has id 0 yet is given an icon and a tip. Since both panes carry the same
    // text, equal widths show that the separator's icon was dropped.
    sep.SetIndicators({{7, QStringLiteral("a"), QString(), QIcon()}, {0, QStringLiteral("a"), QStringLiteral("tip"), SquareIcon(Qt::red)}});
    int w0 = 0, w1 = 0;
    sep.GetPaneInfo(0, nullptr, nullptr, &w0);
    sep.GetPaneInfo(1, nullptr, nullptr, &w1);
    EXPECT_EQ(w0, w1);
    EXPECT_EQ(sep.GetPaneTip(1), QString());
    // The first pane stretches to the remaining width; the others follow it.
    EXPECT_EQ(bar.GetItemRect(3).right(), bar.width() - 1);
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    // Public so the test can zero it between phases.
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Paint)
            ++paints;
        // The filter only observes: passing on the base result lets every paint reach the bar
        // unchanged.
        return QObject::eventFilter(watched, e);
    }
};

// A tick writes every pane each time: only a pane whose text changed is drawn again.
TEST_F(StatusBarTest, APaneWrittenWithItsOwnTextIsNotDrawnAgain) {
    bar.show();
    PaintCounter counter;
    bar.installEventFilter(&counter);
    // Waits for the first paint after show, so that paint is not counted with the writes below.
    ASSERT_TRUE(WaitFor([&] { return counter.paints > 0; }, 3000));
    // A further 50 ms drains any paint still queued from showing before the counter is zeroed.
    WaitFor([] { return false; }, 50);
    counter.paints = 0;
    // The same texts are written three times, with events handled between writes; none of these
    // writes may schedule a repaint.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(bar.SetPaneText(1, QStringLiteral("접속중")));
        EXPECT_TRUE(bar.SetPaneText(2, QStringLiteral("방문자 3")));
        QApplication::processEvents();
    }
    // Gives any repaint that was wrongly scheduled time to arrive before the count is checked.
    WaitFor([] { return false; }, 50);
    EXPECT_EQ(counter.paints, 0);
    // A changed text must both repaint and be stored.
    EXPECT_TRUE(bar.SetPaneText(2, QStringLiteral("방문자 4")));
    EXPECT_TRUE(WaitFor([&] { return counter.paints > 0; }, 3000));
    EXPECT_EQ(bar.GetPaneText(2), QStringLiteral("방문자 4"));
    // Index 9 lies beyond the four panes, so the write is refused.
    EXPECT_FALSE(bar.SetPaneText(9, QStringLiteral("x")));
    // The filter is removed before counter goes out of scope at the end of the test.
    bar.removeEventFilter(&counter);
    bar.hide();
}

TEST_F(StatusBarTest, TooltipFollowsPaneAfterResize) {
    bar.show();
    // Resizing after show makes the bar lay its panes out again for 600 pixels.
    bar.resize(600, 22);
    const QRect r = bar.GetItemRect(3);
    EXPECT_GT(r.left(), 400 - 200);
    // The probe uses the rectangle computed after the resize, so the bar's hit-test must follow
    // the moved pane to give pane 3's tip.
    QHelpEvent help(QEvent::ToolTip, r.center(), bar.mapToGlobal(r.center()));
    QApplication::sendEvent(&bar, &help);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("전송 목록 열기"));
    // Hiding the tip keeps it from showing in later tests.
    QToolTip::hideText();
    bar.hide();
}

TEST_F(StatusBarTest, Shot) {
    // Pane 0 is the separator with no text of its own; text is given to it so the saved shot shows
    // it.
    bar.SetPaneText(0, QStringLiteral("준비"));
    SaveShot(Grab(&bar), QStringLiteral("status-bar"));
}

// ---- report list -----------------------------------------------------------

class ReportListTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The model is parented to the list, so it is deleted with the list.
        model = new QStandardItemModel(0, 3, &list);
        model->setHorizontalHeaderLabels({QStringLiteral("파일"), QStringLiteral("진행"), QStringLiteral("크기")});
        // Right alignment on column 2's header; IconsInFirstTwoColumns checks that the size cells
        // draw by it.
        model->setHeaderData(2, Qt::Horizontal, int(Qt::AlignRight | Qt::AlignVCenter), Qt::TextAlignmentRole);
        // The progress texts 50, -5 and 250 cover a middle value, one below 0 and one above 100.
        Add(QStringLiteral("노래.mp3"), QStringLiteral("50"), QStringLiteral("4,096"), QColor(0, 128, 255));
        Add(QStringLiteral("영화.avi"), QStringLiteral("-5"), QStringLiteral("1,024"), QColor(255, 128, 0));
        Add(QStringLiteral("문서.txt"), QStringLiteral("250"), QStringLiteral("N/A"), QColor(0, 160, 0));
        list.setModel(model);
        list.SetColors(kColors);
        list.SetProgressColumn(1);
        list.SetSmallIcons(true);
        // Without a stretching last section, the widths set below stay exactly as given, so pixel
        // positions in the tests can be computed from them.
        list.header()->setStretchLastSection(false);
        list.setColumnWidth(0, 120);
        list.setColumnWidth(1, 100);
        list.setColumnWidth(2, 70);
        list.resize(300, 100);
        list.show();
        // One pass of events lets the shown list lay out and paint before the tests read cell
        // rectangles.
        QApplication::processEvents();
    }
    void TearDown() override { list.hide(); }
    void Add(const QString& a, const QString& b, const QString& c, QColor icon) {
        auto* first = new QStandardItem(a);
        first->setIcon(SquareIcon(icon));
        model->appendRow({first, new QStandardItem(b), new QStandardItem(c)});
    }
    QImage Viewport() {
        QImage img(list.viewport()->size(), QImage::Format_ARGB32);
        // Filled with magenta first, so a pixel the list leaves unpainted stands out instead of
        // passing for a real colour.
        img.fill(Qt::magenta);
        list.viewport()->render(&img);
        return img;
    }
    QRect Cell(int row, int column) { return list.visualRect(model->index(row, column)); }

    // Six colours. The tests read them back by field name, and the selection checks compare
    // against the same (210,219,231) given as the fourth entry.
    const CListCtrlEx::Colors kColors{QColor(0, 0, 128), QColor(255, 255, 230), QColor(0, 0, 0),
                                      QColor(210, 219, 231), QColor(0, 102, 204), QColor(255, 255, 255)};
    CListCtrlEx list;
    QStandardItemModel* model = nullptr;
};

TEST_F(ReportListTest, RowsAreSixteenPixelsHigh) {
    EXPECT_EQ(Cell(0, 0).height(), 16);
    // Row 1 begins at y 16, right where row 0's 16 pixels end, so there is no gap between rows.
    EXPECT_EQ(Cell(1, 0).top(), 16);
    EXPECT_EQ(list.GetProgressColumn(), 1);
}

TEST_F(ReportListTest, ProgressColumnFillsByPercentageWithInverseText) {
    const QImage img = Viewport();
    SaveShot(Grab(&list), QStringLiteral("report-list"));
    // Row 0, "50": frame 2 pixels in, then half the inner width in the bar colour.
    const QRect cell = Cell(0, 1);
    // The cell is inset 2 pixels on each side and 1 at the top and bottom for the frame, then 1
    // more for the inner fill. The total inset of 3 and 2 reappears below for rows 1 and 2.
    const QRect frame = cell.adjusted(2, 1, -2, -1);
    const QRect inner = frame.adjusted(1, 1, -1, -1);
    // The frame's left edge is drawn black at mid-height.
    EXPECT_EQ(img.pixelColor(frame.left(), frame.center().y()), QColor(0, 0, 0));
    EXPECT_EQ(img.pixelColor(inner.left() + 1, inner.top()), kColors.bar);
    EXPECT_EQ(img.pixelColor(inner.right() - 1, inner.top()), kColors.barBackground);
    // Rounded half of the inner width. For an inner width of 95, (95 * 50 + 50) / 100 = 48 pixels
    // are filled.
    const int half = (inner.width() * 50 + 50) / 100;
    const QRect filled(inner.left(), inner.top(), half, inner.height());
    const QRect rest(inner.left() + half, inner.top(), inner.width() - half, inner.height());
    // The centred "50" straddles the edge: light strokes over the bar, dark ones over the rest.
    EXPECT_GT(CountNear(img, filled, kColors.background), 3);
    // Beyond the fill, the strokes keep the normal text colour.
    EXPECT_GT(CountNear(img, rest, kColors.text), 3);

    // "-5" draws an empty bar, "250" a full one; the texts stay as they are.
    const QRect inner1 = Cell(1, 1).adjusted(3, 2, -3, -2);
    const QRect inner2 = Cell(2, 1).adjusted(3, 2, -3, -2);
    // With a tolerance of 0: row 1's "-5" shows no bar colour at all, and row 2's "250" shows no
    // empty-bar colour, so the bar is clamped at both ends.
    EXPECT_EQ(CountNear(img, inner1, kColors.bar, 0), 0);
    EXPECT_EQ(CountNear(img, inner2, kColors.barBackground, 0), 0);
    // A full bar reaches both inner corners.
    EXPECT_EQ(img.pixelColor(inner2.left(), inner2.top()), kColors.bar);
    EXPECT_EQ(img.pixelColor(inner2.right(), inner2.bottom()), kColors.bar);
    // The clamping is only in drawing; the model keeps its text.
    EXPECT_EQ(model->item(1, 1)->text(), QStringLiteral("-5"));
}

TEST_F(ReportListTest, IconsInFirstTwoColumnsAndRightAlignedSizes) {
    const QImage img = Viewport();
    const QRect c0 = Cell(0, 0);
    // The icon starts 2 pixels into the cell; 8 more pixels across and 8 down land in the middle
    // of the 16-pixel square.
    EXPECT_EQ(img.pixelColor(c0.left() + 2 + 8, c0.top() + 8), QColor(0, 128, 255));
    // Right-aligned size text: its pixels sit in the right half of the cell.
    const QRect c2 = Cell(0, 2);
    const QRect left(c2.left(), c2.top(), c2.width() / 2, c2.height());
    // The right half takes the odd pixel when the width is odd, so the two halves cover the cell
    // exactly.
    const QRect right(c2.left() + c2.width() / 2, c2.top(), c2.width() - c2.width() / 2, c2.height());
    // A tolerance of 120 catches antialiased strokes, so an empty left half means no stroke at all
    // reached it.
    EXPECT_EQ(CountNear(img, left, kColors.text, 120), 0);
    EXPECT_GT(CountNear(img, right, kColors.text, 120), 3);
}

TEST_F(ReportListTest, ARightAlignedNumberKeepsClearOfTheCellsEndAndAFittedColumnCutsNothing) {
    // A number as wide as its cell's text room would be: every digit drawn,
    // none in the last pixels before the next column.
    const QString number = QStringLiteral("18,446,744,073,709,551,615");
    // The same long number goes into column 0, whose items carry icons, and into column 2, which
    // has none.
    model->item(0, 0)->setText(number);
    model->setItem(0, 2, new QStandardItem(number));
    // Right alignment alone, without a vertical flag, must still keep the text clear of the cell's
    // end.
    model->setHeaderData(2, Qt::Horizontal, int(Qt::AlignRight), Qt::TextAlignmentRole);
    const int advance = list.fontMetrics().horizontalAdvance(number);
    // The second argument of TextCellWidth is true only for column 0, the column that has icons
    // here.
    for (int column : {0, 2}) {
        const QModelIndex index = model->index(0, column);
        // The width the cell asks for is the width it needs to draw the text whole.
        EXPECT_EQ(list.sizeHintForIndex(index).width(), CListCtrlExCell::TextCellWidth(advance, column == 0));
    }
    // Column 2 is fitted to its hint, then the list is made 40 pixels wider than that column's
    // end, so the viewport clips nothing of it.
    list.resizeColumnToContents(2);
    list.resize(list.header()->sectionPosition(2) + list.columnWidth(2) + 40, 100);
    QApplication::processEvents();
    const QImage img = Viewport();
    const QRect cell = Cell(0, 2);
    // The last kTextEnd pixels of the cell must hold no text strokes.
    const QRect end(cell.right() - CListCtrlExCell::kTextEnd + 1, cell.top(), CListCtrlExCell::kTextEnd,
                    cell.height());
    EXPECT_EQ(CountNear(img, end, kColors.text, 120), 0) << "the text reaches the cell's end";
    // Nothing elided: the first digit's strokes sit where the whole text begins.
    const QRect start(cell.right() - CListCtrlExCell::kTextEnd - advance + 1, cell.top(), 4, cell.height());
    EXPECT_GT(CountNear(img, start, kColors.text, 120), 0) << "the text was cut short";
}

TEST_F(ReportListTest, SelectionColoursNeedFocusOrShowSelAlways) {
    // Only the selection model is changed; focus is dealt with separately below.
    list.selectionModel()->select(model->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    const QRect c = Cell(1, 2);
    // The probe is 3 pixels into column 2 and 1 down, away from the right-aligned text, so it
    // reads the row's fill.
    const QPoint probe(c.left() + 3, c.top() + 1);
    list.clearFocus();
    QApplication::processEvents();
    ASSERT_FALSE(list.hasFocus());
    // Without focus and without show-selection-always, a selected row draws like an unselected
    // one.
    EXPECT_EQ(Viewport().pixelColor(probe), kColors.background);

    // With show-selection-always on, the selection colour shows even without focus.
    list.SetShowSelAlways(true);
    QImage img = Viewport();
    EXPECT_EQ(img.pixelColor(probe), QColor(210, 219, 231));
    SaveShot(Grab(&list), QStringLiteral("report-list-selected"));

    list.SetShowSelAlways(false);
    list.activateWindow();
    list.setFocus();
    // The offscreen platform may not grant focus; the last check is then skipped instead of
    // failing.
    if (!WaitFor([&] { return list.hasFocus(); }, 1000))
        GTEST_SKIP() << "the offscreen platform gave no focus";
    EXPECT_EQ(Viewport().pixelColor(probe), QColor(210, 219, 231));
}

// ---- shaded progress bar ------------------------------------------------------

class ShadedBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        QPalette pal = bar.palette();
        // The button colour is what the empty part of the bar shows, as EmptyAndFull checks pixel
        // by pixel.
        pal.setColor(QPalette::Button, kFace);
        pal.setColor(QPalette::Shadow, QColor(64, 64, 64));
        pal.setColor(QPalette::Dark, QColor(128, 128, 128));
        bar.setPalette(pal);
        // At 120 pixels wide, a value of 50 in the 0 to 100 range fills 60 columns, 0 to 59, as
        // HalfFullBevel's probes show.
        bar.resize(120, 12);
        bar.setRange(0, 100);
        bar.SetBarColor(QColor(100, 150, 255));
    }
    const QColor kFace{212, 208, 200};
    CShadedProgressCtrl bar;
};

TEST_F(ShadedBarTest, HalfFullBevel) {
    bar.setValue(50);
    const QImage img = Grab(&bar);
    SaveShot(img, QStringLiteral("shaded-progress-50"));
    EXPECT_EQ(img.pixelColor(0, 0), QColor(100, 150, 255));  // base, left edge
    // The shades step by 51 per channel from the base, clamped at 255. Dark 1 is the base minus
    // 51, light 1 (151,201,255) and light 2 (202,252,255) are the base plus 51 and plus 102.
    EXPECT_EQ(img.pixelColor(30, 0), QColor(49, 99, 204));   // dark 1, top row
    EXPECT_EQ(img.pixelColor(30, 1), QColor(100, 150, 255)); // base
    EXPECT_EQ(img.pixelColor(30, 2), QColor(151, 201, 255)); // light 1
    EXPECT_EQ(img.pixelColor(30, 3), QColor(202, 252, 255)); // light 2
    EXPECT_EQ(img.pixelColor(30, 5), QColor(253, 252, 255)); // light 3 fill
    EXPECT_EQ(img.pixelColor(30, 10), QColor(49, 99, 204));  // dark 1, row b-2
    EXPECT_EQ(img.pixelColor(30, 11), QColor(49, 48, 153));  // dark 2, row b-1
    EXPECT_EQ(img.pixelColor(59, 5), QColor(49, 48, 153));   // dark 2, column r-1
    // The 96 read at x 60 lies halfway between the Shadow gray of 64 and the Dark gray of 128 set
    // in SetUp.
    EXPECT_EQ(img.pixelColor(60, 5), QColor(96, 96, 96));    // middle shadow on the right edge
    EXPECT_EQ(img.pixelColor(61, 5), QColor(128, 128, 128)); // shadow just beyond
    EXPECT_EQ(img.pixelColor(62, 5), kFace);
}

TEST_F(ShadedBarTest, EmptyAndFull) {
    bar.setValue(0);
    QImage img = Grab(&bar);
    SaveShot(img, QStringLiteral("shaded-progress-0"));
    // At 0 no part of the bar is drawn: every pixel exactly matches the face colour.
    EXPECT_EQ(CountNear(img, img.rect(), kFace, 0), img.width() * img.height());

    bar.setValue(100);
    img = Grab(&bar);
    SaveShot(img, QStringLiteral("shaded-progress-100"));
    // At 100 the last column, 119, carries the right-hand dark edge, and no face colour shows
    // anywhere.
    EXPECT_EQ(img.pixelColor(119, 5), QColor(49, 48, 153)); // dark 2 on the last column
    EXPECT_EQ(img.pixelColor(0, 5), QColor(100, 150, 255));
    EXPECT_EQ(CountNear(img, img.rect(), kFace, 0), 0);

    // Changing the colour alone must redraw with it; the value stays at 100.
    bar.SetBarColor(QColor(200, 40, 40));
    img = Grab(&bar);
    EXPECT_EQ(img.pixelColor(0, 5), QColor(200, 40, 40));
}

// ---- animated GIF --------------------------------------------------------------

const std::vector<QRgb> kGifColours = {qRgb(255, 255, 255), qRgb(255, 0, 0), qRgb(0, 160, 0), qRgb(0, 0, 255)};

class GifWidgetTest : public ::testing::Test {
protected:
    void SetUp() override {
        QPalette pal = gif.palette();
        // The button colour is what a frame's rectangle is cleared to when disposed, as
        // PlaysFrames checks at (3,4).
        pal.setColor(QPalette::Button, kFace);
        // The window colour fills the canvas before anything is drawn.
        pal.setColor(QPalette::Window, kMenu);
        gif.setPalette(pal);
    }
    const QColor kFace{212, 208, 200};
    const QColor kMenu{240, 240, 240};
    CGifAnimStatic gif;
};

QByteArray Animated(int scale = 1) {
    // Three frames: a full frame in colour 1, a patch in colour 2 at (2,3), and a patch in colour
    // 3 at (5,1). All coordinates scale, so the window test and the shots get a larger picture
    // with the same layout.
    test::GifBuilder g(8 * scale, 6 * scale, kGifColours);
    g.Application().Control(3, 0).Image(0, 0, 8 * scale, 6 * scale, 1);
    g.Control(10, 2).Image(2 * scale, 3 * scale, 4 * scale, 2 * scale, 2);
    g.Control(50, 3).Image(5 * scale, 1 * scale, 3 * scale, 3 * scale, 3);
    return g.WithTrailer();
}

TEST_F(GifWidgetTest, PlaysFramesWithTheirDelaysAndDisposal) {
    ASSERT_TRUE(gif.LoadFromMemory(Animated()));
    // The widget takes the picture's size on loading.
    EXPECT_EQ(gif.PictureSize(), QSize(8, 6));
    EXPECT_EQ(gif.size(), QSize(8, 6));
    EXPECT_TRUE(gif.IsAnimated());
    EXPECT_EQ(gif.FrameCount(), 3);
    EXPECT_EQ(gif.Canvas().pixelColor(0, 0), kMenu); // nothing drawn before Draw

    // An animation starts on Draw, and the return value is false because the caller draws nothing
    // itself.
    EXPECT_FALSE(gif.Draw()); // an animation starts; nothing is drawn at once by the caller
    EXPECT_TRUE(gif.IsPlaying());
    EXPECT_EQ(gif.CurrentFrame(), 0);
    // A delay of 3 hundredths plays at 100 ms, not 30.
    EXPECT_EQ(gif.TimerInterval(), 100); // delay 3 plays as 100 ms
    EXPECT_EQ(gif.Canvas().pixelColor(0, 0), QColor(255, 0, 0));

    ASSERT_TRUE(WaitFor([&] { return gif.CurrentFrame() == 1; }, 3000));
    EXPECT_EQ(gif.TimerInterval(), 100); // delay 10
    EXPECT_EQ(gif.Canvas().pixelColor(3, 4), QColor(0, 160, 0));
    // Frame 1 draws only its own patch; frame 0's colour stays around it.
    EXPECT_EQ(gif.Canvas().pixelColor(0, 0), QColor(255, 0, 0));

    ASSERT_TRUE(WaitFor([&] { return gif.CurrentFrame() == 2; }, 3000));
    EXPECT_EQ(gif.TimerInterval(), 500); // delay 50
    // Frame 1's rectangle was cleared to the button face before frame 2 was drawn.
    EXPECT_EQ(gif.Canvas().pixelColor(3, 4), kFace); // frame 1's rectangle cleared to the button face
    EXPECT_EQ(gif.Canvas().pixelColor(6, 2), QColor(0, 0, 255));

    gif.Stop();
    EXPECT_FALSE(gif.IsPlaying());
    EXPECT_EQ(gif.TimerInterval(), -1);
    // Stop keeps the position, and Draw after Stop leaves it where it was.
    EXPECT_EQ(gif.CurrentFrame(), 2); // a later Draw goes on from here
    gif.Draw();
    EXPECT_EQ(gif.CurrentFrame(), 2);
    gif.Unload();
    // Unloading drops the canvas entirely.
    EXPECT_TRUE(gif.Canvas().isNull());
}

TEST_F(GifWidgetTest, FrameWithoutControlExtensionStaysUntilStopped) {
    test::GifBuilder g(4, 4, kGifColours);
    // The first image has no control block before it, so it carries no delay.
    g.Image(0, 0, 4, 4, 1).Control(5, 0).Image(0, 0, 4, 4, 2);
    ASSERT_TRUE(gif.LoadFromMemory(g.WithTrailer()));
    gif.Draw();
    EXPECT_TRUE(gif.IsPlaying());
    // The animation counts as playing, but no timer runs, so it stays on that frame until stopped.
    EXPECT_EQ(gif.TimerInterval(), -1);
    gif.Stop();
}

TEST_F(GifWidgetTest, StillPicturesDrawOnceWithoutPlaying) {
    test::GifBuilder one(5, 3, kGifColours);
    // A single frame is a still picture, even though it carries a delay.
    one.Control(10, 0).Image(0, 0, 5, 3, 3);
    ASSERT_TRUE(gif.LoadFromMemory(one.WithTrailer()));
    EXPECT_FALSE(gif.IsAnimated());
    // A still picture is drawn by Draw itself, which returns true, and no playback starts.
    EXPECT_TRUE(gif.Draw());
    EXPECT_FALSE(gif.IsPlaying());
    EXPECT_EQ(gif.Canvas().pixelColor(4, 2), QColor(0, 0, 255));

    // The same widget loads pictures other than GIFs through this path.
    QImage jpeg(20, 10, QImage::Format_RGB32);
    jpeg.fill(QColor(0, 0, 200));
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    ASSERT_TRUE(jpeg.save(&buf, "JPG"));
    ASSERT_TRUE(gif.LoadFromMemory(bytes));
    EXPECT_EQ(gif.PictureSize(), QSize(20, 10));
    EXPECT_TRUE(gif.Draw());
    // JPEG is lossy, so the colour is compared within a tolerance of 20 rather than exactly.
    EXPECT_LT(Distance(gif.Canvas().pixelColor(10, 5), QColor(0, 0, 200)), 20);
}

TEST_F(GifWidgetTest, MissingBrokenAndTruncatedPictures) {
    // A resource path that does not exist fails to load and leaves no canvas.
    EXPECT_FALSE(gif.Load(QStringLiteral(":/no/such/picture.gif")));
    EXPECT_TRUE(gif.Canvas().isNull());
    // Draw with nothing loaded fails.
    EXPECT_FALSE(gif.Draw());
    EXPECT_FALSE(gif.LoadFromMemory(QByteArray("not a picture")));
    // A stream that stops right after its start is refused.
    EXPECT_FALSE(gif.LoadFromMemory(QByteArray("GIF89a\x04\x00", 8)));

    // A plain text frame cannot be decoded: it is left out and the others play.
    test::GifBuilder g(4, 4, kGifColours);
    // Three images, the middle one a plain text block; that block is left out, leaving two frames
    // that play.
    g.Control(5, 0).Image(0, 0, 4, 4, 1).Control(5, 0).PlainText().Control(5, 0).Image(1, 1, 2, 2, 3);
    ASSERT_TRUE(gif.LoadFromMemory(g.WithTrailer()));
    EXPECT_EQ(gif.FrameCount(), 2);

    // Cut inside the third frame: the first two play.
    const QByteArray whole = Animated();
    // Dropping the last 6 bytes cuts inside the third frame, so only the first two frames remain.
    ASSERT_TRUE(gif.LoadFromMemory(whole.left(whole.size() - 6)));
    EXPECT_EQ(gif.FrameCount(), 2);
    // Cut inside the second frame: one picture is left, shown still.
    test::GifBuilder first(8, 6, kGifColours);
    first.Application().Control(3, 0).Image(0, 0, 8, 6, 1);
    // first.Bytes() is the length of the header and first frame, built the same way as Animated().
    // Five bytes more reach only into the second frame, leaving one picture, which is treated as
    // still.
    ASSERT_TRUE(gif.LoadFromMemory(whole.left(first.Bytes().size() + 5)));
    EXPECT_FALSE(gif.IsAnimated());
    EXPECT_TRUE(gif.Draw());
}

// A window that records the rectangles it was asked to paint.
class PaintedWindow : public QWidget {
public:
    // The bounding rectangle of each paint request, in window coordinates.
    std::vector<QRect> painted;

protected:
    void paintEvent(QPaintEvent* e) override {
        painted.push_back(e->region().boundingRect());
        // The window paints itself a solid colour, so its own paints are real and recorded.
        QPainter(this).fillRect(e->rect(), QColor(30, 80, 150));
    }
};

// Hidden, minimised or shown again, and each frame repainting only the control.
TEST(GifAnimStaticWindow, PausesWhileItsWindowCannotBeSeenAndRepaintsOnlyItself) {
    PaintedWindow window;
    window.resize(200, 100);
    // Parented to the window, which deletes it.
    auto* gif = new CGifAnimStatic(&window);
    ASSERT_TRUE(gif->LoadFromMemory(Animated(4)));
    gif->move(60, 30);
    // Draw before show starts the animation; frames advance once the window is visible.
    gif->Draw();
    window.show();
    ASSERT_TRUE(WaitFor([&] { return !window.painted.empty(); }, 3000));
    ASSERT_TRUE(WaitFor([&] { return gif->CurrentFrame() == 0; }, 3000));
    // Cleared once frame 0 is on screen, so only paints caused by later frames are checked.
    window.painted.clear();
    ASSERT_TRUE(WaitFor([&] { return gif->CurrentFrame() == 2; }, 3000));
    ASSERT_TRUE(WaitFor([&] { return window.painted.size() >= 2; }, 3000));
    for (const QRect& r : window.painted)
        EXPECT_TRUE(gif->geometry().contains(r)) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();

    const auto staysPaused = [&](const char* how) {
        EXPECT_TRUE(gif->IsPlaying()) << how;
        EXPECT_TRUE(gif->IsPaused()) << how;
        EXPECT_EQ(gif->TimerInterval(), -1) << how;
        const int frame = gif->CurrentFrame();
        // 700 ms is longer than the 500 ms the longest frame in Animated plays.
        WaitFor([] { return false; }, 700); // longer than any frame's delay
        EXPECT_EQ(gif->CurrentFrame(), frame) << how;
    };
    const auto playsAgain = [&](const char* how) {
        EXPECT_FALSE(gif->IsPaused()) << how;
        // A resumed animation runs its timer again.
        EXPECT_GT(gif->TimerInterval(), 0) << how;
        const int frame = gif->CurrentFrame();
        // The frame must move on after resuming, not merely report that it is unpaused.
        EXPECT_TRUE(WaitFor([&] { return gif->CurrentFrame() != frame; }, 3000)) << how;
    };

    window.hide();
    staysPaused("hidden");
    window.show();
    playsAgain("shown again");

    // Minimising is checked separately from hiding.
    window.showMinimized();
    staysPaused("minimised");
    window.showNormal();
    playsAgain("restored");

    // Its own page hidden: the same.
    gif->hide();
    // Hiding the control itself pauses it like hiding its window.
    staysPaused("control hidden");
    gif->show();
    playsAgain("control shown");

    // Stopped stays stopped whatever the window does.
    gif->Stop();
    // Hiding and showing the window must not restart an animation stopped by Stop.
    window.hide();
    window.show();
    EXPECT_FALSE(gif->IsPlaying());
    EXPECT_EQ(gif->TimerInterval(), -1);
}

TEST_F(GifWidgetTest, Shots) {
    // Scale 6 makes each saved frame large enough to look at.
    ASSERT_TRUE(gif.LoadFromMemory(Animated(6)));
    gif.Draw();
    for (int frame = 0; frame < 3; ++frame) {
        // Each frame is caught as the animation reaches it, then saved.
        ASSERT_TRUE(WaitFor([&] { return gif.CurrentFrame() == frame; }, 3000));
        SaveShot(Grab(&gif), QStringLiteral("gif-frame-%1").arg(frame));
    }
    gif.Stop();
}

// ---- speed graph ------------------------------------------------------------------

class SpeedGraphTest : public ::testing::Test {
protected:
    void SetUp() override {
        graph = new CSpeedGraph;
        // The graph is 100x50 inside a slightly larger page, so its own edge is drawn inside the
        // page.
        graph->Create(QRect(0, 0, 100, 50), &page);
        page.resize(120, 60);
    }
    QWidget page;
    CSpeedGraph* graph = nullptr;
};

TEST_F(SpeedGraphTest, BarsGridAndCaption) {
    graph->SetTitleAndMax(QStringLiteral("down"), 1000);
    // 50 samples, one per two pixels across the 100-pixel width, which fits sample 48 at x 96.
    EXPECT_EQ(graph->Model().Count(), 50);
    // Half of a 1000 kB/s top at 1024 bytes per kB.
    graph->AddValue(512000); // half the top value
    graph->AddValue(0);
    graph->AddValue(300 * 1024);
    // The caption shows the latest value: 300 * 1024 bytes read as 300.0 kB/s.
    EXPECT_EQ(graph->Model().Caption(), QStringLiteral("down 300.0 kB/s"));

    const QImage img = Grab(graph);
    SaveShot(img, QStringLiteral("speed-graph"));
    // Sample 48 (the last one drawn) holds the half value: 25 pixels high at widget x 96.
    EXPECT_EQ(img.pixelColor(96, 25), QColor(0, 255, 255));
    // Each bar covers two columns, 96 and 97; below the top, the colour comes from the gradient
    // for that row.
    EXPECT_EQ(img.pixelColor(97, 25), QColor(CSpeedGraphModel::GradientColor(25, 50)));
    EXPECT_EQ(img.pixelColor(96, 30), QColor(CSpeedGraphModel::GradientColor(30, 50)));
    EXPECT_EQ(img.pixelColor(97, 47), QColor(CSpeedGraphModel::GradientColor(47, 50)));
    // The row just above the bar is the dark blue background.
    EXPECT_EQ(img.pixelColor(96, 24), QColor(0, 0, 75));
    EXPECT_EQ(img.pixelColor(55, 35), QColor(0, 0, 75));  // background
    EXPECT_EQ(img.pixelColor(52, 35), QColor(32, 64, 32)); // a vertical grid line
    EXPECT_EQ(img.pixelColor(55, 40), QColor(32, 64, 32)); // a horizontal grid line
    // The two probes at the left edge fall on the sunken frame, not the background.
    EXPECT_NE(img.pixelColor(0, 0), QColor(0, 0, 75));     // the sunken edge
    EXPECT_NE(img.pixelColor(1, 25), QColor(0, 0, 75));

    // The grid moves one pixel left per repaint: phases 0, 10 (same lines), then 9.
    Grab(graph);
    // The third grab of the same graph, after the two before it.
    const QImage third = Grab(graph);
    EXPECT_EQ(third.pixelColor(51, 35), QColor(32, 64, 32));
    EXPECT_EQ(third.pixelColor(52, 35), QColor(0, 0, 75));
}

TEST_F(SpeedGraphTest, TheCaptionReadsInSolidWhiteStrokes) {
    // No bars, only the caption over the dark blue: enough of its strokes
    // must be (nearly) white to be read, not faint hairlines.
    graph->SetTitleAndMax(QStringLiteral("down"), 1000);
    graph->AddValue(14352123);
    const QImage img = Grab(graph);
    SaveShot(img, QStringLiteral("speed-graph-caption"));
    const QRect caption(4, 8, 96, 14);
    // More than 20 nearly white pixels inside the caption's area.
    EXPECT_GT(CountNear(img, caption, QColor(255, 255, 255), 50), 20);
}

TEST_F(SpeedGraphTest, TopValueZeroDrawsFullBarsCutByTheEdge) {
    // No top value is set, so every non-zero sample is drawn as a full-height bar.
    graph->AddValue(1);
    graph->AddValue(0);
    graph->AddValue(0);
    const QImage img = Grab(graph);
    SaveShot(img, QStringLiteral("speed-graph-top-zero"));
    EXPECT_EQ(img.pixelColor(96, 2), QColor(CSpeedGraphModel::GradientColor(2, 50)));
    EXPECT_EQ(img.pixelColor(96, 47), QColor(CSpeedGraphModel::GradientColor(47, 50)));
    // The bar's cyan top would fall past the graph's edge, so row 1 does not show it.
    EXPECT_NE(img.pixelColor(96, 1), QColor(0, 255, 255)); // the cyan top lies beyond the edge
    // A zero sample leaves its columns as background.
    EXPECT_EQ(img.pixelColor(94, 33), QColor(0, 0, 75));   // a zero sample draws no bar
}

TEST_F(SpeedGraphTest, ShotOfAWave) {
    graph->SetTitleAndMax(QStringLiteral("up"), 1000);
    // The sine swings between 32,000 and 992,000, always within the top value.
    for (int i = 0; i < 60; ++i)
        graph->AddValue(static_cast<unsigned>(512000 + 480000 * std::sin(i / 6.0)));
    SaveShot(Grab(graph), QStringLiteral("speed-graph-wave"));
    // 60 values were added, yet only 51 are kept.
    EXPECT_EQ(graph->Model().Samples().size(), 51u);
}

// ---- history combo box -------------------------------------------------------------

TEST(HistoryComboShot, Shot) {
    test::TempDir dir;
    CHistoryComboBox combo;
    // The history is kept in a file inside a temporary folder, so the test touches no real
    // settings.
    combo.SetProfilePath(QString::fromStdString((dir / "velodar.ini").string()));
    combo.LoadHistory(true, QStringLiteral("__fileserver__"), QStringLiteral("__findfile_ext__"));
    combo.AddString(QStringLiteral("avi"));
    combo.AddString(QStringLiteral("mp3"));
    combo.resize(160, 24);
    SaveShot(Grab(&combo), QStringLiteral("history-combo"));
    // The last string added becomes the current text.
    EXPECT_EQ(combo.currentText(), QStringLiteral("mp3"));
    EXPECT_EQ(combo.count(), 3);
}

} // namespace
} // namespace velodar

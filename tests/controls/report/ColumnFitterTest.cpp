// Columns laid out for the rows a list holds: the sharing of the room as a
// table of cases, then a real report list on the offscreen platform.

#include "QtTestEnv.h"

#include "controls/report/ColumnFitter.h"
#include "controls/report/ListCtrlEx.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTextDocument>
#include <QToolTip>

#include <numeric>

namespace velodar {
namespace {

TEST(ColumnFitterTest, ShortValuesReadWholeFirstAndTheNameTakesWhatTheOthersLeave) {
    // {given, need, fixed, longText}
    using W = CColumnWish;
    constexpr bool kLong = true;
    const struct {
        const char* what;
        std::vector<CColumnWish> columns;
        int readBy, room;
        std::vector<int> widths;
    } cases[] = {
        {"no room known: the given widths", {W{120, 300}, W{80, 200}}, 0, 0, {120, 80}},
        {"exactly the given widths: nothing moves", {W{120, 120}, W{80, 80}}, 0, 200, {120, 80}},
        {"room to spare and names that read whole in it: the name takes it all", {W{120, 200}, W{80, 60}, W{70, 70}},
         0, 400, {250, 80, 70}},
        {"names still cut: the name takes what the others hold beyond their values too",
         {W{120, 300}, W{80, 60}, W{70, 70}}, 0, 400, {270, 60, 70}},
        {"a present value widens its column from the spare", {W{80, 90}, W{120, 300}, W{70, 100}}, 1, 330,
         {90, 140, 100}},
        // The server list at 800x600: a 20-byte ID in 운영자 while 제목 holds
        // 300 pixels and its titles use 90.
        {"the name gives what its values do not use first",
         {W{100, 184}, W{300, 90}, W{65, 60}, W{50, 40}, W{100, 95}}, 1, 560, {184, 161, 65, 50, 100}},
        // My transfers: 상태, 파일명 with long names, 속도 "314.8k", 크기
        // "10,737,418,240", 전송량 "314,572,800", 비고 holding "완료".
        {"then what the other columns do not use, in proportion",
         {W{73, 60}, W{120, 400}, W{40, 46}, W{80, 95}, W{70, 78}, W{90, 30}}, 1, 483, {69, 120, 46, 95, 78, 75}},
        // The explorer with its tree widened: long names, a kind and a size
        // wider than their given widths.
        {"then the name down to the floor a name still reads at", {W{350, 600}, W{70, 90}, W{100, 130}}, 0, 360,
         {140, 90, 130}},
        {"below that floor the list scrolls: no short value is cut", {W{350, 600}, W{70, 90}, W{100, 130}}, 0, 300,
         {kReadByFloor, 90, 130}},
        {"a name whose values are short gives down to them, past the floor", {W{350, 80}, W{70, 90}, W{100, 130}}, 0,
         300, {80, 90, 130}},
        {"a name given less than the floor gives nothing below its width", {W{100, 200}, W{70, 90}, W{100, 130}}, 0,
         300, {100, 90, 130}},
        {"a long text gives what its values do not use", {W{120, 400}, W{250, 100, -1, kLong}, W{130, 90}}, 0, 310,
         {120, 100, 90}},
        // My transfers at 800x600 with a reason in 비고 and a 10 GB size.
        {"then, cut, down to half its width before the list scrolls",
         {W{73, 60}, W{120, 400}, W{80, 100}, W{90, 150, -1, kLong}}, 1, 320, {60, 120, 100, 45}},
        // The illegal-share scan: 파일명 at 100 with long names, 경로 at 150
        // with a path that needs 223.
        {"a long text widens only once the name reads whole",
         {W{100, 200}, W{150, 223, -1, kLong}, W{80, 60}}, 0, 500, {200, 220, 80}},
        {"and the name takes the rest", {W{100, 200}, W{150, 223, -1, kLong}, W{80, 60}}, 0, 600, {297, 223, 80}},
        // The scan with room for every given width: 금지어 and 비고 hold
        // short words.
        {"a name still cut takes what the others hold beyond their values",
         {W{100, 165}, W{150, 400, -1, kLong}, W{80, 40}, W{80, 50}}, 0, 410, {165, 150, 42, 53}},
        {"a long text keeps its width while the name does not read whole",
         {W{100, 200}, W{150, 400, -1, kLong}, W{80, 120}}, 0, 400, {130, 150, 120}},
        {"widened by hand: it stays, the others keep their widths, the list scrolls",
         {W{120, 300}, W{80, 0, 300}, W{60, 60}}, 0, 400, {120, 300, 60}},
        {"beside a hand-sized column values still read whole, the list scrolls",
         {W{120, 300}, W{80, 0, 300}, W{60, 70}, W{90, 30}}, 0, 500, {120, 300, 70, 30}},
        {"a width the user set stays; the name takes the room around it", {W{120, 300}, W{80, 0, 200}, W{60, 40}}, 0,
         500, {260, 200, 40}},
        {"the user sized the name: it still takes the room the window gains", {W{120, 300, 90}, W{80, 100}}, 0, 400,
         {300, 100}},
        {"the user widened the name past the room: it stays, the list scrolls", {W{120, 0, 400}, W{80, 60}}, 0, 300,
         {400, 60}},
        {"no read-by column: the spare stays free", {W{80, 100}, W{60, 0}}, -1, 400, {100, 60}},
    };
    for (const auto& c : cases) {
        const std::vector<int> widths = ShareColumnRoom(c.columns, c.readBy, c.room);
        EXPECT_EQ(widths, c.widths) << c.what;
        ASSERT_EQ(widths.size(), c.columns.size()) << c.what;
        for (size_t i = 0; i < widths.size() && c.room > 0; ++i) {
            const CColumnWish& w = c.columns[i];
            if (static_cast<int>(i) == c.readBy && w.fixed >= 0) {
                EXPECT_GE(widths[i], w.fixed) << c.what << ": the hand-sized name narrowed";
            } else if (w.fixed >= 0) {
                EXPECT_EQ(widths[i], w.fixed) << c.what << ": a hand-sized column moved";
            } else if (static_cast<int>(i) == c.readBy) {
                EXPECT_GE(widths[i], std::min({w.given, w.need, kReadByFloor})) << c.what << ": the name below its floor";
            } else if (!w.longText) {
                EXPECT_GE(widths[i], w.need) << c.what << ": a short value cut";
            }
        }
        // Whatever the room, the columns end at its edge or the list scrolls
        // because nothing could give.
        if (c.readBy >= 0 && c.room > 0) {
            EXPECT_GE(std::accumulate(widths.begin(), widths.end(), 0), c.room) << c.what << ": room left blank";
        }
    }
}

// A transfer list's columns: 파일명 is the one the rows are read by.
class ColumnFitterViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        model.setColumnCount(4);
        const char* titles[] = {"파일명", "크기", "아이디", "남은시간"};
        for (int c = 0; c < 4; ++c)
            model.setHeaderData(c, Qt::Horizontal, QString::fromUtf8(titles[c]));
        model.setHeaderData(1, Qt::Horizontal, int(Qt::AlignRight), Qt::TextAlignmentRole);
        list.setModel(&model);
    }
    void AddRow(const QString& name, const QString& size, const QString& id = QStringLiteral("bob")) {
        model.appendRow({new QStandardItem(name), new QStandardItem(size), new QStandardItem(id),
                         new QStandardItem(QStringLiteral("00:00:01"))});
    }
    // What a value needs to show whole.
    int Need(int row, int c) const { return list.sizeHintForIndex(model.index(row, c)).width(); }
    int Total() const {
        int total = 0;
        for (int c = 0; c < 4; ++c)
            total += list.columnWidth(c);
        return total;
    }
    static void Settle() {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }
    QStandardItemModel model;
    CListCtrlEx list;
    const std::vector<CColumnFit> fits{{120, true}, {80}, {70}, {60}};
};

TEST_F(ColumnFitterViewTest, TheOthersWidenForWhatTheListHoldsAndTheNameGivesWayForThem) {
    for (int i = 0; i < 30; ++i)
        AddRow(QStringLiteral("file-%1-name.txt").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("13"));
    CColumnFitter* fitter = CColumnFitter::Attach(list, fits);
    // The given widths and a little more, with room for a vertical bar.
    list.resize(120 + 80 + 70 + 60 + 60, 200);
    list.show();
    Settle();
    ASSERT_TRUE(list.verticalScrollBar()->isVisible()) << "30 rows in 200 pixels scroll";
    EXPECT_EQ(list.columnWidth(1), 80) << "13 bytes need no more than the given width";
    EXPECT_EQ(list.columnWidth(2), 70);
    EXPECT_GE(list.columnWidth(3), 60);
    EXPECT_GT(list.columnWidth(0), 120);
    EXPECT_EQ(Total(), list.viewport()->width()) << "the name takes what the others leave";
    EXPECT_EQ(list.horizontalScrollBar()->maximum(), 0) << "a sideways bar beside the vertical one";

    // A 10 GB row and a 20-letter ID come, in a list with room beyond the
    // given widths for the size and half the ID: both read whole, the name
    // gives way for them, down to what its names need or to the floor a name
    // still reads at, and the list scrolls for the rest.
    AddRow(QStringLiteral("big.bin"), QStringLiteral("10,737,418,240"), QStringLiteral("abcdefghijklmnopqrst"));
    const int last = model.rowCount() - 1;
    const int sizeNeed = fitter->CellNeed(1, model.index(last, 1));
    const int idNeed = fitter->CellNeed(2, model.index(last, 2));
    ASSERT_GT(sizeNeed, 80);
    ASSERT_GT(idNeed, 90);
    int nameNeed = 0;
    for (int row = 0; row < model.rowCount(); ++row)
        nameNeed = std::max(nameNeed, fitter->CellNeed(0, model.index(row, 0)));
    const int inside = 120 + 80 + 70 + list.columnWidth(3) + (sizeNeed - 80) + (idNeed - 70) / 2;
    list.resize(inside + list.width() - list.viewport()->width(), 200);
    Settle();
    ASSERT_EQ(list.viewport()->width(), inside);
    EXPECT_GE(list.columnWidth(1), Need(last, 1)) << "the size is cut";
    EXPECT_GE(list.columnWidth(2), Need(last, 2)) << "the ID is cut";
    EXPECT_EQ(list.columnWidth(0), std::min(120, nameNeed)) << "the name did not give way down to its floor";
    EXPECT_EQ(list.horizontalScrollBar()->maximum() > 0, Total() > list.viewport()->width());

    // Wider: the name takes the gain, the ID then shows whole.
    list.resize(900, 200);
    Settle();
    EXPECT_GE(list.columnWidth(2), Need(last, 2));
    EXPECT_GT(list.columnWidth(0), 400);
    EXPECT_EQ(Total(), list.viewport()->width());

    // The big row goes: its columns go back to their given widths.
    model.removeRow(last);
    Settle();
    EXPECT_EQ(list.columnWidth(1), 80);
    EXPECT_EQ(list.columnWidth(2), 70);

    // Narrower than the given widths: the room the values do not use
    // goes, and nothing is cut; far narrower, the name gives way to its floor
    // and the list scrolls sideways.
    nameNeed = 0;
    for (int row = 0; row < model.rowCount(); ++row)
        nameNeed = std::max(nameNeed, fitter->CellNeed(0, model.index(row, 0)));
    list.resize(list.width() - list.viewport()->width() + 120 + 80 + 70 + list.columnWidth(3) - 30, 200);
    Settle();
    EXPECT_GE(list.columnWidth(0), std::min(120, nameNeed));
    EXPECT_GE(list.columnWidth(0), Need(0, 0));
    EXPECT_GE(list.columnWidth(1), Need(0, 1));
    EXPECT_GE(list.columnWidth(2), Need(0, 2));
    EXPECT_GE(list.columnWidth(3), Need(0, 3));
    EXPECT_LE(Total(), list.viewport()->width());
    EXPECT_EQ(list.horizontalScrollBar()->maximum(), 0);
    list.resize(150, 200);
    Settle();
    EXPECT_EQ(list.columnWidth(0), std::min(120, nameNeed));
    for (int c = 1; c < 4; ++c)
        EXPECT_GE(list.columnWidth(c), Need(0, c)) << "column " << c << " cut";
    EXPECT_GT(list.horizontalScrollBar()->maximum(), 0);
}

TEST_F(ColumnFitterViewTest, AValueThatGrowsInPlaceWidensItsColumnFromRoomTheNameDoesNotUse) {
    AddRow(QStringLiteral("slow.bin"), QStringLiteral("1"));
    CColumnFitter* fitter = CColumnFitter::Attach(list, fits);
    list.show();
    Settle();
    // Room for the given widths and 30 pixels more.
    const int inside = 120 + 80 + 70 + 60 + 30;
    list.resize(inside + list.width() - list.viewport()->width(), 200);
    Settle();
    ASSERT_EQ(list.viewport()->width(), inside);
    EXPECT_EQ(list.columnWidth(0), 150);
    // The running transfer's time left grows longer than its column.
    const QString longer = QStringLiteral("1000:00:00:00");
    model.item(0, 3)->setText(longer);
    Settle();
    const int need = fitter->CellNeed(3, model.index(0, 3));
    ASSERT_GT(need, 60) << "the test's value is too short";
    EXPECT_EQ(list.columnWidth(3), need) << "the grown value did not widen its column";
    // The room came from what the short name does not use.
    EXPECT_GE(list.columnWidth(0), Need(0, 0));
    EXPECT_EQ(Total(), list.viewport()->width());
    EXPECT_EQ(list.horizontalScrollBar()->maximum(), 0);
}

TEST_F(ColumnFitterViewTest, ALongListsWidestValueCountsWhereverItStands) {
    CColumnFitter::Attach(list, fits);
    list.resize(700, 200);
    list.show();
    Settle();
    // A model of 5,000 rows given at once, the only long size in the last.
    QStandardItemModel other;
    other.setColumnCount(4);
    for (int c = 0; c < 4; ++c)
        other.setHeaderData(c, Qt::Horizontal, model.headerData(c, Qt::Horizontal));
    for (int i = 0; i < 5000; ++i)
        other.appendRow({new QStandardItem(QStringLiteral("n%1").arg(i)),
                         new QStandardItem(i == 4999 ? QStringLiteral("10,737,418,240") : QStringLiteral("1")),
                         new QStandardItem(QStringLiteral("bob")), new QStandardItem(QStringLiteral("00:00:01"))});
    list.setModel(&other);
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    EXPECT_GE(list.columnWidth(1), list.sizeHintForIndex(other.index(4999, 1)).width())
        << "the last row's size was not measured";
    EXPECT_EQ(list.horizontalScrollBar()->maximum(), 0);
    list.setModel(&model);
}

TEST_F(ColumnFitterViewTest, AColumnTheUserSizesStaysAsSet) {
    AddRow(QStringLiteral("a.txt"), QStringLiteral("1"));
    CColumnFitter::Attach(list, fits);
    list.resize(500, 200);
    list.show();
    Settle();
    // Sized by the program: not the user's.
    list.header()->resizeSection(1, 50);
    Settle();
    EXPECT_EQ(list.columnWidth(1), 80);
    // Dragged on the header by the user to 33 pixels.
    QWidget* header = list.header()->viewport();
    const int edge = list.header()->sectionViewportPosition(1) + list.columnWidth(1) - 1;
    const int y = list.header()->height() / 2;
    const auto mouse = [&](QEvent::Type type, int x, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(x, y), QPointF(header->mapToGlobal(QPoint(x, y))), Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(header, &event);
    };
    mouse(QEvent::MouseButtonPress, edge, Qt::LeftButton);
    mouse(QEvent::MouseMove, edge - 24, Qt::LeftButton);
    mouse(QEvent::MouseMove, edge - 47, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, edge - 47, Qt::NoButton);
    Settle();
    ASSERT_EQ(list.columnWidth(1), 33) << "the drag did not size the column";
    list.resize(600, 200);
    Settle();
    EXPECT_EQ(list.columnWidth(1), 33);
    // The name still takes the room left.
    EXPECT_EQ(Total(), list.viewport()->width());
    AddRow(QStringLiteral("b.txt"), QStringLiteral("10,737,418,240"));
    Settle();
    EXPECT_EQ(list.columnWidth(1), 33) << "a new value moved the user's width";
}

TEST_F(ColumnFitterViewTest, ACutValueReadsWholeInItsTooltip) {
    const QString name = QString::fromUtf8("가나다라마바사아자차가나다라마바사아자차가나다라마바사아자차.avi");
    AddRow(name, QStringLiteral("10"));
    CColumnFitter::Attach(list, fits);
    list.resize(340, 200);
    list.show();
    Settle();
    const QRect cell = list.visualRect(model.index(0, 0));
    QHelpEvent cut(QEvent::ToolTip, cell.center(), list.viewport()->mapToGlobal(cell.center()));
    QApplication::sendEvent(list.viewport(), &cut);
    ASSERT_TRUE(QToolTip::isVisible());
    QTextDocument tip;
    tip.setHtml(QToolTip::text());
    EXPECT_EQ(tip.toPlainText(), name);
    // A value shown whole has no tooltip.
    const QRect size = list.visualRect(model.index(0, 1));
    QHelpEvent whole(QEvent::ToolTip, size.center(), list.viewport()->mapToGlobal(size.center()));
    QApplication::sendEvent(list.viewport(), &whole);
    EXPECT_FALSE(whole.isAccepted());
    QToolTip::hideText();
}

} // namespace
} // namespace velodar

// Columns laid out to fit their list: the sharing of the room as a table of
// cases, then a real report list on the offscreen platform.

#include "QtTestEnv.h"

#include "controls/report/ColumnFitter.h"
#include "controls/report/ListCtrlEx.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QHelpEvent>
#include <QStandardItemModel>
#include <QTextDocument>
#include <QToolTip>

#include <numeric>

namespace velodar {
namespace {

TEST(ColumnFitterTest, TheNameColumnsGiveFirstThenTheIdsAndNothingElseEver) {
    const struct {
        const char* what;
        std::vector<int> need, floor, rank;
        int room;
        std::vector<int> widths;
    } cases[] = {
        {"room enough: every need", {100, 80, 50}, {60, 80, 50}, {1, 0, 0}, 300, {100, 80, 50}},
        {"no room known: every need", {100, 80, 50}, {60, 80, 50}, {1, 0, 0}, 0, {100, 80, 50}},
        {"the name gives the excess", {100, 80, 50}, {60, 80, 50}, {1, 0, 0}, 200, {70, 80, 50}},
        {"two givers in proportion", {100, 50, 100}, {20, 50, 20}, {1, 0, 1}, 200, {75, 50, 75}},
        {"a giver stops at its floor, the other gives the rest", {100, 50, 100}, {90, 50, 20}, {1, 0, 1}, 180,
         {90, 50, 40}},
        {"the ID gives once the name is at its floor", {100, 140, 100}, {60, 50, 100}, {1, 2, 0}, 250,
         {60, 90, 100}},
        {"the ID never below its floor: the list overflows", {100, 140, 100}, {60, 120, 100}, {1, 2, 0}, 250,
         {60, 120, 100}},
        {"sizes never give", {100, 100}, {100, 50}, {0, 0}, 150, {100, 100}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShareColumnRoom(c.need, c.floor, c.rank, c.room), c.widths) << c.what;
}

class ColumnFitterViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        model.setColumnCount(4);
        const char* titles[] = {"파일명", "아이디", "크기", "남은시간"};
        for (int c = 0; c < 4; ++c)
            model.setHeaderData(c, Qt::Horizontal, QString::fromUtf8(titles[c]));
        model.setHeaderData(2, Qt::Horizontal, int(Qt::AlignRight), Qt::TextAlignmentRole);
        const QString name = QString::fromUtf8("가나다라마바사아자차가나다라마바사아자차가나다라마바사아자차.avi");
        const QList<QStandardItem*> row = {new QStandardItem(name), new QStandardItem(RealValues::UserIds()[0]),
                                           new QStandardItem(RealValues::Size()),
                                           new QStandardItem(RealValues::Duration())};
        model.appendRow(row);
        list.setModel(&model);
    }
    // What the row's value of column c needs to show whole.
    int Need(int c) const { return list.sizeHintForIndex(model.index(0, c)).width(); }
    int Total() const {
        int total = 0;
        for (int c = 0; c < 4; ++c)
            total += list.columnWidth(c);
        return total;
    }
    QStandardItemModel model;
    CListCtrlEx list;
};

TEST_F(ColumnFitterViewTest, ValuesShowWholeTheNameGivesAndASmallerListScrolls) {
    // The widths a window gives were measured for a smaller font: 40 for a
    // size of 10 GB and an ID of 20 letters is too little in any font here.
    CColumnFitter* fitter =
        CColumnFitter::Attach(list, {{200, {}, true}, {40, RealValues::UserIds()}, {40, {RealValues::Size()}},
                                     {40, {RealValues::Duration()}}});
    list.resize(420, 200);
    list.show();
    QApplication::processEvents();
    for (int c = 1; c < 4; ++c)
        EXPECT_GE(list.columnWidth(c), Need(c)) << c << ": its value is cut";
    EXPECT_LT(list.columnWidth(0), 200) << "the name gave no room";
    EXPECT_LE(Total(), fitter->Room()) << "a column lies past the view";
    EXPECT_EQ(list.horizontalScrollBar()->maximum(), 0);
    // The room kept for a vertical bar that may come.
    EXPECT_LE(fitter->Room(), list.viewport()->width() - list.style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 1);

    // Wider: the name gets its own width back; the others keep theirs.
    list.resize(900, 200);
    QApplication::processEvents();
    EXPECT_EQ(list.columnWidth(0), 200);

    // Much smaller than that: the name stops at its floor, the list scrolls
    // sideways and every value still shows whole.
    list.resize(200, 200);
    QApplication::processEvents();
    EXPECT_GE(list.columnWidth(0), 60);
    for (int c = 1; c < 4; ++c)
        EXPECT_GE(list.columnWidth(c), Need(c)) << c;
    EXPECT_GT(list.horizontalScrollBar()->maximum(), 0);

    // A column the user sizes stays as the user left it.
    list.resize(420, 200);
    QApplication::processEvents();
    list.header()->resizeSection(0, 33);
    list.resize(430, 200);
    QApplication::processEvents();
    EXPECT_EQ(list.columnWidth(0), 33);
}

TEST_F(ColumnFitterViewTest, ACutValueReadsWholeInItsTooltip) {
    CColumnFitter::Attach(list, {{100, {}, true}, {40, RealValues::UserIds()}, {40, {RealValues::Size()}},
                                 {40, {RealValues::Duration()}}});
    list.resize(420, 200);
    list.show();
    QApplication::processEvents();
    const QRect name = list.visualRect(model.index(0, 0));
    QHelpEvent cut(QEvent::ToolTip, name.center(), list.viewport()->mapToGlobal(name.center()));
    QApplication::sendEvent(list.viewport(), &cut);
    ASSERT_TRUE(QToolTip::isVisible());
    QTextDocument tip;
    tip.setHtml(QToolTip::text());
    EXPECT_EQ(tip.toPlainText(), model.item(0, 0)->text());
    // A value shown whole has no tooltip.
    const QRect size = list.visualRect(model.index(0, 2));
    QHelpEvent whole(QEvent::ToolTip, size.center(), list.viewport()->mapToGlobal(size.center()));
    QApplication::sendEvent(list.viewport(), &whole);
    EXPECT_FALSE(whole.isAccepted());
    QToolTip::hideText();
}

TEST_F(ColumnFitterViewTest, TheLastTextColumnTakesTheRoomLeft) {
    CColumnFitter* fitter = CColumnFitter::Attach(
        list, {{80}, {40, RealValues::UserIds()}, {40, {RealValues::Size()}}, {60, {}, true, false, true}});
    list.resize(700, 200);
    list.show();
    QApplication::processEvents();
    EXPECT_EQ(Total(), fitter->Room());
    EXPECT_GT(list.columnWidth(3), 60);
}

} // namespace
} // namespace velodar

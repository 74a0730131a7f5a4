// Icon list box, flat edit and splitter bar on the offscreen platform.

#include "controls/skin/FlatEdit.h"
#include "controls/skin/IconListBox.h"
#include "controls/skin/IconListMetrics.h"
#include "controls/skin/SplitterStatic.h"
#include "controls/skin/ToolTips.h"

#include "WidgetTestSupport.h"

#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>

#include <iterator>
#include <gtest/gtest.h>

namespace velodar {
namespace {

using namespace velodar::test;

const QColor kSelection(210, 219, 231);

class IconListTest : public ::testing::Test {
protected:
    void SetUp() override {
        list.setPalette(FixedPalette());
        QFont f = list.font();
        f.setPixelSize(11);
        list.setFont(f);
        list.resize(220, 160);
        CImageList images({16, 16});
        QPixmap red(16, 16);
        red.fill(QColor(200, 0, 0));
        images.Add(red);
        list.SetImageList(images);
        list.show();
    }
    QRect ItemRect(int row) { return list.visualItemRect(list.item(row)); }
    QColor AtViewport(const QImage& img, QPoint p) {
        return img.pixelColor(list.viewport()->mapTo(&list, p));
    }

    CIconListBox list;
};

TEST_F(IconListTest, AddDeleteAndHeights) {
    EXPECT_EQ(list.AddString(QStringLiteral("방문자 하나"), 0), 0);
    EXPECT_EQ(list.AddString(QStringLiteral("아주 긴 설명이 붙은 방문자 항목이라서 여러 줄로 나뉘어 보여야 합니다"), 0), 1);
    EXPECT_EQ(list.AddString(QStringLiteral("셋"), 0), 2);
    QCoreApplication::processEvents();
    ASSERT_LT(QFontMetrics(list.font()).height(), 16);
    EXPECT_EQ(ItemRect(0).height(), 20);
    EXPECT_GT(ItemRect(1).height(), 2 * QFontMetrics(list.font()).height());
    EXPECT_EQ(list.DeleteString(1), 2);
    EXPECT_EQ(list.DeleteString(5), -1);
    EXPECT_EQ(list.ItemImage(1), 0);
}

// A run too wide to wrap (a 20-letter ID in a narrow box) is cut with "…"
// and reads whole in its tooltip; texts that fit or wrap at blanks are not.
TEST_F(IconListTest, ARunWiderThanTheBoxIsCutAndReadsWholeInItsTooltip) {
    list.resize(150, 160);
    const struct {
        QString text;
        bool cut;
    } cases[] = {
        {QStringLiteral("abcdefghijklmnopqrstabcdefghijklmnopqrst"), true},
        {QStringLiteral("bob"), false},
        {QStringLiteral("two short words that wrap at their blanks"), false},
    };
    for (const auto& c : cases)
        list.AddString(c.text, 0);
    QCoreApplication::processEvents();
    for (int row = 0; row < static_cast<int>(std::size(cases)); ++row) {
        const QModelIndex index = list.model()->index(row, 0);
        EXPECT_EQ(list.CutsText(index), cases[row].cut) << cases[row].text.toStdString();
        const QRect r = ItemRect(row);
        QHelpEvent help(QEvent::ToolTip, r.center(), list.viewport()->mapToGlobal(r.center()));
        QApplication::sendEvent(list.viewport(), &help);
        if (cases[row].cut) {
            ASSERT_TRUE(QToolTip::isVisible()) << cases[row].text.toStdString();
            EXPECT_EQ(ToolTipReadText(QToolTip::text()), cases[row].text);
        } else {
            EXPECT_FALSE(help.isAccepted()) << cases[row].text.toStdString() << ": a tooltip for a whole text";
        }
        QToolTip::hideText();
    }
}

TEST_F(IconListTest, SelectedItemUsesSelectionColoursAcrossBothColumns) {
    list.AddString(QStringLiteral("첫째"), 0);
    list.AddString(QStringLiteral("둘째"), 0);
    QCoreApplication::processEvents();
    list.setCurrentRow(0);
    const QImage img = Render(&list);
    const QRect r0 = ItemRect(0), r1 = ItemRect(1);
    // Icon column below the icon, and the far right of the text column.
    EXPECT_EQ(AtViewport(img, {r0.left() + 1, r0.bottom()}), kSelection);
    EXPECT_EQ(AtViewport(img, {r0.right() - 2, r0.top() + 1}), kSelection);
    EXPECT_EQ(AtViewport(img, {r1.right() - 2, r1.top() + 1}), QColor(255, 255, 255));
    // The icon itself.
    EXPECT_EQ(AtViewport(img, {r0.left() + 3 + 8, r0.top() + 2 + 8}), QColor(200, 0, 0));

    list.setEnabled(false);
    const QImage off = Render(&list);
    EXPECT_EQ(AtViewport(off, {r0.right() - 2, r0.top() + 1}), QColor(255, 255, 255));
    EXPECT_NE(AtViewport(off, {r0.left() + 3 + 8, r0.top() + 2 + 8}), QColor(200, 0, 0));
}

TEST_F(IconListTest, WithoutImageListTextStartsAtLeftEdge) {
    list.ClearImageList();
    list.AddString(QStringLiteral("I"), 0);
    QCoreApplication::processEvents();
    list.setCurrentRow(0);
    const QImage img = Render(&list);
    const QRect r0 = ItemRect(0);
    int firstDark = -1;
    for (int x = r0.left(); x < r0.right() && firstDark < 0; ++x)
        for (int y = r0.top(); y <= r0.bottom(); ++y)
            if (qGray(AtViewport(img, {x, y}).rgb()) < 100) {
                firstDark = x;
                break;
            }
    EXPECT_GE(firstDark, 0);
    EXPECT_LT(firstDark, 6);
}

TEST(FlatEditTest, TwoLineFrameStaysAfterMouseMoves) {
    CFlatEdit edit;
    edit.setPalette(FixedPalette());
    edit.resize(120, 24);
    edit.setText(QStringLiteral("검색어"));
    const QImage img = Render(&edit);
    const QColor white(255, 255, 255), grey(150, 150, 150);
    for (QPoint p : {QPoint(0, 0), QPoint(60, 0), QPoint(119, 23), QPoint(0, 12), QPoint(119, 12)})
        EXPECT_EQ(img.pixelColor(p), white) << p.x() << "," << p.y();
    for (QPoint p : {QPoint(1, 1), QPoint(60, 1), QPoint(118, 22), QPoint(1, 12), QPoint(118, 12), QPoint(60, 22)})
        EXPECT_EQ(img.pixelColor(p), grey) << p.x() << "," << p.y();
    Enter(&edit, {5, 5});
    Move(&edit, {5, 5}, false);
    Move(&edit, {300, 5}, false);
    Leave(&edit);
    EXPECT_EQ(Render(&edit), img);
}

class SplitterTest : public ::testing::Test {
protected:
    void SetUp() override {
        parent.resize(400, 300);
        left = new QWidget(&parent);
        left->setGeometry(0, 0, 100, 300);
        right = new QWidget(&parent);
        right->setGeometry(104, 0, 296, 300);
        bar = new CSplitterStatic(&parent);
        bar->Create(QRect(100, 0, 10, 300), 1085);
        QObject::connect(bar, &CSplitterStatic::moved, [this](int id, int delta) {
            ids.push_back(id);
            deltas.push_back(delta);
            CSplitterStatic::ChangeWidth(left, delta, 1);
            CSplitterStatic::ChangeWidth(right, -delta, 2);
        });
    }

    QWidget parent;
    QWidget* left = nullptr;
    QWidget* right = nullptr;
    CSplitterStatic* bar = nullptr;
    std::vector<int> ids, deltas;
};

TEST_F(SplitterTest, CreateMakesAFourPixelVerticalBar) {
    EXPECT_EQ(bar->Orientation(), SplitterOrientation::Vertical);
    EXPECT_EQ(bar->geometry(), QRect(100, 0, 4, 300));
    EXPECT_EQ(bar->cursor().shape(), Qt::SizeHorCursor);
    EXPECT_EQ(Render(bar).pixelColor(2, 150), QColor(212, 212, 212));

    CSplitterStatic horizontal(&parent);
    horizontal.Create(QRect(0, 150, 300, 10), 7);
    EXPECT_EQ(horizontal.geometry(), QRect(0, 150, 300, 4));
    EXPECT_EQ(horizontal.cursor().shape(), Qt::SizeVerCursor);
}

TEST_F(SplitterTest, DragReportsDistanceAndOwnerResizesPanes) {
    Press(bar, {2, 10});
    EXPECT_TRUE(bar->IsDragging());
    EXPECT_TRUE(bar->IsRubberLineVisible());
    Move(bar, {37, 10}, true);  // parent x 137: 35 right of the centre 102
    EXPECT_EQ(bar->DragPosition().x(), 137);
    // The rubber line: one pixel either side of the drag position.
    const QImage shot = Render(&parent);
    EXPECT_EQ(shot.pixelColor(136, 50), QColor(200, 200, 200));
    EXPECT_EQ(shot.pixelColor(138, 50), QColor(200, 200, 200));
    EXPECT_TRUE(deltas.empty());
    // Released elsewhere: the bar holds the mouse, the last line position counts.
    Release(bar, {-80, 250});
    EXPECT_FALSE(bar->IsDragging());
    EXPECT_FALSE(bar->IsRubberLineVisible());
    EXPECT_EQ(ids, std::vector<int>{1085});
    EXPECT_EQ(deltas, std::vector<int>{35});
    EXPECT_EQ(bar->geometry(), QRect(135, 0, 4, 300));
    EXPECT_EQ(left->geometry(), QRect(0, 0, 135, 300));
    EXPECT_EQ(right->geometry(), QRect(139, 0, 261, 300));
}

TEST_F(SplitterTest, DragPastEdgeStopsTwentyPixelsInside) {
    Press(bar, {2, 10});
    Move(bar, {1000, 10}, true);
    EXPECT_EQ(bar->DragPosition().x(), 380);
    Release(bar, {1000, 10});
    EXPECT_EQ(deltas, std::vector<int>{380 - 102});

    Press(bar, {2, 10});
    Move(bar, {-1000, 10}, true);
    Release(bar, {-1000, 10});
    EXPECT_EQ(deltas.back(), 20 - (380 + 0));
}

TEST_F(SplitterTest, ClickWithoutMoveSendsZero) {
    Press(bar, {1, 1});
    Release(bar, {1, 1});
    EXPECT_EQ(deltas, std::vector<int>{0});
    EXPECT_EQ(bar->geometry(), QRect(100, 0, 4, 300));
}

TEST_F(SplitterTest, ReleaseWithoutParentNotifiesNobody) {
    CSplitterStatic lone;
    lone.Create(QRect(0, 0, 10, 100), 3);
    int calls = 0;
    QObject::connect(&lone, &CSplitterStatic::moved, [&](int, int) { ++calls; });
    Press(&lone, {1, 1});
    Move(&lone, {30, 1}, true);
    Release(&lone, {30, 1});
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(lone.IsDragging());
    // A pane without a parent is left alone.
    QWidget orphan;
    orphan.setGeometry(0, 0, 50, 50);
    CSplitterStatic::ChangeWidth(&orphan, 10, 1);
    EXPECT_EQ(orphan.geometry().width(), 50);
}

} // namespace
} // namespace velodar

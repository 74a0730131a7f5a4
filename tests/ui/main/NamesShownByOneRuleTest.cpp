// Names with control and direction characters read by one rule in every
// kind of list the windows use (the event log, the icon list of the
// visitors, any tree or list with the program's delegate): each such
// character is painted as a mark where it stands, so an override never
// turns a name around and a BEL or an ESC is seen; the item keeps the name
// as it came.

#include <QApplication>
#include <QImage>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "controls/skin/IconListBox.h"
#include "controls/skin/PlainText.h"
#include "ui/main/LogList.h"

using namespace velodar;

namespace {

const QString kNames[] = {QStringLiteral("\u202Ertl(warez).txt"), QStringLiteral("bell\a.txt"),
                          QStringLiteral("esc\x1b[31m.txt"), QStringLiteral("\u2067iso\u2069.txt")};

QImage Picture(QWidget& view) {
    QApplication::processEvents();
    return view.grab().toImage();
}

// Painted with the names as they came, and with the marks written in: the
// two pictures are the same.
void ExpectMarked(QWidget& view, const std::function<void(int, const QString&)>& setText,
                  const std::function<QString(int)>& text) {
    view.resize(400, 200);
    view.show();
    for (int i = 0; i < 4; ++i)
        setText(i, kNames[i]);
    const QImage raw = Picture(view);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(text(i), kNames[i]) << "the item lost its name";
    for (int i = 0; i < 4; ++i)
        setText(i, ShownText(kNames[i]));
    EXPECT_EQ(Picture(view), raw) << "a name is painted otherwise than with its marks";
}

TEST(NamesShownByOneRule, TheEventLogPaintsMarks) {
    CLogList log;
    for (int i = 0; i < 4; ++i)
        log.AddLog("x", 2);
    ASSERT_EQ(log.topLevelItemCount(), 4);
    ExpectMarked(
        log, [&](int i, const QString& t) { log.topLevelItem(i)->setText(2, t); },
        [&](int i) { return log.topLevelItem(i)->text(2); });
}

TEST(NamesShownByOneRule, TheIconListPaintsMarks) {
    CIconListBox list;
    for (int i = 0; i < 4; ++i)
        list.AddString(QStringLiteral("x"), 0);
    ExpectMarked(
        list, [&](int i, const QString& t) { list.item(i)->setText(t); }, [&](int i) { return list.item(i)->text(); });
}

TEST(NamesShownByOneRule, AnyTreeWithTheDelegatePaintsMarks) {
    QTreeWidget tree;
    tree.setItemDelegate(new CShownTextDelegate(&tree));
    for (int i = 0; i < 4; ++i)
        new QTreeWidgetItem(&tree, {QStringLiteral("x")});
    ExpectMarked(
        tree, [&](int i, const QString& t) { tree.topLevelItem(i)->setText(0, t); },
        [&](int i) { return tree.topLevelItem(i)->text(0); });
}

// The program's own texts are not names: a category's caption with a tab
// is drawn with the tab's gap, never with a mark, in the icon list and in
// any tree with the delegate.
TEST(NamesShownByOneRule, TheProgramsOwnTextsAreDrawnAsWritten) {
    const QString caption = QString::fromUtf8("동영상\t(12)");
    CIconListBox list;
    list.AddOwnString(caption, 0);
    list.AddString(caption, 0);
    EXPECT_EQ(ShownItemText(list.model()->index(0, 0)), caption);
    EXPECT_EQ(ShownItemText(list.model()->index(1, 0)), ShownText(caption)) << "a name's tab is not marked";
    list.resize(300, 200);
    list.show();
    const QImage drawn = Picture(list);
    list.item(0)->setText(ShownText(caption));
    EXPECT_NE(Picture(list), drawn) << "the caption is drawn with a mark for its tab";

    QTreeWidget tree;
    tree.setItemDelegate(new CShownTextDelegate(&tree));
    auto* own = new QTreeWidgetItem(&tree, {caption});
    own->setData(0, OwnTextRole, true);
    tree.resize(300, 200);
    tree.show();
    const QImage tab = Picture(tree);
    own->setText(0, ShownText(caption));
    EXPECT_NE(Picture(tree), tab) << "the tree draws the program's own tab as a mark";
}

} // namespace

namespace {

// The comparison sees the difference: a tree without the rule paints the
// names otherwise than with marks.
TEST(NamesShownByOneRule, ATreeWithoutTheRulePaintsTheNamesOtherwise) {
    QTreeWidget tree;
    tree.resize(400, 200);
    tree.show();
    for (const QString& name : kNames)
        new QTreeWidgetItem(&tree, {name});
    const QImage raw = Picture(tree);
    for (int i = 0; i < 4; ++i)
        tree.topLevelItem(i)->setText(0, ShownText(kNames[i]));
    EXPECT_NE(Picture(tree), raw);
}

} // namespace

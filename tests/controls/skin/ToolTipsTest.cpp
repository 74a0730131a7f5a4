// The program's tooltips: a long name without a blank breaks inside itself
// so its tip fits on the screen and its end is seen; short words and blanks
// stay as they are; a cut cell reads whole in its tip, a whole one has
// none. (That a tip goes with its window's maximise is shown by the
// program's search run under a window manager.)

#include "controls/skin/ToolTips.h"

#include "WidgetTestSupport.h"
#include "support/qt/PumpEvents.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QLabel>
#include <QScreen>
#include <QStandardItemModel>
#include <QTextDocument>
#include <QToolTip>
#include <QTreeView>
#include <gtest/gtest.h>

namespace velodar {
namespace {

using test::Pump;

QLabel* TipLabel() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->inherits("QTipLabel"))
            return qobject_cast<QLabel*>(w);
    return nullptr;
}

QString TipPlainText() {
    QTextDocument doc;
    doc.setHtml(QToolTip::text());
    return doc.toPlainText().remove(QChar(kToolTipBreak));
}

class ToolTipsTest : public ::testing::Test {
protected:
    void TearDown() override {
        QToolTip::hideText();
        Pump([] { return !QToolTip::isVisible(); }, 2000);
    }
};

TEST_F(ToolTipsTest, OnlyRunsWiderThanALineGetBreaks) {
    const QFontMetrics fm(QApplication::font());
    const int room = fm.horizontalAdvance(QStringLiteral("abcdefghij"));
    const QString zw{QChar(kToolTipBreak)};
    struct Case {
        QString text, expected;
    } cases[] = {
        {QStringLiteral("short words stay"), QStringLiteral("short words stay")},
        {QStringLiteral("ab\ncd\tef"), QStringLiteral("ab\ncd\tef")},
        {QString(), QString()},
        {QStringLiteral("x abcdefghijklmnop y"), QStringLiteral("x ") + QStringLiteral("abcdefghijklmnop")
                                                                            .split(QString(), Qt::SkipEmptyParts)
                                                                            .join(zw) +
                                                     QStringLiteral(" y")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BreakableToolTipText(c.text, fm, room), c.expected) << c.text.toStdString();
    // A character of two halves is never split.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x8E\xB5");
    const QString broken = BreakableToolTipText(emoji.repeated(40), fm, room);
    for (qsizetype i = 0; i + 1 < broken.size(); ++i) {
        if (broken[i].isHighSurrogate()) {
            EXPECT_TRUE(broken[i + 1].isLowSurrogate()) << "split at " << i;
        }
    }
    EXPECT_EQ(QString(broken).remove(zw), emoji.repeated(40));
}

// A 200-byte Latin name: its tip stays inside the screen and holds the
// name whole, its end included.
TEST_F(ToolTipsTest, ALongNameFitsTheScreenAndReadsWhole) {
    const QString name = QStringLiteral("n").repeated(196) + QStringLiteral(".txt");
    QWidget owner;
    owner.resize(200, 50);
    owner.show();
    // Read as it is shown: the offscreen platform has no mouse over the
    // owner, so the tip goes with the next events.
    QToolTip::showText(owner.mapToGlobal(QPoint(150, 10)), PlainToolTip(name), &owner);
    QLabel* tip = TipLabel();
    ASSERT_NE(tip, nullptr);
    const QRect screen = tip->screen()->geometry();
    EXPECT_LE(tip->width(), screen.width()) << "the tip is wider than the screen";
    EXPECT_TRUE(screen.contains(tip->frameGeometry())) << "the tip runs off the screen";
    EXPECT_EQ(TipPlainText(), name);
    EXPECT_GE(tip->height(), 2 * QFontMetrics(tip->font()).lineSpacing()) << "the name was not broken";
}

TEST_F(ToolTipsTest, ACutCellReadsWholeInItsTipAndAWholeOneHasNone) {
    QStandardItemModel model(2, 1);
    const QString longText = QStringLiteral("10MB미만의 파일이나 전송량이1MB미만인경우 포인트가 지불되지 않습니다.");
    model.setItem(0, 0, new QStandardItem(longText));
    model.setItem(1, 0, new QStandardItem(QStringLiteral("짧음")));
    QTreeView view;
    view.setModel(&model);
    view.setHeaderHidden(true);
    view.resize(120, 100);
    view.setColumnWidth(0, 100);
    view.show();
    const QRect cut = view.visualRect(model.index(0, 0));
    QHelpEvent onCut(QEvent::ToolTip, cut.center(), view.viewport()->mapToGlobal(cut.center()));
    EXPECT_TRUE(ShowCutCellText(view, &onCut));
    ASSERT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(TipPlainText(), longText);
    const QRect whole = view.visualRect(model.index(1, 0));
    QHelpEvent onWhole(QEvent::ToolTip, whole.center(), view.viewport()->mapToGlobal(whole.center()));
    EXPECT_TRUE(ShowCutCellText(view, &onWhole));
    EXPECT_TRUE(Pump([] { return !QToolTip::isVisible(); }, 3000)) << "a whole value has a tip";
}

} // namespace
} // namespace velodar

// The program's tooltips: a text that fits in a reading width is one line,
// a longer one wraps at its blanks and a long name without a blank inside
// itself, so its tip fits on the screen and its end is seen; a cut cell reads whole in its tip, a whole one has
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

QString TipPlainText() { return ToolTipReadText(QToolTip::text()); }

class ToolTipsTest : public ::testing::Test {
protected:
    void TearDown() override {
        QToolTip::hideText();
        Pump([] { return !QToolTip::isVisible(); }, 2000);
    }
};

TEST(ToolTipReadingWidthTest, AboutHalfTheScreenAtLeast400PixelsAndInsideIt) {
    const struct {
        int screen, width;
    } cases[] = {{1280, 640}, {1920, 960}, {800, 400}, {640, 400}, {400, 376}, {0, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(ToolTipReadingWidth(c.screen), c.width) << c.screen;
}

TEST_F(ToolTipsTest, ATextWrapsOnlyBeyondTheWidthAtBlanksAndInsideRunsTooWide) {
    const QFont font = QApplication::font();
    const QFontMetrics fm(font);
    const int room = fm.horizontalAdvance(QStringLiteral("abcdefghij")) + 2;
    const QString brk = QString(QChar(kToolTipBreak)) + QLatin1Char('\n');
    struct Case {
        QString text, expected;
    } cases[] = {
        {QStringLiteral("short"), QStringLiteral("short")},
        {QString(), QString()},
        {QStringLiteral("ab\ncd ef"), QStringLiteral("ab\ncd ef")},
        {QStringLiteral("abcd efgh ijkl"), QStringLiteral("abcd efgh ") + brk + QStringLiteral("ijkl")},
        {QStringLiteral("abcdefghijklmnop"), QStringLiteral("abcdefghij") + brk + QStringLiteral("klmnop")},
        {QStringLiteral("ab\nabcd efgh ijkl"), QStringLiteral("ab\nabcd efgh ") + brk + QStringLiteral("ijkl")},
    };
    for (const Case& c : cases) {
        const QString wrapped = WrappedToolTipText(c.text, font, room);
        EXPECT_EQ(wrapped, c.expected) << c.text.toStdString();
        for (const QString& line : wrapped.split(QLatin1Char('\n')))
            EXPECT_LE(fm.horizontalAdvance(QString(line).remove(QChar(kToolTipBreak)).trimmed()), room)
                << line.toStdString();
        // Read back whole.
        EXPECT_EQ(ToolTipReadText(QStringLiteral("<p style='white-space:pre'>") + wrapped.toHtmlEscaped() +
                                  QStringLiteral("</p>")),
                  c.text);
    }
    // A character of two halves is never split.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x8E\xB5");
    const QString broken = WrappedToolTipText(emoji.repeated(40), font, room);
    for (qsizetype i = 0; i + 1 < broken.size(); ++i) {
        if (broken[i].isHighSurrogate()) {
            EXPECT_TRUE(broken[i + 1].isLowSurrogate()) << "split at " << i;
        }
    }
    EXPECT_GT(broken.count(QLatin1Char('\n')), 0);
    EXPECT_EQ(QString(broken).remove(brk), emoji.repeated(40));
}

// Texts shorter than the reading width show on one line, as wide as they
// are, whatever cell they came from: a 50-character log line, a 17-character
// name, a 26-character path.
TEST_F(ToolTipsTest, AShortTextIsOneLineAsWideAsItIs) {
    QWidget owner;
    owner.resize(200, 50);
    owner.show();
    const QString texts[] = {
        QStringLiteral("2026/12/18 04:31:24 bob 님의 서버에 접속했습니다. 12"),
        QStringLiteral("bad porn (wa).avi"),
        QStringLiteral("/home/alice/share/dir/a.mp3"),
    };
    for (const QString& text : texts) {
        QToolTip::showText(owner.mapToGlobal(QPoint(150, 10)), PlainToolTip(text, owner.screen()), &owner);
        QLabel* tip = TipLabel();
        ASSERT_NE(tip, nullptr) << text.toStdString();
        const QFontMetrics fm(tip->font());
        ASSERT_LE(fm.horizontalAdvance(text), ToolTipReadingWidth(tip->screen()->geometry().width()));
        EXPECT_LT(tip->height(), 2 * fm.lineSpacing()) << text.toStdString() << ": wrapped";
        EXPECT_GE(tip->width(), fm.horizontalAdvance(text)) << text.toStdString();
        EXPECT_EQ(TipPlainText(), text);
        QToolTip::hideText();
        Pump([] { return !QToolTip::isVisible(); }, 2000);
    }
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

/*
 * Drives a CHtmlStatic label inside a parent widget through paint, hover, click and resize. It
 * checks pixels, the cursor shape, the appCommand signal, the URLs handed to the WebLink opener
 * and the codes passed to ReportError. Link positions come from the label's layout, which a paint
 * builds, so each test renders before it points at a link. SetUp swaps the opener for a recorder,
 * and TearDown clears it.
 */
#include "controls/skin/HtmlStatic.h"
#include "controls/skin/WebLink.h"

#include "WidgetTestSupport.h"

#include <QUrl>
#include <gtest/gtest.h>

namespace velodar {
namespace {

using namespace velodar::test;

// Overrides ReportError so each refused link leaves its code in errors.
class RecordingHtmlStatic : public CHtmlStatic {
public:
    using CHtmlStatic::CHtmlStatic;
    std::vector<int> errors;

protected:
    void ReportError(int code) override { errors.push_back(code); }
};

const QColor kBackground(236, 233, 216);

class HtmlStaticTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The recorder always reports success and captures the fixture, so TearDown clears it
        // before the fixture is destroyed.
        WebLink::SetOpener([this](const QUrl& url) {
            opened.push_back(url);
            return true;
        });
        // The parent owns the label and deletes it along with itself.
        label = new RecordingHtmlStatic(&parent);
        parent.resize(420, 80);
        label->setGeometry(0, 0, 420, 60);
        label->SetBkColor(kBackground);
        QObject::connect(label, &CHtmlStatic::appCommand, [this](const QString& c) { commands.push_back(c); });
    }
    void TearDown() override { WebLink::SetOpener({}); }

    // Centre of the link piece whose text is given (after a paint).
    QPoint LinkCentre(const QString& text) {
        // Links holds indices into Pieces; the first link piece whose text matches is used.
        for (int index : label->Layout().Links()) {
            const CHtmlRun& p = label->Layout().Pieces()[static_cast<size_t>(index)];
            if (p.text == text)
                return QPoint((p.rect.left + p.rect.right) / 2, (p.rect.top + p.rect.bottom) / 2);
        }
        ADD_FAILURE() << "no link piece " << text.toStdString();
        return {};
    }

    void Click(QPoint p) {
        Press(label, p);
        Release(label, p);
    }

    // Counts strongly red pixels. The tests expect none while no link is hovered and many once one
    // is.
    static int CountRed(const QImage& img) {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QRgb c = img.pixel(x, y);
                if (qRed(c) > 180 && qGreen(c) < 90 && qBlue(c) < 90)
                    ++n;
            }
        return n;
    }

    QWidget parent;
    RecordingHtmlStatic* label = nullptr;
    std::vector<QString> commands;
    std::vector<QUrl> opened;
};

// Five anchors: an upper-case APP command, a WEB-prefixed name, an https address, a file address
// and a lower-case app prefix. The bold text before them is not a link.
const char* kLinks = "<b>상태</b> <a href=\"APP:START\">START</a> <a href=\"WEB:board\">web</a> "
                     "<a href=\"https://www.example.com/help\">site</a> <a href=\"file:///etc/passwd\">file</a> "
                     "<a href=\"app:START\">low</a>";

TEST_F(HtmlStaticTest, EmptyTextPaintsOnlyBackground) {
    label->SetText(QStringLiteral("<b></b><p></p>"));
    const QImage img = Render(label);
    for (int y = 0; y < img.height(); y += 3)
        for (int x = 0; x < img.width(); x += 3)
            ASSERT_EQ(img.pixelColor(x, y), kBackground);
    EXPECT_TRUE(label->Layout().Links().empty());
}

TEST_F(HtmlStaticTest, HoverColoursOnlyThePieceUnderTheMouse) {
    label->SetText(QString::fromUtf8(kLinks));
    const QImage before = Render(label);
    EXPECT_EQ(before.pixelColor(0, 0), kBackground);
    EXPECT_EQ(CountRed(before), 0);
    ASSERT_EQ(label->Layout().Links().size(), 5u);

    const QPoint start = LinkCentre(QStringLiteral("START"));
    Move(label, start, false);
    EXPECT_TRUE(label->IsHovering());
    EXPECT_EQ(label->cursor().shape(), Qt::PointingHandCursor);
    const QImage hovered = Render(label);
    // More than ten red pixels show that the hover colour took effect.
    EXPECT_GT(CountRed(hovered), 10);
    // Red only inside the hovered piece.
    const CHtmlRun& piece = label->Layout().Pieces()[static_cast<size_t>(label->Layout().HitTest(start.x(), start.y()))];
    // Every red pixel must lie inside the rect of the piece HitTest found under the mouse, so no
    // other link was recoloured.
    for (int y = 0; y < hovered.height(); ++y)
        for (int x = 0; x < hovered.width(); ++x) {
            const QRgb c = hovered.pixel(x, y);
            if (qRed(c) > 180 && qGreen(c) < 90 && qBlue(c) < 90) {
                ASSERT_TRUE(piece.rect.Contains(x, y)) << x << "," << y << " piece " << piece.rect.left << "," << piece.rect.top << "," << piece.rect.right << "," << piece.rect.bottom;
            }
        }

    Leave(label);
    EXPECT_FALSE(label->IsHovering());
    EXPECT_NE(label->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(CountRed(Render(label)), 0);
}

TEST_F(HtmlStaticTest, AppLinkReachesParentBeforeClickReturns) {
    label->SetText(QString::fromUtf8(kLinks));
    Render(label);
    // The command arrives with the APP: prefix removed. It is already recorded when Click returns,
    // so the signal is delivered during the release.
    Click(LinkCentre(QStringLiteral("START")));
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0], QStringLiteral("START"));
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(label->errors.empty());
}

TEST_F(HtmlStaticTest, WebPrefixDoesNothingAndHttpsOpens) {
    label->SetText(QString::fromUtf8(kLinks));
    Render(label);
    // A WEB: link emits no command, opens nothing and reports no error.
    Click(LinkCentre(QStringLiteral("web")));
    EXPECT_TRUE(commands.empty());
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(label->errors.empty());

    Click(LinkCentre(QStringLiteral("site")));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl(QStringLiteral("https://www.example.com/help")));
    EXPECT_TRUE(label->errors.empty());
}

TEST_F(HtmlStaticTest, OtherSchemesAreRefusedAndReported) {
    label->SetText(QString::fromUtf8(kLinks));
    Render(label);
    // Both clicks give kLinkNoAssociation and never reach the opener.
    Click(LinkCentre(QStringLiteral("file")));
    // The lower-case prefix is not a command: it goes the browser's way and
    // is refused there.
    Click(LinkCentre(QStringLiteral("low")));
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(commands.empty());
    EXPECT_EQ(label->errors, (std::vector<int>{kLinkNoAssociation, kLinkNoAssociation}));
}

TEST_F(HtmlStaticTest, ClickOutsideLinksDoesNothing) {
    label->SetText(QString::fromUtf8(kLinks));
    Render(label);
    // The point (1,1) hits no link piece.
    Click({1, 1});
    EXPECT_TRUE(commands.empty());
    EXPECT_TRUE(label->errors.empty());
}

TEST_F(HtmlStaticTest, ResizeBreaksLinesAgainAtNextPaint) {
    label->SetText(QStringLiteral("서버에 연결되었습니다. 서비스를 사용하실수 있습니다."));
    Render(label);
    int lines = label->Layout().Pieces().back().line;
    EXPECT_EQ(lines, 0);
    label->resize(90, 60);
    Render(label);
    lines = label->Layout().Pieces().back().line;
    EXPECT_GE(lines, 2);
}

} // namespace
} // namespace velodar

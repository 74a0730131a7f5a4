/*
 * Draws the HTML label. SetText and resizes clear m_layoutValid, and the next paintEvent rebuilds
 * the layout with the widget's font through FontMeasurer, then draws each piece at its rect. Mouse
 * moves and leave events feed UpdateHover, which hit-tests the layout, repaints only the pieces
 * whose hover changed and switches the cursor. A left press followed by a left release over a link
 * piece follows that piece's link through GotoURL, and failures go to ReportError.
 */
#include "controls/skin/HtmlStatic.h"

#include "controls/skin/AppMessageBox.h"
#include "controls/skin/PaintHelpers.h"
#include "controls/skin/WebLink.h"

#include <QFontMetrics>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>

namespace velodar {

namespace {

// Measuring and drawing both take the run font from here, so the widths the layout places match
// what is painted; strike-out is always off.
QFont RunFont(const QFont& base, const CHtmlStyle& style) {
    QFont f = base;
    f.setBold(style.bold != 0);
    f.setItalic(style.italic != 0);
    f.setUnderline(style.underline != 0);
    f.setStrikeOut(false);
    return f;
}

class FontMeasurer : public CHtmlMeasurer {
public:
    explicit FontMeasurer(const QFont& base) : m_base(base) {}
    HtmlExtent Extent(const QString& text, const CHtmlStyle& style) override {
        const QFontMetrics fm(RunFont(m_base, style));
        return {fm.horizontalAdvance(text), fm.height()};
    }
    int Ascent(const CHtmlStyle& style) override { return QFontMetrics(RunFont(m_base, style)).ascent(); }

private:
    QFont m_base;
};

} // namespace

CHtmlStatic::CHtmlStatic(QWidget* parent)
    : QWidget(parent), m_background(palette().color(QPalette::Button)) {
    setMouseTracking(true);
}

CHtmlStatic::~CHtmlStatic() = default;

void CHtmlStatic::SetText(const QString& html) {
    m_text = html;
    m_layoutValid = false;
    update();
}

void CHtmlStatic::SetBkColor(const QColor& colour) {
    m_background = colour;
    update();
}

void CHtmlStatic::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setClipRect(rect());
    painter.fillRect(rect(), m_background);
    // Layout is done here rather than in SetText so that it uses the current size and font; until
    // the first paint the layout holds no pieces.
    if (!m_layoutValid) {
        FontMeasurer measurer(font());
        m_layout.Build(measurer, m_text, m_defaultStyle, {0, 0, width(), height()}, HtmlAlign::Left);
        m_layoutValid = true;
    }
    for (const CHtmlRun& piece : m_layout.Pieces()) {
        CHtmlStyle style = piece.style;
        // A hovered link piece replaces only the colour and underline of its own style; bold and
        // italic stay as they are.
        if (piece.hover == 1) {
            style.colour = m_hoverColour.rgb();
            style.underline = m_hoverUnderline ? 1 : 0;
        }
        painter.setPen(QColor::fromRgb(style.colour));
        DrawTextInCell(painter, QPoint(piece.rect.left, piece.rect.top), RunFont(font(), style), piece.text);
    }
}

void CHtmlStatic::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    m_layoutValid = false;
    update();
}

void CHtmlStatic::UpdateHover(int x, int y, bool inside) {
    const int piece = inside ? m_layout.HitTest(x, y) : -1;
    PixelRect area;
    if (m_layout.SetHover(piece, &area))
        update(QRect(area.left, area.top, area.Width(), area.Height()));
    // The cursor is set or unset only when hovering starts or ends, not on every move over the
    // same link.
    if (piece >= 0) {
        if (!m_hovering)
            setCursor(Qt::PointingHandCursor);
        m_hovering = true;
    } else {
        if (m_hovering)
            unsetCursor();
        m_hovering = false;
    }
}

void CHtmlStatic::mouseMoveEvent(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    UpdateHover(p.x(), p.y(), rect().contains(p));
    QWidget::mouseMoveEvent(e);
}

void CHtmlStatic::leaveEvent(QEvent* e) {
    UpdateHover(0, 0, false);
    QWidget::leaveEvent(e);
}

void CHtmlStatic::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton)
        m_pressed = true;
    QWidget::mousePressEvent(e);
}

void CHtmlStatic::mouseReleaseEvent(QMouseEvent* e) {
    // Only a left release that follows a left press in this widget counts as a click, and the
    // release point must also lie on a link piece.
    const bool click = e->button() == Qt::LeftButton && m_pressed;
    if (e->button() == Qt::LeftButton)
        m_pressed = false;
    if (click) {
        const QPoint p = e->position().toPoint();
        const int piece = rect().contains(p) ? m_layout.HitTest(p.x(), p.y()) : -1;
        if (piece >= 0) {
            // Copied: the parent may set a new text (and so a new layout)
            // while it handles the command.
            const QString link = m_layout.Pieces()[static_cast<size_t>(piece)].link;
            const int result = GotoURL(link);
            // A result of 32 or less is an error code shown to the user; once a link was followed,
            // the base handler is skipped.
            if (result <= 32)
                ReportError(result);
            return;
        }
    }
    QWidget::mouseReleaseEvent(e);
}

int CHtmlStatic::GotoURL(const QString& link) {
    // APP: and WEB: links never reach the browser and always count as opened; the command passed
    // on is the text after the four-character prefix.
    if (link.startsWith(QLatin1String("APP:"))) {
        emit appCommand(link.mid(4));
        return kLinkOpened;
    }
    if (link.startsWith(QLatin1String("WEB:")))
        return kLinkOpened;
    return WebLink::Open(link);
}

void CHtmlStatic::ReportError(int code) {
    ExecAppMessageBox(QMessageBox::NoIcon, QString::fromUtf8(kHyperlinkFailedText) + QStringLiteral("\n") + HyperlinkErrorText(code),
                      QMessageBox::Ok, this);
}

} // namespace velodar

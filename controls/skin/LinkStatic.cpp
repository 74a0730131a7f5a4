/*
 * Hyperlink label widget. Attach must run after text, URL and geometry are set: it fills in a
 * missing text or address and shrinks the widget through LabelLogic::FitToText. Later SetText and
 * SetURL calls re-fit only once attached. The hover and visited flags choose the pen in
 * CurrentColour. A left press followed by a release inside the widget opens the address through
 * WebLink.
 */
#include "controls/skin/LinkStatic.h"

#include "controls/skin/AppMessageBox.h"
#include "controls/skin/PaintHelpers.h"
#include "controls/skin/WebLink.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>

namespace velodar {

CLinkStatic::CLinkStatic(const QString& text, QWidget* parent)
    : QWidget(parent), m_text(text), m_hoverColour(palette().color(QPalette::Highlight)) {
    setCursor(Qt::PointingHandCursor);
}

CLinkStatic::~CLinkStatic() = default;

void CLinkStatic::SetText(const QString& text) {
    m_text = text;
    // Before Attach the geometry is left alone; Attach does the first fit.
    if (m_attached)
        PositionWindow();
    update();
}

void CLinkStatic::SetAlignment(int align, bool centreVertically) {
    m_align = align;
    m_centreVertically = centreVertically;
}

void CLinkStatic::Attach() {
    if (m_url.isEmpty())
        m_url = m_text;
    if (m_text.isEmpty())
        m_text = m_url;
    ApplyFont();
    m_attached = true;
    PositionWindow();
    setToolTip(m_url);
}

void CLinkStatic::SetURL(const QString& url) {
    m_url = url;
    if (m_attached) {
        PositionWindow();
        setToolTip(m_url);
    }
}

void CLinkStatic::SetColours(const QColor& link, const QColor& visited, const QColor& hover) {
    m_linkColour = link;
    m_visitedColour = visited;
    m_hoverColour = hover.isValid() ? hover : palette().color(QPalette::Highlight);
    update();
}

void CLinkStatic::SetUnderline(bool underline) {
    m_underline = underline;
    if (m_attached) {
        ApplyFont();
        update();
    }
}

void CLinkStatic::ApplyFont() {
    QFont f = font();
    // The underline lives in the widget's font; DrawTextInCell reads it from there to draw the
    // line.
    f.setUnderline(m_underline);
    setFont(f);
}

void CLinkStatic::PositionWindow() {
    if (!m_adjustToFit)
        return;
    const QFontMetrics fm(font());
    const QRect g = geometry();
    // Converts to PixelRect's exclusive right and bottom edges, which FitToText works in.
    const PixelRect r{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
    const PixelRect fit =
        LabelLogic::FitToText(r, fm.horizontalAdvance(m_text), fm.height(), m_align, m_centreVertically);
    setGeometry(QRect(fit.left, fit.top, fit.Width(), fit.Height()));
}

QColor CLinkStatic::CurrentColour() const {
    if (m_over)
        return m_hoverColour;
    return m_visited ? m_visitedColour : m_linkColour;
}

void CLinkStatic::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(CurrentColour());
    const QFontMetrics fm(font());
    const int w = fm.horizontalAdvance(m_text);
    // Uses the same alignment rule as FitToText, so the text keeps its place when the widget is
    // not shrunk (SetAdjustToFit false).
    const int x = m_align == LabelAlign::Centre ? (width() - w) / 2 : m_align == LabelAlign::Right ? width() - w : 0;
    const int y = m_centreVertically ? (height() - fm.height()) / 2 : 0;
    DrawTextInCell(painter, QPoint(x, y), font(), m_text);
}

void CLinkStatic::enterEvent(QEnterEvent* e) {
    m_over = true;
    // repaint paints at once instead of queuing, so the colour change shows while the mouse moves.
    repaint();
    QWidget::enterEvent(e);
}

void CLinkStatic::leaveEvent(QEvent* e) {
    m_over = false;
    repaint();
    QWidget::leaveEvent(e);
}

void CLinkStatic::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton)
        m_pressed = true;
    QWidget::mousePressEvent(e);
}

void CLinkStatic::mouseReleaseEvent(QMouseEvent* e) {
    // Counts as a click only when the left button was pressed here and is released inside the
    // widget; dragging off cancels it.
    const bool click = e->button() == Qt::LeftButton && m_pressed && rect().contains(e->position().toPoint());
    if (e->button() == Qt::LeftButton)
        m_pressed = false;
    QWidget::mouseReleaseEvent(e);
    if (!click)
        return;
    const int result = GotoURL(m_url);
    // Values above 32 mean the address opened; e.g. a result of 33 marks the link visited and
    // repaints, while 2 goes to ReportError.
    if (result > 32) {
        m_visited = true;
        update();
    } else {
        ReportError(result);
    }
}

int CLinkStatic::GotoURL(const QString& url) { return WebLink::Open(url); }

void CLinkStatic::ReportError(int code) {
    // The message joins the fixed failure text with the explanation HyperlinkErrorText gives for
    // the code.
    QApplication::beep();
    ExecAppMessageBox(QMessageBox::Warning, QString::fromUtf8(kHyperlinkFailedText) + QStringLiteral("\n\n") + HyperlinkErrorText(code),
                      QMessageBox::Ok, this);
}

} // namespace velodar

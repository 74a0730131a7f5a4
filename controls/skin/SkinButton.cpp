/*
 * A Qt button widget that keeps its own check state, hover and pressing flags and one picture per
 * state. Each paint builds a SkinButtonState from these and lets ChooseSkinPaint pick the picture,
 * edge and caption shift. Clicks and the space key go through SetCheck. For a checked radio
 * button, SetCheck posts UncheckEvent to its same-group siblings, and event() clears their check
 * when that event arrives. The mouse handlers keep hover off from a press until the next move
 * after release.
 */
#include "controls/skin/SkinButton.h"

#include "controls/skin/PaintHelpers.h"
#include "controls/skin/ResourceImages.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace velodar {

namespace {
// An empty path gives a null image, which CurrentPaint later counts as an absent picture.
QImage LoadPicture(const QString& path) {
    if (path.isEmpty())
        return {};
    return QImage(path);
}

QRect ToQRect(const PixelRect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }
} // namespace

CSkinButton::CSkinButton(int kind, QWidget* parent)
    : QAbstractButton(parent), m_kind(kind), m_textColour(palette().color(QPalette::ButtonText)) {
    // Clicks never toggle through QAbstractButton: the check state follows
    // the rules of this class alone.
    setCheckable(false);
    // Grouping is done by m_group and UncheckEvent rather than by Qt's exclusive sibling handling.
    setAutoExclusive(false);
    // Moves arrive without a button held, which is how mouseMoveEvent sets hover.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

CSkinButton::~CSkinButton() = default;

void CSkinButton::SetBitmaps(const QString& normal, const QString& pressed, const QString& hover,
                             const QString& disabled, const QString& focus, int /*reserved*/,
                             int drawingMode, int edge, int textOffset) {
    m_pictures[static_cast<int>(SkinPicture::Normal)] = LoadPicture(normal);
    m_pictures[static_cast<int>(SkinPicture::Pressed)] = LoadPicture(pressed);
    m_pictures[static_cast<int>(SkinPicture::Hover)] = LoadPicture(hover);
    // The disabled slot falls back to the normal path, so a button with only a normal picture
    // still shows a picture while disabled.
    m_pictures[static_cast<int>(SkinPicture::Disabled)] = LoadPicture(disabled.isEmpty() ? normal : disabled);
    m_pictures[static_cast<int>(SkinPicture::Focus)] = LoadPicture(focus);
    // For example, a mode of 5 becomes 2 (tile) and -1 becomes 0 (natural).
    m_drawMode = ClampSkinDrawMode(drawingMode);
    m_edge = edge;
    m_textOffset = ClampSkinTextOffset(textOffset);
    update();
}

void CSkinButton::SetBitmaps(int normal, int pressed, int hover, int disabled, int focus, int reserved,
                             int drawingMode, int edge, int textOffset) {
    SetBitmaps(CResourceImages::Bitmap(normal), CResourceImages::Bitmap(pressed), CResourceImages::Bitmap(hover),
               CResourceImages::Bitmap(disabled), CResourceImages::Bitmap(focus), reserved, drawingMode, edge,
               textOffset);
}

void CSkinButton::SetTooltipText(const QString& text) { setToolTip(text); }

void CSkinButton::SetTextColor(const QColor& colour) {
    m_textColour = colour;
    update();
}

void CSkinButton::SetCheck(int check) {
    m_check = SkinCheckAfterSet(m_kind, check);
    // Mates are only direct children of the same parent with the same group number, so a button
    // under another parent never joins the group; posting lets them uncheck after the current
    // event.
    if (m_kind == SkinButtonKind::Radio && m_check == 1 && m_group >= 0 && parentWidget()) {
        for (CSkinButton* mate : parentWidget()->findChildren<CSkinButton*>(Qt::FindDirectChildrenOnly)) {
            if (mate != this && mate->Group() == m_group)
                QCoreApplication::postEvent(mate, new QEvent(UncheckEvent));
        }
    }
    update();
}

SkinButtonPaint CSkinButton::CurrentPaint() const {
    SkinButtonState s;
    s.disabled = !isEnabled();
    s.selected = isDown();
    s.checked = m_check == 1;
    s.hover = m_hover;
    s.focus = hasFocus();
    // A picture counts as present only when it loaded to a non-null image.
    for (int i = 0; i < kSkinPictureCount; ++i)
        s.has[i] = !m_pictures[i].isNull();
    return ChooseSkinPaint(s);
}

bool CSkinButton::event(QEvent* e) {
    if (e->type() == UncheckEvent) {
        if (m_check == 1) {
            m_check = 0;
            update();
        }
        // The event is consumed even when already unchecked, so it never reaches QAbstractButton.
        return true;
    }
    return QAbstractButton::event(e);
}

void CSkinButton::DrawPicture(QPainter& painter, const QImage& image, const QRect& r) const {
    switch (m_drawMode) {
    case SkinDrawMode::Natural:
        // Draws only the top-left part of the picture that fits r, at r's corner, without scaling.
        painter.drawImage(r.topLeft(), image, QRect(0, 0, r.width(), r.height()));
        break;
    case SkinDrawMode::Stretch:
        painter.drawImage(r, image);
        break;
    default:
        painter.save();
        painter.setClipRect(r);
        // Tile mode; paintEvent calls this only for a non-null picture, so the width and height
        // steps are positive and the loops advance.
        for (int y = r.top(); y <= r.bottom(); y += image.height())
            for (int x = r.left(); x <= r.right(); x += image.width())
                painter.drawImage(QPoint(x, y), image);
        painter.restore();
        break;
    }
}

void CSkinButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const SkinButtonPaint plan = CurrentPaint();
    const QRect r = rect();
    // A missing picture draws the palette's button face instead, but the edge and caption still
    // follow the plan.
    if (plan.faceOnly)
        painter.fillRect(r, palette().color(QPalette::Button));
    else
        DrawPicture(painter, m_pictures[static_cast<int>(plan.picture)], r);
    if (m_edge != 0)
        DrawEdge3D(painter, r, plan.edgeStyle == kSkinEdgeSunken, palette());
    // Example: a button 100×30 with text offset 3 gives caption x 5..95; when pushed, the shift of
    // 1 moves it to 6..96 and 1..31.
    const PixelRect caption = SkinCaptionRect({0, 0, r.width(), r.height()}, m_textOffset, plan.captionShift);
    painter.setPen(m_textColour);
    painter.setFont(font());
    painter.drawText(ToQRect(caption), Qt::AlignCenter | Qt::TextSingleLine, text());
    // The wash is drawn last, so it pales the caption too.
    if (m_washOut && !isEnabled())
        painter.fillRect(r, QColor(255, 255, 255, 150));
}

void CSkinButton::mousePressEvent(QMouseEvent* e) {
    // Clearing hover on a left press means that after release the normal picture shows until the
    // mouse moves again.
    if (e->button() == Qt::LeftButton && m_hover) {
        m_hover = false;
        update();
    }
    // m_pressing is set after the base handler has taken the press.
    QAbstractButton::mousePressEvent(e);
    if (e->button() == Qt::LeftButton)
        m_pressing = true;
}

void CSkinButton::mouseDoubleClickEvent(QMouseEvent* e) {
    // A quick second click presses the button again instead of being lost.
    mousePressEvent(e);
}

void CSkinButton::mouseReleaseEvent(QMouseEvent* e) {
    // Like a click, the check only changes on a left release inside the button: a check box
    // toggles and a radio button turns on.
    if (e->button() == Qt::LeftButton && m_kind != SkinButtonKind::Push && rect().contains(e->position().toPoint()))
        SetCheck(m_kind == SkinButtonKind::Check ? !m_check : 1);
    if (e->button() == Qt::LeftButton)
        m_pressing = false;
    // Hover returns with the next mouse move, as after any press.
    QAbstractButton::mouseReleaseEvent(e);
}

void CSkinButton::mouseMoveEvent(QMouseEvent* e) {
    // While pressing, hover is not restored, so the pressed look is not mixed with hover.
    if (m_pressing) {
        QAbstractButton::mouseMoveEvent(e);
        return;
    }
    if (!m_hover && rect().contains(e->position().toPoint())) {
        m_hover = true;
        update();
    }
    QAbstractButton::mouseMoveEvent(e);
}

void CSkinButton::enterEvent(QEnterEvent* e) {
    // Entering during a press leaves hover off for the same reason.
    if (!m_pressing && !m_hover) {
        m_hover = true;
        update();
    }
    QAbstractButton::enterEvent(e);
}

void CSkinButton::leaveEvent(QEvent* e) {
    if (m_hover) {
        m_hover = false;
        update();
    }
    QAbstractButton::leaveEvent(e);
}

void CSkinButton::focusOutEvent(QFocusEvent* e) {
    // Losing focus ends the pressing state, so a later move can set hover again.
    m_pressing = false;
    QAbstractButton::focusOutEvent(e);
}

void CSkinButton::keyPressEvent(QKeyEvent* e) {
    // A held space key repeats; only the first press changes the check.
    if (e->key() == Qt::Key_Space && !e->isAutoRepeat() && m_kind != SkinButtonKind::Push)
        SetCheck(m_kind == SkinButtonKind::Check ? !m_check : 1);
    QAbstractButton::keyPressEvent(e);
}

} // namespace velodar

#include "controls/skin/FlatEdit.h"

#include "controls/skin/PaintHelpers.h"

#include <QPainter>

namespace velodar {

CFlatEdit::CFlatEdit(QWidget* parent) : QLineEdit(parent) {
    // The two frame lines take the place of the platform border.
    setFrame(false);
    setTextMargins(2, 2, 2, 2);
}

CFlatEdit::~CFlatEdit() = default;

void CFlatEdit::paintEvent(QPaintEvent* e) {
    QLineEdit::paintEvent(e);
    // Painted after the field itself on every paint, so nothing the field
    // draws can cover the frame and no redraw timer is needed.
    QPainter painter(this);
    const QRect outer = rect();
    Draw3dRect(painter, outer.adjusted(1, 1, -1, -1), QColor::fromRgb(kInnerFrame), QColor::fromRgb(kInnerFrame));
    Draw3dRect(painter, outer, QColor::fromRgb(kOuterFrame), QColor::fromRgb(kOuterFrame));
}

} // namespace velodar

#pragma once
// A horizontal progress bar whose filled part is a raised bar in shades of
// one base colour. Range and position are QProgressBar's own (setRange,
// setValue); only the painting differs. Window thread only: an owner on
// another thread posts its positions to the window thread.

#include "controls/report/ShadeColors.h"

#include <QColor>
#include <QProgressBar>

namespace velodar {

class CShadedProgressCtrl : public QProgressBar {
    Q_OBJECT
public:
    // The base colour starts as the palette's Highlight.
    explicit CShadedProgressCtrl(QWidget* parent = nullptr);

    // Recomputes the shades and repaints at once.
    void SetBarColor(QColor color);
    QColor GetBarColor() const { return m_base; }

    // The shades as painted now (the shadows come from the palette).
    CShadeColors Colors() const;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QColor m_base;
};

} // namespace velodar

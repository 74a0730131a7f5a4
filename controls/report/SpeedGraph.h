#pragma once
// A small scrolling bar graph of one transfer speed with a caption of its
// title and the newest speed in kB/s. The owner calls Create, then
// SetTitleAndMax once, then AddValue on every tick of its timer. Window
// thread only.

#include "controls/report/SpeedGraphModel.h"

#include <QFont>
#include <QImage>
#include <QWidget>

namespace velodar {

class CSpeedGraph : public QWidget {
    Q_OBJECT
public:
    explicit CSpeedGraph(QWidget* parent = nullptr);

    // Places the graph at placement in parent, on top of its siblings, shows
    // it and measures it once: the number of samples follows this width.
    bool Create(const QRect& placement, QWidget* parent);

    void SetTitleAndMax(const QString& title, unsigned maxKBps);
    void AddValue(unsigned bytesPerSecond);

    const CSpeedGraphModel& Model() const { return m_model; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    void DrawEdge(class QPainter& p);

    CSpeedGraphModel m_model;
    QFont m_font;
    QImage m_gradient; // 2 pixels wide, as tall as the graph; made on the first paint
};

} // namespace velodar

#pragma once
// The samples, scaling and grid of the scrolling speed graph. Coordinates
// are those of the graph's client area: the graph rectangle is the whole
// window, which begins kEdge pixels left of and above the client origin.
// Plain, no widgets.

#include <QRgb>
#include <QString>

#include <vector>

namespace velodar {

class CSpeedGraphModel {
public:
    static constexpr int kStep = 2;  // pixels per sample
    static constexpr int kGrid = 10; // grid cell, both ways
    static constexpr int kEdge = 2;  // the sunken frame around the client area

    // width and height: the whole window's size.
    void Init(int width, int height);
    bool IsInitialised() const { return m_initialised; }

    void SetTitleAndMax(const QString& title, unsigned maxKBps);
    // Shifts the samples one place left and puts v last; the caption shows v.
    void AddValue(unsigned bytesPerSecond);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int Count() const { return m_count; }
    const std::vector<double>& Samples() const { return m_samples; }
    double TopValue() const { return m_top; }
    const QString& Caption() const { return m_caption; }
    const QString& Title() const { return m_title; }

    // The height in pixels of the bar of sample i (0 for a sample of 0 or
    // less). A sample above the top value, and any positive sample while the
    // top value is 0, reaches past the whole graph (height + 1).
    int BarHeight(int i) const;
    // Left edge of bar i and the bars' common bottom (exclusive).
    int BarLeft(int i) const { return -kEdge + kStep * i; }
    int BarBottom() const { return m_height - kEdge; }

    // x of every vertical and y of every horizontal grid line.
    std::vector<int> VerticalLines() const;
    std::vector<int> HorizontalLines() const;
    int PhaseX() const { return m_phaseX; }
    int PhaseY() const { return m_phaseY; }
    // Every repaint moves the vertical lines one pixel to the left.
    void AdvancePhase();

    // The bar colour of window row y: green at the top, red at the bottom.
    static QRgb GradientColor(int y, int height);

private:
    bool m_initialised = false;
    int m_width = 0;
    int m_height = 0;
    int m_count = 0;
    std::vector<double> m_samples;
    double m_top = 0;
    QString m_title;
    QString m_caption;
    int m_phaseX = 0;
    int m_phaseY = 0;
};

} // namespace velodar

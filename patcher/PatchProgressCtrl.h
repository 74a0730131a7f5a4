#pragma once
// The patcher's progress bar: a bar in the highlight colour on the window
// colour with a centred percentage text drawn twice in inverse colours, so
// the part of the text over the bar shows in the background colour and the
// rest in the bar colour. SetPos repaints at once only when the bar's width
// in pixels changes, so the frequent updates during a download cost nothing
// while the bar stands still. GUI thread only.

#include <QColor>
#include <QString>
#include <QWidget>

#include <cstdint>

namespace velodar {

// "%.1f%%" of position x 100 / upper; "0.0%" when upper <= 0.
QString FormatPatchPercent(int64_t position, int64_t upper);
// (position - lower) / (upper - lower) x length, truncated; 0 for an empty
// range.
int PatchBarExtent(int64_t position, int64_t lower, int64_t upper, int length);

class CPatchProgressCtrl : public QWidget {
    Q_OBJECT
public:
    explicit CPatchProgressCtrl(QWidget* parent = nullptr);

    void SetRange(int64_t lower, int64_t upper);
    void GetRange(int64_t* lower, int64_t* upper) const;
    int64_t GetPos() const { return m_position; }
    // Stores the position, held within the range, and its percentage text;
    // returns the previous position.
    int64_t SetPos(int64_t pos);
    // n = 0 does nothing; else shows the bar with the range 0..n at 0.
    void ShowWithRange(int64_t n);

    // The held text; a new text that differs is stored and the control
    // invalidated (painted at the next paint, not at once).
    void SetText(const QString& text);
    QString Text() const { return m_text; }
    void SetShowText(bool show) { m_showText = show; update(); }
    // The vertical style grows the bar from the bottom and draws no text.
    void SetVertical(bool vertical) { m_vertical = vertical; update(); }
    // An invalid colour means the palette's highlight (bar) or base (back).
    void SetBarColour(const QColor& c) { m_barColour = c; update(); }
    void SetBackColour(const QColor& c) { m_backColour = c; update(); }

    int BarWidth() const { return m_barWidth; }
    // Times the control was painted at once by SetPos (a changed bar width).
    int ImmediateRepaints() const { return m_immediateRepaints; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int64_t m_position = 0;
    int m_step = 1;
    int64_t m_upper = 100;
    int64_t m_lower = 0;
    QString m_text;
    bool m_showText = true;
    bool m_vertical = false;
    int m_barWidth = -1;
    QColor m_barColour;
    QColor m_backColour;
    int m_immediateRepaints = 0;
};

} // namespace velodar

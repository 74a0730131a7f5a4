/*
 * Holds one sample per two pixels of width plus one, shifts in each new speed, and scales samples
 * into bar heights against the top value from SetTitleAndMax. Before Init the sample list is
 * empty, so AddValue only updates the caption.
 */
#include "controls/report/SpeedGraphModel.h"

#include <cmath>
#include <cstdint>

namespace velodar {

void CSpeedGraphModel::Init(int width, int height) {
    m_width = std::max(0, width);
    m_height = std::max(0, height);
    m_count = m_width / kStep;
    // Example: width 101 gives 50 bars and 51 slots; BarHeight reads only the first 50, so the
    // newest value shows as a bar after the next AddValue.
    m_samples.assign(static_cast<size_t>(m_count) + 1, 0.0);
    m_initialised = true;
}

void CSpeedGraphModel::SetTitleAndMax(const QString& title, unsigned maxKBps) {
    m_title = title;
    // Example: 100 kB/s gives a top value of 102400 bytes per second.
    m_top = static_cast<double>(static_cast<uint32_t>(maxKBps * 1024u));
}

void CSpeedGraphModel::AddValue(unsigned bytesPerSecond) {
    if (!m_samples.empty()) {
        for (size_t i = 1; i < m_samples.size(); ++i)
            m_samples[i - 1] = m_samples[i];
        m_samples.back() = bytesPerSecond;
    }
    m_caption = QStringLiteral("%1 %2 kB/s").arg(m_title).arg(bytesPerSecond / 1024.0, 0, 'f', 1);
}

int CSpeedGraphModel::BarHeight(int i) const {
    if (i < 0 || i >= m_count)
        return 0;
    const double v = m_samples[static_cast<size_t>(i)];
    if (!(v > 0))
        return 0;
    // With a top value of 0 the scale is infinite; the bar is then simply
    // taller than the graph, as is any sample above the top value.
    const double h = m_top > 0 ? v * (m_height / m_top) : INFINITY;
    // Example: height 60, top 102400 and a sample of 51200 give 30; a sample of 204800 gives 120,
    // which is capped at 61.
    if (!(h < m_height + 1.0))
        return m_height + 1;
    return static_cast<int>(h);
}

std::vector<int> CSpeedGraphModel::VerticalLines() const {
    std::vector<int> xs;
    for (int i = 0; i <= m_width / kGrid; ++i)
        xs.push_back(kGrid * i + m_phaseX);
    return xs;
}

std::vector<int> CSpeedGraphModel::HorizontalLines() const {
    std::vector<int> ys;
    for (int j = 0; j <= m_height / kGrid; ++j)
        ys.push_back(m_phaseY - kGrid * j + m_height - 2);
    return ys;
}

void CSpeedGraphModel::AdvancePhase() {
    m_phaseX -= 1;
    m_phaseY += 0;
    // From 0 the phase wraps to kGrid, so PhaseX cycles 10, 9, ..., 0 over eleven repaints.
    if (m_phaseX < 0)
        m_phaseX = kGrid;
    if (m_phaseX > kGrid)
        m_phaseX = 0;
    if (m_phaseY < 0)
        m_phaseY = kGrid;
    if (m_phaseY > kGrid)
        m_phaseY = 0;
}

QRgb CSpeedGraphModel::GradientColor(int y, int height) {
    if (height <= 0)
        return qRgb(0, 255, 64);
    const int r = y * 255 / height;
    return qRgb(r, 255 - r, 64);
}

} // namespace velodar

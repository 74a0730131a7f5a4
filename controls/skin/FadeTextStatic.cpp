/*
 * Fades a label's text in each time SetText is called. SetText records the start tick and starts a
 * 10 ms timer, and each tick repaints. Each paint asks LabelLogic::FadeColour for the text colours
 * from the box and text colours, the fade steps and the milliseconds since the start. The timer
 * stops itself at its first tick after one second, so no repaint is driven by the fade after that.
 */
#include "controls/skin/FadeTextStatic.h"

#include "controls/skin/LabelLogic.h"
#include "controls/skin/PaintHelpers.h"

#include <QElapsedTimer>
#include <QPainter>

namespace velodar {

namespace {
constexpr int kTimerPeriodMs = 10;
// The timer stops at its first tick after this, whatever the fade length.
constexpr std::uint32_t kTimerLifeMs = 1000;
} // namespace

CFadeTextStatic::CFadeTextStatic(QWidget* parent)
    : QWidget(parent), m_mainFont(std::make_unique<CFontSpec>(QStringLiteral("Arial"))),
      m_leftFont(std::make_unique<CFontSpec>(QStringLiteral("Arial"))) {
    m_timer.setInterval(kTimerPeriodMs);
    connect(&m_timer, &QTimer::timeout, this, &CFadeTextStatic::OnTimer);
}

CFadeTextStatic::~CFadeTextStatic() = default;

std::uint64_t CFadeTextStatic::TickCount() const {
    // One clock shared by every instance, started on the first call. Its values count from then,
    // so only differences from m_start matter.
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return static_cast<std::uint64_t>(clock.elapsed());
}

// Unsigned subtraction of two readings of the same clock, cut to 32 bits.
std::uint32_t CFadeTextStatic::Elapsed() const { return static_cast<std::uint32_t>(TickCount() - m_start); }

void CFadeTextStatic::SetText(const QString& mainText, const QString& leftText, int fadeSteps, bool resetColours,
                              const QString& leftFont, const QString& mainFont) {
    if (resetColours) {
        m_boxColour = QColor(210, 210, 210);
        m_mainColour = QColor(0, 0, 60);
        m_leftColour = QColor(0, 0, 60);
    }
    if (!leftFont.isEmpty())
        m_leftFont = std::make_unique<CFontSpec>(leftFont);
    if (!mainFont.isEmpty())
        m_mainFont = std::make_unique<CFontSpec>(mainFont);
    m_mainText = mainText;
    m_leftText = leftText;
    // A negative step count is clamped to zero.
    m_fadeSteps = static_cast<std::uint32_t>(std::max(0, fadeSteps));
    // The start is recorded before the timer starts, so the first tick measures from this call.
    m_start = TickCount();
    m_timer.start();
    update();
}

void CFadeTextStatic::OnTimer() {
    // The stopping tick still repaints once below, so the last colour of the fade gets drawn.
    if (Elapsed() > kTimerLifeMs)
        m_timer.stop();
    update();
}

QColor CFadeTextStatic::CurrentMainColour() const {
    return QColor::fromRgb(LabelLogic::FadeColour(m_boxColour.rgb(), m_mainColour.rgb(), m_fadeSteps, Elapsed()));
}

QColor CFadeTextStatic::CurrentLeftColour() const {
    return QColor::fromRgb(LabelLogic::FadeColour(m_boxColour.rgb(), m_leftColour.rgb(), m_fadeSteps, Elapsed()));
}

void CFadeTextStatic::paintEvent(QPaintEvent*) {
    // Qt's backing store already draws off screen and copies once.
    QPainter painter(this);
    const QRect c = rect();
    const QColor shadow = palette().color(QPalette::Dark);
    const QColor light = palette().color(QPalette::Light);
    const bool hasLeft = !m_leftText.isEmpty();
    auto box = [&](const QRect& r) {
        painter.fillRect(r, m_boxColour);
        if (m_frame)
            Draw3dRect(painter, r, shadow, light);
    };
    if (!hasLeft) {
        box(c);
    } else {
        // The left box is 49 wide, but its text and the main box start at 50, so this code paints
        // no fill at column 49.
        box(QRect(c.left(), c.top(), kLeftBoxWidth, c.height()));
        box(QRect(c.left() + kLeftTextWidth, c.top(), c.width() - kLeftTextWidth, c.height()));
        painter.setFont(m_leftFont->Font());
        painter.setPen(CurrentLeftColour());
        painter.drawText(QRect(c.left(), c.top(), kLeftTextWidth, c.height()),
                         Qt::AlignCenter | Qt::TextSingleLine, m_leftText);
    }
    if (!m_mainText.isEmpty()) {
        // One pixel narrower on the right than the widget.
        QRect r(c.left(), c.top(), c.width() - 1, c.height());
        if (hasLeft)
            r.setLeft(c.left() + kLeftTextWidth);
        int flags = Qt::AlignVCenter | Qt::TextSingleLine;
        // Any format other than 1 or 2 falls back to left alignment.
        flags |= m_mainFormat == 1 ? Qt::AlignHCenter : m_mainFormat == 2 ? Qt::AlignRight : Qt::AlignLeft;
        painter.setFont(m_mainFont->Font());
        painter.setPen(CurrentMainColour());
        painter.drawText(r, flags, m_mainText);
    }
}

} // namespace velodar

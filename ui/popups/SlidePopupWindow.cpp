/*
 * Wraps a CSlideMotion in a frameless Qt window. Every change of the motion ends in Sync, which
 * copies the motion's rectangle and visibility onto the widget and rearms one single-shot timer
 * for the motion's next due time; its timeout calls Step, which advances the motion and syncs
 * again. The real environment reads one QElapsedTimer and the Qt cursor, and the text setters keep
 * the fonts and colours the derived popups paint with.
 */
#include "ui/popups/SlidePopupWindow.h"

#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QSystemTrayIcon>

#include "ui/pages/PageLook.h"

#include <algorithm>

namespace velodar {

bool PopupsCanBePlaced(const QString& platformName) {
    // Any platform name that starts with "wayland" in any case counts as native Wayland, such as
    // "wayland-egl"; "xcb" and "offscreen" pass.
    return !platformName.startsWith(QStringLiteral("wayland"), Qt::CaseInsensitive);
}

bool PopupsCanBePlaced() { return PopupsCanBePlaced(QGuiApplication::platformName()); }

namespace {

class CQtPopupEnvironment : public IPopupEnvironment {
public:
    CQtPopupEnvironment() { m_clock.start(); }
    std::int64_t NowMs() const override { return m_clock.elapsed(); }
    CPopupPoint CursorPos() const override {
        const QPoint p = QCursor::pos();
        return {p.x(), p.y()};
    }

private:
    QElapsedTimer m_clock;
};

QFont StyledFont(const QString& family, int pixelSize, int style) {
    // Bit 1 goes to PageFont as bold, bits 2 and 4 set italic and underline: style 5 is bold and
    // underlined.
    QFont font = PageFont(family, pixelSize, (style & 1) != 0);
    font.setItalic((style & 2) != 0);
    font.setUnderline((style & 4) != 0);
    return font;
}

} // namespace

IPopupEnvironment& RealPopupEnvironment() {
    // Built on the first call, so every popup reads the same clock, counting from that moment.
    static CQtPopupEnvironment env;
    return env;
}

CSlidePopupWindow::CSlidePopupWindow(CSlideMotion& motion, IPopupEnvironment& env)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus | Qt::X11BypassWindowManagerHint |
                           Qt::NoDropShadowWindowHint),
      m_motion(motion), m_env(env) {
    // Together with the NoFocus flags, the show() in Sync puts the popup up without taking the
    // focus from the window in use.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    // Single shot: Sync rearms it after each step, so it always waits for the nearest due timer
    // rather than a fixed period.
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &CSlidePopupWindow::Step);
}

void CSlidePopupWindow::SetSkin(const QImage& skin) {
    m_skin = skin;
    // A null picture still sets 170 by 110, so the slide distance and the plain face PaintSkin
    // draws match the drawn skins.
    if (skin.isNull())
        m_motion.SetSkinSize(kArtworkWidth, kArtworkHeight);
    else
        m_motion.SetSkinSize(skin.width(), skin.height());
}

void CSlidePopupWindow::SetTextFont(const QString& family, int pixelSize, int normalStyle, int selectedStyle) {
    m_normalFont = StyledFont(family, pixelSize, normalStyle);
    m_selectedFont = StyledFont(family, pixelSize, selectedStyle);
}

void CSlidePopupWindow::SetTextColor(const QColor& normal, const QColor& selected) {
    m_normalColor = normal;
    m_selectedColor = selected;
    update();
}

void CSlidePopupWindow::Hide() {
    m_motion.Hide();
    Sync();
}

void CSlidePopupWindow::Step() {
    m_motion.Advance();
    Sync();
}

void CSlidePopupWindow::Sync() {
    if (m_motion.Visible()) {
        // X11 cannot map a window without width or height.
        const CPopupRect& r = m_motion.Rect();
        setGeometry(r.x, r.y, std::max(1, r.width), std::max(1, r.height));
        if (!isVisible())
            show();
    } else if (isVisible()) {
        hide();
    }
    update();
    // The wait is the due time less the clock now, never below zero: due 1200 at 1190 waits 10 ms,
    // an overdue step fires on the next loop pass. With no active timer the timer stops, so a
    // hidden popup wakes nothing.
    if (const auto due = m_motion.NextDueMs())
        m_timer.start(static_cast<int>(std::max<std::int64_t>(0, *due - m_env.NowMs())));
    else
        m_timer.stop();
}

void CSlidePopupWindow::MeasureScreen() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect g = screen->geometry();
    const QRect a = screen->availableGeometry();
    // A hidden or deleted tray icon gives an empty rectangle, which the motion takes as an icon
    // position not known.
    const QRect t = m_tray && m_tray->isVisible() ? m_tray->geometry() : QRect();
    m_motion.SetScreen({g.x(), g.y(), g.width(), g.height()}, {a.x(), a.y(), a.width(), a.height()},
                       {t.x(), t.y(), t.width(), t.height()});
}

void CSlidePopupWindow::PaintSkin(QPainter& painter) {
    if (!m_skin.isNull()) {
        painter.drawImage(QPoint(0, 0), m_skin);
        return;
    }
    // Without a skin, a light fill of the whole widget and a one pixel frame; the frame's
    // rectangle is one pixel smaller each way because QPainter's outline reaches one pixel past
    // it.
    painter.fillRect(rect(), QColor(0xf4, 0xf7, 0xfb));
    painter.setPen(QColor(0x4a, 0x6a, 0x94));
    painter.drawRect(QRect(0, 0, kArtworkWidth - 1, kArtworkHeight - 1));
}

} // namespace velodar

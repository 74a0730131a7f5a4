#pragma once
// What both sliding popups share as windows: a frameless window above the
// others that never takes the focus, sized and placed by its motion, with
// one timer armed for the motion's next due step. Without its skin picture
// the popup keeps the artwork's size and paints a plain face, so its text
// still shows.
//
// Window thread only.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include "ui/popups/SlideMotion.h"

class QScreen;

namespace velodar {

// Whether a display platform lets a program place its own windows on the
// screen (X11, XWayland, offscreen). Native Wayland does not: there the
// notifier falls back to the tray's message. Without an argument: this
// program's platform.
bool PopupsCanBePlaced(const QString& platformName);
bool PopupsCanBePlaced();

// The real clock and pointer (one for the process).
IPopupEnvironment& RealPopupEnvironment();

class CSlidePopupWindow : public QWidget {
public:
    // The drawn skins' size, kept when the picture is missing.
    static constexpr int kArtworkWidth = 170;
    static constexpr int kArtworkHeight = 110;

    // The motion (a member of the derived window: not used here before it
    // exists) and the environment outlive the window.
    CSlidePopupWindow(CSlideMotion& motion, IPopupEnvironment& env);

    // The picture drawn as the background; its size is the popup's size.
    void SetSkin(const QImage& skin);
    const QImage& Skin() const { return m_skin; }
    // Runs the due steps now (the timer does this on its own).
    void Step();
    // Hides the popup at once (its motion's Hide, then the window follows).
    void Hide();

    // Both fonts from a family and a pixel size; style bits 1 bold, 2 italic,
    // 4 underline for the text outside and under the pointer.
    void SetTextFont(const QString& family, int pixelSize, int normalStyle, int selectedStyle);
    void SetTextColor(const QColor& normal, const QColor& selected);
    // The tray icon the popup comes out beside when its place is known.
    void SetTrayIcon(QSystemTrayIcon* tray) { m_tray = tray; }

protected:
    // After every change of the motion: place, show or hide, repaint, and
    // arm the timer for the next step.
    void Sync();
    // The primary screen, where the desktop's panel is.
    void MeasureScreen();
    void PaintSkin(class QPainter& painter);
    CPopupPoint Local(const QPointF& p) const {
        return {static_cast<int>(p.x()), static_cast<int>(p.y())};
    }
    // Runs report once the event handler at work has returned, unless the
    // window is gone by then (a click's receiver may delete it).
    template <class F>
    void ReportLater(F report) {
        QPointer<CSlidePopupWindow> self(this);
        QMetaObject::invokeMethod(
            this,
            [self, report] {
                if (self)
                    report();
            },
            Qt::QueuedConnection);
    }

    QFont m_normalFont;
    QFont m_selectedFont;
    QColor m_normalColor{0, 0, 0};
    QColor m_selectedColor{0, 0, 255};

private:
    CSlideMotion& m_motion;
    IPopupEnvironment& m_env;
    QImage m_skin;
    QTimer m_timer;
    QPointer<QSystemTrayIcon> m_tray;
};

} // namespace velodar

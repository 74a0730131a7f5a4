#pragma once
// A picture control for a picture of the program's resources: a still
// picture (JPEG, a one-image GIF) is shown once; an animated GIF is split
// into its frames by CGifParser, each frame decoded with QImage, and played
// by CGifAnimator from a QTimer on the window thread. A missing or broken
// picture leaves the control empty. Window thread only.
//
// Nobody sees an animation in a hidden or minimised window: once shown, the
// control pauses its frame timer while it or its window is hidden and while
// the window is minimised, and goes on from the same frame when it can be
// seen again. Each frame repaints the control's own rectangle only.

#include "controls/report/GifAnimator.h"

#include <QByteArray>
#include <QTimer>
#include <QWidget>

namespace velodar {

class CGifAnimStatic : public QWidget {
    Q_OBJECT
public:
    explicit CGifAnimStatic(QWidget* parent = nullptr);
    ~CGifAnimStatic() override;

    // Reads the picture from a Qt resource (":/...") or a file; false when
    // it is missing or cannot be shown.
    bool Load(const QString& path);
    // False when the data holds no picture that can be shown. The control
    // takes the picture's size.
    bool LoadFromMemory(const QByteArray& data);

    // Shows the picture: an animated GIF starts playing (result false, as
    // nothing is drawn yet); a still picture is drawn (result true). Without
    // a loaded picture nothing happens and the result is false.
    bool Draw();
    // Stops playing; the current frame stays, and a later Draw goes on from it.
    void Stop();
    // Stops and forgets the picture.
    void Unload();

    bool IsPlaying() const { return m_playing; }
    // Playing, but waiting until the control can be seen again.
    bool IsPaused() const { return m_paused; }
    bool IsAnimated() const { return m_isGif && m_animator.FrameCount() > 1; }
    int FrameCount() const { return m_animator.FrameCount(); }
    int CurrentFrame() const { return m_animator.CurrentFrame(); }
    // The interval of the running frame timer, or -1 when none runs (not
    // playing, or a frame that stays until stopped).
    int TimerInterval() const { return m_timer.isActive() ? m_timer.interval() : -1; }
    const QImage& Canvas() const { return m_animator.Canvas(); }
    QSize PictureSize() const { return m_size; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    bool PrepareImage(QSize size);
    void ShowFrame();
    void NextFrame();
    void StartFrameTimer();
    void WatchWindow();
    void SetPaused(bool paused);

    CGifAnimator m_animator;
    QImage m_still;
    QSize m_size;
    bool m_isGif = false;
    bool m_playing = false;
    bool m_paused = false;
    QTimer m_timer;
    QWidget* m_watched = nullptr; // the window whose minimising pauses the frames
};

} // namespace velodar

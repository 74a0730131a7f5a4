#pragma once
// A picture control for a picture of the program's resources: a still
// picture (JPEG, a one-image GIF) is shown once; an animated GIF is split
// into its frames by CGifParser, each frame decoded with QImage, and played
// by CGifAnimator from a QTimer on the window thread. A missing or broken
// picture leaves the control empty. Window thread only.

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

private:
    bool PrepareImage(QSize size);
    void ShowFrame();
    void NextFrame();

    CGifAnimator m_animator;
    QImage m_still;
    QSize m_size;
    bool m_isGif = false;
    bool m_playing = false;
    QTimer m_timer;
};

} // namespace velodar

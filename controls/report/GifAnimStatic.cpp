/*
 * Shows a loaded picture by handing it to CGifAnimator, which owns the canvas that paintEvent
 * copies to the screen. A non-GIF or one-block GIF becomes a still image that Draw renders once. A
 * GIF with more blocks is cut into frames by CGifParser, and each frame is played from a
 * single-shot timer. Showing, hiding and the top window's state changes all go through SetPaused,
 * which stops or restarts that timer.
 */
#include "controls/report/GifAnimStatic.h"

#include "controls/report/GifParser.h"

#include <QEvent>
#include <QFile>
#include <QPainter>

#include <climits>

namespace velodar {

CGifAnimStatic::CGifAnimStatic(QWidget* parent) : QWidget(parent) {
    // Single-shot, because every frame starts the timer again with its own delay.
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &CGifAnimStatic::NextFrame);
    // Without a parent, window() is the control itself, so nothing is watched until a ParentChange
    // event.
    WatchWindow();
}

CGifAnimStatic::~CGifAnimStatic() {
    if (m_watched)
        m_watched->removeEventFilter(this);
    Unload();
}

bool CGifAnimStatic::Load(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        Unload();
        return false;
    }
    return LoadFromMemory(f.readAll());
}

bool CGifAnimStatic::LoadFromMemory(const QByteArray& data) {
    Unload();
    // Data without the GIF signature is decoded whole by QImage and shown as a still picture.
    if (!CGifParser::IsGifData(data)) {
        QImage picture = QImage::fromData(data);
        if (picture.isNull() || !PrepareImage(picture.size()))
            return false;
        m_still = picture;
        return true;
    }

    CGifParser parser;
    if (!parser.Open(data))
        return false;
    // Set before the checks below; every failure after this calls Unload, which clears it again.
    m_isGif = true;
    const int blocks = parser.CountGraphicBlocks();
    if (blocks == 0) {
        Unload();
        return false;
    }
    const QSize size(parser.Width(), parser.Height());
    if (blocks == 1) {
        // A single graphic block is decoded from the whole file, with no frame splitting.
        QImage picture = QImage::fromData(data, "GIF");
        if (picture.isNull() || !PrepareImage(size)) {
            Unload();
            return false;
        }
        m_still = picture;
        return true;
    }

    std::vector<CGifAnimator::Frame> frames;
    CGifParser::Frame block;
    while (parser.ExtractNextFrame(&block)) {
        QImage image = QImage::fromData(block.gif, "GIF");
        if (image.isNull())
            continue; // a frame that cannot be decoded is left out; the others play
        CGifAnimator::Frame f;
        f.image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        f.rect = QRect(block.left, block.top, block.width, block.height);
        // Plain text blocks carry no image descriptor, so their rectangle is empty and the frame
        // is placed at the origin at its decoded size.
        if (f.rect.isEmpty())
            f.rect = QRect(QPoint(0, 0), image.size());
        f.delay = block.delay;
        f.disposal = block.disposal;
        frames.push_back(std::move(f));
    }
    if (frames.empty() || !PrepareImage(size)) {
        Unload();
        return false;
    }
    m_animator.SetFrames(std::move(frames));
    return true;
}

bool CGifAnimStatic::PrepareImage(QSize size) {
    // The canvas starts in the window colour; the button colour is what disposal 2 and each
    // restart of the loop clear to.
    const QColor fill = palette().color(QPalette::Window);
    const QColor background = palette().color(QPalette::Button);
    if (!m_animator.Prepare(size, fill, background))
        return false;
    m_size = size;
    resize(size);
    updateGeometry();
    return true;
}

bool CGifAnimStatic::Draw() {
    if (m_animator.Canvas().isNull())
        return false;
    if (IsAnimated()) {
        // A second Draw while playing does nothing, so it cannot start a second frame chain.
        if (m_playing)
            return false;
        m_playing = true;
        // When Draw is called again after Stop, the current frame's disposal is applied before
        // that same frame is drawn again.
        m_animator.ApplyDisposal();
        ShowFrame();
        return false;
    }
    m_animator.RenderStill(m_still);
    update();
    // False when no still image was decoded.
    return !m_still.isNull();
}

// Draws the current frame and waits its delay. A delay too long for a timer
// (the frame without a graphic control extension) keeps the frame until Stop.
void CGifAnimStatic::ShowFrame() {
    m_animator.RenderCurrent();
    update();
    StartFrameTimer();
}

void CGifAnimStatic::StartFrameTimer() {
    if (!m_playing || m_paused)
        return;
    // Delay 0 or 4 gives 100 ms and delay 7 gives 70 ms. A frame without a graphic control
    // extension gives 4294967286 ms, which is past INT_MAX, so no timer starts.
    const uint32_t ms = CGifAnimator::DelayMs(m_animator.Current().delay);
    if (ms <= static_cast<uint32_t>(INT_MAX))
        m_timer.start(static_cast<int>(ms));
}

// A frame that was drawn but not yet seen its full time is shown for its
// whole delay once the control can be seen again.
void CGifAnimStatic::SetPaused(bool paused) {
    if (paused == m_paused)
        return;
    m_paused = paused;
    if (paused)
        m_timer.stop();
    else
        StartFrameTimer();
}

void CGifAnimStatic::WatchWindow() {
    QWidget* top = window();
    if (top == m_watched)
        return;
    if (m_watched)
        m_watched->removeEventFilter(this);
    m_watched = top != this ? top : nullptr;
    if (m_watched)
        m_watched->installEventFilter(this);
}

bool CGifAnimStatic::event(QEvent* e) {
    switch (e->type()) {
    case QEvent::Hide:
        // A hidden window hides its children too; a minimised one says so
        // with a state change (its own hide event is the window system's).
        if (!e->spontaneous())
            SetPaused(true);
        break;
    case QEvent::Show:
        // Shown into a minimised window, the control stays paused.
        SetPaused(window()->isMinimized());
        break;
    case QEvent::ParentChange:
        WatchWindow();
        break;
    default:
        break;
    }
    return QWidget::event(e);
}

bool CGifAnimStatic::eventFilter(QObject* watched, QEvent* e) {
    if (watched == m_watched && e->type() == QEvent::WindowStateChange)
        SetPaused(m_watched->isMinimized() || !isVisible());
    return QWidget::eventFilter(watched, e);
}

void CGifAnimStatic::NextFrame() {
    if (!m_playing)
        return;
    // The leaving frame's disposal is applied before moving on.
    m_animator.ApplyDisposal();
    m_animator.Advance();
    ShowFrame();
}

void CGifAnimStatic::Stop() {
    // m_paused is left as it is, and the canvas keeps the last frame drawn.
    m_playing = false;
    m_timer.stop();
}


void CGifAnimStatic::Unload() {
    Stop();
    m_animator.Clear();
    m_still = QImage();
    m_size = QSize();
    // With this flag cleared, IsAnimated is false until the next load.
    m_isGif = false;
}

QSize CGifAnimStatic::sizeHint() const { return m_size.isValid() ? m_size : QSize(0, 0); }

void CGifAnimStatic::paintEvent(QPaintEvent*) {
    if (m_animator.Canvas().isNull())
        return;
    QPainter p(this);
    p.drawImage(0, 0, m_animator.Canvas());
}

} // namespace velodar

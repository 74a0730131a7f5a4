#pragma once
// Frame timing and composition of an animated GIF: the frames are drawn one
// after another into a canvas of the picture's size at their offsets, with
// the disposal of each frame applied before the next one (2: its rectangle
// back to the background colour; 3: the area under it restored as it was).
// Plain class on QImage, no widgets; the owner drives it from a timer.

#include <QColor>
#include <QImage>
#include <QRect>

#include <cstdint>
#include <vector>

namespace velodar {

class CGifAnimator {
public:
    struct Frame {
        QImage image;       // the decoded one-frame GIF
        QRect rect;         // where the frame lies on the canvas
        uint32_t delay = 0; // hundredths of a second
        int disposal = 0;
    };

    // How long a frame with this delay stays: 100 ms under 5 hundredths,
    // else delay x 10 ms, in 32-bit unsigned arithmetic as the file format's
    // players count it (a frame without a delay, 0xFFFFFFFF, gives 4294967286).
    static uint32_t DelayMs(uint32_t delay);

    // A canvas of the given size filled with fill; disposal 2 clears to background.
    // False when the canvas cannot be made (empty or too large).
    bool Prepare(QSize size, QColor fill, QColor background);
    void SetFrames(std::vector<Frame> frames);
    void Clear();

    // The disposal step of the current frame (also run once before playing starts).
    void ApplyDisposal();
    // Draws the current frame into the canvas, first saving the area under
    // it when its disposal is 3.
    void RenderCurrent();
    // On to the next frame; after the last, back to the first with the whole
    // canvas cleared to the background colour.
    void Advance();

    // The single picture of a still image, drawn at (0, 0) in the picture size.
    void RenderStill(const QImage& picture);

    const QImage& Canvas() const { return m_canvas; }
    int FrameCount() const { return static_cast<int>(m_frames.size()); }
    int CurrentFrame() const { return m_current; }
    const Frame& Current() const { return m_frames[static_cast<size_t>(m_current)]; }
    QColor Background() const { return m_background; }

private:
    void FillRect(const QRect& rect, QColor colour);

    QImage m_canvas;
    QColor m_background;
    std::vector<Frame> m_frames;
    int m_current = 0;
    QImage m_saved; // the area under the current frame, for disposal 3
};

} // namespace velodar

#pragma once
// Splits a GIF file into its frames, each made into a small GIF of its own
// (the file's header, logical screen descriptor and global colour table,
// the frame's blocks from its graphic control extension to the end of its
// image, and a trailer) that an image decoder can read alone. Every read is
// bounded by the buffer: a block that would run past the end, or one not
// recognised, ends the parse, so a truncated file yields the frames up to
// its last complete block. Plain, no widgets, any thread.

#include <QByteArray>
#include <QRgb>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace velodar {

class CGifParser {
public:
    enum class Block { kInvalid, kApplication, kComment, kGraphicControl, kPlainText, kImage, kTrailer };

    static constexpr uint32_t kNoDelay = 0xFFFFFFFFu; // a frame without a graphic control extension

    struct Frame {
        QByteArray gif;            // a one-frame GIF file
        uint32_t delay = kNoDelay; // hundredths of a second
        int disposal = 0;          // bits 2-4 of the graphic control extension's packed byte
        int left = 0, top = 0, width = 0, height = 0; // from the image descriptor (0 for plain text)
    };

    // Takes the data; true when it begins with "GIF" and holds a whole
    // logical screen descriptor. The parse position then stands on the first
    // block after the global colour table.
    bool Open(const QByteArray& data);

    static bool IsGifData(const QByteArray& data) { return data.startsWith("GIF"); }

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int ColorTableSize() const { return m_colorTableSize; }
    // The global colour table's entry at the background index, when there is one.
    std::optional<QRgb> Background() const { return m_background; }

    // Number of graphic blocks (images and plain text extensions) from the
    // first block; leaves the position where it was.
    int CountGraphicBlocks();

    // The next frame from the parse position; false at the end or at the
    // first broken block.
    bool ExtractNextFrame(Frame* frame);

    // Back to the first block after the global colour table.
    void Rewind() { m_pos = FirstBlock(); }

    // The kind and whole length of the block at pos; no length for an
    // invalid block or one whose length cannot be read inside the data.
    Block KindAt(size_t pos) const;
    std::optional<size_t> BlockLength(size_t pos) const;

private:
    size_t FirstBlock() const { return 13 + static_cast<size_t>(m_colorTableSize); }
    size_t Size() const { return static_cast<size_t>(m_data.size()); }
    uint8_t At(size_t i) const { return static_cast<uint8_t>(m_data[static_cast<qsizetype>(i)]); }
    int Word(size_t i) const { return At(i) | (At(i + 1) << 8); }
    std::optional<size_t> SubBlocksLength(size_t pos) const;
    bool SkipBlock();
    // Passes over application and comment extensions (and, after a graphic
    // control extension, further ones of those) and returns the kind reached.
    Block PassOverExtensions(bool afterControl);
    bool SkipToNextGraphicBlock();

    QByteArray m_data;
    size_t m_pos = 0;
    int m_width = 0;
    int m_height = 0;
    int m_colorTableSize = 0;
    std::optional<QRgb> m_background;
};

} // namespace velodar

/*
 * Walks a GIF buffer block by block, with KindAt and BlockLength telling how far m_pos must step
 * over each block. Open reads the logical screen and the size of the global colour table, then
 * puts m_pos on the first block. CountGraphicBlocks scans from that block and leaves m_pos where
 * it was; ExtractNextFrame moves m_pos past one frame and copies that frame out as a GIF of its
 * own. Every length is checked against the buffer size before m_pos moves, so a bad block stops
 * the walk.
 */
#include "controls/report/GifParser.h"

namespace velodar {

namespace {

int ColorTableBytes(uint8_t packed) {
    // The top bit says a table follows, and its low three bits n give 2^(n+1) entries of three
    // bytes each: 0x87 gives 3 × 256 = 768 bytes, and 0x80 gives 6.
    return (packed & 0x80) ? 3 * (1 << ((packed & 0x07) + 1)) : 0;
}

} // namespace

bool CGifParser::Open(const QByteArray& data) {
    m_data = data;
    // Reset first, so a failed Open leaves no values from a file read earlier.
    m_width = m_height = m_colorTableSize = 0;
    m_background.reset();
    m_pos = 0;
    if (!IsGifData(data) || Size() < 13)
        return false;
    // The logical screen descriptor starts at offset 6: width, height, packed byte, background index.
    m_width = Word(6);
    m_height = Word(8);
    const uint8_t packed = At(10);
    m_colorTableSize = ColorTableBytes(packed);
    const size_t index = At(11);
    // The background is read only when its three bytes lie inside both the table and the buffer.
    if (m_colorTableSize > 0 && 13 + index * 3 + 2 < Size() && index * 3 + 2 < static_cast<size_t>(m_colorTableSize))
        m_background = qRgb(At(13 + index * 3), At(13 + index * 3 + 1), At(13 + index * 3 + 2));
    m_pos = FirstBlock();
    return true;
}

CGifParser::Block CGifParser::KindAt(size_t pos) const {
    if (pos >= Size())
        return Block::kInvalid;
    switch (At(pos)) {
    case 0x2C:
        return Block::kImage;
    case 0x3B:
        return Block::kTrailer;
    case 0x21:
        // An extension introducer in the last byte has no label to read.
        if (pos + 1 >= Size())
            return Block::kInvalid;
        switch (At(pos + 1)) {
        case 0xFF:
            return Block::kApplication;
        case 0xFE:
            return Block::kComment;
        case 0xF9:
            return Block::kGraphicControl;
        case 0x01:
            return Block::kPlainText;
        default:
            return Block::kInvalid;
        }
    default:
        return Block::kInvalid;
    }
}

// A chain of data sub-blocks: (size byte + 1) for each, plus 1 for the zero terminator.
std::optional<size_t> CGifParser::SubBlocksLength(size_t pos) const {
    size_t len = 0;
    for (;;) {
        // A size byte at or past the end means the chain is cut off. For sizes 3 then 0, the
        // length is (3 + 1) + 1 = 5.
        if (pos + len >= Size())
            return std::nullopt;
        const size_t n = At(pos + len);
        len += n + 1;
        if (n == 0)
            return len;
    }
}

std::optional<size_t> CGifParser::BlockLength(size_t pos) const {
    auto withSubBlocks = [&](size_t fixed) -> std::optional<size_t> {
        auto sub = SubBlocksLength(pos + fixed);
        if (!sub)
            return std::nullopt;
        return fixed + *sub;
    };
    switch (KindAt(pos)) {
    case Block::kApplication:
        return withSubBlocks(14);
    case Block::kComment:
        return withSubBlocks(2);
    case Block::kGraphicControl:
        return size_t{8};
    case Block::kPlainText:
        return withSubBlocks(15);
    case Block::kImage: {
        // The image descriptor's packed byte sits at pos + 9. Its 10 bytes, plus the LZW code-size
        // byte, make the fixed 11, and a local colour table follows them.
        if (pos + 9 >= Size())
            return std::nullopt;
        return withSubBlocks(11 + static_cast<size_t>(ColorTableBytes(At(pos + 9))));
    }
    case Block::kTrailer:
        return size_t{1};
    case Block::kInvalid:
        break;
    }
    return std::nullopt;
}

bool CGifParser::SkipBlock() {
    auto len = BlockLength(m_pos);
    // A block that would end past the buffer leaves m_pos unmoved.
    if (!len || m_pos + *len > Size())
        return false;
    m_pos += *len;
    return true;
}

CGifParser::Block CGifParser::PassOverExtensions(bool afterControl) {
    for (;;) {
        const Block kind = KindAt(m_pos);
        const bool pass = kind == Block::kApplication || kind == Block::kComment ||
                          (afterControl && kind == Block::kGraphicControl);
        if (!pass)
            return kind;
        if (!SkipBlock())
            return Block::kInvalid;
    }
}

bool CGifParser::SkipToNextGraphicBlock() {
    Block kind = PassOverExtensions(false);
    if (kind == Block::kGraphicControl) {
        if (!SkipBlock())
            return false;
        kind = PassOverExtensions(true);
    }
    if (kind != Block::kImage && kind != Block::kPlainText)
        return false;
    return SkipBlock();
}

int CGifParser::CountGraphicBlocks() {
    const size_t saved = m_pos;
    m_pos = FirstBlock();
    int count = 0;
    while (SkipToNextGraphicBlock())
        ++count;
    m_pos = saved;
    return count;
}

bool CGifParser::ExtractNextFrame(Frame* frame) {
    Frame f;
    Block kind = PassOverExtensions(false);
    // Taken after the leading extensions, so those before the graphic control are not copied;
    // extensions between it and the image are copied.
    const size_t start = m_pos;
    if (kind == Block::kGraphicControl) {
        // Checked before the delay word at +4 and the packed byte at +3 are read.
        if (m_pos + 8 > Size())
            return false;
        f.delay = static_cast<uint32_t>(Word(m_pos + 4));
        f.disposal = (At(m_pos + 3) >> 2) & 0x07;
        if (!SkipBlock())
            return false;
        kind = PassOverExtensions(true);
    }
    if (kind != Block::kImage && kind != Block::kPlainText)
        return false;
    // A plain text frame keeps a zero rectangle.
    if (kind == Block::kImage && m_pos + 9 <= Size()) {
        f.left = Word(m_pos + 1);
        f.top = Word(m_pos + 3);
        f.width = Word(m_pos + 5);
        f.height = Word(m_pos + 7);
    }
    if (!SkipBlock())
        return false;
    const size_t head = FirstBlock();
    if (head > Size())
        return false;
    // The extra byte is for the trailer appended last.
    f.gif.reserve(static_cast<qsizetype>(head + (m_pos - start) + 1));
    f.gif.append(m_data.constData(), static_cast<qsizetype>(head));
    f.gif.append(m_data.constData() + start, static_cast<qsizetype>(m_pos - start));
    f.gif.append(';');
    *frame = std::move(f);
    return true;
}

} // namespace velodar

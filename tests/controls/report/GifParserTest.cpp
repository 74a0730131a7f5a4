/*
 * Checks that CGifParser reads a GIF's header, global colour table and graphic blocks and splits
 * them into frames that each decode alone, and that CGifAnimator turns delays into milliseconds
 * and composes frames on a canvas under each disposal method. Most inputs come from GifBuilder, so
 * every size and offset is known exactly, while truncated and broken tails are cut or appended by
 * hand. The parser is driven in a fixed order: Open first, then CountGraphicBlocks or repeated
 * ExtractNextFrame until it returns false. The last test reads a GIF from the source tree.
 */
#include "GifBuilder.h"

#include "controls/report/GifAnimator.h"
#include "controls/report/GifParser.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>

#include <filesystem>

namespace velodar {
namespace {

using test::GifBuilder;

// The builder pads this to four entries anyway; index 2, the green, is the background used by
// ThreeFrames.
const std::vector<QRgb> kColours = {qRgb(255, 255, 255), qRgb(255, 0, 0), qRgb(0, 160, 0), qRgb(0, 0, 255)};

// Three frames: 8x6 red (delay 3, disposal 0), 4x2 green at (2,3) (delay 10,
// disposal 2), 3x3 blue at (5,1) (delay 50, disposal 3), with an
// application extension and a comment on the way.
GifBuilder ThreeFrames() {
    // Background index 2; each Control applies only to the image that follows it, so the comment
    // between them does not break the pairing.
    GifBuilder g(8, 6, kColours, 2);
    g.Application().Control(3, 0).Image(0, 0, 8, 6, 1);
    g.Comment("between").Control(10, 2).Image(2, 3, 4, 2, 2);
    g.Control(50, 3).Image(5, 1, 3, 3, 3);
    return g;
}

TEST(GifParser, HeaderAndBackgroundFromGlobalTable) {
    CGifParser p;
    ASSERT_TRUE(p.Open(ThreeFrames().WithTrailer()));
    EXPECT_EQ(p.Width(), 8);
    EXPECT_EQ(p.Height(), 6);
    // Four entries of three bytes each give 12 bytes of table.
    EXPECT_EQ(p.ColorTableSize(), 12);
    ASSERT_TRUE(p.Background().has_value());
    EXPECT_EQ(*p.Background(), qRgb(0, 160, 0));
    // The application extension and the comment are not graphic blocks, so only the three images
    // are counted.
    EXPECT_EQ(p.CountGraphicBlocks(), 3);
}

TEST(GifParser, FramesCarryDelayDisposalRectAndDecodeAlone) {
    CGifParser p;
    ASSERT_TRUE(p.Open(ThreeFrames().WithTrailer()));
    struct Want {
        uint32_t delay;
        int disposal, left, top, width, height;
        QRgb colour;
    } wants[] = {
        {3, 0, 0, 0, 8, 6, qRgb(255, 0, 0)},
        {10, 2, 2, 3, 4, 2, qRgb(0, 160, 0)},
        {50, 3, 5, 1, 3, 3, qRgb(0, 0, 255)},
    };
    for (const Want& w : wants) {
        CGifParser::Frame f;
        ASSERT_TRUE(p.ExtractNextFrame(&f));
        EXPECT_EQ(f.delay, w.delay);
        EXPECT_EQ(f.disposal, w.disposal);
        EXPECT_EQ(QRect(f.left, f.top, f.width, f.height), QRect(w.left, w.top, w.width, w.height));
        EXPECT_TRUE(f.gif.startsWith("GIF89a"));
        EXPECT_TRUE(f.gif.endsWith(";"));
        // Each frame is a complete GIF file of its own, decoded by Qt's GIF reader with no state
        // carried over from earlier frames.
        QImage img = QImage::fromData(f.gif, "GIF");
        ASSERT_FALSE(img.isNull());
        // The bottom-right pixel of the frame's rectangle is read in canvas coordinates, so the
        // decoded image must keep the frame at its offset rather than crop to it.
        EXPECT_EQ(img.pixel(w.left + w.width - 1, w.top + w.height - 1), w.colour);
    }
    CGifParser::Frame extra;
    EXPECT_FALSE(p.ExtractNextFrame(&extra)); // the trailer ends the list
}

TEST(GifParser, FrameWithoutControlExtensionHasNoDelay) {
    GifBuilder g(4, 4, kColours);
    // The first image has no control extension before it, so it gets kNoDelay and disposal 0;
    // Control(7, 1) belongs to the second image only.
    g.Image(0, 0, 4, 4, 1).Control(7, 1).Image(0, 0, 2, 2, 2);
    CGifParser p;
    ASSERT_TRUE(p.Open(g.WithTrailer()));
    CGifParser::Frame f;
    ASSERT_TRUE(p.ExtractNextFrame(&f));
    EXPECT_EQ(f.delay, CGifParser::kNoDelay);
    EXPECT_EQ(f.disposal, 0);
    ASSERT_TRUE(p.ExtractNextFrame(&f));
    EXPECT_EQ(f.delay, 7u);
    EXPECT_EQ(f.disposal, 1);
}

TEST(GifParser, LocalColourTableAndPlainTextAreMeasured) {
    GifBuilder g(4, 4, kColours);
    // The local table flag adds 12 colour bytes after the descriptor that the parser must step
    // over; the plain text extension counts as a graphic block, giving three in all.
    g.Control(1, 0).ImagePixels(0, 0, 2, 2, {1, 2, 3, 0}, true).PlainText().Control(1, 0).Image(0, 0, 4, 4, 3);
    CGifParser p;
    ASSERT_TRUE(p.Open(g.WithTrailer()));
    EXPECT_EQ(p.CountGraphicBlocks(), 3);
    CGifParser::Frame f;
    ASSERT_TRUE(p.ExtractNextFrame(&f));
    ASSERT_TRUE(p.ExtractNextFrame(&f));
    EXPECT_EQ(f.width, 0); // a plain text frame has no image descriptor
    ASSERT_TRUE(p.ExtractNextFrame(&f));
    EXPECT_EQ(f.width, 4);
}

TEST(GifParser, TruncatedFileEndsAtLastCompleteBlock) {
    const QByteArray whole = ThreeFrames().WithTrailer();
    // Where each frame's image ends in the file.
    std::vector<qsizetype> ends;
    {
        // The builder is replayed step by step to record the byte offset where each image's data
        // ends, without the trailer.
        GifBuilder g(8, 6, kColours, 2);
        g.Application().Control(3, 0).Image(0, 0, 8, 6, 1);
        ends.push_back(g.Bytes().size());
        g.Comment("between").Control(10, 2).Image(2, 3, 4, 2, 2);
        ends.push_back(g.Bytes().size());
        g.Control(50, 3).Image(5, 1, 3, 3, 3);
        ends.push_back(g.Bytes().size());
    }
    // Every prefix length from 0 to the whole file is tried; a frame counts as complete only when
    // its last byte lies inside the prefix.
    for (qsizetype cut = 0; cut <= whole.size(); ++cut) {
        // A copy of exactly the first cut bytes.
        QByteArray part(whole.constData(), cut);
        int complete = 0;
        for (qsizetype e : ends)
            if (e <= cut)
                ++complete;
        CGifParser p;
        if (!p.Open(part)) {
            // Open needs the 6-byte signature plus the 7-byte screen descriptor, 13 bytes; any
            // longer prefix must open and yield exactly the complete frames, both counted and
            // extracted.
            EXPECT_LT(cut, 13) << cut;
            continue;
        }
        EXPECT_EQ(p.CountGraphicBlocks(), complete) << "cut at " << cut;
        int frames = 0;
        CGifParser::Frame f;
        while (p.ExtractNextFrame(&f))
            ++frames;
        EXPECT_EQ(frames, complete) << "cut at " << cut;
    }
}

// Each case appends a bad tail after one good frame and no trailer; the parse must stop at the bad
// block yet keep the frame before it, and a block after a trailer is not counted.
TEST(GifParser, BrokenBlocksEndTheParse) {
    struct Case {
        const char* name;
        QByteArray tail;
        int frames;
    } cases[] = {
        {"unknown extension", QByteArray("\x21\x77\x00", 3), 1},
        {"unknown block byte", QByteArray("\x55", 1), 1},
        {"sub-block longer than the data", QByteArray("\x21\xFE\xFF\x01\x02", 5), 1},
        {"control extension cut short", QByteArray("\x21\xF9\x04\x00", 4), 1},
        {"image descriptor cut short", QByteArray("\x2C\x00\x00", 3), 1},
        {"trailer", QByteArray(";\x2C", 2), 1},
    };
    for (const Case& c : cases) {
        GifBuilder g(4, 4, kColours);
        g.Control(5, 0).Image(0, 0, 4, 4, 1).Raw(c.tail);
        CGifParser p;
        ASSERT_TRUE(p.Open(g.Bytes()));
        EXPECT_EQ(p.CountGraphicBlocks(), c.frames) << c.name;
    }
    // A global table that runs past the data leaves no block to read.
    QByteArray head = GifBuilder(4, 4, kColours).Bytes().left(14);
    // Fourteen bytes hold the header and one byte of the 12-byte global table, so Open succeeds
    // but there is no background colour and no block.
    CGifParser p;
    ASSERT_TRUE(p.Open(head));
    EXPECT_FALSE(p.Background().has_value());
    EXPECT_EQ(p.CountGraphicBlocks(), 0);
    // A bare signature without a screen descriptor, and data with a different signature, both fail
    // to open.
    EXPECT_FALSE(p.Open(QByteArray("GIF89a", 6)));
    EXPECT_FALSE(p.Open(QByteArray("\xFF\xD8\xFF", 3)));
}

// Delays are in hundredths of a second: 0 to 4 play as 100 ms and anything else is multiplied by
// ten, so 5 gives 50 and 10 gives 100; kNoDelay has its own expected result.
TEST(GifAnimator, DelaysUnderFiveHundredthsPlayAs100ms) {
    const std::pair<uint32_t, uint32_t> cases[] = {
        {0, 100}, {3, 100}, {4, 100}, {5, 50}, {10, 100}, {50, 500}, {65535, 655350},
        {CGifParser::kNoDelay, 4294967286u},
    };
    for (auto [delay, ms] : cases)
        EXPECT_EQ(CGifAnimator::DelayMs(delay), ms) << delay;
}

QImage Solid(QSize size, QColor c) {
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(c);
    return img;
}

TEST(GifAnimator, DisposalMethodsBetweenFrames) {
    const QColor fill(10, 10, 10), bg(200, 200, 200), red(255, 0, 0), green(0, 255, 0), blue(0, 0, 255);
    CGifAnimator a;
    // Prepare takes the canvas size, the colour the canvas starts with, and the background that
    // disposal 2 and the restart use.
    ASSERT_TRUE(a.Prepare(QSize(8, 8), fill, bg));
    // Each frame holds an image, its rectangle on the canvas, a delay and a disposal method, in
    // that order.
    std::vector<CGifAnimator::Frame> frames(3);
    frames[0] = {Solid({8, 8}, red), QRect(0, 0, 8, 8), 1, 0};    // stays
    frames[1] = {Solid({4, 4}, green), QRect(2, 2, 4, 4), 1, 3};  // area restored afterwards
    frames[2] = {Solid({2, 2}, blue), QRect(6, 6, 2, 2), 1, 2};   // rectangle cleared afterwards
    a.SetFrames(std::move(frames));

    // ApplyDisposal runs before each RenderCurrent and Advance; on the first frame there is
    // nothing to undo yet.
    a.ApplyDisposal();
    a.RenderCurrent();
    EXPECT_EQ(a.Canvas().pixelColor(4, 4), red);
    a.ApplyDisposal();
    a.Advance();
    a.RenderCurrent();
    EXPECT_EQ(a.Canvas().pixelColor(3, 3), green);
    EXPECT_EQ(a.Canvas().pixelColor(0, 0), red);
    a.ApplyDisposal(); // method 3: the red under the green frame comes back
    EXPECT_EQ(a.Canvas().pixelColor(3, 3), red);
    a.Advance();
    a.RenderCurrent();
    EXPECT_EQ(a.Canvas().pixelColor(7, 7), blue);
    a.ApplyDisposal(); // method 2: its rectangle to the background colour
    EXPECT_EQ(a.Canvas().pixelColor(7, 7), bg);
    EXPECT_EQ(a.Canvas().pixelColor(5, 5), red);
    a.Advance(); // past the last frame: back to the first on a cleared canvas
    EXPECT_EQ(a.CurrentFrame(), 0);
    // The restarted canvas shows the background colour given to Prepare, not the starting fill.
    EXPECT_EQ(a.Canvas().pixelColor(0, 0), bg);
}

TEST(GifAnimator, TransparentPixelsLetTheCanvasShow) {
    CGifAnimator a;
    // Red is the starting fill; the single fully transparent pixel at (0, 0) must leave it visible
    // while the rest draws blue.
    ASSERT_TRUE(a.Prepare(QSize(4, 4), QColor(255, 0, 0), QColor(0, 0, 0)));
    QImage half = Solid({4, 4}, QColor(0, 0, 255));
    half.setPixelColor(0, 0, QColor(0, 0, 0, 0));
    std::vector<CGifAnimator::Frame> frames{{half, QRect(0, 0, 4, 4), 1, 0}};
    a.SetFrames(std::move(frames));
    a.RenderCurrent();
    EXPECT_EQ(a.Canvas().pixelColor(0, 0), QColor(255, 0, 0));
    EXPECT_EQ(a.Canvas().pixelColor(1, 0), QColor(0, 0, 255));
}

TEST(GifAnimator, RefusesEmptyOrHugeCanvas) {
    CGifAnimator a;
    // A zero width and a 65535 by 65535 canvas are both refused.
    EXPECT_FALSE(a.Prepare(QSize(0, 5), Qt::white, Qt::white));
    EXPECT_FALSE(a.Prepare(QSize(65535, 65535), Qt::white, Qt::white));
}

// The main window's animation as committed: the parser splits it into
// frames that each decode alone at the picture's size and carry a delay, so
// the control plays it rather than showing a still.
TEST(GifParser, CommittedAnimationPlays) {
    const std::filesystem::path file =
        (std::filesystem::path(VELODAR_SOURCE_DIR) / "res" / "images" / "gif401.gif")
            .lexically_normal();
    QFile in(QString::fromStdString(file.string()));
    ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << file;
    CGifParser p;
    ASSERT_TRUE(p.Open(in.readAll()));
    const int blocks = p.CountGraphicBlocks();
    EXPECT_GT(blocks, 1);
    int frames = 0;
    CGifParser::Frame f;
    QImage first;
    bool changes = false;
    while (p.ExtractNextFrame(&f)) {
        const QImage image = QImage::fromData(f.gif, "GIF");
        // Every frame must decode at the picture's full size rather than its own rectangle, and
        // carry a real, positive delay.
        ASSERT_EQ(image.size(), QSize(p.Width(), p.Height())) << frames;
        EXPECT_NE(f.delay, CGifParser::kNoDelay);
        EXPECT_GT(f.delay, 0u);
        // Frames are converted to RGB32 before comparing so format and alpha differences do not
        // count; at least one later frame must differ from the first.
        if (frames == 0)
            first = image.convertToFormat(QImage::Format_RGB32);
        else if (image.convertToFormat(QImage::Format_RGB32) != first)
            changes = true;
        ++frames;
    }
    // Extraction yields exactly as many frames as CountGraphicBlocks reported.
    EXPECT_EQ(frames, blocks);
    EXPECT_TRUE(changes);
}

} // namespace
} // namespace velodar

// A GIF picture as a web page, a skin file or a peer's notice may carry it,
// cut into frames by the animated picture control's own block parser. The
// parser reads the caller's bytes where they lie (no copy with a spare
// terminator), so a read past the end is a sanitizer report. Every frame
// is a GIF of its own, and extracting finds as many frames as counting does.

#include "FuzzSupport.h"

#include "controls/report/GifParser.h"

#include "controls/report/GifBuilder.h"

namespace velodar::fuzz {
namespace {

Bytes Of(const QByteArray& gif) {
    return Bytes(gif.begin(), gif.end());
}

std::vector<CSeed> Seeds() {
    using velodar::test::GifBuilder;
    const std::vector<QRgb> colours = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 255)};
    return {
        {"one-frame.gif", Of(GifBuilder(4, 3, colours).Image(0, 0, 4, 3, 1).WithTrailer())},
        {"animated.gif", Of(GifBuilder(8, 8, colours, 2)
                                .Application()
                                .Comment("frames")
                                .Control(10, 1)
                                .Image(0, 0, 8, 8, 0)
                                .Control(20, 2, 3)
                                .ImagePixels(2, 2, 2, 2, {0, 1, 2, 3}, true)
                                .WithTrailer())},
    };
}

} // namespace
} // namespace velodar::fuzz

using namespace velodar;
using namespace velodar::fuzz;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    WriteSeedsIfAsked(Seeds());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    CGifParser parser;
    if (!parser.Open(bytes))
        return 0;
    for (std::size_t pos = 0; pos < size && pos < 64; ++pos) {
        if (auto length = parser.BlockLength(pos))
            FUZZ_CHECK(*length > 0);
    }
    const int count = parser.CountGraphicBlocks();
    FUZZ_CHECK(count >= 0 && static_cast<std::size_t>(count) <= size);
    int frames = 0;
    CGifParser::Frame frame;
    while (parser.ExtractNextFrame(&frame)) {
        ++frames;
        FUZZ_CHECK(frames <= count);
        FUZZ_CHECK(frame.gif.startsWith("GIF") && frame.gif.endsWith(';'));
        FUZZ_CHECK(frame.gif.size() <= bytes.size() + 1);
        FUZZ_CHECK(frame.disposal >= 0 && frame.disposal <= 7);
    }
    FUZZ_CHECK(frames == count);
    parser.Rewind();
    FUZZ_CHECK(parser.CountGraphicBlocks() == count);
    return 0;
}

// The HTML label's text as a peer's welcome, a notice or a web answer may
// carry it: tokenized into runs and laid out in a wide and in a very narrow
// frame with a fixed-width measurer. Decoding never lengthens the text, the
// layout places no more pieces than there are characters, and every link
// piece can be hit and hovered.

#include "FuzzSupport.h"

#include "controls/skin/HtmlLayout.h"
#include "controls/skin/HtmlTokenizer.h"

namespace velodar::fuzz {
namespace {

class CFixedMeasurer : public CHtmlMeasurer {
public:
    HtmlExtent Extent(const QString& text, const CHtmlStyle& style) override {
        return {static_cast<int>(text.size()) * (style.bold ? 8 : 7), 13};
    }
    int Ascent(const CHtmlStyle& style) override { return style.italic ? 11 : 10; }
};

void Lay(const QString& html, const PixelRect& frame, quint16 alignment) {
    CFixedMeasurer measurer;
    CHtmlLayout layout;
    layout.Build(measurer, html, CHtmlStyle{}, frame, alignment);
    const auto& pieces = layout.Pieces();
    FUZZ_CHECK(pieces.size() <= static_cast<std::size_t>(html.size()));
    for (int index : layout.Links()) {
        FUZZ_CHECK(index >= 0 && static_cast<std::size_t>(index) < pieces.size());
        const CHtmlRun& piece = pieces[static_cast<std::size_t>(index)];
        FUZZ_CHECK(!piece.link.isEmpty());
        if (!piece.rect.IsEmpty())
            FUZZ_CHECK(layout.HitTest(piece.rect.left, piece.rect.top) >= 0);
        PixelRect area;
        layout.SetHover(index, &area);
    }
    PixelRect area;
    layout.SetHover(-1, &area);
}

std::vector<CSeed> Seeds() {
    return {
        {"welcome", ToBytes("<p align=center><b>어서 오세요</b><br><font color=#FF0000>빨강</font></p>")},
        {"link", ToBytes("<a href=\"vel://|server|alice|/\">alice의 서버</a> &amp; <i>more</i> &lt;tag&gt;")},
        {"broken", ToBytes("<font color=\"#12 <u>unclosed &quot; & ; <p align=right>x</center></font")},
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
    const QString html = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::vector<CHtmlRun> runs = HtmlTokenizer::Tokenize(html, CHtmlStyle{}, HtmlAlign::Left);
    qsizetype text = 0;
    // A run's text may decode to nothing ("&x;" vanishes), so no check on
    // the runs one by one.
    for (const CHtmlRun& run : runs) {
        if (run.text != QStringLiteral("\r\n"))
            text += run.text.size();
    }
    FUZZ_CHECK(text <= html.size());
    FUZZ_CHECK(HtmlTokenizer::DecodeEntities(html).size() <= html.size());
    Lay(html, {0, 0, 300, 60}, HtmlAlign::Centre);
    Lay(html, {10, 5, 14, 9}, HtmlAlign::Right);
    return 0;
}

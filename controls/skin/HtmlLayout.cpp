/*
 * Lays styled text out as measured pieces inside a frame. Build tokenizes the text into runs.
 * Layouter splits runs at CRLF, word-wraps each into pieces sized by the measurer and aligns each
 * line on a shared baseline as it closes. At the end it centres everything vertically and shifts
 * each line by its alignment. m_links keeps the indexes of pieces carrying a link, and HitTest and
 * SetHover walk only those.
 */
#include "controls/skin/HtmlLayout.h"

#include "controls/skin/HtmlTokenizer.h"

#include <algorithm>

namespace velodar {

CHtmlMeasurer::~CHtmlMeasurer() = default;
CHtmlLayout::~CHtmlLayout() = default;

namespace {

struct LayoutRun {
    CHtmlRun run;
    // Set by Lay when the run ended at a CRLF; the line closes after the run is laid.
    bool breakAfter = false;
};

// Length of the character at i: a surrogate pair is one character and is
// never split.
int CharLength(const QString& s, int i) {
    // A lone high surrogate at the end of the string counts as one character.
    if (i + 1 < s.size() && s.at(i).isHighSurrogate() && s.at(i + 1).isLowSurrogate())
        return 2;
    return 1;
}

// Drops the last word: first the trailing spaces, then everything after the
// last space, so the result ends with a space or is empty.
QString DropLastWord(const QString& piece) {
    int end = piece.size();
    while (end > 0 && piece.at(end - 1) == QLatin1Char(' '))
        --end;
    if (end == 0)
        return {};
    // Example: "ab cd  " trims to end 5, finds the space at 2 and returns "ab ". "abc" has no
    // space and returns empty.
    const int lastSpace = piece.lastIndexOf(QLatin1Char(' '), end - 1);
    if (lastSpace < 0)
        return {};
    return piece.left(lastSpace + 1);
}

QString DropLeadingWhiteSpace(const QString& s) {
    int i = 0;
    while (i < s.size() && s.at(i).isSpace())
        ++i;
    return s.mid(i);
}

class Layouter {
public:
    Layouter(CHtmlMeasurer& m, const PixelRect& frame, std::vector<CHtmlRun>& pieces, std::vector<int>& links)
        : m_measure(m), m_frame(frame), m_pieces(pieces), m_links(links), m_x(frame.left), m_y(frame.top) {}

    void Lay(std::vector<LayoutRun> runs) {
        for (size_t i = 0; i < runs.size(); ++i) {
            // Only the first CRLF is split here. The text after it becomes a new run inserted
            // right after, which this index loop reaches next and splits again.
            const int crlf = runs[i].run.text.indexOf(QStringLiteral("\r\n"));
            if (crlf >= 0) {
                const QString after = runs[i].run.text.mid(crlf + 2);
                runs[i].run.text = runs[i].run.text.left(crlf);
                runs[i].breakAfter = true;
                if (!after.isEmpty()) {
                    LayoutRun next;
                    next.run = runs[i].run;
                    next.run.text = after;
                    runs.insert(runs.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(next));
                }
            }
            const CHtmlRun& run = runs[i].run;
            // Remembered so an empty line closed later is as high as a space in this run's style.
            m_selected = run.style;
            LayText(run);
            if (runs[i].breakAfter) {
                CloseLine();
                m_x = m_frame.left;
                m_baseline = 0;
                ++m_line;
            }
        }
        // The last line is aligned but not closed, so it gets no blank piece when empty.
        AlignBaseline();
        Place();
    }

private:
    int Width(const QString& s, const CHtmlStyle& st) { return m_measure.Extent(s, st).cx; }

    void LayText(const CHtmlRun& run) {
        QString remaining = run.text;
        while (!remaining.isEmpty()) {
            QString piece = remaining;
            bool wrapped = false;
            // The test uses >=, so text ending exactly on the frame's right edge still wraps.
            if (m_x + Width(remaining, run.style) >= m_frame.right) {
                wrapped = true;
                while (!piece.isEmpty() && m_x + Width(piece, run.style) >= m_frame.right)
                    piece = DropLastWord(piece);
            }
            // The character break is used only when the line has no pieces yet. Otherwise the
            // empty piece just wraps, and the word moves to the next line.
            if (piece.isEmpty() && m_pieces.size() == m_lineStart) {
                // The word alone is wider than the line: break it between
                // characters, keeping at least one.
                int len = CharLength(remaining, 0);
                // This test uses >, unlike the word test. The first character is kept even if it
                // alone overflows.
                while (len < remaining.size()) {
                    const int next = len + CharLength(remaining, len);
                    if (m_x + Width(remaining.left(next), run.style) > m_frame.right)
                        break;
                    len = next;
                }
                piece = remaining.left(len);
            }
            if (!piece.isEmpty()) {
                const HtmlExtent ext = m_measure.Extent(piece, run.style);
                CHtmlRun p = run;
                p.text = piece;
                // Every piece starts at the line's top; AlignBaseline moves it down later.
                p.rect = {m_x, m_y, m_x + ext.cx, m_y + ext.cy};
                p.ascent = m_measure.Ascent(run.style);
                p.line = m_line;
                p.hover = 0;
                m_pieces.push_back(p);
                if (!p.link.isEmpty())
                    m_links.push_back(static_cast<int>(m_pieces.size()) - 1);
                m_x += ext.cx;
                remaining = remaining.mid(piece.size());
                m_baseline = std::max(m_baseline, p.ascent);
            }
            if (wrapped) {
                CloseLine();
                m_x = m_frame.left;
                // A wrapped line never starts with the spaces that separated it from the previous
                // one.
                remaining = DropLeadingWhiteSpace(remaining);
                ++m_line;
            }
        }
    }

    void AlignBaseline() {
        // Example: on a line with ascents 12 and 9, the baseline is 12 and the smaller piece moves
        // down 3.
        for (size_t k = m_lineStart; k < m_pieces.size(); ++k)
            if (m_pieces[k].ascent != m_baseline)
                m_pieces[k].rect.Offset(0, m_baseline - m_pieces[k].ascent);
    }

    void CloseLine() {
        AlignBaseline();
        if (m_pieces.size() == m_lineStart) {
            // An empty line still takes the height of a space.
            const HtmlExtent ext = m_measure.Extent(QStringLiteral(" "), m_selected);
            CHtmlRun blank;
            blank.text = QStringLiteral(" ");
            blank.rect = {0, m_y, ext.cx, m_y + ext.cy};
            blank.ascent = m_measure.Ascent(m_selected);
            blank.line = m_line;
            m_pieces.push_back(blank);
            // The next line starts one pixel below the blank piece.
            m_y = m_y + ext.cy + 1;
        } else {
            int bottom = m_pieces[m_lineStart].rect.bottom;
            for (size_t k = m_lineStart; k < m_pieces.size(); ++k)
                bottom = std::max(bottom, m_pieces[k].rect.bottom);
            // The next line starts one pixel below the lowest piece of this one.
            m_y = bottom + 1;
        }
        m_lineStart = m_pieces.size();
    }

    void Place() {
        int bottom = 0;
        for (const CHtmlRun& p : m_pieces)
            bottom = std::max(bottom, p.rect.bottom);
        const int height = m_frame.Height();
        // Example: content ending at 40 in a frame 100 high gives offset 30. Content taller than
        // the frame is not moved.
        const int offset = bottom < height ? (height - bottom) / 2 : 0;
        size_t first = 0;
        while (first < m_pieces.size()) {
            size_t last = first;
            // Pieces of one line are contiguous because lines are laid in order.
            while (last + 1 < m_pieces.size() && m_pieces[last + 1].line == m_pieces[first].line)
                ++last;
            const int rightEnd = m_pieces[last].rect.right;
            int shift = 0;
            // A line takes its alignment from its first piece.
            if (m_pieces[first].alignment == HtmlAlign::Centre)
                shift = (m_frame.right - rightEnd) / 2;
            else if (m_pieces[first].alignment == HtmlAlign::Right)
                shift = m_frame.right - rightEnd - 1;
            for (size_t k = first; k <= last; ++k)
                m_pieces[k].rect.Offset(shift, offset);
            first = last + 1;
        }
    }

    CHtmlMeasurer& m_measure;
    PixelRect m_frame;
    std::vector<CHtmlRun>& m_pieces;
    std::vector<int>& m_links;
    int m_x;
    int m_y;
    int m_line = 0;
    size_t m_lineStart = 0;
    int m_baseline = 0;
    // Style whose font was selected last; an empty line is as high as a
    // space in it. Before the first run it is the plain style.
    CHtmlStyle m_selected;
};

} // namespace

void CHtmlLayout::Clear() {
    m_pieces.clear();
    m_links.clear();
}

void CHtmlLayout::Build(CHtmlMeasurer& measurer, const QString& text, const CHtmlStyle& defaultStyle,
                        const PixelRect& frame, quint16 defaultAlignment) {
    // Cleared first so link indexes from an earlier build cannot point into the new pieces.
    Clear();
    std::vector<LayoutRun> runs;
    for (CHtmlRun& r : HtmlTokenizer::Tokenize(text, defaultStyle, defaultAlignment)) {
        LayoutRun lr;
        lr.run = std::move(r);
        runs.push_back(std::move(lr));
    }
    Layouter(measurer, frame, m_pieces, m_links).Lay(std::move(runs));
}

int CHtmlLayout::HitTest(int x, int y) const {
    // Only linked pieces are tested. The result is an index into the pieces, or -1 when no link
    // contains the point.
    for (int index : m_links)
        if (m_pieces[static_cast<size_t>(index)].rect.Contains(x, y))
            return index;
    return -1;
}

// Passing -1 (or any index without a link) clears every hover. area is grown by the rectangle of
// each piece that changed, so the caller must start it empty or at the area it already has.
bool CHtmlLayout::SetHover(int piece, PixelRect* area) {
    bool changed = false;
    for (int index : m_links) {
        CHtmlRun& p = m_pieces[static_cast<size_t>(index)];
        const quint8 want = index == piece ? 1 : 0;
        if (p.hover != want) {
            p.hover = want;
            changed = true;
            if (area)
                *area = area->United(p.rect);
        }
    }
    return changed;
}

} // namespace velodar

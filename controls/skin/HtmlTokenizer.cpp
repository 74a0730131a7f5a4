/*
 * Converts the tag subset into runs in one left-to-right pass. Run finds each '<'…'>' pair, emits
 * the text before it as a run with the current style, alignment and link, lets HandleTag change
 * that state, and appends a "\r\n" run when the tag asked for a line break. Entities are decoded
 * per run after the tags are cut out, so "&lt;b&gt;" shows as text rather than acting as a tag.
 * ReadAttributes and ParseColour read the values of the p, a and font tags.
 */
#include "controls/skin/HtmlTokenizer.h"

#include <QList>

namespace velodar {

namespace {

bool Is(const QString& tag, const char* name) { return tag.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; }

bool StartsWith(const QString& tag, const char* prefix) {
    return tag.startsWith(QLatin1String(prefix), Qt::CaseInsensitive);
}

// Any character that is not a hex digit counts as 0.
int HexValue(QChar c) {
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return 0;
}

int HexPair(const QString& s, int at) { return HexValue(s.at(at)) * 16 + HexValue(s.at(at + 1)); }

class Tokenizer {
public:
    Tokenizer(const CHtmlStyle& def, quint16 align) : m_style(def), m_defaultAlign(align), m_align(align) {}

    std::vector<CHtmlRun> Run(const QString& html) {
        QString rest = html;
        for (;;) {
            const int open = rest.indexOf(QLatin1Char('<'));
            if (open < 0)
                break;
            // A '<' with no later '>' ends the loop, so it and everything after it become one
            // plain text run below.
            const int close = rest.indexOf(QLatin1Char('>'), open);
            if (close < 0)
                break;
            if (Add(rest.left(open)))
                m_atLineStart = false;
            const QString tag = rest.mid(open + 1, close - open - 1).trimmed();
            m_break = false;
            HandleTag(tag);
            rest = rest.mid(close + 1);
            // A break run marks the line start, so an opening or closing p or center tag right
            // after it adds no second break: "a<br><p>b" gives the runs "a", "\r\n" and "b". At
            // the very start the flag is already set, so a leading <p> adds no break either.
            if (m_break) {
                Add(QStringLiteral("\r\n"));
                m_atLineStart = true;
            }
        }
        Add(rest);
        // The text after the last tag; when empty it adds no run.
        return std::move(m_runs);
    }

private:
    // Returns whether a run was added, so an empty stretch between two adjacent tags does not end
    // the line start.
    bool Add(const QString& text) {
        if (text.isEmpty())
            return false;
        CHtmlRun run;
        run.text = HtmlTokenizer::DecodeEntities(text);
        run.style = m_style;
        run.alignment = m_align;
        run.link = m_link;
        m_runs.push_back(std::move(run));
        return true;
    }

    void BreakUnlessAtLineStart() {
        if (!m_atLineStart)
            m_break = true;
    }

    void HandleTag(const QString& tag) {
        if (Is(tag, "b") || Is(tag, "strong")) {
            m_style.bold = 1;
        } else if (Is(tag, "/b") || Is(tag, "/strong")) {
            m_style.bold = 0;
        } else if (Is(tag, "i") || Is(tag, "em")) {
            m_style.italic = 1;
        } else if (Is(tag, "/i") || Is(tag, "/em")) {
            m_style.italic = 0;
        } else if (Is(tag, "u")) {
            m_style.underline = 1;
        } else if (Is(tag, "/u")) {
            m_style.underline = 0;
        } else if (Is(tag, "br")) {
            m_break = true;
        } else if (StartsWith(tag, "p")) {
            BreakUnlessAtLineStart();
            // tag.mid(2) skips the "p" and the character after it; a bare <p> keeps the current
            // alignment, and an unknown align value also leaves it unchanged.
            if (tag.size() > 1) {
                const QString align = HtmlTokenizer::ReadAttributes(tag.mid(2)).value(QStringLiteral("align"));
                if (Is(align, "left"))
                    m_align = HtmlAlign::Left;
                else if (Is(align, "center"))
                    m_align = HtmlAlign::Centre;
                else if (Is(align, "right"))
                    m_align = HtmlAlign::Right;
            }
        } else if (Is(tag, "/p")) {
            BreakUnlessAtLineStart();
            // Closing returns to the label's default alignment, not to the alignment in force
            // before the opening tag.
            m_align = m_defaultAlign;
        } else if (Is(tag, "center")) {
            BreakUnlessAtLineStart();
            m_align = HtmlAlign::Centre;
        } else if (Is(tag, "/center")) {
            BreakUnlessAtLineStart();
            m_align = m_defaultAlign;
        } else if (StartsWith(tag, "a")) {
            // An <a> without href keeps any link already open; only </a> clears it.
            if (tag.size() > 1) {
                const auto attrs = HtmlTokenizer::ReadAttributes(tag.mid(2));
                if (attrs.contains(QStringLiteral("href")))
                    m_link = attrs.value(QStringLiteral("href"));
            }
        } else if (StartsWith(tag, "/a")) {
            m_link.clear();
        } else if (StartsWith(tag, "font")) {
            // Each font tag saves the whole style, so </font> also undoes bold, italic or
            // underline changed inside it; a </font> with nothing saved is ignored.
            m_fontStack.append(m_style);
            const auto attrs = HtmlTokenizer::ReadAttributes(tag.mid(4));
            const QString colour = attrs.value(QStringLiteral("color"));
            // face and size are accepted and change nothing.
            if (!colour.isEmpty() && colour.startsWith(QLatin1Char('#')))
                m_style.colour = HtmlTokenizer::ParseColour(colour.mid(1));
        } else if (StartsWith(tag, "/font")) {
            if (!m_fontStack.isEmpty())
                m_style = m_fontStack.takeLast();
        }
    }

    CHtmlStyle m_style;
    quint16 m_defaultAlign;
    quint16 m_align;
    QString m_link;
    QList<CHtmlStyle> m_fontStack;
    bool m_atLineStart = true;
    bool m_break = false;
    std::vector<CHtmlRun> m_runs;
};

} // namespace

std::vector<CHtmlRun> HtmlTokenizer::Tokenize(const QString& html, const CHtmlStyle& defaultStyle,
                                              quint16 defaultAlignment) {
    return Tokenizer(defaultStyle, defaultAlignment).Run(html);
}

QString HtmlTokenizer::DecodeEntities(const QString& text) {
    QString s = text;
    // Every pass starts from the beginning again, so "&amp;lt;" ends as "<".
    // Each pass shortens the text by at least one character, so it ends.
    for (;;) {
        const int amp = s.indexOf(QLatin1Char('&'));
        if (amp < 0)
            break;
        const int semi = s.indexOf(QLatin1Char(';'), amp);
        // With no ';' after the first '&' there is none after any later '&' either, so decoding
        // stops.
        if (semi < 0)
            break;
        // The name is everything between the '&' and the first ';' after it, so in "a & b;" the
        // whole "& b;" is removed as an unknown entity, leaving "a ".
        const QString name = s.mid(amp + 1, semi - amp - 1);
        QString replacement;
        if (Is(name, "quot"))
            replacement = QStringLiteral("\"");
        else if (Is(name, "lt"))
            replacement = QStringLiteral("<");
        else if (Is(name, "gt"))
            replacement = QStringLiteral(">");
        else if (Is(name, "amp"))
            replacement = QStringLiteral("&");
        s.replace(amp, semi - amp + 1, replacement);
    }
    return s;
}

QMap<QString, QString> HtmlTokenizer::ReadAttributes(const QString& text) {
    QMap<QString, QString> out;
    QString rest = text;
    for (;;) {
        const int eq = rest.indexOf(QLatin1Char('='));
        if (eq < 0)
            break;
        // Names are trimmed and lower-cased; values keep their case.
        const QString name = rest.left(eq).trimmed().toLower();
        QString after = rest.mid(eq + 1);
        int skip = 0;
        while (skip < after.size() && after.at(skip) == QLatin1Char(' '))
            ++skip;
        after = after.mid(skip);
        QString value;
        if (after.startsWith(QLatin1Char('"'))) {
            const int closing = after.indexOf(QLatin1Char('"'), 1);
            if (closing < 0) {
                // An unclosed quote gives an empty value; reading goes on in
                // the same text, which no longer holds this pair's "=".
                rest = after;
            } else {
                value = after.mid(1, closing - 1);
                rest = after.mid(closing + 1);
            }
            out.insert(name, value);
            continue;
        }
        // An unquoted value runs to the next space or to the end: "align=right x=1" gives
        // align=right, then x=1.
        const int space = after.indexOf(QLatin1Char(' '));
        if (space < 0) {
            out.insert(name, after);
            break;
        }
        out.insert(name, after.left(space));
        rest = after.mid(space + 1);
    }
    return out;
}

QRgb HtmlTokenizer::ParseColour(const QString& hexDigits) {
    QString s = hexDigits;
    // Fewer than six digits are padded with zeros on the left: "F0" becomes "0000F0", red 0, green
    // 0, blue 240. Digits after the sixth are not read.
    if (s.size() < 6)
        s = QString(6 - s.size(), QLatin1Char('0')) + s;
    return qRgb(HexPair(s, 0), HexPair(s, 2), HexPair(s, 4));
}

} // namespace velodar

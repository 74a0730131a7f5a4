#pragma once
// Turns the label's small HTML subset into runs: b/strong, i, em, u, br,
// p (with align), center, a (with href), font (with color) and the entities
// quot, lt, gt and amp. Malformed text never fails: unknown tags are
// ignored, unknown entities removed, a "<" without a later ">" is shown as
// text, an unclosed quote in an attribute ends that value empty.
// A line break is a run whose text is "\r\n". Pure functions.

#include "controls/skin/HtmlStyle.h"

#include <QMap>
#include <QString>
#include <vector>

namespace velodar {

struct HtmlTokenizer {
    static std::vector<CHtmlRun> Tokenize(const QString& html, const CHtmlStyle& defaultStyle,
                                          quint16 defaultAlignment);
    static QString DecodeEntities(const QString& text);
    // Name (lower case) to value; a later pair of the same name wins.
    static QMap<QString, QString> ReadAttributes(const QString& text);
    // Text after the "#" of a colour value.
    static QRgb ParseColour(const QString& hexDigits);
};

} // namespace velodar

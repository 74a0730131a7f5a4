#pragma once
// Text that a peer, the service or a file name controls, shown exactly as
// it stands. Qt guesses from the text alone whether a tooltip is markup
// (Qt::mightBeRichText), so a note reading "<img src=x width=20000>" would
// be laid out as a picture of that size. Every such tooltip goes through
// here; labels and message boxes with such text set Qt::PlainText.

#include <QString>

namespace velodar {

// The tooltip that shows the text as plain text: escaped, inside a
// paragraph that keeps its blanks and line breaks. Empty stays empty (no
// tooltip).
QString PlainToolTip(const QString& text);

} // namespace velodar

#include "controls/skin/PlainText.h"

namespace velodar {

QString PlainToolTip(const QString& text) {
    if (text.isEmpty())
        return text;
    // Markup on purpose, so no text can make Qt guess otherwise; the
    // paragraph wraps long lines instead of widening the tip.
    return QStringLiteral("<p style='white-space:pre-wrap'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

} // namespace velodar

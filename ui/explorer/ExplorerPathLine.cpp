#include "ui/explorer/ExplorerPathLine.h"

#include "controls/skin/PlainText.h"

#include <QFontMetrics>
#include <QToolTip>

#include <algorithm>

namespace velodar {

CExplorerPathLine::CExplorerPathLine(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setIndent(2);
    setAutoFillBackground(true);
}

QStringList CExplorerPathLine::WrapPathLine(const QString& text, const QFontMetrics& fm, int width) {
    QStringList lines;
    QString line;
    for (const QChar ch : text) {
        if (!line.isEmpty() && fm.horizontalAdvance(line + ch) > width) {
            // After the last folder mark of the line when there is one, so
            // folder names stay whole where they can.
            const int mark = line.lastIndexOf(QLatin1Char('>'));
            const int cut = mark > 0 ? mark + 1 : line.size();
            lines.push_back(line.left(cut));
            line = line.mid(cut);
        }
        line += ch;
    }
    if (!line.isEmpty() || lines.isEmpty())
        lines.push_back(line);
    return lines;
}

void CExplorerPathLine::SetLine(const QString& text, const QString& caption) {
    m_text = text;
    m_caption = text.startsWith(caption) ? caption : QString();
    // A tooltip that looks like markup would be read as markup: the whole
    // line goes in escaped, in lines that fit on any screen.
    QStringList lines = WrapPathLine(ShownText(text), QFontMetrics(QToolTip::font()), kTipWidth);
    for (QString& line : lines)
        line = line.toHtmlEscaped();
    setToolTip(text.isEmpty() ? QString()
                              : QStringLiteral("<p style='white-space:pre'>") + lines.join(QStringLiteral("<br>")) +
                                    QStringLiteral("</p>"));
    Fit();
}

void CExplorerPathLine::resizeEvent(QResizeEvent* e) {
    QLabel::resizeEvent(e);
    Fit();
}

void CExplorerPathLine::Fit() {
    const QFontMetrics fm(font());
    const int room = contentsRect().width() - 2 * indent();
    // The folder names as every window shows names; the caption is ours.
    const QString shown = ShownText(m_text);
    if (fm.horizontalAdvance(shown) <= room) {
        setText(shown);
        return;
    }
    const QString path = shown.mid(m_caption.size());
    const int pathRoom = std::max(0, room - fm.horizontalAdvance(m_caption));
    setText(m_caption + fm.elidedText(path, Qt::ElideLeft, pathRoom));
}

} // namespace velodar

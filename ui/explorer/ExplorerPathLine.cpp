#include "ui/explorer/ExplorerPathLine.h"

#include <QFontMetrics>

#include <algorithm>

namespace velodar {

CExplorerPathLine::CExplorerPathLine(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setIndent(2);
    setAutoFillBackground(true);
}

void CExplorerPathLine::SetLine(const QString& text, const QString& caption) {
    m_text = text;
    m_caption = text.startsWith(caption) ? caption : QString();
    // A tooltip that looks like markup would be read as markup: the whole
    // line goes in escaped, kept on one line.
    setToolTip(text.isEmpty() ? QString()
                              : QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() +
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
    if (fm.horizontalAdvance(m_text) <= room) {
        setText(m_text);
        return;
    }
    const QString path = m_text.mid(m_caption.size());
    const int pathRoom = std::max(0, room - fm.horizontalAdvance(m_caption));
    setText(m_caption + fm.elidedText(path, Qt::ElideLeft, pathRoom));
}

} // namespace velodar

#include "controls/skin/ToolTips.h"

#include "controls/skin/PlainText.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QToolTip>
#include <QWidget>

namespace velodar {

namespace {

// Characters after which a run of a tooltip's text ends.
bool EndsRun(QChar c) { return c.isSpace(); }

} // namespace

int ToolTipLineRoom(const QFontMetrics& fm) {
    // The toolkit lays a rich-text tooltip out about 80 average characters
    // wide; a little less, for its margins.
    return fm.averageCharWidth() * 80 - 2 * fm.averageCharWidth();
}

QString BreakableToolTipText(const QString& text, const QFontMetrics& fm, int room) {
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        if (EndsRun(text[i])) {
            out += text[i++];
            continue;
        }
        qsizetype end = i;
        while (end < text.size() && !EndsRun(text[end]))
            ++end;
        const QString run = text.mid(i, end - i);
        if (fm.horizontalAdvance(run) <= room) {
            out += run;
        } else {
            for (qsizetype k = 0; k < run.size(); ++k) {
                out += run[k];
                // Never between the halves of one character.
                const bool pairStarts = run[k].isHighSurrogate() && k + 1 < run.size();
                if (!pairStarts && k + 1 < run.size())
                    out += QChar(kToolTipBreak);
            }
        }
        i = end;
    }
    return out;
}

QString PlainToolTip(const QString& text) {
    if (text.isEmpty())
        return text;
    const QFontMetrics fm(QToolTip::font());
    // Markup on purpose, so no text can make Qt guess otherwise; the
    // paragraph wraps long lines instead of widening the tip.
    return QStringLiteral("<p style='white-space:pre-wrap'>") +
           BreakableToolTipText(ShownText(text, true), fm, ToolTipLineRoom(fm)).toHtmlEscaped() +
           QStringLiteral("</p>");
}

bool ShowCutCellText(QAbstractItemView& view, QHelpEvent* event) {
    const QModelIndex index = view.indexAt(event->pos());
    // A cell with a tooltip of its own shows that one.
    if (!index.isValid() || index.data(Qt::ToolTipRole).isValid())
        return false;
    const QString text = index.data(Qt::DisplayRole).toString();
    const QRect cell = view.visualRect(index);
    if (!text.isEmpty() && view.sizeHintForIndex(index).width() > cell.width()) {
        QToolTip::showText(event->globalPos(), PlainToolTip(text), view.viewport(), cell);
    } else {
        QToolTip::hideText();
        event->ignore();
    }
    return true;
}

bool CToolTipGuard::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ToolTip:
        if (auto* widget = qobject_cast<QWidget*>(watched))
            m_tipWindow = widget->window();
        break;
    case QEvent::Resize:
    case QEvent::Move:
    case QEvent::WindowStateChange:
        if (watched == m_tipWindow.data() && QToolTip::isVisible())
            QToolTip::hideText();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace velodar

#include "controls/skin/ToolTips.h"

#include "controls/skin/PlainText.h"

#include <QAbstractItemView>
#include <QCursor>
#include <QFont>
#include <QGuiApplication>
#include <QScreen>
#include <QTextDocument>
#include <QTextLayout>
#include <QHelpEvent>
#include <QToolTip>
#include <QWidget>

#include <algorithm>

namespace velodar {

namespace {

// The least a reading width is, on a screen wide enough for it.
constexpr int kLeastReadingWidth = 400;
// What a tooltip's window adds to its text's width, with room to the
// screen's edges.
constexpr int kTipFrame = 24;

} // namespace

int ToolTipReadingWidth(int screenWidth) {
    const int inside = std::max(1, screenWidth - kTipFrame);
    return std::min(inside, std::max(kLeastReadingWidth, screenWidth / 2));
}

QString WrappedToolTipText(const QString& text, const QFont& font, int width) {
    QString out;
    out.reserve(text.size() + 8);
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    for (qsizetype p = 0; p < paragraphs.size(); ++p) {
        if (p > 0)
            out += QLatin1Char('\n');
        const QString& paragraph = paragraphs[p];
        if (paragraph.isEmpty())
            continue;
        QTextLayout layout(paragraph, font);
        layout.setTextOption(option);
        layout.beginLayout();
        for (bool first = true;; first = false) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(std::max(1, width));
            if (!first)
                out += QChar(kToolTipBreak) + QLatin1Char('\n');
            out += paragraph.mid(line.textStart(), line.textLength());
        }
        layout.endLayout();
    }
    return out;
}

QString ToolTipReadText(const QString& tip) {
    QTextDocument doc;
    doc.setHtml(tip);
    QString plain = doc.toPlainText();
    plain.remove(QString(QChar(kToolTipBreak)) + QLatin1Char('\n'));
    plain.remove(QChar(kToolTipBreak));
    return plain;
}

QString PlainToolTip(const QString& text, const QScreen* screen) {
    if (text.isEmpty())
        return text;
    if (!screen)
        screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const int width = ToolTipReadingWidth(screen ? screen->geometry().width() : 800);
    // Markup on purpose, so no text can make Qt guess otherwise; the lines
    // are the ones laid out here, as the toolkit would wrap a short text
    // into a narrow column.
    return QStringLiteral("<p style='white-space:pre'>") +
           WrappedToolTipText(ShownText(text, true), QToolTip::font(), width).toHtmlEscaped() +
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
        QToolTip::showText(event->globalPos(), PlainToolTip(text, view.screen()), view.viewport(), cell);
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

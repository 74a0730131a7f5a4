#include "ui/main/LayoutReport.h"

#include "controls/skin/PlainText.h"
#include "controls/skin/ToolTips.h"

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolTip>
#include <QTreeView>

#include <algorithm>
#include <cstdlib>

namespace velodar {

namespace {

constexpr int kReportMs = 250;
// The rows of a list told line by line.
constexpr int kReportedRows = 20;

QString OneLine(QString text) {
    text.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('|'), QLatin1Char('/'));
    return text;
}

} // namespace

CLayoutReport* CLayoutReport::StartFromEnvironment(QObject* parent) {
    const char* path = std::getenv("VELODAR_LAYOUT_REPORT");
    if (!path || !*path)
        return nullptr;
    return new CLayoutReport(QString::fromLocal8Bit(path), parent);
}

CLayoutReport::CLayoutReport(const QString& path, QObject* parent) : QObject(parent), m_path(path) {
    connect(&m_timer, &QTimer::timeout, this, &CLayoutReport::Write);
    m_timer.start(kReportMs);
}

QString CLayoutReport::Describe() {
    QString out;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible())
            continue;
        for (QTreeView* view : window->findChildren<QTreeView*>()) {
            if (!view->isVisible())
                continue;
            const QPoint at = view->mapTo(window, QPoint(0, 0));
            out += QStringLiteral("list %1|%2|%3|%4|%5|%6|%7|%8|%9|%10\n")
                       .arg(OneLine(window->windowTitle()), view->objectName())
                       .arg(at.x())
                       .arg(at.y())
                       .arg(view->width())
                       .arg(view->height())
                       .arg(view->viewport()->width())
                       .arg(view->horizontalScrollBar()->isVisible() ? 1 : 0)
                       .arg(view->header()->isVisible() ? view->header()->height() : 0)
                       .arg(view->verticalScrollBar()->isVisible() ? 1 : 0);
            out += QStringLiteral("state %1|%2\n")
                       .arg(view->isEnabled() ? 1 : 0)
                       .arg(view->model() ? view->model()->rowCount() : 0);
            // A hidden header's sections too: a tree clips its items at them.
            const QHeaderView* header = view->header();
            {
                const int rows = view->model() ? std::min(view->model()->rowCount(view->rootIndex()), 2000) : 0;
                for (int c = 0; c < header->count(); ++c) {
                    if (header->isSectionHidden(c))
                        continue;
                    // What the cells need to show whole, as their delegate
                    // measures each.
                    int need = 0;
                    for (int row = 0; row < rows; ++row)
                        need = std::max(need,
                                        view->sizeHintForIndex(view->model()->index(row, c, view->rootIndex())).width());
                    const QString title =
                        view->model() ? view->model()->headerData(c, Qt::Horizontal).toString() : QString();
                    out += QStringLiteral("col %1|%2|%3|%4|%5\n")
                               .arg(c)
                               .arg(OneLine(title))
                               .arg(header->sectionViewportPosition(c))
                               .arg(header->sectionSize(c))
                               .arg(need);
                }
            }
            // The first row's texts: what a person reads first.
            if (view->model() && view->model()->rowCount(view->rootIndex()) > 0) {
                QStringList texts;
                for (int c = 0; c < header->count(); ++c)
                    if (!header->isSectionHidden(c))
                        texts << OneLine(view->model()->index(0, c, view->rootIndex()).data().toString());
                out += QStringLiteral("first %1\n").arg(texts.join(QLatin1Char('|')));
            }
            // The top rows' texts, each on a line of its own: what the
            // rows a person looks over read.
            if (view->model()) {
                const int rows = std::min(view->model()->rowCount(view->rootIndex()), kReportedRows);
                for (int r = 0; r < rows; ++r) {
                    QStringList texts;
                    for (int c = 0; c < header->count(); ++c)
                        if (!header->isSectionHidden(c))
                            texts << OneLine(view->model()->index(r, c, view->rootIndex()).data().toString());
                    out += QStringLiteral("row %1|%2|%3|%4\n")
                               .arg(OneLine(window->windowTitle()), view->objectName())
                               .arg(r)
                               .arg(texts.join(QLatin1Char('|')));
                }
            }
            const QModelIndex current = view->currentIndex();
            if (current.isValid()) {
                const QRect r = view->visualRect(current);
                const int textEnd = r.left() + view->sizeHintForIndex(current).width();
                out += QStringLiteral("current %1|%2|%3|%4\n").arg(r.left()).arg(textEnd).arg(r.top()).arg(r.bottom());
            }
            // Whether the list takes input now (a list that waits for its
            // rows is disabled) and how many rows it holds.
            out += QStringLiteral("state %1|%2|%3|%4\n")
                       .arg(OneLine(window->windowTitle()), view->objectName())
                       .arg(view->isEnabled() ? 1 : 0)
                       .arg(view->model() ? view->model()->rowCount() : 0);
        }
    }
    // The items of every shown plain list (the server list's categories),
    // as their delegate draws them.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible())
            continue;
        for (QListView* view : window->findChildren<QListView*>()) {
            if (!view->isVisible() || !view->model())
                continue;
            // Whether it takes input now and how many rows it holds, as for
            // the report lists.
            out += QStringLiteral("state %1|%2|%3|%4\n")
                       .arg(OneLine(window->windowTitle()), view->objectName())
                       .arg(view->isEnabled() ? 1 : 0)
                       .arg(view->model()->rowCount());
            for (int row = 0; row < view->model()->rowCount(); ++row)
                out += QStringLiteral("item %1|%2|%3|%4\n")
                           .arg(OneLine(window->windowTitle()), view->objectName())
                           .arg(row)
                           .arg(OneLine(ShownItemText(view->model()->index(row, 0))));
        }
    }
    // The tooltip on show, as plain text: what a cut value reads whole.
    if (QToolTip::isVisible()) {
        out += QStringLiteral("tooltip %1\n").arg(OneLine(ToolTipReadText(QToolTip::text())));
        // Where it stands on the screen, and the lines it is drawn in.
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible() && window->inherits("QTipLabel")) {
                const QRect r = window->frameGeometry();
                int lines = 0;
                if (const auto* label = qobject_cast<const QLabel*>(window)) {
                    QTextDocument drawn;
                    drawn.setDefaultFont(label->font());
                    drawn.setHtml(label->text());
                    drawn.setTextWidth(label->contentsRect().width());
                    // Laid out now, so its blocks know their lines.
                    drawn.size();
                    for (QTextBlock b = drawn.begin(); b.isValid(); b = b.next())
                        lines += b.layout() ? b.layout()->lineCount() : 0;
                }
                out += QStringLiteral("tipbox %1|%2|%3|%4|%5|%6|%7\n")
                           .arg(r.x())
                           .arg(r.y())
                           .arg(r.width())
                           .arg(r.height())
                           .arg(window->screen() ? window->screen()->geometry().width() : 0)
                           .arg(window->screen() ? window->screen()->geometry().height() : 0)
                           .arg(lines);
            }
    }
    return out;
}

void CLayoutReport::Write() {
    const QString text = Describe();
    if (text == m_last)
        return;
    QFile file(m_path + QStringLiteral(".part"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    file.write(text.toUtf8());
    file.close();
    // Whole or not at all for the reader.
    QFile::remove(m_path);
    if (file.rename(m_path))
        m_last = text;
}

} // namespace velodar

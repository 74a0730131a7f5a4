/*
 * Answers a viewport's tooltip event with a cut cell's whole display text, judging "cut" by the
 * cell's size hint being wider than its visible rectangle.
 */
#include "controls/report/CutCellToolTip.h"

#include "controls/skin/PlainText.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QToolTip>

namespace velodar {

bool ShowCutCellToolTip(QAbstractItemView& view, QHelpEvent& event) {
    const QModelIndex index = view.indexAt(event.pos());
    if (!index.isValid() || index.data(Qt::ToolTipRole).isValid())
        return false;
    const QString text = index.data(Qt::DisplayRole).toString();
    const QRect cell = view.visualRect(index);
    // The cell rectangle passed on makes the tip go away once the mouse leaves that cell.
    if (!text.isEmpty() && view.sizeHintForIndex(index).width() > cell.width()) {
        QToolTip::showText(event.globalPos(), PlainToolTip(text), view.viewport(), cell);
    } else {
        QToolTip::hideText();
        event.ignore();
    }
    return true;
}

} // namespace velodar

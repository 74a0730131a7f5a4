#pragma once
// The columns of a report list laid out for the rows it holds now, by the
// one rule of ColumnRoom.h: short values read whole first, the read-by
// column gives way for them down to a width a name still reads at and
// takes the room the others leave; a column the user sizes by hand stays
// as set.
// What still does not fit is cut with "…" and reads whole in its tooltip
// (ShowCutCellText). The values are measured as rows come and change,
// a long list's in steps between the window's other events.
// Window thread only.

#include "controls/report/ColumnRoom.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <vector>

class QAbstractItemModel;
class QModelIndex;
class QTreeView;

namespace velodar {

// One column as the window names it.
struct CColumnFit {
    CColumnFit(int width_, bool readBy_ = false, bool iconColumn_ = false, bool longText_ = false)
        : width(width_), readBy(readBy_), iconColumn(iconColumn_), longText(longText_) {}
    int width;       // the width the window gives
    bool readBy;     // the column the rows are read by (one per list)
    bool iconColumn; // a small icon stands before the text
    bool longText;   // a long text (a path, a description): widens only once the read-by column reads whole
};

class CColumnFitter : public QObject {
public:
    // Lays the view's columns out now, whenever the view or its rows change.
    // Owned by the view.
    static CColumnFitter* Attach(QTreeView& view, std::vector<CColumnFit> columns);

    // Another set of columns (a list that changes what it shows); widths the
    // user set are forgotten.
    void SetColumns(std::vector<CColumnFit> columns);
    // The width column c needs to show the cell's text whole in the view.
    int CellNeed(int column, const QModelIndex& index) const;
    // The width column c's title needs, its sort arrow's room included.
    int TitleNeed(int column) const;
    // The room every column needs to show its title and present values
    // whole, the read-by column at its given width: for a window that sizes
    // itself to its rows.
    int WholeWidth();
    // The room the columns share: the view's inside beside its vertical
    // scroll bar when one shows.
    int Room() const;
    void Fit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CColumnFitter(QTreeView& view, std::vector<CColumnFit> columns);
    // Follows the rows of the view's model (a view may be given another).
    void WatchModel();
    // The widest present value of each column: rows first..last measured
    // (widening only), or every row when all is set.
    void Measure(int first, int last, int firstColumn, int lastColumn);
    void MeasureAll();
    // Rows measured now, or in steps when they are many.
    void MeasureRows(int first, int last, int firstColumn, int lastColumn);
    void MeasureStep();
    void FitSoon();

    QTreeView& m_view;
    std::vector<CColumnFit> m_columns;
    std::vector<int> m_valueNeed; // per column, its widest present value
    std::vector<int> m_fixed;     // per column, a width the user set or -1
    // Per column, what a cell adds to its text's advance, and how many cells
    // that was measured on.
    mutable std::vector<int> m_margin;
    mutable std::vector<int> m_marginSamples;
    QPointer<QAbstractItemModel> m_model;
    std::vector<QMetaObject::Connection> m_modelConnections;
    struct CPendingRows {
        int first, last, firstColumn, lastColumn;
    };
    std::deque<CPendingRows> m_pending; // rows still to be measured
    QTimer m_soon;
    QTimer m_step;
    bool m_measureAll = true;
    bool m_fitting = false;
    bool m_headerPressed = false; // a mouse button down on the header
};

} // namespace velodar

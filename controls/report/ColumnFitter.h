#pragma once
// The columns of a report list laid out for the rows it holds now. The
// column people read the rows by (a file's name, a note's text, a folder's
// place) never gets less than the width the window gives it while the list
// has room for that, and it takes whatever room the list has beyond the
// others. Every other column starts at the width the window gives it and
// widens only for the values the list holds now (and its title), from room
// beyond those widths; what still does not fit is cut with "…" and reads
// whole in its tooltip. Where the list is too narrow even for the given
// widths, the other columns give room down to their titles before the list
// scrolls sideways. A column the user sizes by hand stays as set.
// Window thread only.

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
    CColumnFit(int width_, bool readBy_ = false, bool iconColumn_ = false)
        : width(width_), readBy(readBy_), iconColumn(iconColumn_) {}
    int width;       // the width the window gives
    bool readBy;     // the column the rows are read by (one per list)
    bool iconColumn; // a small icon stands before the text
};

// One column's wishes for the sharing of the room.
struct CColumnWish {
    int given = 0;  // the window's width
    int need = 0;   // what its title and present values need (ignored for the read-by column)
    int floor = 0;  // the least it shrinks to when the list is short of room
    int fixed = -1; // a width the user set, or -1
};

// The widths, without a window. readBy is the read-by column's index or -1;
// room is the list's inside (<= 0: not known yet, every column at its given
// width). With room to spare the other columns widen towards their needs
// (the smallest wants first, in full, so as many as can show whole), and the rest
// goes to the read-by column. Short of room the other columns give, each in
// proportion to what it has above its floor; the read-by column keeps its
// given width and, when that is not enough, the list overflows.
std::vector<int> ShareColumnRoom(const std::vector<CColumnWish>& columns, int readBy, int room);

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
    // A tooltip with the whole text where a cell shows it cut.
    bool ShowCutText(QEvent* event);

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

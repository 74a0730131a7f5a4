#pragma once
// The columns of a report list laid out so they fit it: each at the width the
// window gives it, widened where this desktop's font needs more for the
// longest real value the column shows, the room that takes coming out of
// the list's name or remark columns, so at the size the window opens every
// column is in view. A value longer than its column is cut with "…" and
// reads whole in its tooltip. Window thread only.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <vector>

class QTreeView;

namespace velodar {

// The longest values a list shows whole: a size of 10 GB, a speed, a time
// of the day, a date with the time, user IDs of 20 bytes.
namespace RealValues {
QString Size();          // "10,737,418,240"
QString Speed();         // "99999.9k"
QString Duration();      // "00:00:00"
QString DateTime();      // "12/31 23:59:59"
QStringList UserIds();   // 20 ASCII letters, 10 Hangul syllables
} // namespace RealValues

// One column as the window names it.
struct CColumnFit {
    CColumnFit(int width_, QStringList values_ = {}, bool givesRoom_ = false, bool iconColumn_ = false,
               bool fillsRoom_ = false, bool yieldsLast_ = false)
        : width(width_), values(std::move(values_)), givesRoom(givesRoom_), iconColumn(iconColumn_),
          fillsRoom(fillsRoom_), yieldsLast(yieldsLast_) {}
    int width;             // the width the window gives
    QStringList values;    // the longest values that must show whole (the title always does)
    bool givesRoom;        // a name or remark column: narrowed for the others
    bool iconColumn;       // a small icon stands before the text
    bool fillsRoom;        // takes the room the others leave (a list's last text column)
    // Where the giving columns cannot make room enough, this one (a user ID)
    // goes back towards its given width next: an ID cut with "…" reads whole
    // in its tooltip, while sizes, speeds and times keep every digit.
    bool yieldsLast;
};

// The widths, without a window: need[c] is what column c needs (its given
// width or more), floor[c] the least it may shrink to, rank[c] when it gives:
// 0 never, 1 first, 2 once the first have reached their floors. When the
// needs add up to more than room (> 0), the columns of rank 1, then those of
// rank 2, give the excess, each in proportion to its width.
std::vector<int> ShareColumnRoom(const std::vector<int>& need, const std::vector<int>& floor,
                                 const std::vector<int>& rank, int room);

class CColumnFitter : public QObject {
public:
    // Lays the view's columns out now and whenever the view is resized,
    // until the user sizes a column by hand. Owned by the view.
    static CColumnFitter* Attach(QTreeView& view, std::vector<CColumnFit> columns);

    // Another set of columns (a list that changes what it shows).
    void SetColumns(std::vector<CColumnFit> columns);
    // The width a column needs for its values and title in the view's font.
    int NeededWidth(const CColumnFit& column) const;
    // The room the columns share: the view's inside, a vertical scroll bar's
    // width kept free, so rows that come later push nothing out of view.
    int Room() const;
    void Fit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CColumnFitter(QTreeView& view, std::vector<CColumnFit> columns);
    // A tooltip with the whole text where a cell shows it cut.
    bool ShowCutText(QEvent* event);

    QTreeView& m_view;
    std::vector<CColumnFit> m_columns;
    bool m_fitting = false;
    bool m_userSized = false;
};

} // namespace velodar

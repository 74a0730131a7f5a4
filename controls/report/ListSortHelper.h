#pragma once
// Sorts the rows of a report list by the text of one column: as sizes
// ("1,024", "N/A" counted as 99999999), as text without regard to letter
// case, or as decimal numbers. Every row moves whole, with all its data and
// its selection. The list's model must be a QStandardItemModel; for a list
// that no longer exists, or any other model, nothing happens. Build, call
// Sort once, let go. Window thread only.

#include <QPointer>
#include <QString>

class QAbstractItemView;

namespace velodar {

class CListSortHelper {
public:
    enum Kind { kSize = 1, kText = 2, kText2 = 3, kFloat = 4 };

    CListSortHelper(QAbstractItemView* list, int column);

    // Returns true when the rows were sorted.
    bool Sort(bool ascending, int kind);

    // The comparison of two column texts with sortValue = kind (ascending) or
    // -kind (descending); negative: text1's row comes first. Equal sizes give +1.
    static int Compare(const QString& text1, const QString& text2, int sortValue);

private:
    QPointer<QAbstractItemView> m_list;
    int m_column;
};

} // namespace velodar

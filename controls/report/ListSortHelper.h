#pragma once
// Sorts the rows of a report list by the text of one column: as sizes
// ("1,024", "N/A" counted as 99999999), as text without regard to letter
// case, or as decimal numbers. Every row moves whole, with all its data and
// its selection. The list's model must be a QStandardItemModel; for a list
// that no longer exists, or any other model, nothing happens. Build, call
// Sort once, let go. Window thread only.

#include <QPointer>
#include <QString>

#include <vector>

class QAbstractItemView;
class QStandardItem;
class QVariant;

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

    // The stable order of the texts by the comparison: rows count as equal
    // unless Compare puts each on its own side both ways round. Each text
    // is read as a number once, not once a comparison.
    static std::vector<int> Order(const std::vector<QString>& texts, int sortValue);

    // A cell's sort key for that kind, given to the item before its row
    // joins the model: a list whose column carries it sorts in the model's
    // own sort (one pass, no row touched); others still sort, at the cost
    // of writing a rank into every row first. The keys order as Compare
    // orders the texts.
    static int SortKeyRole(int kind);
    static QVariant SortKey(const QString& text, int kind);
    static void SetSortKey(QStandardItem& item, int kind);

private:
    QPointer<QAbstractItemView> m_list;
    int m_column;
};

} // namespace velodar

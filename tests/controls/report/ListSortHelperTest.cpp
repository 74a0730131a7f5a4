/*
 * Tests CListSortHelper three ways: its Compare on pairs of cell texts for each kind and
 * direction, its Order over a generated column against a stable reference sort built from Compare,
 * and its Sort on a QTreeView's QStandardItemModel. Sort must move whole rows, and the selection,
 * the current index and persistent indexes must follow their rows. Compare and Order take one
 * signed sort value, with the kind as its magnitude and the direction as its sign, while Sort
 * takes the direction and the kind apart. The fixture class gives a two-column model owned by its
 * view for the tests on row data.
 */
#include "controls/report/ListSortHelper.h"

#include <gtest/gtest.h>

#include <QStandardItemModel>
#include <QTreeView>

#include <QPersistentModelIndex>

#include <algorithm>
#include <memory>
#include <numeric>
#include <set>

namespace velodar {
namespace {

// One Compare call: the two cell texts, the signed sort value, and the result it must return.
struct CompareCase {
    const char* a;
    const char* b;
    int sortValue;
    int want;
};

TEST(ListSortHelperCompare, EveryKindInBothDirections) {
    // Kind 1 reads sizes with comma separators and ranks "N/A" between 99,999,998 and 100,000,000,
    // the same as 99,999,999, and equal sizes give +1 in either direction. Kind 2 ignores case,
    // kind 3 gives 0 where only the case differs, and kind 4 compares decimal values but puts
    // "2.0" after "2" ascending and before it descending. Kinds 7 and 0 always give 0.
    const CompareCase cases[] = {
        // sizes as text
        {"1,024", "1,023", 1, 1},
        {"1,023", "1,024", 1, -1},
        {"1,023", "1,024", -1, 1},
        {"1,024", "1,023", -1, -1},
        {"N/A", "99,999,998", 1, 1},
        {"N/A", "100,000,000", 1, -1},
        {"N/A", "99999999", 1, 1},  // equal sizes give +1
        {"5", "5", -1, 1},
        {"9,223,372,036,854,775,807", "-9,223,372,036,854,775,808", 1, 1}, // no overflow
        {"", "0", 1, 1},
        // text, letter case ignored
        {"abc", "ABD", 2, -1},
        {"abc", "ABD", -2, 1},
        {"ABC", "abc", 3, 0},
        {"나", "가", 3, 1},
        // decimal numbers
        {"1.5", "1.25", 4, 1},
        {"1.25", "1.5", 4, -1},
        {"2.0", "2", 4, 1},
        {"2.0", "2", -4, -1},
        {"-0.5", "0.1", -4, 1},
        // unknown kind
        {"a", "b", 7, 0},
        {"a", "b", 0, 0},
    };
    for (const CompareCase& c : cases)
        EXPECT_EQ(CListSortHelper::Compare(QString::fromUtf8(c.a), QString::fromUtf8(c.b), c.sortValue), c.want)
            << c.a << " vs " << c.b << " sort " << c.sortValue;
}

// The order as the comparison defines it: rows equal unless each comes
// first one way round and second the other, ties kept.
std::vector<int> ReferenceOrder(const std::vector<QString>& texts, int sortValue) {
    // Starts from the identity order 0..n-1, so the result lists original row numbers.
    std::vector<int> order(texts.size());
    std::iota(order.begin(), order.end(), 0);
    // Compare can return +1 both ways round, as for equal sizes, so a row goes first only when
    // both calls agree. This keeps the predicate a strict ordering for stable_sort, and tied rows
    // keep their input order.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return CListSortHelper::Compare(texts[a], texts[b], sortValue) < 0 &&
               CListSortHelper::Compare(texts[b], texts[a], sortValue) > 0;
    });
    return order;
}

// Texts of one column with ties, letter case, separators and "N/A".
std::vector<QString> MixedTexts(int kind) {
    std::vector<QString> texts;
    // 120 rows over only 23 distinct values of v force many ties.
    for (int i = 0; i < 120; ++i) {
        // v cycles through 0..22. For example, i = 5 gives 185 % 23 = 1.
        const int v = (i * 37) % 23;
        switch (kind) {
        case CListSortHelper::kSize:
            // Every 17th row is "N/A". Otherwise, for example, v = 3 and i = 4 give 3001, written
            // "3,001", and a one-digit number gets the comma appended after it.
            texts.push_back(i % 17 == 0 ? QStringLiteral("N/A") : QString::number(v * 1000 + i % 3).insert(1, ','));
            break;
        case CListSortHelper::kFloat:
            // A quarter-step value, with a trailing zero on every fifth row so that equal values
            // differ in text: i = 5 gives v = 1, so "0.25" plus "0" makes "0.250".
            texts.push_back(QString::number(v / 4.0) + (i % 5 == 0 ? QStringLiteral("0") : QString()));
            break;
        default: {
            // A Korean word, a letter from v % 7 and a digit from v % 3, uppercased on odd rows: i
            // = 1 gives v = 14, so "노래 a2" becomes "노래 A2".
            const QString word = QStringLiteral("노래 ") + QChar(u'a' + v % 7) + QString::number(v % 3);
            texts.push_back(i % 2 ? word.toUpper() : word);
            break;
        }
        }
    }
    return texts;
}

// Each kind both ways round: the order from the texts, and the model's own
// sort over keyed cells, are the order the comparison gives.
TEST(ListSortHelperOrder, EqualsTheComparisonForEveryKindAndDirection) {
    for (int kind : {int(CListSortHelper::kSize), int(CListSortHelper::kText), int(CListSortHelper::kText2),
                     int(CListSortHelper::kFloat)}) {
        const std::vector<QString> texts = MixedTexts(kind);
        for (bool ascending : {true, false}) {
            // Ascending uses the positive kind, descending its negation.
            const int sortValue = ascending ? kind : -kind;
            const std::vector<int> want = ReferenceOrder(texts, sortValue);
            EXPECT_EQ(CListSortHelper::Order(texts, sortValue), want) << "kind " << kind << " " << ascending;

            // The same texts in a real view. Column 0 holds each row's original number, so the
            // sorted order can be read back.
            QTreeView view;
            QStandardItemModel model(0, 2);
            view.setModel(&model);
            for (int r = 0; r < static_cast<int>(texts.size()); ++r) {
                auto* id = new QStandardItem(QString::number(r));
                auto* cell = new QStandardItem(texts[r]);
                // Gives the cell its sort key, so that the keyed path of Sort is the one checked
                // against Compare.
                CListSortHelper::SetSortKey(*cell, kind);
                model.appendRow({id, cell});
            }
            // Sort takes the direction and the positive kind separately and sorts on column 1.
            ASSERT_TRUE(CListSortHelper(&view, 1).Sort(ascending, kind));
            std::vector<int> got;
            for (int r = 0; r < model.rowCount(); ++r)
                got.push_back(model.item(r, 0)->text().toInt());
            EXPECT_EQ(got, want) << "keyed, kind " << kind << " " << ascending;
        }
    }
}

// A sort with many rows selected and the current row at the bottom: the
// same rows stay selected and current, and an index a page holds on a row
// still names that row; with keyed cells and without.
TEST(ListSortHelperSelection, ASortKeepsTheSelectionTheCurrentRowAndHeldIndexes) {
    // Runs once with plain text cells and once with keyed cells, because both paths must carry the
    // selection.
    for (bool keyed : {false, true}) {
        QTreeView view;
        QStandardItemModel model(0, 2);
        view.setModel(&model);
        view.setSelectionMode(QAbstractItemView::ExtendedSelection);
        view.setSelectionBehavior(QAbstractItemView::SelectRows);
        const int rows = 300;
        for (int r = 0; r < rows; ++r) {
            auto* id = new QStandardItem(QString::number(r));
            // Scatters sizes over 0..999 so that most rows move. For example, row 10 gets 79190 %
            // 1000 = 190.
            auto* size = new QStandardItem(QString::number((r * 7919) % 1000));
            if (keyed)
                CListSortHelper::SetSortKey(*size, CListSortHelper::kSize);
            model.appendRow({id, size});
        }
        QItemSelection chosen;
        std::set<QString> selected;
        // Selects every third row, 100 of the 300, across both columns. The set records them by id
        // so they can be found after the rows move.
        for (int r = 0; r < rows; r += 3) {
            chosen.select(model.index(r, 0), model.index(r, 1));
            selected.insert(model.item(r, 0)->text());
        }
        view.selectionModel()->select(chosen, QItemSelectionModel::ClearAndSelect);
        // Puts the current index on the last row's size cell without changing the selection.
        view.selectionModel()->setCurrentIndex(model.index(rows - 1, 1), QItemSelectionModel::NoUpdate);
        // A persistent index on row 10's id cell, like one a page keeps on a row.
        const QPersistentModelIndex held(model.index(10, 0));

        ASSERT_TRUE(CListSortHelper(&view, 1).Sort(false, CListSortHelper::kSize));

        std::set<QString> after;
        for (const QModelIndex& i : view.selectionModel()->selectedRows())
            after.insert(model.item(i.row(), 0)->text());
        EXPECT_EQ(after, selected) << "keyed " << keyed;
        // Checking the count as well rules out extra selected entries that the set of ids would
        // merge.
        EXPECT_EQ(view.selectionModel()->selectedRows().size(), static_cast<int>(selected.size()));
        const QModelIndex current = view.selectionModel()->currentIndex();
        ASSERT_TRUE(current.isValid());
        EXPECT_EQ(model.item(current.row(), 0)->text(), QString::number(rows - 1)) << "keyed " << keyed;
        EXPECT_EQ(current.column(), 1);
        ASSERT_TRUE(held.isValid()) << "keyed " << keyed;
        EXPECT_EQ(held.data().toString(), QStringLiteral("10"));
        EXPECT_NE(held.row(), 10) << "the held row moved with the sort";
        // The rows are in the order asked for.
        for (int r = 1; r < rows; ++r)
            EXPECT_GE(model.item(r - 1, 1)->text().toInt(), model.item(r, 1)->text().toInt());
    }
}

// Two columns, a name carrying an int in Qt::UserRole and a size, in a view that allows selecting
// many whole rows.
class ListSortHelperTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Parented to the view, so the model is freed when m_view is destroyed and not before.
        m_model = new QStandardItemModel(0, 2, &m_view);
        m_view.setModel(m_model);
        m_view.setSelectionMode(QAbstractItemView::ExtendedSelection);
        m_view.setSelectionBehavior(QAbstractItemView::SelectRows);
    }
    // Appends one row. The UserRole number lets a test confirm that each cell's own data moved
    // with its row.
    void Add(const QString& name, const QString& size, int data) {
        auto* a = new QStandardItem(name);
        a->setData(data, Qt::UserRole);
        m_model->appendRow({a, new QStandardItem(size)});
    }
    // Returns the texts of column c from top to bottom, so a whole order can be compared at once.
    QStringList Column(int c) const {
        QStringList out;
        for (int r = 0; r < m_model->rowCount(); ++r)
            out << m_model->item(r, c)->text();
        return out;
    }
    QTreeView m_view;
    QStandardItemModel* m_model = nullptr;
};

TEST_F(ListSortHelperTest, SortsSizesWholeRowsAndKeepsDataAndSelection) {
    Add(QStringLiteral("b"), QStringLiteral("1,024"), 11);
    Add(QStringLiteral("a"), QStringLiteral("N/A"), 12);
    Add(QStringLiteral("c"), QStringLiteral("1,023"), 13);
    Add(QStringLiteral("d"), QStringLiteral("7"), 14);
    // Selects row 0, the "b" row, across all its columns.
    m_view.selectionModel()->select(m_model->index(0, 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);

    {
        // The helper lives only in this block, so the checks after it show the new order stays
        // once the helper is gone.
        CListSortHelper sorter(&m_view, 1);
        ASSERT_TRUE(sorter.Sort(true, CListSortHelper::kSize));
    }
    // "N/A" ranks as 99,999,999, so ascending it comes after every other size here.
    EXPECT_EQ(Column(1), (QStringList{QStringLiteral("7"), QStringLiteral("1,023"), QStringLiteral("1,024"),
                                      QStringLiteral("N/A")}));
    EXPECT_EQ(Column(0), (QStringList{QStringLiteral("d"), QStringLiteral("c"), QStringLiteral("b"),
                                      QStringLiteral("a")}));
    // Every row's own data travelled with it.
    const int want[] = {14, 13, 11, 12};
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(m_model->item(r, 0)->data(Qt::UserRole).toInt(), want[r]);
    // The selected row "b" is still the selected one.
    auto rows = m_view.selectionModel()->selectedRows();
    ASSERT_EQ(rows.size(), 1);
    // Row "b" (1,024) moved from row 0 to row 2, and the selection moved with it.
    EXPECT_EQ(rows[0].row(), 2);

    CListSortHelper(&m_view, 1).Sort(false, CListSortHelper::kSize);
    EXPECT_EQ(Column(1), (QStringList{QStringLiteral("N/A"), QStringLiteral("1,024"), QStringLiteral("1,023"),
                                      QStringLiteral("7")}));
}

TEST_F(ListSortHelperTest, TextAndFloatDescendingWithTiesKeepOrder) {
    Add(QStringLiteral("Beta"), QStringLiteral("2.5"), 1);
    Add(QStringLiteral("alpha"), QStringLiteral("2.5"), 2);
    Add(QStringLiteral("GAMMA"), QStringLiteral("10"), 3);
    // The text kind ignores case, so "alpha" < "Beta" < "GAMMA".
    CListSortHelper(&m_view, 0).Sort(true, CListSortHelper::kText);
    EXPECT_EQ(Column(0), (QStringList{QStringLiteral("alpha"), QStringLiteral("Beta"), QStringLiteral("GAMMA")}));

    // Descending floats: the two equal values must neither crash the sort nor swap.
    CListSortHelper(&m_view, 1).Sort(false, CListSortHelper::kFloat);
    EXPECT_EQ(Column(1), (QStringList{QStringLiteral("10"), QStringLiteral("2.5"), QStringLiteral("2.5")}));
    // "alpha" stays before "Beta", keeping the order the text sort left for the two tied 2.5 rows.
    EXPECT_EQ(Column(0), (QStringList{QStringLiteral("GAMMA"), QStringLiteral("alpha"), QStringLiteral("Beta")}));
}

TEST_F(ListSortHelperTest, GoneListOrBadColumnSortsNothing) {
    Add(QStringLiteral("b"), QStringLiteral("2"), 1);
    Add(QStringLiteral("a"), QStringLiteral("1"), 2);
    // Column 5 is past the model's two columns.
    EXPECT_FALSE(CListSortHelper(&m_view, 5).Sort(true, CListSortHelper::kText));
    EXPECT_FALSE(CListSortHelper(nullptr, 0).Sort(true, CListSortHelper::kText));

    // A second view over the fixture's model, destroyed after the helper is made. The model
    // belongs to m_view, so it survives, and the helper must not sort through the dead view.
    auto view = std::make_unique<QTreeView>();
    view->setModel(m_model);
    CListSortHelper sorter(view.get(), 0);
    view.reset();
    EXPECT_FALSE(sorter.Sort(true, CListSortHelper::kText));
    // Neither failed call moved a row.
    EXPECT_EQ(Column(0), (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
}

} // namespace
} // namespace velodar

// The transfer table's update from each new copy, seen from a view: rows
// whose item left go, new items' rows come, moved rows move, the texts
// change in place; the view's selection and current row stay on their
// items and the table is never reset.

#include "ui/transfers/ClientTransferModel.h"

#include <gtest/gtest.h>

#include <QItemSelectionModel>
#include <QTreeView>

#include <set>
#include <string>
#include <vector>

using namespace velodar;

namespace {

// Column 0 holds the name and column 1 the status. Every row belongs to peer B.
CClientRow Row(const std::string& name, const std::string& status = "") {
    CClientRow row;
    row.peerId = "B";
    row.name = name;
    row.mode = 1;
    row.texts[0] = name;
    row.texts[1] = status;
    return row;
}

std::vector<CClientRow> Rows(const std::vector<std::string>& names, const std::string& status = "") {
    std::vector<CClientRow> rows;
    for (const std::string& name : names)
        rows.push_back(Row(name, status));
    return rows;
}

struct CCopyCase {
    const char* what;
    std::vector<std::string> next; // the new copy's items, in order
};

class ClientTransferModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        view.setModel(&model);
        view.setSelectionMode(QAbstractItemView::ExtendedSelection);
        view.setSelectionBehavior(QAbstractItemView::SelectRows);
    }
    std::string NameAt(int row) const {
        return model.index(row, 0).data(CClientTransferModel::NameRole).toString().toStdString();
    }
    std::vector<std::string> Shown() const {
        std::vector<std::string> names;
        for (int r = 0; r < model.rowCount(); ++r)
            names.push_back(NameAt(r));
        return names;
    }
    std::set<std::string> Selected() const {
        std::set<std::string> names;
        for (const QModelIndex& i : view.selectionModel()->selectedRows())
            names.insert(NameAt(i.row()));
        return names;
    }
    void Select(const std::vector<std::string>& names, const std::string& current) {
        QItemSelection chosen;
        for (int r = 0; r < model.rowCount(); ++r)
            for (const std::string& name : names)
                if (NameAt(r) == name)
                    chosen.select(model.index(r, 0), model.index(r, CLIENT_COLUMNS - 1));
        view.selectionModel()->select(chosen, QItemSelectionModel::ClearAndSelect);
        for (int r = 0; r < model.rowCount(); ++r)
            if (NameAt(r) == current)
                view.selectionModel()->setCurrentIndex(model.index(r, 2), QItemSelectionModel::NoUpdate);
    }

    QTreeView view;
    CClientTransferModel model;
};

TEST_F(ClientTransferModelTest, ARefreshInPlaceKeepsTheCurrentRowAndTheSelection) {
    const std::vector<std::string> first = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"};
    // Each case starts from the same ten rows with b, f and j selected and h current. Every row of
    // the new copy has "new text", so each row shows whether its texts changed in place.
    const CCopyCase cases[] = {
        {"texts only", first},
        {"one range gone", {"a", "b", "f", "g", "h", "i", "j"}},
        {"scattered rows gone (removal by state)", {"b", "d", "f", "h", "i", "j"}},
        {"new items at the end", {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"}},
        {"new items between", {"x", "a", "b", "c", "y", "d", "e", "f", "g", "h", "i", "j"}},
        {"rows moved", {"h", "a", "b", "c", "d", "e", "f", "g", "i", "j"}},
        {"gone, new and moved at once", {"z", "h", "j", "b", "d", "f", "w"}},
    };
    for (const CCopyCase& c : cases) {
        model.SetRows(Rows(first));
        Select({"b", "f", "j"}, "h");
        int resets = 0;
        // The connection captures a local counter, so it is cut before that counter goes out of
        // scope.
        const QMetaObject::Connection counting =
            QObject::connect(&model, &QAbstractItemModel::modelReset, [&resets] { ++resets; });

        model.SetRows(Rows(c.next, "new text"));

        QObject::disconnect(counting);
        EXPECT_EQ(resets, 0) << c.what;
        EXPECT_EQ(Shown(), c.next) << c.what;
        for (int r = 0; r < model.rowCount(); ++r)
            EXPECT_EQ(model.index(r, 1).data().toString(), QStringLiteral("new text")) << c.what << " row " << r;
        std::set<std::string> want;
        for (const std::string& name : c.next)
            if (name == "b" || name == "f" || name == "j")
                want.insert(name);
        EXPECT_EQ(Selected(), want) << c.what;
        const QModelIndex current = view.selectionModel()->currentIndex();
        ASSERT_TRUE(current.isValid()) << c.what;
        EXPECT_EQ(NameAt(current.row()), "h") << c.what;
        // The current index also keeps column 2, where Select placed it.
        EXPECT_EQ(current.column(), 2) << c.what;
    }
}

// Two rows of one item (a name queued twice) are told apart by their order.
TEST_F(ClientTransferModelTest, RowsOfOneKeyKeepTheirOrder) {
    // The two "same" rows differ only in their status, which shows which one ended up where.
    std::vector<CClientRow> rows = Rows({"a", "same", "same", "b"});
    rows[1].texts[1] = "first";
    rows[2].texts[1] = "second";
    model.SetRows(rows);
    Select({}, "b");
    rows.erase(rows.begin()); // "a" goes
    model.SetRows(rows);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"same", "same", "b"}));
    EXPECT_EQ(model.index(0, 1).data().toString(), QStringLiteral("first"));
    EXPECT_EQ(model.index(1, 1).data().toString(), QStringLiteral("second"));
    EXPECT_EQ(NameAt(view.selectionModel()->currentIndex().row()), "b");
    // An empty copy leaves no rows.
    model.SetRows({});
    EXPECT_EQ(model.rowCount(), 0);
}

} // namespace

namespace {

// Ranges of one row each at every step-th row from first, below n.
std::vector<CRowRange> EveryOther(int first, int n, int step) {
    std::vector<CRowRange> ranges;
    for (int r = first; r < n; r += step)
        ranges.push_back({r, 1});
    return ranges;
}

} // namespace

// Every other item gone and every other kept one changed (the finished
// half removed by state): the view sees one removal and one change, the
// rows that stay keep their order, their new texts, the selection and the
// current row.
TEST_F(ClientTransferModelTest, EditsAllOverTheListComeAsOneRemovalAndOneChange) {
    constexpr int kRows = 200;
    std::vector<std::string> names;
    for (int i = 0; i < kRows; ++i)
        names.push_back("f" + std::to_string(i));
    model.SetRows(Rows(names));
    // f1 and f151 are odd rows and will go, so only f0 and f4 should stay selected.
    Select({"f0", "f1", "f4", "f151"}, "f4");
    int removals = 0, changes = 0;
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [&] { ++removals; });
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [&] { ++changes; });

    std::vector<std::string> kept;
    std::vector<CClientRow> next;
    // The even items are kept. Kept row r is item 2r, which is marked changed when 2r is a
    // multiple of 4, that is, when r is even. Those rows are EveryOther(0, 100, 2).
    for (int i = 0; i < kRows; i += 2) {
        kept.push_back(names[static_cast<std::size_t>(i)]);
        next.push_back(Row(names[static_cast<std::size_t>(i)], i % 4 == 0 ? "changed" : ""));
    }
    CRowEdits edits;
    edits.removed = EveryOther(1, kRows, 2);
    edits.changed = EveryOther(0, kRows / 2, 2);
    // The keys are made from the new rows with ClientItemKey, which is how the table matches each
    // kept row to its old one.
    model.ApplyEdits(next, SnapshotRowKeys(next, [](const CClientRow& r) { return ClientItemKey(r); }), edits);

    EXPECT_EQ(Shown(), kept);
    // A hundred removal ranges come as a single rowsRemoved signal, and fifty change ranges as a
    // single dataChanged signal.
    EXPECT_EQ(removals, 1);
    EXPECT_EQ(changes, 1);
    for (int r = 0; r < model.rowCount(); ++r)
        EXPECT_EQ(model.index(r, 1).data().toString().toStdString(), r % 2 == 0 ? "changed" : "") << r;
    EXPECT_EQ(Selected(), (std::set<std::string>{"f0", "f4"}));
    EXPECT_EQ(NameAt(view.selectionModel()->currentIndex().row()), "f4");
    EXPECT_EQ(view.selectionModel()->currentIndex().column(), 2);
}

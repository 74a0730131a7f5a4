// The entry list's selection against a velodar-node peer: a header click
// sorts the rows and keeps the selection and the current row on their
// entries; a download of a selection queues exactly the selected files, in
// list order, in one request that reaches the queues off the window thread.

#include <QHeaderView>
#include <QItemSelectionModel>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "ExplorerFixture.h"
#include "controls/report/ListCtrlEx.h"
#include "controls/skin/SkinButton.h"
#include "engine/badword/BadWordDB.h"
#include "engine/transfer/TransferManager.h"
#include "support/ScopedBadWords.h"


using namespace velodar;

namespace {

constexpr int kFiles = 40;

class ExplorerSelectionTest : public test::ExplorerFixture {
protected:
    void SetUp() override {
        test::ExplorerFixture::SetUp();
        std::filesystem::create_directories(Share("B") / "many" / "inner");
        for (int i = 0; i < kFiles; ++i)
            std::ofstream(Share("B") / "many" / ("f" + std::to_string((i * 17) % kFiles) + ".bin"))
                << std::string(static_cast<std::size_t>(1 + (i * 7) % 13), 'x');
        BrowseB();
        Enter("s", "\\s");
        ASSERT_TRUE(Spin([&] { return RowOf("many") >= 0; }));
        Enter("many", "\\s\\many");
        ASSERT_TRUE(Spin([&] { return page->Presenter().List().rowCount() >= kFiles + 2; }));
    }
    std::string NameAt(int row) const { return page->Presenter().RowName(row); }
    // Selects these rows (and the current one) as a user's clicks would.
    void Select(const std::vector<int>& rows, int current) {
        QItemSelection chosen;
        CExplorerEntryModel& list = page->Presenter().List();
        for (int r : rows)
            chosen.select(list.index(r, 0), list.index(r, list.columnCount() - 1));
        page->List()->selectionModel()->select(chosen, QItemSelectionModel::ClearAndSelect);
        page->List()->selectionModel()->setCurrentIndex(list.index(current, 0), QItemSelectionModel::NoUpdate);
    }
    std::vector<std::string> SelectedInListOrder() const {
        std::vector<std::string> names;
        for (int row : page->SelectedRows())
            names.push_back(NameAt(row));
        return names;
    }
    static std::vector<std::string> QueuedNames() {
        std::vector<std::string> names;
        for (const auto& queue : g_TransferManager.Snapshot())
            for (const auto& item : queue.items)
                names.push_back(item.name);
        return names;
    }
};

TEST_F(ExplorerSelectionTest, ASortKeepsTheSelectionAndTheCurrentRow) {
    const int rows = page->Presenter().List().rowCount();
    std::vector<int> chosen;
    for (int r = 1; r < rows; r += 3)
        chosen.push_back(r);
    Select(chosen, rows - 1);
    std::vector<std::string> before = SelectedInListOrder();
    const std::set<std::string> selected(before.begin(), before.end());
    const std::string current = NameAt(rows - 1);

    for (int column : {2, 0, 1, 2}) {
        emit page->List()->header()->sectionClicked(column);
        const std::vector<std::string> after = SelectedInListOrder();
        EXPECT_EQ(std::set<std::string>(after.begin(), after.end()), selected) << "column " << column;
        EXPECT_EQ(after.size(), selected.size()) << "column " << column;
        const QModelIndex now = page->List()->selectionModel()->currentIndex();
        ASSERT_TRUE(now.isValid());
        EXPECT_EQ(NameAt(now.row()), current) << "column " << column;
    }
    // The last click sorted by size: the rows are in that order.
    const bool ascending = CExplorerPresenter::SortFlag(2);
    for (int r = 1; r < rows; ++r) {
        const auto a = page->Presenter().RowSize(r - 1), b = page->Presenter().RowSize(r);
        EXPECT_TRUE(ascending ? a <= b : a >= b) << r;
    }
}

TEST_F(ExplorerSelectionTest, TheQueuedRowsAreTheSelectedFilesInListOrder) {
    emit page->List()->header()->sectionClicked(2); // by size: the list order is not the peer's
    const int rows = page->Presenter().List().rowCount();
    std::vector<int> chosen;
    for (int r = 0; r < rows; r += 2)
        chosen.push_back(r); // folder rows among them are skipped
    Select(chosen, 0);
    std::vector<std::string> want;
    for (int row : page->SelectedRows())
        if (!page->Presenter().RowIsFolder(row))
            want.push_back(NameAt(row));
    ASSERT_GT(want.size(), 10u);

    page->ToolButton(1)->click(); // "다운로드"
    ASSERT_TRUE(Spin([&] { return QueuedNames().size() >= want.size(); })) << QueuedNames().size();
    EXPECT_EQ(QueuedNames(), want);
    // My transfers once the files were queued.
    EXPECT_TRUE(Spin([&] { return window->CurrentPage() == 4; }));
}

// The check of the names runs with the queueing, off the window thread:
// the files before the first harmful name are queued, that name is logged,
// the rest are dropped.
TEST_F(ExplorerSelectionTest, AHarmfulNameStopsTheQueueingOfTheRest) {
    const test::CScopedBadWords words("f7");
    ASSERT_TRUE(words.IsOpen());

    const int rows = page->Presenter().List().rowCount();
    std::vector<int> all;
    for (int r = 0; r < rows; ++r)
        all.push_back(r);
    Select(all, 0);
    std::vector<std::string> want;
    for (int row : page->SelectedRows()) {
        if (page->Presenter().RowIsFolder(row))
            continue;
        if (NameAt(row) == "f7.bin")
            break;
        want.push_back(NameAt(row));
    }
    ASSERT_FALSE(want.empty()) << "the harmful file is not the first";
    ASSERT_LT(want.size(), static_cast<std::size_t>(kFiles));

    page->ToolButton(1)->click();
    ASSERT_TRUE(Spin([&] { return LogHas(HarmfulNameLog("f7.bin")); })) << LogText();
    ASSERT_TRUE(Spin([&] { return core->Commands().Pending() == 0; }));
    EXPECT_EQ(QueuedNames(), want);
}

} // namespace

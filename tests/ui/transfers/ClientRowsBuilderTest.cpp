// The rows built away from the window: each build's edit script, applied to
// a table under a view, gives exactly the new rows with the selection and
// the current row on their items, by range removals and insertions (never
// a reset or a move); only items whose copy changed are new texts; the
// builder's choice of peer; and the feed's thread on real queues.

#include "ui/transfers/ClientRowFeed.h"
#include "ui/transfers/ClientTransferModel.h"

#include <gtest/gtest.h>

#include <QItemSelectionModel>
#include <QTreeView>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "engine/transfer/TransferFixture.h"
#include "engine/transfer/TransferListStore.h"

using namespace velodar;

namespace {

using CQueues = std::vector<CTransferManager::CQueueView>;

// The item is a download of size 1000 whose run bytes and total bytes are equal, so the amount
// column depends on one value. It is cancelled by default, so it never counts as the running item.
CTransferSession::CItemView Item(const std::string& name, int state = TRANSFER_CANCELLED, std::int64_t bytes = 0) {
    CTransferSession::CItemView v;
    v.name = name;
    v.mode = TRANSFER_DOWNLOAD;
    v.state = state;
    v.size = 1000;
    v.bytesThisRun = bytes;
    v.bytes = bytes;
    return v;
}

// These are items that differ only by name, for tests where only the order and the set of rows
// matter.
std::vector<CTransferSession::CItemView> Items(const std::vector<std::string>& names) {
    std::vector<CTransferSession::CItemView> items;
    for (const std::string& name : names)
        items.push_back(Item(name));
    return items;
}

// Counts what the table tells its views while it lives.
struct CSignals {
    // Qt reports an inclusive first and last row, and each is recorded as a first row and a count.
    // For example, removing rows 2 to 4 is stored as {2, 3}. A dataChanged signal adds the number
    // of rows it spans.
    explicit CSignals(QAbstractItemModel& model) {
        links = {
            QObject::connect(&model, &QAbstractItemModel::rowsRemoved,
                             [this](const QModelIndex&, int a, int b) { removed.push_back({a, b - a + 1}); }),
            QObject::connect(&model, &QAbstractItemModel::rowsInserted,
                             [this](const QModelIndex&, int a, int b) { inserted.push_back({a, b - a + 1}); }),
            QObject::connect(&model, &QAbstractItemModel::modelReset, [this] { ++resets; }),
            QObject::connect(&model, &QAbstractItemModel::layoutChanged, [this] { ++layouts; }),
            QObject::connect(&model, &QAbstractItemModel::dataChanged,
                             [this](const QModelIndex& a, const QModelIndex& b) { changed += b.row() - a.row() + 1; }),
        };
    }
    // The lambdas capture this, so the connections are cut before the object dies. Copying is
    // deleted because a copy's links would still write into the original.
    ~CSignals() {
        for (const QMetaObject::Connection& link : links)
            QObject::disconnect(link);
    }
    CSignals(const CSignals&) = delete;
    CSignals& operator=(const CSignals&) = delete;
    std::vector<QMetaObject::Connection> links;
    std::vector<CRowRange> removed, inserted;
    int resets = 0, layouts = 0, changed = 0;
};

class ClientRowsBuilderTest : public ::testing::Test {
protected:
    void SetUp() override {
        view.setModel(&model);
        // Extended row selection lets Select choose several whole rows, as a user can.
        view.setSelectionMode(QAbstractItemView::ExtendedSelection);
        view.setSelectionBehavior(QAbstractItemView::SelectRows);
    }
    // The edits are applied to the table the same way the window applies them. The builder
    // remembers its last build, so each Show's edits are relative to what the previous Show put in
    // the table.
    CClientRowsUpdate Show(const CQueues& queues, const CClientRowsRequest& request = {}) {
        CClientRowsUpdate u = builder.Build(queues, request);
        model.ApplyEdits(*u.rows, *u.keys, u.edits);
        return u;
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
    // Whole rows are selected across every column. The current index is set on column 2 with
    // NoUpdate, so moving it does not change the selection.
    void Select(const std::set<std::string>& names, const std::string& current) {
        QItemSelection chosen;
        for (int r = 0; r < model.rowCount(); ++r)
            if (names.count(NameAt(r)))
                chosen.select(model.index(r, 0), model.index(r, CLIENT_COLUMNS - 1));
        view.selectionModel()->select(chosen, QItemSelectionModel::ClearAndSelect);
        for (int r = 0; r < model.rowCount(); ++r)
            if (NameAt(r) == current)
                view.selectionModel()->setCurrentIndex(model.index(r, 2), QItemSelectionModel::NoUpdate);
    }

    CClientRowsBuilder builder;
    QTreeView view;
    CClientTransferModel model;
};

// Removals are numbered in the first rows and insertions in the new rows. In "gone and new
// between", c (row 2) and f and g (rows 5 and 6) go, while x, y and z, and w land at new rows 0, 3
// and 4, and 10. With j moved to the front, every row is listed as gone and every row as new,
// never as a move.
TEST_F(ClientRowsBuilderTest, EditsBringTheTableToTheNewRowsByRangesKeepingSelectionAndCurrentRow) {
    const std::vector<std::string> first = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"};
    const struct {
        const char* what;
        std::vector<std::string> next;
        std::vector<CRowRange> removed; // in the first rows' numbering
        std::vector<CRowRange> inserted;
    } cases[] = {
        {"nothing changed", first, {}, {}},
        {"one range gone", {"a", "b", "f", "g", "h", "i", "j"}, {{2, 3}}, {}},
        {"every other row gone (removal by state)", {"b", "d", "f", "h", "j"},
         {{0, 1}, {2, 1}, {4, 1}, {6, 1}, {8, 1}}, {}},
        {"new items at the end", {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"}, {}, {{10, 2}}},
        {"gone and new between", {"x", "a", "b", "y", "z", "d", "e", "h", "i", "j", "w"},
         {{2, 1}, {5, 2}}, {{0, 1}, {3, 2}, {10, 1}}},
        {"all gone", {}, {{0, 10}}, {}},
        {"order changed: all go, all come", {"j", "a", "b", "c", "d", "e", "f", "g", "h", "i"},
         {{0, 10}}, {{0, 10}}},
    };
    for (const auto& c : cases) {
        // A fresh builder and an empty table make every case's edits relative to the same first
        // build of the ten rows.
        builder = CClientRowsBuilder();
        model.SetRows({});
        Show({{"B", Items(first)}});
        ASSERT_EQ(Shown(), first) << c.what;
        // The selection is made before the signals are counted, so only the second build's signals
        // are seen.
        Select({"b", "f", "j"}, "h");
        CSignals seen(model);

        const CClientRowsUpdate u = Show({{"B", Items(c.next)}});

        EXPECT_EQ(u.edits.removed, c.removed) << c.what;
        EXPECT_EQ(u.edits.inserted, c.inserted) << c.what;
        EXPECT_TRUE(u.edits.changed.empty()) << c.what << ": no kept item changed";
        // Only the number of removal signals is compared, because the positions Qt reports depend
        // on the order in which the table applies the ranges.
        EXPECT_EQ(seen.removed.size(), c.removed.size()) << c.what << ": one removal a range";
        EXPECT_EQ(seen.inserted, c.inserted) << c.what;
        EXPECT_EQ(seen.resets, 0) << c.what;
        EXPECT_EQ(seen.layouts, 0) << c.what;
        EXPECT_EQ(Shown(), c.next) << c.what;
        ASSERT_EQ(model.Rows().size(), u.rows->size()) << c.what;
        for (std::size_t r = 0; r < u.rows->size(); ++r)
            EXPECT_EQ(model.Rows()[r].texts, (*u.rows)[r].texts) << c.what << " row " << r;
        std::set<std::string> want;
        for (const std::string& name : c.next)
            if (name == "b" || name == "f" || name == "j")
                want.insert(name);
        // Rows that went and came again (the order changed) are new rows.
        const bool renewed = c.removed.size() == 1 && c.inserted.size() == 1 && c.removed[0].count == 10;
        // When every row went and came again, the rows are new, so the old selection is not
        // expected on them.
        if (!renewed) {
            EXPECT_EQ(Selected(), want) << c.what;
        }
        const QModelIndex current = view.selectionModel()->currentIndex();
        // The current row is checked only when h survives as the same row, and not when it came
        // back as a new row.
        const bool hKept = std::find(c.next.begin(), c.next.end(), "h") != c.next.end() && !renewed;
        if (hKept) {
            ASSERT_TRUE(current.isValid()) << c.what;
            EXPECT_EQ(NameAt(current.row()), "h") << c.what;
        }
    }
}

// A tick finds the running item moved on and another finished: only those
// two rows are new texts and only they change; a copy with nothing new
// changes nothing.
TEST_F(ClientRowsBuilderTest, OnlyItemsWhoseCopyChangedAreFormattedAgain) {
    std::vector<CTransferSession::CItemView> items;
    for (int i = 0; i < 200; ++i)
        items.push_back(Item("f" + std::to_string(i), i == 0 ? TRANSFER_ACTIVE : TRANSFER_QUEUED));
    // The start and refresh times give the running row its timing texts from the start.
    items[0].startTime = 100;
    items[0].lastRefreshTime = 110;
    Show({{"B", items}});
    Select({"f5"}, "f150");

    // This tick moves f0 on by 4096 bytes and a second, and finishes f150. Every other copy is the
    // same as before.
    items[0].bytesThisRun = items[0].bytes = 4096;
    items[0].lastRefreshTime = 111;
    items[150].state = TRANSFER_DONE;
    CSignals seen(model);
    const CClientRowsUpdate u = Show({{"B", items}});
    // The two changed rows are not adjacent, so they stay two ranges of one row each, and the view
    // sees exactly two changed rows.
    EXPECT_EQ(u.edits.changed, (std::vector<CRowRange>{{0, 1}, {150, 1}}));
    EXPECT_EQ(seen.changed, 2);
    EXPECT_TRUE(seen.removed.empty() && seen.inserted.empty());
    // The amount text is grouped by thousands.
    EXPECT_EQ(model.index(0, CLIENT_COL_AMOUNT).data().toString(), QStringLiteral("4,096"));
    EXPECT_EQ(model.index(150, CLIENT_COL_STATE).data().toString(),
              QString::fromUtf8(TransferStateText(TRANSFER_DONE)));
    // The changed rows keep the user's selection and current row, which shows that a change is
    // applied in place.
    EXPECT_EQ(Selected(), (std::set<std::string>{"f5"}));
    EXPECT_EQ(NameAt(view.selectionModel()->currentIndex().row()), "f150");

    // The first running item alone shows the time left: when it finishes,
    // the next running one becomes the active row and is formatted again.
    items[0].state = TRANSFER_DONE;
    items[1].state = TRANSFER_ACTIVE;
    // Rows 0 and 1 both change and are adjacent, so they merge into one range {0, 2}.
    EXPECT_EQ(Show({{"B", items}}).edits.changed, (std::vector<CRowRange>{{0, 2}}));

    // The same copy built again yields no changed range and no signal.
    CSignals none(model);
    EXPECT_TRUE(Show({{"B", items}}).edits.changed.empty());
    EXPECT_EQ(none.changed, 0);
}

// The steps run in order on one builder, and each step depends on the ones before it. A request
// holds a peer, a tick flag and a choice number. Step 3 repeats choice 1 with no peer and keeps
// eve. Step 4's longer bob queue wins over eve's request. Step 5 brings the new zed forward over
// bob. Step 6 is a newer choice, number 2, for bob. Once bob's queue is gone, no peer is selected,
// and "ev" does not match eve.
TEST_F(ClientRowsBuilderTest, TheBuilderChoosesThePeer) {
    const CQueues two = {{"bob", Items({"a"})}, {"eve", Items({"b"})}};
    const struct {
        const char* what;
        CQueues queues;
        CClientRowsRequest request;
        std::string selected;
    } steps[] = {
        {"the first copy selects the first peer", two, {"", false, 0}, "bob"},
        {"the user chose eve", two, {"eve", false, 1}, "eve"},
        {"a request made before that build was shown does not undo it", two, {"", false, 1}, "eve"},
        {"a peer whose queue grew comes forward", {{"bob", Items({"a", "c"})}, {"eve", Items({"b"})}},
         {"eve", false, 1}, "bob"},
        {"a new peer comes forward", {{"bob", Items({"a", "c"})}, {"eve", Items({"b"})}, {"zed", Items({"d"})}},
         {"bob", true, 1}, "zed"},
        {"the user chose bob", {{"bob", Items({"a", "c"})}, {"eve", Items({"b"})}, {"zed", Items({"d"})}},
         {"bob", false, 2}, "bob"},
        {"the selected peer's queue went", {{"eve", Items({"b"})}, {"zed", Items({"d"})}}, {"bob", false, 2}, ""},
        {"a name is no prefix", {{"eve", Items({"b"})}, {"zed", Items({"d"})}}, {"ev", false, 3}, ""},
    };
    for (const auto& s : steps) {
        const CClientRowsUpdate u = builder.Build(s.queues, s.request);
        EXPECT_EQ(u.selected, s.selected) << s.what;
        // Every row belongs to the selected peer, so no selected peer means no rows.
        for (const CClientRow& row : *u.rows)
            EXPECT_EQ(row.peerId, s.selected) << s.what;
        EXPECT_EQ(u.rows->empty(), s.selected.empty()) << s.what;
        // Each build is numbered one past the build its edits start from.
        EXPECT_EQ(u.serial, u.base + 1) << s.what;
    }
}

// While the start-up restore brings the rows in batch by batch, the first
// peer stays selected (it may come only with a later batch) and the rows
// grow by insertions at their end; the user's choice and a request's growth
// after the restore count again.
TEST_F(ClientRowsBuilderTest, RestoredBatchesBringNoPeerForward) {
    const struct {
        const char* what;
        CQueues queues;
        CClientRowsRequest request;
        bool restored;
        std::string selected;
    } steps[] = {
        {"before the first batch", {}, {"", false, 0}, false, ""},
        {"a timer's copy before the first batch", {}, {"", true, 0}, false, ""},
        {"the first batch selects the first peer", {{"bob", Items({"a"})}, {"eve", Items({"b"})}}, {"", false, 0},
         true, "bob"},
        {"a timer's copy between batches", {{"bob", Items({"a"})}, {"eve", Items({"b"})}}, {"", true, 0}, false,
         "bob"},
        {"a later batch grows eve and brings zed", {{"bob", Items({"a", "c"})}, {"eve", Items({"b", "d"})},
                                                    {"zed", Items({"e"})}}, {"", true, 0}, true, "bob"},
        {"the user chose eve", {{"bob", Items({"a", "c"})}, {"eve", Items({"b", "d"})}, {"zed", Items({"e"})}},
         {"eve", false, 1}, false, "eve"},
        {"the last batch grows zed", {{"bob", Items({"a", "c"})}, {"eve", Items({"b", "d"})},
                                      {"zed", Items({"e", "f"})}}, {"eve", false, 1}, true, "eve"},
        {"a request grows zed", {{"bob", Items({"a", "c"})}, {"eve", Items({"b", "d"})},
                                 {"zed", Items({"e", "f", "g"})}}, {"eve", false, 1}, false, "zed"},
    };
    for (const auto& s : steps) {
        // The third argument marks a copy made by the restore. A timer's copy between batches
        // passes false and still keeps bob. After the restore, the user's eve holds through the
        // last batch, but a request that grows zed brings zed forward.
        const CClientRowsUpdate u = builder.Build(s.queues, s.request, s.restored);
        EXPECT_EQ(u.selected, s.selected) << s.what;
        for (const CClientRow& row : *u.rows)
            EXPECT_EQ(row.peerId, s.selected) << s.what;
    }

    // bob's rows as the batches bring them: each batch an insertion at the end.
    CClientRowsBuilder rows;
    model.SetRows({});
    CQueues queues = {{"bob", {}}};
    for (int batch = 0; batch < 3; ++batch) {
        for (int i = 0; i < 4; ++i)
            queues[0].items.push_back(Item("r" + std::to_string(batch * 4 + i)));
        CSignals seen(model);
        const CClientRowsUpdate u = rows.Build(queues, {}, true);
        model.ApplyEdits(*u.rows, *u.keys, u.edits);
        EXPECT_EQ(u.selected, "bob");
        // Each batch adds four items after the ones already shown. For example, batch 2 inserts
        // {8, 4} and leaves 12 rows.
        EXPECT_EQ(seen.inserted, (std::vector<CRowRange>{{batch * 4, 4}})) << batch;
        EXPECT_EQ(seen.resets, 0);
        EXPECT_EQ(model.rowCount(), (batch + 1) * 4);
    }
    EXPECT_EQ(Shown().back(), "r11");
}

// The feed on real queues restored from "rtfl.db": builds are made and
// delivered on its own thread, a request waiting for the queues takes the
// later requests into it, and a tick gives the running item its look.
class ClientRowFeedTest : public test::TransferFixture {
protected:
    void TearDown() override {
        // The queues are global, so they are cleared before the next test restores its own.
        g_TransferManager.Clear();
        test::TransferFixture::TearDown();
    }
    // Waits for the next delivery.
    std::optional<CClientRowsUpdate> Next(int ms = 5000) {
        // The wait gives up after ms milliseconds with nullopt, which lets a test check that no
        // further build arrives. Deliveries are taken oldest first.
        std::unique_lock lock(m_lock);
        if (!m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return !m_delivered.empty(); }))
            return std::nullopt;
        CClientRowsUpdate u = std::move(m_delivered.front());
        m_delivered.erase(m_delivered.begin());
        return u;
    }
    void Deliver(CClientRowsUpdate u) {
        {
            std::lock_guard lock(m_lock);
            threads.insert(std::this_thread::get_id());
            m_delivered.push_back(std::move(u));
        }
        m_wake.notify_all();
    }

    std::set<std::thread::id> threads;

private:
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::vector<CClientRowsUpdate> m_delivered;
};

TEST_F(ClientRowFeedTest, BuildsComeFromTheFeedsThreadAndWaitingRequestsMerge) {
    // Bob gets 50 cancelled downloads and eve gets one finished one. Each insert must report 1
    // before the queues are restored from the database.
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(InsertTransfer("bob", "f" + std::to_string(i), "\\s", 100, 0, 0, TRANSFER_DOWNLOAD,
                                 TRANSFER_CANCELLED, ""),
                  1);
    ASSERT_EQ(InsertTransfer("eve", "e.bin", "\\s", 100, 0, 0, TRANSFER_DOWNLOAD, TRANSFER_DONE, ""), 1);
    g_TransferManager.RestoreQueues();
    {
        // The manager's lock is taken before the queue's lock. This marks f3 as bob's running
        // item, started at time 1.
        std::lock_guard lock(g_TransferManager.Mutex());
        CTransferSession* queue = nullptr;
        CTransferItem* item = nullptr;
        ASSERT_TRUE(g_TransferManager.FindPeerItem("bob", "f3", &queue, &item));
        std::lock_guard queueLock(queue->Mutex());
        item->state = TRANSFER_ACTIVE;
        item->startTime = 1;
    }

    CClientRowSource source;
    {
        // The feed lives only in this scope, so it is gone before the test uses the shared source
        // directly at the end.
        CClientRowFeed feed(source, [this](CClientRowsUpdate u) { Deliver(std::move(u)); });
        feed.Request({});
        const auto first = Next();
        ASSERT_TRUE(first.has_value());
        EXPECT_EQ(first->peers, (std::vector<std::string>{"bob", "eve"}));
        EXPECT_EQ(first->selected, "bob");
        ASSERT_EQ(first->rows->size(), 50u);
        EXPECT_EQ(first->edits.inserted, (std::vector<CRowRange>{{0, 50}}));
        // Deliver records only the threads that called it, so the test thread must not be among
        // them.
        EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u) << "built on the feed's thread";

        // While a command holds the queues, the requests wait and merge: one
        // build follows, for the later choice, with the tick asked before.
        std::unique_lock held(g_TransferManager.Mutex());
        feed.Request({"bob", true, 0});
        // The pause gives the feed time to take the first request and block on the lock.
        std::this_thread::sleep_for(std::chrono::milliseconds(50)); // the feed waits for the queues
        feed.Request({"eve", false, 1});
        feed.Request({"eve", false, 1});
        held.unlock();
        std::optional<CClientRowsUpdate> later = Next();
        ASSERT_TRUE(later.has_value());
        // The first of the three may have been taken before the hold.
        if (later->choice == 0)
            later = Next();
        ASSERT_TRUE(later.has_value());
        EXPECT_EQ(later->selected, "eve");
        ASSERT_EQ(later->rows->size(), 1u);
        EXPECT_EQ((*later->rows)[0].name, "e.bin");
        // Within 300 ms, nothing more may arrive after the merged build for eve.
        EXPECT_FALSE(Next(300).has_value()) << "the waiting requests made one build";

        // A tick on bob: the running item's refresh time becomes now.
        feed.Request({"bob", true, 2});
        const auto ticked = Next();
        ASSERT_TRUE(ticked.has_value());
        // Row 3 is f3, the item marked as running earlier.
        EXPECT_EQ((*ticked->rows)[3].state, TRANSFER_ACTIVE);
        std::uint32_t looked = 0;
        for (const auto& q : g_TransferManager.Snapshot())
            for (const auto& item : q.items)
                if (item.name == "f3")
                    looked = item.lastRefreshTime;
        // The item started at time 1, and the tick must have written a later refresh time.
        EXPECT_GT(looked, 1u) << "the tick gave the running item its look";
        // Going from eve's one row to bob's fifty, the one row goes and all fifty rows come.
        EXPECT_EQ(ticked->edits.removed, (std::vector<CRowRange>{{0, 1}}));
        EXPECT_EQ(ticked->edits.inserted, (std::vector<CRowRange>{{0, 50}}));
    }
    // The window's own copy shares the builder: it continues the chain.
    const auto now = source.TryBuild({"bob", false, 2});
    ASSERT_TRUE(now.has_value());
    EXPECT_TRUE(now->edits.removed.empty() && now->edits.inserted.empty());
    EXPECT_EQ(now->rows->size(), 50u);
}

} // namespace

// The window thread under large lists: each case drives the real pages and
// presenters of the program in a running event loop (offscreen) on real
// engine objects, and prints the longest stall of the window thread (the
// largest gap between two turns of a 2 ms probe timer, less its period) and
// the total time of the case. The browsed peer is a velodar-node serving a
// folder of 10,000 files; the transfers go to the real queues and "rtfl.db";
// the search answers, the server list and the served transfers enter
// through the engine's own objects (the window bridge, the server list, the
// served-transfer list) as their threads would fill them.
//
// Nothing here fails on a figure: the figures are printed and read.

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHeaderView>
#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QTimer>

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "../../tests/ui/explorer/ExplorerFixture.h"
#include "app/AppCore.h"
#include "controls/report/ListCtrlEx.h"
#include "controls/skin/SkinButton.h"
#include "engine/core/Globals.h"
#include "engine/transfer/TransferSession.h"
#include "engine/fileserver/ServedTransferList.h"
#include "engine/peer/PeerSystemTime.h"
#include "engine/serverlist/ServerList.h"
#include "engine/transfer/TransferItem.h"
#include "engine/transfer/TransferListStore.h"
#include "engine/transfer/TransferManager.h"
#include "engine/util/TextFormat.h"
#include "engine/store/SettingsCopies.h"
#include "engine/core/EngineTiming.h"
#include "ui/pages/ServerOpPage.h"
#include "ui/search/SearchPage.h"
#include "ui/servers/ServerListPage.h"
#include "ui/transfers/ClientTransferPage.h"

using namespace velodar;
namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 10000;
// The peer sums up a folder of at most this many files; a larger one it
// refuses, and the folder dialog shows the refusal.
constexpr int kFolderFiles = 2000;
constexpr int kSearchHits = 5000;
constexpr int kServers = 6000;
constexpr int kServed = 200;
constexpr int kProbeMs = 2;

// The largest gap between two turns of the event loop while it runs.
class CStallProbe {
public:
    CStallProbe() {
        m_timer.setInterval(kProbeMs);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Turn(); });
    }
    void Start() {
        m_longest = 0;
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    // A turn made by hand (before and after a call that runs on this thread).
    void Turn() {
        const qint64 now = m_clock.nsecsElapsed();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }
    void Stop() {
        Turn();
        m_timer.stop();
    }
    double LongestMs() const { return std::max<double>(0.0, m_longest / 1e6 - kProbeMs); }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

// Runs the event loop until done() holds or the bound passes.
bool RunUntil(const std::function<bool()>& done, int boundMs) {
    if (done())
        return true;
    QEventLoop loop;
    QTimer check;
    check.setInterval(1);
    // What ended the loop counts: a second look may find the queues held
    // by a copy and read as not done.
    bool seen = false;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (done()) {
            seen = true;
            loop.quit();
        }
    });
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
    check.start();
    bound.start(boundMs);
    loop.exec();
    return seen || done();
}

struct CCaseFigures {
    std::string name;
    double longestMs = 0;
    double totalMs = 0;
    bool finished = false;
};

std::vector<CCaseFigures>& Figures() {
    static std::vector<CCaseFigures> figures;
    return figures;
}

// One case: the action runs from inside the loop (as a click would), then
// the loop runs until done().
void Measure(const std::string& name, const std::function<void()>& action, const std::function<bool()>& done,
             int boundMs = 300000) {
    CStallProbe probe;
    QElapsedTimer total;
    probe.Start();
    total.start();
    QTimer::singleShot(0, [&] {
        probe.Turn();
        action();
    });
    bool started = false;
    QTimer::singleShot(0, [&] { started = true; });
    RunUntil([&] { return started; }, boundMs);
    const bool finished = RunUntil(done, boundMs);
    probe.Stop();
    CCaseFigures f{name, probe.LongestMs(), static_cast<double>(total.nsecsElapsed()) / 1e6, finished};
    Figures().push_back(f);
    std::printf("%-58s longest stall %9.1f ms   total %10.1f ms%s\n", name.c_str(), f.longestMs, f.totalMs,
                finished ? "" : "   (NOT FINISHED)");
    std::fflush(stdout);
}

// A page brought forward paints and lays out once; the cases measure what
// follows, so the first showing is let pass outside them.
void ShowPage(CMainDlg& window, int page) {
    window.SelectPage(page);
    QElapsedTimer settle;
    settle.start();
    RunUntil([&] { return settle.elapsed() > 300; }, 1000);
}

// Sorts by each column with the current row at the bottom of the list.
void MeasureSorts(const std::string& label, QAbstractItemView& list, std::initializer_list<int> columns,
                  const std::function<void(int)>& sort) {
    for (int column : columns) {
        QAbstractItemModel& model = *list.model();
        list.selectionModel()->setCurrentIndex(model.index(model.rowCount() - 1, 0),
                                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        bool sorted = false;
        Measure(
            label + std::to_string(column),
            [&] {
                sort(column);
                sorted = true;
            },
            [&] { return sorted; });
    }
}

// The queued items (with that name prefix); -1 while a command holds the
// queues, since the probe must not make the window wait either.
int QueuedItems(const std::string& prefix = "") {
    const auto copy = g_TransferManager.TrySnapshot();
    if (!copy)
        return -1;
    int n = 0;
    for (const auto& queue : *copy)
        for (const auto& item : queue.items)
            n += prefix.empty() || item.name.rfind(prefix, 0) == 0;
    return n;
}

class WindowStallBench : public test::ExplorerFixture {
protected:
    void SetUp() override {
        const fs::path big = Share("B") / "big";
        fs::create_directories(big);
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (int i = 0; test == "Explorer" && i < kFiles; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "track-%05d-%c.mp3", (i * 7919) % kFiles, 'a' + i % 26);
            std::ofstream(big / name) << std::string(static_cast<std::size_t>(1 + i % 97), 'x');
        }
        const fs::path mid = Share("B") / "mid";
        fs::create_directories(mid);
        for (int i = 0; test == "Explorer" && i < kFolderFiles; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "tune-%05d.mp3", (i * 7919) % kFolderFiles);
            std::ofstream(mid / name) << std::string(static_cast<std::size_t>(1 + i % 89), 'y');
        }
        test::ExplorerFixture::SetUp();
        servers = new CServerListDlg(*window);
        window->SetPage(1, servers);
        search = new CFindFileDlg(*window);
        window->SetPage(2, search);
        transfers = new CClientTransferTabDlg(*window);
        window->SetPage(4, transfers);
        served = new CTransferTabDlg(*window);
        window->SetPage(5, served);
        window->resize(1000, 700);
    }

    CListCtrlEx* List() const { return page->List(); }
    int ListRows() const { return page->Presenter().List().rowCount(); }

    CServerListDlg* servers = nullptr;
    CFindFileDlg* search = nullptr;
    CClientTransferTabDlg* transfers = nullptr;
    CTransferTabDlg* served = nullptr;
};

TEST_F(WindowStallBench, Explorer) {
    BrowseB();
    Enter("s", "\\s");
    ASSERT_TRUE(Spin([&] { return RowOf("big") >= 0; }));

    // Listing a folder of 10,000 files.
    Measure(
        "explorer: list 10,000 entries",
        [&] { emit List()->doubleClicked(page->Presenter().List().index(RowOf("big"), 0)); },
        [&] { return page->Presenter().CurrentPath() == "\\s\\big" && ListRows() >= kFiles + 1; });

    // Sorting by each column with the current row at the bottom.
    for (int column = 0; column < 3; ++column) {
        const int last = ListRows() - 1;
        List()->selectionModel()->setCurrentIndex(page->Presenter().List().index(last, 0),
                                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        bool sorted = false;
        Measure(
            "explorer: sort column " + std::to_string(column) + ", current row at the bottom",
            [&] {
                emit List()->header()->sectionClicked(column);
                sorted = true;
            },
            [&] { return sorted; });
    }

    // Select all and download.
    bool clicked = false;
    Measure(
        "explorer: select all 10,000 (Ctrl+A)",
        [&] {
            List()->selectAll();
            clicked = true;
        },
        [&] { return clicked; });
    Measure(
        "explorer: download 10,000 selected",
        [&] { page->ToolButton(1)->click(); },
        [&] { return QueuedItems("track-") >= kFiles && transfers->Presenter().Rows().size() >= kFiles; });

    // A folder download of 10,000 files: the peer refuses to sum up a
    // folder that large, and the dialog shows the refusal.
    Enter("..", "\\s");
    ASSERT_TRUE(Spin([&] { return RowOf("big") >= 0 && RowOf("mid") >= 0; }));
    const auto selectRow = [&](const std::string& name) {
        List()->selectionModel()->setCurrentIndex(page->Presenter().List().index(RowOf(name), 0),
                                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    };
    selectRow("big");
    ui.onDialog = [](const CFolderDialogInput& input) -> std::optional<std::string> {
        if (!input.refusal.empty())
            return std::nullopt;
        return std::string("got");
    };
    const std::size_t dialogsBefore = ui.dialogs.size();
    Measure(
        "explorer: folder download of 10,000 files (refused)",
        [&] { page->ToolButton(1)->click(); },
        [&] { return ui.dialogs.size() > dialogsBefore && !ui.dialogs.back().refusal.empty(); }, 120000);

    // A folder download of the largest folder the peer sums up.
    selectRow("mid");
    Measure(
        "explorer: folder download of 2,000 files",
        [&] { page->ToolButton(1)->click(); },
        [&] {
            return QueuedItems("got") >= kFolderFiles &&
                   transfers->Presenter().Rows().size() >= static_cast<std::size_t>(kFiles + kFolderFiles);
        },
        120000);

    // The my-transfers page with 12,000 items: shown, and ticking.
    ShowPage(*window, 4);
    int ticks = 0;
    Measure(
        "my transfers: 12,000 items, 20 ticks",
        [&] {},
        [&] {
            transfers->OnTick();
            return ++ticks >= 20;
        });
    // Removal by state: the finished ones of every peer go (make half of
    // them finished first, as the workers would).
    int marked = 0;
    {
        std::lock_guard lock(g_TransferManager.Mutex());
        CTransferSession* queue = nullptr;
        ASSERT_TRUE(g_TransferManager.FindSession("B", &queue));
        std::lock_guard queueLock(queue->Mutex());
        int i = 0;
        for (const auto& view : queue->Snapshot()) {
            CTransferItem* item = nullptr;
            if (i++ % 2 == 0 && view.state == TRANSFER_QUEUED && queue->FindByName(view.name, &item)) {
                item->state = TRANSFER_DONE;
                ++marked;
            }
        }
    }
    const int left = QueuedItems() - marked;
    transfers->Refresh();
    Measure(
        "my transfers: remove half of 12,000 by state",
        [&] { transfers->RunTransferCommand(CMD_CLIENT_REMOVE_DONE_ALL); },
        [&] {
            const int queued = QueuedItems();
            return queued >= 0 && queued <= left && transfers->Presenter().Rows().size() <= static_cast<std::size_t>(left);
        });

}

TEST_F(WindowStallBench, Search) {
    // 5,000 search answers arriving in batches from another thread, then sorted.
    ShowPage(*window, 2);
    std::thread answers([&] {
        for (int batch = 0; batch < kSearchHits / 50; ++batch) {
            std::vector<CSearchHit> hits(50);
            std::timespec now{};
            std::timespec_get(&now, TIME_UTC);
            const CPeerSystemTime t = CPeerSystemTime::FromUtc(now);
            for (int i = 0; i < 50; ++i) {
                CSearchHit& h = hits[static_cast<std::size_t>(i)];
                const int n = batch * 50 + i;
                h.userId = "user" + std::to_string(n % 300);
                h.name = "song " + std::to_string((n * 31) % kSearchHits) + ".mp3";
                h.ext = "mp3";
                h.path = "\\music\\" + std::to_string(n % 40);
                h.size = static_cast<std::uint64_t>(n) * 1013 % 9000000;
                const std::uint16_t sent[8] = {t.year, t.month, t.dayOfWeek, t.day, t.hour, t.minute, t.second,
                                               t.milliseconds};
                std::memcpy(h.sendTime, sent, sizeof sent);
            }
            bridge.OnSearchResults(hits);
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    });
    Measure(
        "search: 5,000 answers arriving", [&] {}, [&] { return search->Model().rowCount() >= kSearchHits; });
    answers.join();
    MeasureSorts("search: sort 5,000 by column ", *search->List(), {0, 4, 5},
                 [&](int column) { search->SortByColumn(column); });
}

TEST_F(WindowStallBench, Servers) {
    // 6,000 online servers in the server list, shown and sorted.
    ShowPage(*window, 1);
    for (int i = 0; i < kServers; ++i) {
        CServerRecord r{};
        r.channel = 0;
        r.category = 0; // all on the page's first category
        std::snprintf(r.userId, sizeof r.userId, "peer%05d", (i * 37) % kServers);
        std::snprintf(r.title, sizeof r.title, "server title %d", i);
        r.openTime = static_cast<std::uint32_t>(1700000000 + i);
        r.address = htonl(0x7f000001);
        r.tcpPort = htons(static_cast<std::uint16_t>(20000 + i % 1000));
        r.shareable = 1;
        r.ping = i % 500;
        g_pServerList->Add(&r);
    }
    int listed = 0;
    {
        std::lock_guard lock(g_pServerList->Mutex());
        listed = g_pServerList->CategoryCount(0, 0);
    }
    Measure(
        "servers: " + std::to_string(listed) + " rows shown", [&] { window->RefreshServerList(); },
        [&] { return servers->Model().rowCount() >= listed; });
    MeasureSorts("servers: sort 6,000 by column ", *servers->List(), {0, 3},
                 [&](int column) { servers->SortByColumn(column); });
}

TEST_F(WindowStallBench, Served) {
    // 200 served transfers, their rows refreshed each tick.
    ShowPage(*window, 5);
    {
        CServedTransferList::CLock lock(g_ServedTransferList);
        for (int i = 0; i < kServed; ++i)
            g_ServedTransferList.AddOrUpdate("visitor" + std::to_string(i % 20), "file" + std::to_string(i) + ".bin",
                                             static_cast<std::uint32_t>(i % 2), 1000000 + i, 0, nullptr);
    }
    int servedTicks = 0;
    Measure(
        "served: 200 transfers, 50 ticks", [&] {},
        [&] {
            served->OnTick();
            return ++servedTicks >= 50 && served->Model().rowCount() >= kServed;
        });

}

// My transfers on their own: 20,000 items of one peer restored from
// "rtfl.db" (no worker runs for them), the first one running as a worker
// would run it; the page ticks, then half of the items finish and are
// removed by state. Some rows stay selected throughout.
TEST_F(WindowStallBench, Transfers) {
    constexpr int kItems = 20000;
    const std::string peer = "C";
    {
        CTransferListBatch batch;
        for (int i = 0; i < kItems; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "clip-%05d.mp3", i);
            InsertTransfer(peer, name, "\\s", 1000000 + i, 0, 0, TRANSFER_DOWNLOAD, TRANSFER_CANCELLED, "");
        }
    }
    // The start's restore, as the core's command thread runs it, with the
    // page shown: the rows come batch by batch through the bridge.
    ShowPage(*window, 4);
    std::thread restore;
    Measure(
        "my transfers: 20,000 items restored, the page shown",
        [&] { restore = std::thread([] { g_TransferManager.RestoreQueues(); }); },
        [&] { return transfers->Model().rowCount() == kItems; });
    restore.join();
    CTransferItem* running = nullptr;
    {
        std::lock_guard lock(g_TransferManager.Mutex());
        CTransferSession* queue = nullptr;
        ASSERT_TRUE(g_TransferManager.FindSession(peer, &queue));
        std::lock_guard queueLock(queue->Mutex());
        ASSERT_TRUE(queue->FindByName("clip-00000.mp3", &running));
        running->state = TRANSFER_ACTIVE;
        running->startTime = static_cast<std::uint32_t>(std::time(nullptr)) - 5;
    }
    ShowPage(*window, 4);
    transfers->Refresh();
    ASSERT_TRUE(RunUntil([&] { return transfers->Model().rowCount() == kItems; }, 60000))
        << transfers->Model().rowCount() << " rows shown, " << transfers->Presenter().Rows().size() << " copied, peer '"
        << transfers->Presenter().SelectedPeer() << "' of " << transfers->Presenter().Peers().size();
    // Rows 1, 2, 7 and 8 selected, the current row on 8.
    QItemSelectionModel& chosen = *transfers->TransferList()->selectionModel();
    for (int row : {1, 2, 7, 8})
        chosen.select(transfers->Model().index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    chosen.setCurrentIndex(transfers->Model().index(8, 0), QItemSelectionModel::NoUpdate);

    int ticks = 0;
    const auto shownAmount = [&] {
        return transfers->Model().index(0, CLIENT_COL_AMOUNT).data().toString().toStdString();
    };
    Measure(
        "my transfers: 20,000 items, 20 ticks",
        [&] {},
        [&] {
            if (ticks < 20) {
                running->bytesThisRun += 65536; // the worker's progress
                transfers->OnTick();
                ++ticks;
                return false;
            }
            return shownAmount() == FormatNumber(running->bytesThisRun.load());
        });

    // Every other item finishes (as the workers would mark them), then the
    // finished ones of every peer go.
    {
        std::lock_guard lock(g_TransferManager.Mutex());
        CTransferSession* queue = nullptr;
        ASSERT_TRUE(g_TransferManager.FindSession(peer, &queue));
        std::lock_guard queueLock(queue->Mutex());
        for (int i = 1; i < kItems; i += 2) {
            char name[64];
            std::snprintf(name, sizeof name, "clip-%05d.mp3", i);
            CTransferItem* item = nullptr;
            if (queue->FindByName(name, &item))
                item->state = TRANSFER_DONE;
        }
    }
    const int left = kItems - kItems / 2;
    ASSERT_TRUE(RunUntil(
        [&] {
            transfers->OnTick();
            return transfers->Model().index(1, CLIENT_COL_STATE).data().toString() ==
                   QString::fromUtf8(TransferStateText(TRANSFER_DONE));
        },
        60000));
    Measure(
        "my transfers: remove half of 20,000 by state",
        [&] { transfers->RunTransferCommand(CMD_CLIENT_REMOVE_DONE_ALL); },
        [&] {
            const int queued = QueuedItems();
            return queued >= 0 && queued <= left && transfers->Model().rowCount() == left;
        });
    std::printf("%-58s %d rows selected, current row %d\n", "my transfers: after the removal",
                static_cast<int>(chosen.selectedRows().size()), chosen.currentIndex().row());
}

// The my-transfers page's commands on every row of a queue of 20,000
// one-byte files of one peer, all selected (Ctrl+A): stop, resend, delete,
// delete with the partial files, and removal by state. The first job of
// the queue waits in its pause before the connection (as the real worker's
// does), the peer is listed at a port where nothing listens; each case
// ends when every row reads what the command makes of it and the engine
// agrees.
TEST_F(WindowStallBench, BulkCommands) {
    constexpr int kItems = 20000;
    const std::string peer = "C";
    g_Timing.transferConnectPauseMs = 600000;
    {
        CServerRecord r{};
        std::snprintf(r.userId, sizeof r.userId, "%s", peer.c_str());
        r.address = htonl(0x7f000001);
        r.tcpPort = htons(1);
        g_pServerList->Add(&r);
    }
    ShowPage(*window, 4);
    const auto queue = [&] {
        std::vector<CFolderDownloadFile> files;
        for (int i = 0; i < kItems; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "one-%05d.bin", i);
            files.push_back({"\\s\\many", name, 1});
        }
        g_TransferManager.RequestFolderDownload(peer, files, htonl(0x7f000001), htons(1));
        transfers->Refresh();
        ASSERT_TRUE(RunUntil([&] { return transfers->Model().rowCount() == kItems; }, 120000))
            << transfers->Model().rowCount() << " rows shown";
        transfers->TransferList()->selectAll();
    };
    // Every row shown reads one of those states.
    const auto rowsRead = [&](int states) {
        if (transfers->Model().rowCount() != kItems)
            return false;
        for (const CClientRow& row : transfers->Model().Rows())
            if (!(row.state & states))
                return false;
        return true;
    };
    const auto workerEnded = [&] {
        std::unique_lock lock(g_TransferManager.Mutex(), std::try_to_lock);
        CTransferSession* q = nullptr;
        return lock.owns_lock() && g_TransferManager.FindSession(peer, &q) && !q->Worker().IsRunning();
    };
    const auto gone = [&] { return transfers->Model().rowCount() == 0 && QueuedItems() == 0; };

    queue();
    Measure(
        "my transfers: stop 20,000 selected", [&] { transfers->RunTransferCommand(CMD_CLIENT_STOP); },
        [&] { return rowsRead(TRANSFER_CANCELLED) && workerEnded(); });
    Measure(
        "my transfers: resend 20,000 selected", [&] { transfers->RunTransferCommand(CMD_CLIENT_RESEND); },
        [&] { return rowsRead(TRANSFER_QUEUED | TRANSFER_ACTIVE); });
    Measure(
        "my transfers: stop 20,000 resent", [&] { transfers->RunTransferCommand(CMD_CLIENT_STOP); },
        [&] { return rowsRead(TRANSFER_CANCELLED) && workerEnded(); });
    Measure(
        "my transfers: delete 20,000 selected", [&] { transfers->RunTransferCommand(CMD_CLIENT_DELETE); }, gone);

    // Again, each with a partial file of its own.
    queue();
    transfers->RunTransferCommand(CMD_CLIENT_STOP);
    ASSERT_TRUE(RunUntil([&] { return rowsRead(TRANSFER_CANCELLED) && workerEnded(); }, 120000));
    const fs::path downloads = g_szDownloadPath.Get();
    for (int i = 0; i < kItems; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "_velodar_one-%05d.bin", i);
        std::ofstream(downloads / name) << 'p';
    }
    transfers->TransferList()->selectAll();
    Measure(
        "my transfers: delete 20,000 selected with partial files",
        [&] { transfers->RunTransferCommand(CMD_CLIENT_DELETE_WITH_FILE); }, gone);
    int partialsLeft = 0;
    for (const auto& entry : fs::directory_iterator(downloads))
        partialsLeft += entry.path().filename().string().rfind("_velodar_one-", 0) == 0;
    std::printf("%-58s %d partial files left\n", "my transfers: after the delete", partialsLeft);

    // Every item finished (as the workers would mark them), then removed by state.
    queue();
    transfers->RunTransferCommand(CMD_CLIENT_STOP);
    ASSERT_TRUE(RunUntil([&] { return rowsRead(TRANSFER_CANCELLED) && workerEnded(); }, 120000));
    {
        std::lock_guard lock(g_TransferManager.Mutex());
        CTransferSession* q = nullptr;
        ASSERT_TRUE(g_TransferManager.FindSession(peer, &q));
        std::lock_guard queueLock(q->Mutex());
        for (const auto& view : q->Snapshot()) {
            CTransferItem* item = nullptr;
            if (q->FindByName(view.name, &item))
                item->state = TRANSFER_DONE;
        }
    }
    transfers->Refresh();
    ASSERT_TRUE(RunUntil([&] { return rowsRead(TRANSFER_DONE); }, 120000));
    Measure(
        "my transfers: remove 20,000 by state", [&] { transfers->RunTransferCommand(CMD_CLIENT_REMOVE_DONE_ALL); },
        gone);
}

// The table of every case run, at the end.
class CFiguresTable : public ::testing::Environment {
public:
    void TearDown() override {
        std::printf("\n%-58s %12s %12s\n", "case", "stall (ms)", "total (ms)");
        for (const CCaseFigures& f : Figures())
            std::printf("%-58s %12.1f %12.1f%s\n", f.name.c_str(), f.longestMs, f.totalMs,
                        f.finished ? "" : "  (not finished)");
    }
};
[[maybe_unused]] ::testing::Environment* const kFiguresTable = ::testing::AddGlobalTestEnvironment(new CFiguresTable);

} // namespace

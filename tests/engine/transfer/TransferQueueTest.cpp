#include "engine/transfer/TransferManager.h"

#include "TransferFixture.h"
#include "TransferTestSupport.h"

#include "engine/transfer/TransferListStore.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <iterator>

namespace velodar::test {
namespace {

namespace fs = std::filesystem;

// Queue tests never reach a peer: the worker's connect pause is long, and
// the address is a closed port, so items stay queued while the rules run.
class TransferQueueTest : public TransferFixture {
protected:
    void SetUp() override {
        TransferFixture::SetUp();
        g_Timing.transferConnectPauseMs = 60000;
        g_TransferManager.SetQuestions(&questions);
        SetEventSink(&sink);
    }
    void TearDown() override {
        g_TransferManager.Clear();
        g_TransferManager.SetQuestions(nullptr);
        SetEventSink(nullptr);
        TransferFixture::TearDown();
    }
    std::vector<CTransferManager::CQueueView> Queues() { return g_TransferManager.Snapshot(); }
    void Download(const std::string& peer, const std::string& name) {
        g_TransferManager.RequestDownload(peer, "\\d", name, 100, 0x0100007F, 0x0100);
    }
    // Every item's name and state in queue order ("name=state"), as the
    // page shows them and as RowStates lists the rows.
    std::vector<std::string> ItemStates(const std::string& peer) {
        std::vector<std::string> items;
        for (const auto& q : Queues())
            if (q.peerId == peer)
                for (const auto& item : q.items)
                    items.push_back(item.name + "=" + std::to_string(item.state));
        return items;
    }
    std::vector<std::string> Names(const std::string& peer) {
        std::vector<std::string> names;
        for (const auto& q : Queues())
            if (q.peerId == peer)
                for (const auto& item : q.items)
                    names.push_back(item.name);
        return names;
    }
    // n queued downloads of one-byte files from that peer, in one request.
    void QueueMany(const std::string& peer, int n) {
        std::vector<CFolderDownloadFile> files;
        for (int i = 0; i < n; ++i)
            files.push_back({"\\d", "f-" + std::to_string(10000 + i) + ".bin", 1});
        g_TransferManager.RequestFolderDownload(peer, files, 0x0100007F, 0x0100);
    }
    bool WorkerRuns(const std::string& peer) {
        std::lock_guard lock(g_TransferManager.Mutex());
        CTransferSession* queue = nullptr;
        return g_TransferManager.FindSession(peer, &queue) && queue->Worker().IsRunning();
    }
    // The program ends at once and starts again: the queues come back
    // from "rtfl.db" alone.
    void Restart() {
        g_TransferManager.Clear();
        g_TransferManager.RestoreQueues();
    }
    ScriptedQuestions questions;
    LogSink sink;
};

TEST_F(TransferQueueTest, NotLoggedInQueuesNoDownloadButUploads) {
    g_bLoggedIn = false;
    Download("bob", "a.bin");
    EXPECT_TRUE(Queues().empty());
    EXPECT_TRUE(sink.HasLog(LOG_WARNING, "서버에 연결하지 않으면"));
    g_TransferManager.RequestUpload("bob", "\\in", "/tmp/x", 1, 0x0100007F, 0x0100);
    ASSERT_EQ(Queues().size(), 1u);
    // Stored as an upload; its worker may have failed it already (nothing
    // listens at the address), so the state is not asked.
    EXPECT_EQ(RowCount("Mode=2"), 1);
}

TEST_F(TransferQueueTest, NameInDownloadFolderRefusedUnlessReserveIsOn) {
    WriteFile(downloads / "a.bin", "x");
    g_nExistFileTransReserve = 0;
    Download("bob", "a.bin");
    EXPECT_TRUE(Queues().empty());
    EXPECT_TRUE(sink.HasLog(LOG_WARNING, "'a.bin'는 다운로드 폴더에"));
    g_nExistFileTransReserve = 1;
    Download("bob", "a.bin");
    const auto queues = Queues();
    ASSERT_EQ(queues.size(), 1u);
    ASSERT_EQ(queues[0].items.size(), 1u);
    EXPECT_EQ(queues[0].items[0].name, "a.bin");
    // Stored as bob's download; its worker may have taken it already (the
    // row then says 4 instead of the 8 of an item not yet started), so the
    // state is not asked.
    EXPECT_EQ(RowCount("Mode=1 AND UserID='bob' AND FileName='a.bin'"), 1);
    EXPECT_EQ(RowCount(), 1);
    // The file of that name is left as it is.
    std::ifstream in(downloads / "a.bin");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "x");
}

TEST_F(TransferQueueTest, NamesTheDownloadFolderCannotHoldAreRefusedAtQueueing) {
    // (An empty component, "a\\b", is skipped by the name rule, not refused.)
    const char* names[] = {"..\\x", "/abs", "\\abs", "a:b", "sub\\..\\..\\x", "C:\\x", "..", "ctl\x01x", ""};
    for (const char* name : names) {
        Download("bob", name);
        EXPECT_TRUE(Queues().empty()) << name;
        EXPECT_TRUE(sink.HasLog(LOG_WARNING, std::string("'") + name + "' 은(는) 받을 수 없는 파일 이름입니다."))
            << name;
    }
    EXPECT_EQ(RowCount(), 0);
    EXPECT_TRUE(questions.asked.empty());
    // In a folder download the good names are queued, each bad one logged.
    g_TransferManager.RequestFolderDownload(
        "bob", {{"\\d", "f\\good.bin", 1}, {"\\d", "f\\..\\..\\bad", 1}, {"\\d", "f\\a:b", 1}}, 0x0100007F,
        0x0100);
    const auto queues = Queues();
    ASSERT_EQ(queues.size(), 1u);
    ASSERT_EQ(queues[0].items.size(), 1u);
    EXPECT_EQ(queues[0].items[0].name, "f\\good.bin");
    EXPECT_EQ(RowCount(), 1);
    EXPECT_TRUE(sink.HasLog(LOG_WARNING, "'f\\a:b' 은(는)"));
}

// The path a job would ask the peer for (the remote folder, "\\" and the
// name's last part) has the wire's bound of 260 CP949 bytes: one that passes
// it is refused when queued, with a line naming the file, never queued to
// fail later without a word. Hangul counts two bytes, as the wire counts.
TEST_F(TransferQueueTest, ARequestPathBeyondTheWiresBoundIsRefusedAtQueueing) {
    const std::string hangul = "음악"; // 4 CP949 bytes, 6 UTF-8
    const struct {
        const char* what;
        std::string folder;
        std::string name;
        bool queued;
    } cases[] = {
        {"\\files\\ and 253 bytes: 260", "\\files", std::string(253, 'a'), true},
        {"\\files\\ and 254 bytes: 261", "\\files", std::string(254, 'b'), false},
        {"\\files\\ and 255 bytes", "\\files", std::string(251, 'c') + ".bin", false},
        {"Hangul folder, exactly 260", "\\" + hangul, std::string(254, 'd'), true},
        {"Hangul folder and 255 bytes", "\\" + hangul, std::string(255, 'e'), false},
        // 85 Hangul: 255 UTF-8 bytes but 170 CP949: it fits.
        {"a Hangul name of 255 UTF-8 bytes", "\\" + hangul, [] {
             std::string n;
             for (int i = 0; i < 85; ++i)
                 n += "가";
             return n;
         }(), true},
        // A folder download's folder ends in the doubled backslash the
        // peer's listing sends; the local sub-folders do not count.
        {"folder listing's path, 260", "\\files\\", "got\\" + std::string(252, 'f'), true},
        {"folder listing's path, 261", "\\files\\", "got\\" + std::string(253, 'g'), false},
    };
    for (const auto& c : cases) {
        g_TransferManager.RequestDownload("bob", c.folder, c.name, 100, 0x0100007F, 0x0100);
        const std::vector<std::string> names = Names("bob");
        const bool queued = std::find(names.begin(), names.end(), c.name) != names.end();
        EXPECT_EQ(queued, c.queued) << c.what;
        EXPECT_EQ(sink.HasLog(LOG_WARNING, "'" + c.name + "' 은(는) 이름이 너무 길어 받을 수 없습니다."), !c.queued)
            << c.what;
    }
    EXPECT_EQ(RowCount(), 4);
    EXPECT_TRUE(questions.asked.empty());
}

// A peer's 64-bit size beyond the item's arrives negative (the pages and
// links cast it): refused at queueing with a line, never queued to show 100 %.
TEST_F(TransferQueueTest, SizesBeyondTheItemsAreRefusedAtQueueing) {
    const std::int64_t sizes[] = {-1, std::numeric_limits<std::int64_t>::min(), -4096};
    for (const std::int64_t size : sizes) {
        g_TransferManager.RequestDownload("bob", "\\d", "big.bin", size, 0x0100007F, 0x0100);
        EXPECT_TRUE(Queues().empty()) << size;
    }
    EXPECT_EQ(RowCount(), 0);
    int lines = 0;
    for (const auto& [kind, text] : sink.Logs())
        lines += kind == LOG_WARNING && text == "'big.bin' 은(는) 크기가 올바르지 않아 예약할수 없습니다.";
    EXPECT_EQ(lines, 3);
    // In a folder download the others go on; the largest size that fits is queued.
    g_TransferManager.RequestFolderDownload(
        "bob", {{"\\d", "f\\bad.bin", -1}, {"\\d", "f\\max.bin", std::numeric_limits<std::int64_t>::max()}},
        0x0100007F, 0x0100);
    const auto queues = Queues();
    ASSERT_EQ(queues.size(), 1u);
    ASSERT_EQ(queues[0].items.size(), 1u);
    EXPECT_EQ(queues[0].items[0].name, "f\\max.bin");
    EXPECT_EQ(queues[0].items[0].size, std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(RowCount(), 1);
    EXPECT_TRUE(sink.HasLog(LOG_WARNING, "'f\\bad.bin' 은(는) 크기가 올바르지 않아"));
}

TEST_F(TransferQueueTest, SameNameFromAnotherPeerAsksAndReplaces) {
    g_nTempFile = 1;
    Download("bob", "blocker.bin"); // the worker holds this one as running
    Download("bob", "s\\a.bin");
    fs::create_directories(downloads / "s");
    WriteFile(downloads / "s" / "_velodar_a.bin", "part");
    // No: nothing changes.
    questions.answers = {EAnswer::No};
    Download("eve", "s\\a.bin");
    ASSERT_EQ(Queues().size(), 1u);
    EXPECT_EQ(Queues()[0].peerId, "bob");
    // Yes: bob's item, row, partial file and queue go; eve's is queued.
    questions.answers = {EAnswer::Yes, EAnswer::No /* resume? there is no partial file now */};
    Download("eve", "s\\a.bin");
    auto queues = Queues();
    ASSERT_EQ(queues.size(), 2u);
    EXPECT_EQ(queues[1].peerId, "eve");
    EXPECT_FALSE(fs::exists(downloads / "s" / "_velodar_a.bin"));
    EXPECT_EQ(RowCount("UserID='bob'"), 1);
    EXPECT_EQ(RowCount("UserID='eve'"), 1);
    EXPECT_EQ(questions.asked.size(), 2u);
}

TEST_F(TransferQueueTest, ContinueRecvDecidesTheStartOffset) {
    struct Case {
        int setting;
        std::string partial;
        EAnswer answer;
        std::int64_t offset;
        bool asks;
    } cases[] = {
        {0, "12345", EAnswer::Yes, 5, true}, {0, "12345", EAnswer::No, 0, true},
        {1, "12345", EAnswer::Yes, 0, false}, {2, "12345", EAnswer::Yes, 5, false},
        {2, "", EAnswer::Yes, 0, false},      {0, "", EAnswer::Yes, 0, false},
    };
    int n = 0;
    g_nContinueRecv = 1;
    Download("bob", "blocker.bin");
    for (const Case& c : cases) {
        const std::string name = "f" + std::to_string(n++) + ".bin";
        WriteFile(downloads / ("_velodar_" + name), c.partial);
        g_nContinueRecv = c.setting;
        questions.asked.clear();
        questions.answers = {c.answer};
        Download("bob", name);
        bool found = false;
        const auto queues = Queues(); // the loop must not outlive the snapshot
        for (auto& item : queues.at(0).items)
            if (item.name == name) {
                found = true;
                EXPECT_EQ(item.startOffset, c.offset) << name;
            }
        EXPECT_TRUE(found) << name;
        EXPECT_EQ(!questions.asked.empty(), c.asks) << name;
    }
}

TEST_F(TransferQueueTest, UploadsMatchPerPeer) {
    g_TransferManager.RequestUpload("bob", "\\in", "/tmp/x", 1, 0x0100007F, 0x0100);
    g_TransferManager.RequestUpload("eve", "\\in", "/tmp/x", 1, 0x0100007F, 0x0100);
    EXPECT_TRUE(questions.asked.empty());
    g_TransferManager.RequestUpload("bob", "\\in", "/tmp/x", 1, 0x0100007F, 0x0100);
    EXPECT_EQ(questions.asked.size(), 1u);
    EXPECT_EQ(RowCount("Mode=2"), 2);
}

TEST_F(TransferQueueTest, RestoreRebuildsQueuesAsStored) {
    WriteFile(downloads / "_velodar_p.bin", std::string(777, 'p'));
    InsertTransfer("bob", "p.bin", "\\d", 1000, 1, 2, 1, 8, "");
    InsertTransfer("eve", "p.bin", "\\d", 1000, 1, 2, 1, 8, "");   // same download name: skipped
    InsertTransfer("bob", "/tmp/u", "\\in", 5, 1, 2, 2, 2, "");
    InsertTransfer("bob", "/tmp/u", "\\in", 5, 1, 2, 2, 2, "");    // same upload, same peer: skipped
    InsertTransfer("eve", "/tmp/u", "\\in", 5, 1, 2, 2, 4, "it's"); // another peer: kept
    InsertTransfer("eve", "q.bin", "\\d", 9, 1, 2, 7, 2, "");       // odd mode: an upload
    g_TransferManager.RestoreQueues();
    auto queues = Queues();
    ASSERT_EQ(queues.size(), 2u);
    EXPECT_EQ(queues[0].peerId, "bob");
    ASSERT_EQ(queues[0].items.size(), 2u);
    EXPECT_EQ(queues[0].items[0].startOffset, 777);
    EXPECT_EQ(queues[0].items[0].state, TRANSFER_CANCELLED);
    EXPECT_EQ(queues[0].items[1].state, TRANSFER_QUEUED);
    ASSERT_EQ(queues[1].items.size(), 2u);
    EXPECT_EQ(queues[1].items[0].statusText, "it's");
    EXPECT_EQ(queues[1].items[1].mode, TRANSFER_UPLOAD);
    // No worker was started by the restore.
    EXPECT_EQ(RowCount("State=4"), 1);
}

// A long list comes back in batches, each told to the page, in table
// order; a name is matched against every batch before it, so a later row
// of a download name already restored is skipped, as is an upload queued
// twice to the same peer.
TEST_F(TransferQueueTest, ALongListIsRestoredInBatchesInTableOrder) {
    const int rows = static_cast<int>(2 * CTransferManager::kRestoreBatch + 500);
    {
        CTransferListBatch batch;
        for (int i = 0; i < rows; ++i)
            InsertTransfer(i % 2 ? "bob" : "eve", "f-" + std::to_string(i) + ".bin", "\\d", i, 1, 2,
                           TRANSFER_DOWNLOAD, TRANSFER_CANCELLED, "");
        InsertTransfer("carol", "f-7.bin", "\\d", 1, 1, 2, TRANSFER_DOWNLOAD, TRANSFER_CANCELLED, "");
        InsertTransfer("bob", "/tmp/u", "\\in", 1, 1, 2, TRANSFER_UPLOAD, TRANSFER_QUEUED, "");
        InsertTransfer("bob", "/tmp/u", "\\in", 1, 1, 2, TRANSFER_UPLOAD, TRANSFER_QUEUED, "");
    }
    g_TransferManager.RestoreQueues();
    EXPECT_EQ(sink.clientReports.load(), 3);
    const auto queues = Queues();
    ASSERT_EQ(queues.size(), 2u) << "carol's only row names a download already restored";
    EXPECT_EQ(queues[0].peerId, "eve");
    EXPECT_EQ(queues[1].peerId, "bob");
    ASSERT_EQ(queues[0].items.size(), static_cast<std::size_t>(rows / 2));
    ASSERT_EQ(queues[1].items.size(), static_cast<std::size_t>(rows / 2 + 1));
    for (int i = 0; i < rows; ++i) {
        const auto& item = queues[static_cast<std::size_t>(i % 2)].items[static_cast<std::size_t>(i / 2)];
        ASSERT_EQ(item.name, "f-" + std::to_string(i) + ".bin");
        ASSERT_EQ(item.size, i);
    }
    EXPECT_EQ(queues[1].items.back().name, "/tmp/u");
    // Restoring again adds nothing and tells nobody.
    g_TransferManager.RestoreQueues();
    EXPECT_EQ(sink.clientReports.load(), 3);
    EXPECT_EQ(Queues()[1].items.size(), static_cast<std::size_t>(rows / 2 + 1));
}

TEST_F(TransferQueueTest, EmptyTableRestoresNothing) {
    g_TransferManager.RestoreQueues();
    EXPECT_TRUE(Queues().empty());
}

TEST_F(TransferQueueTest, DeleteRemovesRowAndEmptyQueue) {
    Download("bob", "a.bin");
    // Queued or already taken by the worker: either way it ends cancelled,
    // in memory only.
    g_TransferManager.StopItem("bob", "a.bin");
    EXPECT_TRUE(WaitFor([&] { return Queues()[0].items[0].state == TRANSFER_CANCELLED; }));
    EXPECT_TRUE(g_TransferManager.DeleteItem("bob", "a.bin"));
    EXPECT_TRUE(Queues().empty());
    EXPECT_EQ(RowCount(), 0);
}

TEST_F(TransferQueueTest, RemoveByStateOnOnePeerLeavesTheOthersAndTheRunningItem) {
    // Restored items keep their stored states (no worker runs for them).
    InsertTransfer("carol", "x.bin", "\\d", 1, 1, 2, TRANSFER_DOWNLOAD, TRANSFER_CANCELLED, "");
    InsertTransfer("carol", "y.bin", "\\d", 1, 1, 2, TRANSFER_DOWNLOAD, TRANSFER_DONE, "");
    InsertTransfer("dave", "z.bin", "\\d", 1, 1, 2, TRANSFER_DOWNLOAD, TRANSFER_DONE, "");
    g_TransferManager.RestoreQueues();
    Download("bob", "blocker.bin"); // running
    Download("bob", "q.bin");       // queued behind it
    Download("eve", "e.bin");       // running
    ASSERT_TRUE(WaitFor([&] {
        const auto queues = Queues();
        return queues.size() == 4 && queues[2].items.at(0).state == TRANSFER_ACTIVE &&
               queues[3].items.at(0).state == TRANSFER_ACTIVE;
    }));
    auto peers = [&] {
        std::vector<std::string> ids;
        for (const auto& q : Queues())
            ids.push_back(q.peerId + ":" + std::to_string(q.items.size()));
        return ids;
    };
    ASSERT_EQ(peers(), (std::vector<std::string>{"carol:2", "dave:1", "bob:2", "eve:1"}));

    struct Case {
        const char* peer;
        int mask;
        int removed;
        std::vector<std::string> after;
    } cases[] = {
        {"carol", TRANSFER_DONE, 1, {"carol:1", "dave:1", "bob:2", "eve:1"}},
        {"dave", TRANSFER_DONE, 1, {"carol:1", "bob:2", "eve:1"}}, // emptied: the queue goes
        {"bob", 31, 1, {"carol:1", "bob:1", "eve:1"}},             // never the running one
        {"eve", 31, 0, {"carol:1", "bob:1", "eve:1"}},
        {"nobody", 31, 0, {"carol:1", "bob:1", "eve:1"}},
        {"carol", TRANSFER_DONE, 0, {"carol:1", "bob:1", "eve:1"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(g_TransferManager.RemoveByState(c.peer, c.mask), c.removed) << c.peer;
        EXPECT_EQ(peers(), c.after) << c.peer;
    }
    EXPECT_EQ(RowCount("UserID='carol'"), 1);
    EXPECT_EQ(RowCount("UserID='dave'"), 0);
    EXPECT_EQ(RowCount("FileName='q.bin'"), 0);
    EXPECT_EQ(RowCount("FileName='blocker.bin'"), 1);
}

TEST_F(TransferQueueTest, DeleteWithFileRemovesOnlyThePartialFile) {
    g_nTempFile = 0; // a plain delete leaves partial files
    fs::create_directories(downloads / "s");
    WriteFile(downloads / "s" / "_velodar_p.bin", "part");
    WriteFile(downloads / "_velodar_q.bin", "part");
    WriteFile(downloads / "q.bin", "an earlier finished q.bin");
    WriteFile(downloads / "_velodar_k.bin", "part");
    const fs::path local = *home / "up.dat";
    WriteFile(local, "mine");
    InsertTransfer("bob", "s\\p.bin", "\\d", 9, 1, 2, TRANSFER_DOWNLOAD, TRANSFER_FAILED, "");
    InsertTransfer("bob", "q.bin", "\\d", 9, 1, 2, TRANSFER_DOWNLOAD, TRANSFER_CANCELLED, "");
    InsertTransfer("bob", "k.bin", "\\d", 9, 1, 2, TRANSFER_DOWNLOAD, TRANSFER_CANCELLED, "");
    InsertTransfer("bob", local.string(), "\\in", 4, 1, 2, TRANSFER_UPLOAD, TRANSFER_CANCELLED, "");
    g_TransferManager.RestoreQueues();

    EXPECT_TRUE(g_TransferManager.DeleteItem("bob", "k.bin"));
    EXPECT_TRUE(fs::exists(downloads / "_velodar_k.bin"));
    EXPECT_TRUE(g_TransferManager.DeleteItemWithFile("bob", "s\\p.bin"));
    EXPECT_FALSE(fs::exists(downloads / "s" / "_velodar_p.bin"));
    EXPECT_TRUE(g_TransferManager.DeleteItemWithFile("bob", "q.bin"));
    EXPECT_FALSE(fs::exists(downloads / "_velodar_q.bin"));
    EXPECT_EQ(ReadFile(downloads / "q.bin"), "an earlier finished q.bin");
    EXPECT_TRUE(g_TransferManager.DeleteItemWithFile("bob", local.string()));
    EXPECT_EQ(ReadFile(local), "mine");
    EXPECT_TRUE(Queues().empty());
    EXPECT_EQ(RowCount(), 0);
    EXPECT_FALSE(g_TransferManager.DeleteItemWithFile("bob", "q.bin"));

    // A running item stays, and so does its partial file.
    WriteFile(downloads / "_velodar_run.bin", "part");
    Download("eve", "run.bin");
    ASSERT_TRUE(WaitFor([&] { return Queues().at(0).items.at(0).state == TRANSFER_ACTIVE; }));
    EXPECT_FALSE(g_TransferManager.DeleteItemWithFile("eve", "run.bin"));
    EXPECT_TRUE(fs::exists(downloads / "_velodar_run.bin"));
    ASSERT_EQ(Queues().size(), 1u);
}

// The page reads everything it shows from the copies, texts in UTF-8.
TEST_F(TransferQueueTest, ViewsOfRestoredItemsCarryWhatThePageShows) {
    fs::create_directories(downloads / "폴더");
    WriteFile(downloads / "폴더" / "_velodar_곡.mp3", std::string(100, 'p'));
    const std::string upload = (*home / "사진.jpg").string();
    InsertTransfer("김철수", "폴더\\곡.mp3", "\\음악", 1234, 1, 2, TRANSFER_DOWNLOAD, TRANSFER_FAILED,
                   "접속이 끊어졌습니다.");
    InsertTransfer("김철수", upload, "\\받은 파일", 77, 1, 2, TRANSFER_UPLOAD, TRANSFER_QUEUED, "");
    g_TransferManager.RestoreQueues();
    const auto queues = Queues();
    ASSERT_EQ(queues.size(), 1u);
    EXPECT_EQ(queues[0].peerId, "김철수");
    ASSERT_EQ(queues[0].items.size(), 2u);

    const auto& down = queues[0].items[0];
    EXPECT_EQ(down.name, "폴더\\곡.mp3");
    EXPECT_EQ(down.remoteFolder, "\\음악");
    EXPECT_EQ(down.localPath, (downloads / "폴더" / "곡.mp3").string());
    EXPECT_EQ(down.mode, TRANSFER_DOWNLOAD);
    EXPECT_EQ(down.state, TRANSFER_FAILED);
    EXPECT_EQ(down.size, 1234);
    EXPECT_EQ(down.startOffset, 100);
    EXPECT_EQ(down.bytesThisRun, 0);
    EXPECT_EQ(down.bytes, 100);
    EXPECT_EQ(down.startTime, 0u);
    EXPECT_EQ(down.lastRefreshTime, 0u);
    EXPECT_EQ(down.statusText, "접속이 끊어졌습니다.");

    const auto& up = queues[0].items[1];
    EXPECT_EQ(up.localPath, upload);
    EXPECT_EQ(up.remoteFolder, "\\받은 파일");
    EXPECT_EQ(up.mode, TRANSFER_UPLOAD);
    EXPECT_EQ(up.state, TRANSFER_QUEUED);
    EXPECT_EQ(up.bytes, 0);

    // No item runs: nothing to refresh.
    CTransferSession::CItemView view;
    EXPECT_FALSE(g_TransferManager.RefreshActiveItem("김철수", &view));
    EXPECT_FALSE(g_TransferManager.RefreshActiveItem("nobody", &view));
}

// A job stopped in its pause before the connection never reached the peer:
// it ends cancelled without a word about the peer being out of reach, and
// its row says cancelled too, so a restart shows it as the page did.
TEST_F(TransferQueueTest, StopBeforeTheConnectionEndsCancelledAndSoDoesItsRow) {
    Download("bob", "a.bin");
    ASSERT_TRUE(WaitFor([&] { return Queues().at(0).items.at(0).state == TRANSFER_ACTIVE; }));
    EXPECT_EQ(RowStates(), (std::vector<std::string>{"a.bin=4"})) << "the job start marks its row";
    ASSERT_TRUE(g_TransferManager.StopItem("bob", "a.bin"));
    ASSERT_TRUE(WaitFor([&] { return !WorkerRuns("bob"); }));
    const auto item = Queues().at(0).items.at(0);
    EXPECT_EQ(item.state, TRANSFER_CANCELLED);
    EXPECT_EQ(item.statusText, "");
    EXPECT_EQ(RowStates(), (std::vector<std::string>{"a.bin=8"}));
    EXPECT_EQ(RowCount("ErrorMessage=''"), 1);
    Restart();
    EXPECT_EQ(ItemStates("bob"), (std::vector<std::string>{"a.bin=8"}));
}

// Select all and stop on a long queue: one command, after which nothing is
// queued, so the worker takes no further item; the running one ends
// cancelled, every row says what its item shows, before and after a
// restart.
TEST_F(TransferQueueTest, StopOfEveryItemLeavesNothingForTheWorkerAndTheRowsAgree) {
    constexpr int kItems = 2000;
    QueueMany("bob", kItems);
    ASSERT_TRUE(WaitFor([&] { return Queues().at(0).items.at(0).state == TRANSFER_ACTIVE; }));
    const int reportsBefore = sink.rowReports.load();
    EXPECT_EQ(g_TransferManager.StopItems("bob", Names("bob")), kItems);
    EXPECT_EQ(sink.rowReports.load(), reportsBefore + 1) << "one report for the whole stop";
    const auto afterStop = Queues();
    for (const auto& item : afterStop.at(0).items)
        ASSERT_NE(item.state, TRANSFER_QUEUED) << item.name << " is left for the worker";
    ASSERT_TRUE(WaitFor([&] { return !WorkerRuns("bob"); }));
    const std::vector<std::string> shown = ItemStates("bob");
    ASSERT_EQ(shown.size(), static_cast<std::size_t>(kItems));
    for (const std::string& item : shown)
        ASSERT_EQ(item.substr(item.size() - 2), "=8") << item;
    EXPECT_EQ(RowStates(), shown);
    EXPECT_EQ(RowCount("State=8 AND ErrorMessage=''"), kItems);
    Restart();
    EXPECT_EQ(ItemStates("bob"), shown);
    // Stopping them again changes nothing.
    EXPECT_EQ(g_TransferManager.StopItems("bob", Names("bob")), 0);
    EXPECT_EQ(g_TransferManager.StopItems("nobody", {"f-10000.bin"}), 0);
}

// A resend of many items that cannot reach the peer: every one shows
// failed and its row says so (a stopped download's row said cancelled).
TEST_F(TransferQueueTest, ResendOfManyThatCannotConnectLeavesFailedItemsAndRows) {
    constexpr int kItems = 500;
    {
        CTransferListBatch batch;
        for (int i = 0; i < kItems; ++i)
            InsertTransfer("bob", "r-" + std::to_string(i) + ".bin", "\\d", 9, 1, 2, TRANSFER_DOWNLOAD,
                           i % 2 ? TRANSFER_CANCELLED : TRANSFER_FAILED, i % 2 ? "" : "접속이 끊어졌습니다.");
        InsertTransfer("bob", "done.bin", "\\d", 9, 1, 2, TRANSFER_DOWNLOAD, TRANSFER_DONE, "완료");
    }
    g_TransferManager.RestoreQueues();
    const int reportsBefore = sink.rowReports.load();
    EXPECT_EQ(g_TransferManager.ResendItems("bob", Names("bob")), 0);
    EXPECT_EQ(sink.rowReports.load(), reportsBefore + 1);
    const std::vector<std::string> shown = ItemStates("bob");
    for (int i = 0; i < kItems; ++i)
        ASSERT_EQ(shown[static_cast<std::size_t>(i)], "r-" + std::to_string(i) + ".bin=4");
    EXPECT_EQ(shown.back(), "done.bin=16") << "a finished item is not sent again";
    EXPECT_EQ(RowStates(), shown);
    EXPECT_EQ(RowCount("ErrorMessage=''"), kItems);
    Restart();
    EXPECT_EQ(ItemStates("bob"), shown);
}

// Delete on many selected items: one command removes every one but the
// running item, the rows in one pass; with the partial files, those go
// too (a plain delete keeps them under TempFile 0), and nothing else.
TEST_F(TransferQueueTest, DeleteOfManyKeepsTheRunningItemAndTakesThePartialFilesWhenAsked) {
    g_nTempFile = 0;
    constexpr int kItems = 1000;
    Download("bob", "run.bin");
    ASSERT_TRUE(WaitFor([&] { return Queues().at(0).items.at(0).state == TRANSFER_ACTIVE; }));
    WriteFile(downloads / "_velodar_run.bin", "part");
    {
        CTransferListBatch batch;
        for (int i = 0; i < kItems; ++i) {
            const std::string name = (i % 2 ? "sub\\d-" : "d-") + std::to_string(i) + ".bin";
            InsertTransfer("bob", name, "\\d", 9, 1, 2, TRANSFER_DOWNLOAD, TRANSFER_CANCELLED, "");
        }
    }
    g_TransferManager.RestoreQueues(); // the queued item's name is skipped, the others join bob's queue
    fs::create_directories(downloads / "sub");
    for (int i = 0; i < kItems; i += 5)
        WriteFile(downloads / (i % 2 ? "sub" : ".") / ("_velodar_d-" + std::to_string(i) + ".bin"), "part");
    WriteFile(downloads / "_velodar_d-1.bin", "a partial file of no item");
    ASSERT_EQ(Names("bob").size(), static_cast<std::size_t>(kItems + 1));

    struct Case {
        bool withFile;
        int from, to; // the items d-from .. d-(to-1), the running one among them
        bool partialsLeft;
    } cases[] = {{false, 0, 500, true}, {true, 500, 1000, false}};
    for (const Case& c : cases) {
        std::vector<std::string> names{"run.bin", "no-such.bin"};
        for (int i = c.from; i < c.to; ++i)
            names.push_back((i % 2 ? "sub\\d-" : "d-") + std::to_string(i) + ".bin");
        const int reportsBefore = sink.rowReports.load();
        EXPECT_EQ(g_TransferManager.DeleteItems("bob", names, c.withFile), c.to - c.from) << c.withFile;
        EXPECT_EQ(sink.rowReports.load(), reportsBefore + 1);
        for (int i = c.from; i < c.to; i += 5)
            EXPECT_EQ(fs::exists(downloads / (i % 2 ? "sub" : ".") / ("_velodar_d-" + std::to_string(i) + ".bin")),
                      c.partialsLeft)
                << i;
    }
    EXPECT_EQ(ItemStates("bob"), (std::vector<std::string>{"run.bin=1"}));
    EXPECT_EQ(RowStates(), (std::vector<std::string>{"run.bin=4"}));
    EXPECT_TRUE(fs::exists(downloads / "_velodar_run.bin"));
    EXPECT_TRUE(fs::exists(downloads / "_velodar_d-1.bin")) << "not the partial file of a deleted item";
}

// A resend empties the status text; when it cannot reach the peer the item
// shows failed again.
TEST_F(TransferQueueTest, ResendThatCannotConnectLeavesAFailedItemWithoutTheOldText) {
    InsertTransfer("bob", "a.bin", "\\d", 9, 1, 2, TRANSFER_DOWNLOAD, TRANSFER_FAILED, "접속이 끊어졌습니다.");
    g_TransferManager.RestoreQueues();
    g_bLoggedIn = false;
    EXPECT_FALSE(g_TransferManager.ResendItem("bob", "a.bin"));
    const auto queues = Queues();
    ASSERT_EQ(queues.size(), 1u);
    EXPECT_EQ(queues[0].items.at(0).state, TRANSFER_FAILED);
    EXPECT_EQ(queues[0].items.at(0).statusText, "");
    EXPECT_TRUE(sink.HasLog(LOG_INFO, "서버에 연결하지 않으면 다운로드요청이 불가능합니다."));
}

} // namespace
} // namespace velodar::test

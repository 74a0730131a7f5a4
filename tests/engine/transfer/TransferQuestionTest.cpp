#include "engine/transfer/TransferManager.h"

#include "TransferFixture.h"
#include "TransferTestSupport.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace velodar::test {
namespace {

namespace fs = std::filesystem;

// Questions stay open (BlockingQuestions) while other threads go on. Items
// never reach a peer: the worker's connect pause is long.
class TransferQuestionTest : public TransferFixture {
protected:
    void SetUp() override {
        TransferFixture::SetUp();
        g_Timing.transferConnectPauseMs = 60000;
        g_nContinueRecv = 0; // a partial file asks
        g_TransferManager.SetQuestions(&questions);
        SetEventSink(&sink);
    }
    void TearDown() override {
        // Every thread ends, also after a failed assertion.
        questions.ReleaseAll();
        for (std::thread& t : threads)
            t.join();
        g_TransferManager.Clear();
        g_TransferManager.SetQuestions(nullptr);
        SetEventSink(nullptr);
        TransferFixture::TearDown();
    }
    std::thread::id Start(std::function<void()> call) {
        threads.emplace_back(std::move(call));
        return threads.back().get_id();
    }
    static void Download(const std::string& peer, const std::string& name) {
        g_TransferManager.RequestDownload(peer, "\\d", name, 100, 0x0100007F, 0x0100);
    }
    // name -> start offset of every queued item, in queue order.
    std::vector<std::pair<std::string, std::int64_t>> Items() {
        std::vector<std::pair<std::string, std::int64_t>> items;
        for (const auto& queue : g_TransferManager.Snapshot())
            for (const auto& item : queue.items)
                items.emplace_back(item.name, item.startOffset);
        return items;
    }
    // Whether another thread can take the manager lock now, without waiting.
    static bool LockIsFree() {
        bool taken = false;
        std::thread other([&] {
            std::unique_lock lock(g_TransferManager.Mutex(), std::try_to_lock);
            taken = lock.owns_lock();
        });
        other.join();
        return taken;
    }

    BlockingQuestions questions;
    LogSink sink;
    std::vector<std::thread> threads;
};

TEST_F(TransferQuestionTest, OpenQuestionLeavesTheManagerLockFree) {
    WriteFile(downloads / "_velodar_a.bin", "12345");
    Start([] { Download("bob", "a.bin"); });
    ASSERT_TRUE(WaitFor([&] { return questions.Asked() == 1; }));

    ASSERT_TRUE(LockIsFree());
    // The page's copy-out read returns while the question is open.
    std::atomic<bool> read{false};
    Start([&] {
        g_TransferManager.Snapshot();
        read = true;
    });
    ASSERT_TRUE(WaitFor([&] { return read.load(); }));
    EXPECT_TRUE(Items().empty());

    questions.Answer(EAnswer::Yes);
    ASSERT_TRUE(WaitFor([&] { return Items().size() == 1; }));
    EXPECT_EQ(Items()[0], std::make_pair(std::string("a.bin"), std::int64_t{5}));
}

TEST_F(TransferQuestionTest, ReplaceQuestionLeavesTheManagerLockFree) {
    Download("bob", "blocker.bin"); // the worker holds this one as running
    Download("bob", "s.bin");       // no partial file: no question
    Start([] { Download("eve", "s.bin"); });
    ASSERT_TRUE(WaitFor([&] { return questions.Asked() == 1; }));
    ASSERT_TRUE(LockIsFree());
    questions.Answer(EAnswer::Yes);
    ASSERT_TRUE(WaitFor([&] { return RowCount("UserID='eve'") == 1; }));
    const auto queues = g_TransferManager.Snapshot();
    ASSERT_EQ(queues.size(), 2u);
    EXPECT_EQ(queues[1].peerId, "eve");
    EXPECT_EQ(RowCount("UserID='bob'"), 1);
}

TEST_F(TransferQuestionTest, RequestsArrivingDuringAQuestionWaitTheirTurnInOrder) {
    for (const char* name : {"a.bin", "b.bin", "c.bin"})
        WriteFile(downloads / (std::string("_velodar_") + name), "12345");
    Start([] { Download("bob", "a.bin"); });
    ASSERT_TRUE(WaitFor([&] { return questions.Asked() == 1; }));
    const std::thread::id second = Start([] { Download("bob", "b.bin"); });
    ASSERT_TRUE(WaitFor([&] { return g_TransferManager.WaitingRequests() == 1; }));
    const std::thread::id third = Start([] { Download("bob", "c.bin"); });
    ASSERT_TRUE(WaitFor([&] { return g_TransferManager.WaitingRequests() == 2; }));
    // A command waits its turn too: it finds b.bin queued.
    std::atomic<bool> deleted{false};
    Start([&] { deleted = g_TransferManager.DeleteItem("bob", "b.bin"); });
    ASSERT_TRUE(WaitFor([&] { return g_TransferManager.WaitingRequests() == 3; }));

    // Nothing of the later ones ran while the first question was open.
    EXPECT_EQ(questions.Asked(), 1u);
    EXPECT_TRUE(Items().empty());

    questions.Answer(EAnswer::Yes);
    ASSERT_TRUE(WaitFor([&] { return questions.Asked() == 2; }));
    EXPECT_EQ(questions.AskedBy(1), second);
    EXPECT_EQ(Items().size(), 1u);
    questions.Answer(EAnswer::No);
    ASSERT_TRUE(WaitFor([&] { return questions.Asked() == 3; }));
    EXPECT_EQ(questions.AskedBy(2), third);
    questions.Answer(EAnswer::Yes);

    for (std::thread& t : threads)
        t.join();
    threads.clear();
    EXPECT_TRUE(deleted.load());
    const auto items = Items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0], std::make_pair(std::string("a.bin"), std::int64_t{5}));
    EXPECT_EQ(items[1], std::make_pair(std::string("c.bin"), std::int64_t{5}));
    // b.bin (answered No) was queued before the delete took it.
    EXPECT_EQ(RowCount(), 2);
}

TEST_F(TransferQuestionTest, PartialFileChangedDuringTheQuestionIsAskedAgain) {
    WriteFile(downloads / "_velodar_p.bin", "12345");
    Start([] { Download("bob", "p.bin"); });
    ASSERT_TRUE(WaitFor([&] { return questions.Asked() == 1; }));
    // The answer was about 5 bytes; the file holds 9 when it comes.
    WriteFile(downloads / "_velodar_p.bin", "123456789");
    questions.Answer(EAnswer::Yes);
    ASSERT_TRUE(WaitFor([&] { return questions.Asked() == 2; }));
    EXPECT_TRUE(Items().empty());
    questions.Answer(EAnswer::Yes);
    ASSERT_TRUE(WaitFor([&] { return Items().size() == 1; }));
    EXPECT_EQ(Items()[0].second, 9);
    EXPECT_EQ(RowCount(), 1);
}

TEST_F(TransferQuestionTest, ItemGoneDuringTheReplaceQuestionIsNotLookedForAgain) {
    Download("bob", "blocker.bin"); // the worker holds this one as running
    Download("bob", "r.bin");       // no partial file: no question
    ASSERT_EQ(Items().size(), 2u);
    Start([] { Download("eve", "r.bin"); });
    ASSERT_TRUE(WaitFor([&] { return questions.Asked() == 1; }));
    // Program end frees every queue while the question is open.
    g_TransferManager.Clear();
    questions.Answer(EAnswer::Yes);
    for (std::thread& t : threads)
        t.join();
    threads.clear();
    // The name is free now: eve's item is queued, nothing else asked.
    const auto queues = g_TransferManager.Snapshot();
    ASSERT_EQ(queues.size(), 1u);
    EXPECT_EQ(queues[0].peerId, "eve");
    ASSERT_EQ(queues[0].items.size(), 1u);
    EXPECT_EQ(questions.Asked(), 1u);
}

// The windows queue inputs while a message box is open, but a command that
// comes from inside the answer anyway must not wait for its own thread.
TEST_F(TransferQuestionTest, CommandFromInsideTheAnswerDoesNotWaitForItself) {
    struct Nested : IUserQuestions {
        EAnswer Ask(const std::string&, EButtons) override {
            if (!inside) {
                inside = true;
                Download("bob", "n.bin");
            }
            return EAnswer::Yes;
        }
        bool inside = false;
    } nested;
    g_TransferManager.SetQuestions(&nested);
    WriteFile(downloads / "_velodar_o.bin", "123");
    Download("bob", "o.bin");
    g_TransferManager.SetQuestions(&questions);
    const auto items = Items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].first, "n.bin");
    EXPECT_EQ(items[1], std::make_pair(std::string("o.bin"), std::int64_t{3}));
}

// The box for a name already queued has a third answer, 취소: the whole
// command ends at that file. Each row: the command's names in order ('*'
// marks a name eve has queued already, so it asks), the answers given in
// order; what bob's queue then holds and how many boxes came.
struct CancelCase {
    const char* what;
    std::vector<std::string> names;
    std::vector<EAnswer> answers;
    std::vector<std::string> bobGets;
    std::size_t boxes;
};

class TransferCancelTest : public TransferQuestionTest, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(TransferCancelTest, CancelEndsTheCommandAndWhatWasAnsweredBeforeStands) {
    const CancelCase& c = GetParam();
    Download("eve", "blocker.bin"); // eve's worker holds this one as running
    std::vector<CFolderDownloadFile> files;
    int taken = 0;
    for (std::string name : c.names) {
        const bool duplicate = name.front() == '*';
        if (duplicate) {
            name.erase(0, 1);
            Download("eve", name);
            ++taken;
        }
        files.push_back({"\\d", name, 100});
    }
    ASSERT_EQ(RowCount("UserID='eve'"), taken + 1);
    for (EAnswer a : c.answers)
        questions.Answer(a);

    std::size_t queued = 99;
    const ERequestEnd end = g_TransferManager.RequestFolderDownload("bob", files, 0x0100007F, 0x0100, &queued);
    const bool cancelled = std::find(c.answers.begin(), c.answers.end(), EAnswer::Cancel) != c.answers.end();
    EXPECT_EQ(end, cancelled ? ERequestEnd::EndedByUser : ERequestEnd::Done) << c.what;
    EXPECT_EQ(questions.Asked(), c.boxes) << c.what;
    std::vector<std::string> bob;
    for (const auto& queue : g_TransferManager.Snapshot())
        if (queue.peerId == "bob")
            for (const auto& item : queue.items)
                bob.push_back(item.name);
    EXPECT_EQ(bob, c.bobGets) << c.what;
    // The request says how many it queued: the page shows my transfers by it.
    EXPECT_EQ(queued, c.bobGets.size()) << c.what;
    EXPECT_EQ(RowCount("UserID='bob'"), static_cast<int>(c.bobGets.size())) << c.what;
    // What eve keeps: every name she had but the ones replaced by a 예.
    int replaced = 0;
    for (std::size_t i = 0; i < c.answers.size(); ++i)
        replaced += c.answers[i] == EAnswer::Yes;
    EXPECT_EQ(RowCount("UserID='eve'"), taken + 1 - replaced) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Answers, TransferCancelTest,
    ::testing::Values(
        CancelCase{"취소 on the second of many boxes, after 예 on the first",
                   {"*a", "*b", "*c", "*d", "*e"}, {EAnswer::Yes, EAnswer::Cancel}, {"a"}, 2},
        CancelCase{"취소 on the second, after 아니요", {"*a", "*b", "*c", "*d"}, {EAnswer::No, EAnswer::Cancel}, {}, 2},
        CancelCase{"취소 on the first box", {"*a", "*b", "*c"}, {EAnswer::Cancel}, {}, 1},
        CancelCase{"free names before the 취소 are queued, free names after it are not",
                   {"f1", "*a", "f2", "*b", "f3", "*c"}, {EAnswer::Yes, EAnswer::Cancel}, {"f1", "a", "f2"}, 2},
        CancelCase{"예 and 아니요 keep their meaning without a 취소",
                   {"*a", "*b", "f1", "*c"}, {EAnswer::No, EAnswer::Yes, EAnswer::No}, {"b", "f1"}, 3}));

TEST_F(TransferQuestionTest, CancelOfTheUploadBoxLeavesTheQueuedUploadAndEndsTheRequest) {
    const fs::path local = *home / "up.bin";
    WriteFile(local, "abc");
    Download("bob", "blocker.bin");
    g_TransferManager.RequestUpload("bob", "\\u", local.string(), 3, 0x0100007F, 0x0100);
    ASSERT_EQ(RowCount("Mode=2"), 1);
    questions.Answer(EAnswer::Cancel);
    std::size_t queued = 99;
    EXPECT_EQ(g_TransferManager.RequestUpload("bob", "\\u", local.string(), 3, 0x0100007F, 0x0100, &queued),
              ERequestEnd::EndedByUser);
    EXPECT_EQ(queued, 0u);
    EXPECT_EQ(questions.Asked(), 1u);
    EXPECT_EQ(RowCount("Mode=2"), 1);
    EXPECT_EQ(Items().size(), 2u);
}

// A single download's 취소 is its 아니요: the queued item stays.
TEST_F(TransferQuestionTest, CancelOfASingleDownloadLeavesTheQueuedItem) {
    Download("eve", "blocker.bin");
    Download("eve", "x.bin");
    questions.Answer(EAnswer::Cancel);
    std::size_t queued = 99;
    EXPECT_EQ(g_TransferManager.RequestDownload("bob", "\\d", "x.bin", 100, 0x0100007F, 0x0100, &queued),
              ERequestEnd::EndedByUser);
    EXPECT_EQ(queued, 0u);
    // A free name is queued and counted.
    EXPECT_EQ(g_TransferManager.RequestDownload("bob", "\\d", "y.bin", 100, 0x0100007F, 0x0100, &queued),
              ERequestEnd::Done);
    EXPECT_EQ(queued, 1u);
    EXPECT_EQ(RowCount("UserID='eve'"), 2);
    EXPECT_EQ(RowCount("UserID='bob'"), 1);
}

} // namespace
} // namespace velodar::test

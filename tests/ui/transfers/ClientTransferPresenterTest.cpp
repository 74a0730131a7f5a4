// The my-transfers presenter over real queues restored from "rtfl.db", with
// the core's command thread running the commands: the peer list and the
// selection by exact ID, the commands on rows by their states, the links,
// the peer commands and the double click.

#include "ui/transfers/ClientTransferPresenter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <thread>

#include "engine/link/Link.h"
#include "engine/serverlist/ServerList.h"
#include "engine/transfer/TransferFixture.h"
#include "engine/transfer/TransferListStore.h"
#include "support/WaitFor.h"
#include "support/qt/RecordingHost.h"

using namespace velodar;

namespace {

// While the question is open, another thread must get the locks the
// workers and the list thread need; a probe tries them with a bound.
bool ProbeLocks() {
    // Takes the manager's lock and then the server list's; with no global list a local list's
    // mutex stands in so the same steps run, and the result is true only if both were got within
    // five seconds.
    auto taken = std::async(std::launch::async, [] {
        std::lock_guard manager(g_TransferManager.Mutex());
        CServerList list;
        std::lock_guard servers(g_pServerList ? g_pServerList->Mutex() : list.Mutex());
        return true;
    });
    return taken.wait_for(std::chrono::seconds(5)) == std::future_status::ready && taken.get();
}

// Records each question with a lock probe taken while it is open, and answers with answer, no
// unless a test sets it.
class RecordingTransferUi : public IClientTransferUi {
public:
    bool AskYesNo(const std::string& text) override {
        questions.push_back(text);
        probes.push_back(ProbeLocks());
        return answer;
    }
    std::vector<bool> probes;
    void CopyText(const std::string& text) override { copied.push_back(text); }
    std::vector<std::string> questions;
    std::vector<std::string> copied;
    bool answer = false;
};

// Each test inserts rows into the store, restores the queues from it, and lets Refresh copy them
// into the presenter.
class ClientTransferPresenterTest : public test::TransferFixture {
protected:
    void SetUp() override {
        test::TransferFixture::SetUp();
        g_bLoggedIn = false; // nothing here may reach a peer
        // Posted commands run only while this thread runs; TearDown stops it with a 3-second
        // bound.
        core.Commands().Start();
    }
    void TearDown() override {
        core.Commands().Stop(3000);
        g_TransferManager.Clear();
        test::TransferFixture::TearDown();
    }
    // Defaults: size 100, a download, folder "\\s"; the insert must touch exactly one row.
    void Insert(const std::string& peer, const std::string& name, int state, std::int64_t size = 100,
                int mode = TRANSFER_DOWNLOAD, const std::string& folder = "\\s") {
        ASSERT_EQ(InsertTransfer(peer, name, folder, size, 0, 0, mode, state, ""), 1);
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const CClientRow& r : presenter.Rows())
            names.push_back(r.name);
        return names;
    }
    // A name with no row yields a static default row rather than failing, so a state check against
    // it simply does not match.
    const CClientRow& RowNamed(const std::string& name) const {
        for (const CClientRow& r : presenter.Rows())
            if (r.name == name)
                return r;
        static const CClientRow none;
        return none;
    }
    // Waits for the command thread, then copies again.
    bool Settles(const std::function<bool()>& done) {
        // True only when no command is pending and done holds after a fresh copy, so a condition
        // already true before the command ran is not mistaken for its result.
        return test::WaitFor([&] {
            presenter.Refresh();
            return core.Commands().Pending() == 0 && done();
        });
    }

    CAppCore core;
    test::RecordingHost host{&core};
    RecordingTransferUi ui;
    CClientTransferPresenter presenter{host, ui};
};

} // namespace

TEST_F(ClientTransferPresenterTest, ThePeerIsMatchedByItsWholeIdNeverByAPrefix) {
    Insert("ab1", "one.bin", TRANSFER_CANCELLED);
    Insert("ab12", "two.bin", TRANSFER_CANCELLED);
    Insert("ab12", "three.bin", TRANSFER_FAILED);
    Insert("밥", "넷.bin", TRANSFER_QUEUED);
    g_TransferManager.RestoreQueues();
    presenter.Refresh();
    EXPECT_EQ(presenter.Peers(), (std::vector<std::string>{"ab1", "ab12", "밥"}));
    EXPECT_EQ(presenter.SelectedPeer(), "ab1") << "the first copy selects the first peer";
    EXPECT_EQ(Names(), (std::vector<std::string>{"one.bin"}));
    presenter.SelectPeer("ab12");
    EXPECT_EQ(presenter.SelectedIndex(), 1);
    EXPECT_EQ(Names(), (std::vector<std::string>{"two.bin", "three.bin"}));
    presenter.SelectPeer("밥");
    EXPECT_EQ(Names(), (std::vector<std::string>{"넷.bin"}));
    EXPECT_EQ(presenter.Rows()[0].peerId, "밥");
    // "ab" is a prefix of both "ab1" and "ab12" but the whole ID of neither, so the selection
    // empties and no rows show.
    presenter.SelectPeer("ab");
    EXPECT_EQ(presenter.SelectedPeer(), "") << "no peer is called ab";
    EXPECT_TRUE(presenter.Rows().empty());
}

TEST_F(ClientTransferPresenterTest, DeletingRowsRunsOnTheCommandThreadAndAnEmptiedPeerGoes) {
    Insert("bob", "a.bin", TRANSFER_CANCELLED);
    Insert("bob", "b.bin", TRANSFER_FAILED);
    Insert("eve", "c.bin", TRANSFER_DONE);
    g_TransferManager.RestoreQueues();
    presenter.Refresh();
    ASSERT_EQ(presenter.SelectedPeer(), "bob");
    // The delete is posted to the command thread; Settles waits for it and copies again.
    presenter.RunTransferCommand(CMD_CLIENT_DELETE, {RowNamed("a.bin")});
    ASSERT_TRUE(Settles([&] { return presenter.Rows().size() == 1; }));
    EXPECT_EQ(Names(), (std::vector<std::string>{"b.bin"}));
    // The row is gone from the store as well as from the queues.
    EXPECT_EQ(RowCount("FileName = 'a.bin'"), 0);
    // Deleting all of bob's rows removes bob from the peers; the selection then stays empty
    // instead of moving to eve.
    presenter.RunTransferCommand(CMD_CLIENT_DELETE, presenter.Rows());
    ASSERT_TRUE(Settles([&] { return presenter.Peers().size() == 1; }));
    EXPECT_EQ(presenter.Peers(), (std::vector<std::string>{"eve"}));
    EXPECT_EQ(presenter.SelectedPeer(), "") << "the removed peer leaves no selection";
    EXPECT_TRUE(host.calls.empty());
}

// A command on thousands of selected rows is one command of the core, not
// one a row: each waits behind a command that holds the thread, and only
// one joins it. The rows then read what the command made of them.
TEST_F(ClientTransferPresenterTest, ACommandOnManySelectedRowsIsOneCommand) {
    constexpr int kRows = 3000;
    {
        // All 3000 rows are inserted while one batch object is alive; it ends at the brace before
        // the queues are restored.
        CTransferListBatch batch;
        for (int i = 0; i < kRows; ++i)
            Insert("bob", "r-" + std::to_string(i) + ".bin", i % 2 ? TRANSFER_FAILED : TRANSFER_CANCELLED);
    }
    g_TransferManager.RestoreQueues();
    presenter.Refresh();
    ASSERT_EQ(presenter.Rows().size(), static_cast<std::size_t>(kRows));
    const struct {
        int command;
        int stateAfter; // -1: the rows are gone
    } cases[] = {
        {CMD_CLIENT_RESEND, TRANSFER_FAILED}, // logged out: the resend cannot reach the peer
        {CMD_CLIENT_STOP, TRANSFER_FAILED},   // a stop leaves failed items as they are
        {CMD_CLIENT_DELETE, -1},
    };
    for (const auto& c : cases) {
        std::promise<void> release;
        std::shared_future<void> held = release.get_future().share();
        // This command blocks the thread until released, so what the presenter posts waits behind
        // it; a pending count of 2 shows the 3000 rows became one command.
        core.Commands().Post(CMD_KICK_VISITOR, [held] {
            held.wait();
            return 0;
        });
        presenter.RunTransferCommand(c.command, presenter.Rows());
        EXPECT_EQ(core.Commands().Pending(), 2u) << c.command;
        release.set_value();
        ASSERT_TRUE(Settles([&] {
            return c.stateAfter < 0 ? presenter.Rows().empty()
                                    : std::all_of(presenter.Rows().begin(), presenter.Rows().end(),
                                                  [&](const CClientRow& r) { return r.state == c.stateAfter; });
        })) << c.command;
    }
    // After the delete case the store holds no rows at all.
    EXPECT_EQ(RowCount(), 0);
}

TEST_F(ClientTransferPresenterTest, ARunningRowIsNotDeletedButLogged) {
    Insert("bob", "a.bin", TRANSFER_CANCELLED);
    g_TransferManager.RestoreQueues();
    presenter.Refresh();
    CClientRow running = RowNamed("a.bin");
    // The presenter goes by the state the row carries, so marking the copy active makes the delete
    // see a running item.
    running.state = TRANSFER_ACTIVE; // as the row showed it
    presenter.RunTransferCommand(CMD_CLIENT_DELETE, {running});
    presenter.RunTransferCommand(CMD_CLIENT_DELETE_WITH_FILE, {running});
    ASSERT_EQ(host.calls.size(), 1u) << "the variant with the partial file skips it without a word";
    EXPECT_EQ(host.calls[0], std::string("log 2 ") + kDeleteRunningText);
    // Neither delete posted anything, and the next copy still shows the row.
    EXPECT_EQ(core.Commands().Pending(), 0u);
    presenter.Refresh();
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.bin"}));
}

TEST_F(ClientTransferPresenterTest, RemovingDoneItemsOfOnePeerOrOfAllKeepsTheSelection) {
    Insert("bob", "a.bin", TRANSFER_DONE);
    Insert("bob", "b.bin", TRANSFER_CANCELLED);
    Insert("eve", "c.bin", TRANSFER_DONE);
    Insert("eve", "d.bin", TRANSFER_DONE);
    Insert("zed", "e.bin", TRANSFER_DONE);
    Insert("zed", "f.bin", TRANSFER_FAILED);
    g_TransferManager.RestoreQueues();
    presenter.Refresh();
    presenter.SelectPeer("eve");
    // No rows are passed: the command acts on the selected peer, eve, whose items were all done,
    // so eve leaves the list.
    presenter.RunTransferCommand(CMD_CLIENT_REMOVE_DONE_PEER, {});
    ASSERT_TRUE(Settles([&] { return presenter.Peers().size() == 2; }));
    EXPECT_EQ(presenter.Peers(), (std::vector<std::string>{"bob", "zed"}));
    presenter.SelectPeer("zed");
    // Removes bob's a.bin and zed's e.bin; zed stays selected with only f.bin, and bob keeps his
    // cancelled b.bin.
    presenter.RunTransferCommand(CMD_CLIENT_REMOVE_DONE_ALL, {});
    ASSERT_TRUE(Settles([&] { return presenter.Rows().size() == 1; }));
    EXPECT_EQ(presenter.SelectedPeer(), "zed");
    EXPECT_EQ(Names(), (std::vector<std::string>{"f.bin"}));
    presenter.SelectPeer("bob");
    EXPECT_EQ(Names(), (std::vector<std::string>{"b.bin"}));
}

TEST_F(ClientTransferPresenterTest, StopAndResendByStateAndTheDoubleClick) {
    Insert("bob", "q.bin", TRANSFER_QUEUED);
    Insert("bob", "c.bin", TRANSFER_CANCELLED);
    g_TransferManager.RestoreQueues();
    presenter.Refresh();
    // A queued item becomes cancelled (nothing runs).
    presenter.DoubleClick(RowNamed("q.bin"));
    ASSERT_TRUE(Settles([&] { return RowNamed("q.bin").state == TRANSFER_CANCELLED; }));
    // Resend needs the login: the engine logs it and the item fails.
    presenter.DoubleClick(RowNamed("c.bin"));
    ASSERT_TRUE(Settles([&] { return RowNamed("c.bin").state == TRANSFER_FAILED; }));
    // A finished item is never resent.
    CClientRow done = RowNamed("q.bin");
    // A copy of the cancelled row marked done; the resend skips it, posting nothing and leaving
    // the item cancelled.
    done.state = TRANSFER_DONE;
    presenter.RunTransferCommand(CMD_CLIENT_RESEND, {done});
    EXPECT_EQ(core.Commands().Pending(), 0u);
    EXPECT_EQ(RowNamed("q.bin").state, TRANSFER_CANCELLED);
}

TEST_F(ClientTransferPresenterTest, OpenUsesTheFilesOwnPathAndLinksCarryTheBaseName) {
    Insert("bob", "앨범\\sub\\a.mp3", TRANSFER_DONE, 4321, TRANSFER_DOWNLOAD, "\\s\\앨범\\sub");
    Insert("bob", "wait.bin", TRANSFER_QUEUED);
    g_TransferManager.RestoreQueues();
    presenter.Refresh();
    const CClientRow& done = RowNamed("앨범\\sub\\a.mp3");
    // The row's folder path uses backslashes, but its local path holds none.
    ASSERT_FALSE(done.localPath.empty());
    EXPECT_EQ(done.localPath.find('\\'), std::string::npos) << done.localPath;
    presenter.RunTransferCommand(CMD_CLIENT_OPEN, {done});
    presenter.DoubleClick(done);
    // The queued wait.bin has no file, so this open adds no call; the three calls are the two
    // opens of the done row and the folder.
    presenter.RunTransferCommand(CMD_CLIENT_OPEN, {RowNamed("wait.bin")});
    presenter.RunTransferCommand(CMD_CLIENT_OPEN_FOLDER, {});
    ASSERT_EQ(host.calls.size(), 3u);
    EXPECT_EQ(host.calls[0], "open " + done.localPath);
    EXPECT_EQ(host.calls[1], "open " + done.localPath);
    EXPECT_EQ(host.calls[2], "open " + CClientTransferPresenter::DownloadFolder());

    // Of the two rows only the done one yields a link; both links carry the base name "a.mp3" with
    // the row's folder and size.
    presenter.RunTransferCommand(CMD_CLIENT_FILE_LINK, {done, RowNamed("wait.bin")});
    presenter.RunTransferCommand(CMD_CLIENT_FILE_LINK_HTML, {done});
    ASSERT_EQ(ui.copied.size(), 2u);
    EXPECT_EQ(ui.copied[0], MakeFileLink("bob", "\\s\\앨범\\sub", "a.mp3", 4321));
    EXPECT_EQ(ui.copied[1], MakeFileLinkHtml("bob", "\\s\\앨범\\sub", "a.mp3", 4321));
}

TEST_F(ClientTransferPresenterTest, PeerCommands) {
    Insert("밥", "a.bin", TRANSFER_CANCELLED);
    g_TransferManager.RestoreQueues();
    presenter.Refresh();
    ASSERT_EQ(presenter.SelectedPeer(), "밥");
    for (int command : {CMD_PEER_FRIEND, CMD_PEER_DENY, CMD_PEER_LINK, CMD_PEER_LINK_HTML, CMD_PEER_NOTE})
        presenter.RunPeerCommand(command);
    // Friend and deny both go out as friend with 0 or 1, note as note 1, while the two link
    // commands go to the clipboard instead.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"friend 0 밥", "friend 1 밥", "note 1 밥"}));
    EXPECT_EQ(ui.copied, (std::vector<std::string>{MakeServerLink("밥"), MakeServerLinkHtml("밥")}));

    host.calls.clear();
    ui.answer = true;
    // Logged out with a yes answer: the browse logs, asks once with no lock held, then asks the
    // host to log in.
    presenter.RunPeerCommand(CMD_PEER_BROWSE);
    EXPECT_EQ(host.calls, (std::vector<std::string>{std::string("log 2 ") + kPeerBrowseLoggedOutLog, "login"}));
    EXPECT_EQ(ui.questions, (std::vector<std::string>{kPeerBrowseLoggedOutQuestion}));
    EXPECT_EQ(ui.probes, (std::vector<bool>{true})) << "a lock was held while the question was open";

    host.calls.clear();
    // With no peer selected, note still runs with an empty ID ("note 0 ") while friend sends
    // nothing.
    presenter.SelectPeer("");
    presenter.RunPeerCommand(CMD_PEER_NOTE);
    presenter.RunPeerCommand(CMD_PEER_FRIEND);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"note 0 "}));
    presenter.Help();
    EXPECT_EQ(host.calls.back(), "web HELP /help/menual7.php");
}

TEST_F(ClientTransferPresenterTest, APeerWhoseQueueIsNewOrGrewComesForward) {
    Insert("bob", "a.bin", TRANSFER_CANCELLED);
    Insert("eve", "b.bin", TRANSFER_CANCELLED);
    g_TransferManager.RestoreQueues();
    presenter.Refresh();
    presenter.SelectPeer("eve");
    // Requests (uploads need no login); the worker waits before it connects.
    g_Timing.transferConnectPauseMs = 60000;
    g_TransferManager.RequestUpload("bob", "\\in", "/tmp/c.bin", 5, 0x0100007F, 0x0100);
    g_TransferManager.RequestUpload("zed", "\\in", "/tmp/d.bin", 5, 0x0100007F, 0x0100);
    presenter.Refresh();
    // bob's queue grew and zed is new; after this copy the selection is on zed.
    EXPECT_EQ(presenter.Peers(), (std::vector<std::string>{"bob", "eve", "zed"}));
    EXPECT_EQ(presenter.SelectedPeer(), "zed");
    presenter.Refresh();
    EXPECT_EQ(presenter.SelectedPeer(), "zed") << "nothing changed: the selection stays";
}

TEST_F(ClientTransferPresenterTest, SpeedsAreZeroWhileLoggedOut) {
    // Logged out, both speeds are zero whatever value is passed.
    const CClientSpeeds s = presenter.SpeedStep(12345);
    EXPECT_EQ(s.upKBps, 0.0);
    EXPECT_EQ(s.downKBps, 0.0);
}

// A command holding the queues (thousands of items being committed) never
// makes the window wait: the page keeps its last copy, and copies again
// once the queues are free.
TEST_F(ClientTransferPresenterTest, BusyQueuesKeepTheLastCopyInsteadOfWaiting) {
    Insert("bob", "a.bin", TRANSFER_CANCELLED);
    Insert("bob", "b.bin", TRANSFER_FAILED);
    g_TransferManager.RestoreQueues();
    presenter.Refresh();
    ASSERT_EQ(Names(), (std::vector<std::string>{"a.bin", "b.bin"}));

    std::promise<void> held;
    std::promise<void> release;
    // Holds the manager's lock until released, so every copy below meets a busy lock.
    std::thread holder([&] {
        std::lock_guard lock(g_TransferManager.Mutex());
        held.set_value();
        release.get_future().wait();
    });
    held.get_future().wait();
    // Refresh, Tick and SpeedStep run on another thread and must all return within five seconds
    // despite the held lock.
    auto copied = std::async(std::launch::async, [&] {
        presenter.Refresh();
        presenter.Tick();
        return presenter.SpeedStep();
    });
    const bool returned = copied.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    // Released before join in either case so the holder thread can end.
    release.set_value();
    holder.join();
    ASSERT_TRUE(returned) << "the page waited for the queues' lock";
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.bin", "b.bin"})) << "the last copy stays";

    // With the lock free again, a posted delete is copied back as usual.
    presenter.RunTransferCommand(CMD_CLIENT_DELETE, {RowNamed("a.bin")});
    ASSERT_TRUE(Settles([&] { return presenter.Rows().size() == 1; }));
    EXPECT_EQ(Names(), (std::vector<std::string>{"b.bin"}));
}

// The page hands a command its selection as ranges of the build shown:
// ranges out of order, overlapping or past the rows name each row inside
// once, and the command acts on those rows only.
TEST_F(ClientTransferPresenterTest, ACommandOnRangesOfTheShownRowsActsOnThoseRowsOnly) {
    {
        CTransferListBatch batch;
        for (int i = 0; i < 10; ++i)
            Insert("bob", "n-" + std::to_string(i) + ".bin", TRANSFER_CANCELLED);
    }
    g_TransferManager.RestoreQueues();
    presenter.Refresh();
    ASSERT_EQ(presenter.Rows().size(), 10u);
    const std::vector<CClientRow> before = presenter.Rows();
    // Ranges as {start, count} over 10 rows: {7,5} clips to 7..9, {-3,4} keeps row 0, {2,2} gives
    // 2..3, {3,1} repeats row 3, and {20,3}, {5,0} and {6,-2} name nothing; merged this is {0,1},
    // {2,2}, {7,3}, six rows.
    const CClientSelection selection =
        CClientSelection::Of(presenter.Shown().rows, {{7, 5}, {-3, 4}, {2, 2}, {3, 1}, {20, 3}, {5, 0}, {6, -2}});
    EXPECT_EQ(selection.ranges, (std::vector<CRowRange>{{0, 1}, {2, 2}, {7, 3}}));
    EXPECT_EQ(selection.Count(), 6u);
    ASSERT_NE(selection.First(), nullptr);
    EXPECT_EQ(selection.First()->name, before[0].name);
    // A range starting at row 10 lies past the last row, so nothing is selected and First is null.
    EXPECT_EQ(CClientSelection::Of(presenter.Shown().rows, {{10, 1}}).First(), nullptr);

    presenter.RunTransferCommandOn(CMD_CLIENT_DELETE, selection);
    ASSERT_TRUE(Settles([&] { return presenter.Rows().size() == 4; }));
    // Rows 0, 2, 3, 7, 8 and 9 are deleted, leaving rows 1, 4, 5 and 6 in their order.
    EXPECT_EQ(Names(), (std::vector<std::string>{before[1].name, before[4].name, before[5].name, before[6].name}));
    EXPECT_EQ(RowCount(), 4);
}

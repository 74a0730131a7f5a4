// The page against the real program parts: this user ("alice") logged in at
// the test service through the main window, a velodar-node peer with a
// Korean ID ("밥") serving files. A failed download resent from the page
// finds the peer by its converted ID; a running item is not deleted; a stop
// then a resend resumes the partial file, which ends whole; "실행하기" opens
// the file as the worker named it.

#include "ui/transfers/ClientTransferPage.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QMenu>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <random>

#include "controls/report/ListCtrlEx.h"
#include "ui/pages/ServerOpPage.h"
#include "engine/core/EngineTiming.h"
#include "engine/core/Globals.h"
#include "engine/serverlist/ServerList.h"
#include "engine/serverlist/ServerListCopy.h"
#include "nodetest/NodeFixture.h"
#include "nodetest/NodeProcess.h"
#include "platform/text/Cp949.h"
#include "support/qt/LiveCore.h"
#include "support/qt/RecordingHost.h"
#include "ui/main/GuiQuestions.h"
#include "ui/main/LoginDialogs.h"
#include "ui/main/MainWindow.h"
#include "ui/main/UiBridge.h"

using namespace velodar;
namespace fs = std::filesystem;

namespace {

// The peer's ID in UTF-8: the service's account takes its CP949 form, while the server list and
// the transfer manager are searched with this UTF-8 text.
const std::string kPeer = "밥";

// Polls done for up to ms milliseconds, 15 s unless a caller asks longer; Shows calls it on the
// window thread with OnTick inside the predicate, so the page copies again between polls.
bool Spin(const std::function<bool()>& done, int ms = 15000) { return test::Spin(done, ms); }

std::string Sha256(const fs::path& path) { return nodetest::NodeFixture::Sha256(path); }

// Fills path with size bytes from the node fixture's writer seeded by seed; later the downloaded
// copy is compared with it by SHA-256.
void WriteRandom(const fs::path& path, std::size_t size, unsigned seed) {
    nodetest::NodeFixture::WriteFile(path, size, seed);
}

// While the question is open another thread must get the server list's
// and the transfer manager's locks; a probe tries them with a bound.
class ProbingTransferUi : public IClientTransferUi {
public:
    // Each question starts a second thread that takes the server list's lock and then the transfer
    // manager's, and records true only if that thread got both and returned within five seconds;
    // the answer is always no.
    bool AskYesNo(const std::string&) override {
        auto taken = std::async(std::launch::async, [] {
            std::lock_guard servers(g_pServerList->Mutex());
            std::lock_guard manager(g_TransferManager.Mutex());
            return true;
        });
        probes.push_back(taken.wait_for(std::chrono::seconds(5)) == std::future_status::ready && taken.get());
        return false;
    }
    void CopyText(const std::string&) override {}
    // One entry per question asked; the browse test expects exactly one, true.
    std::vector<bool> probes;
};

class ClientTransferPeerTest : public ::testing::Test {
protected:
    // Order matters: the service gets the peer's account, the peer process logs in, then the core,
    // window and login start, and the page is made only once the peer is on the server list.
    void SetUp() override {
        test::LiveCoreOptions options;
        // The service keeps IDs as the wire carries them, in CP949.
        std::string wireId;
        ASSERT_TRUE(Utf8ToCp949(kPeer, &wireId));
        options.users.push_back({wireId, "pw2", 500});
        live.StartService(options);
        ASSERT_FALSE(HasFatalFailure());
        // Short connect and balance pauses and a 4-second I/O timeout keep retries quick enough
        // for the Spin bounds below.
        g_Timing.transferConnectPauseMs = 5;
        g_Timing.transferBalancePauseMs = 5;
        g_Timing.transferIoTimeoutMs = 4000;
        StartPeer();
        ASSERT_FALSE(HasFatalFailure());

        live.StartCore();
        ASSERT_FALSE(HasFatalFailure());
        // The core's download folder under its home; downloads and partial files are checked here.
        down = fs::path(live.Home()) / "down";
        core.LoadSettings();
        live.OpenWindow(dialogs);
        live.LogIn(15000);
        ASSERT_FALSE(HasFatalFailure());
        // Queue dereferences the address found here, so the peer must be listed before any test
        // queues a download.
        ASSERT_TRUE(Spin([] { return g_pServerList && FindServerAddress(*g_pServerList, kPeer).has_value(); }))
            << "the peer is not on the list";
        // Made with new and placed on the window at index 4; the test keeps only this raw pointer
        // and does not delete it itself.
        page = new CClientTransferTabDlg(host, &ui);
        window->SetPage(4, page);
    }
    void TearDown() override {
        // The core stops before the manager is cleared and the peer process quits; the service
        // stops last.
        live.StopCore();
        g_TransferManager.Clear();
        if (peer)
            peer->Quit();
        live.Stop();
    }

    // Runs the peer as a separate node process with short poll, connect and pause settings; each
    // setup command must answer with a line beginning "ok ".
    void StartPeer() {
        peerHome = live.TempPath() + "/peer";
        peer = std::make_unique<nodetest::NodeProcess>();
        const auto p = service.Ports();
        ASSERT_TRUE(peer->Start(test::NodeArgs(peerHome, p,
                                               {"--poll-ms", "2", "--connect-timeout-ms", "2000", "--reset-pause-ms",
                                                "5", "--transfer-pause-ms", "5", "--accept-poll-ms", "20"})));
        share = fs::path(peerHome) / "share";
        fs::create_directories(share);
        fs::create_directories(fs::path(peerHome) / "down");
        for (const std::string& cmd :
             {std::string("set ServerName peer"), std::string("set AUTOPORT 1"), "share add s " + share.string(),
              "set DownloadPath " + (fs::path(peerHome) / "down").string()})
            ASSERT_EQ(peer->Command(cmd).rfind("ok ", 0), 0u) << cmd;
        // The line count before connecting, so the wait below reads only the lines written after
        // it.
        const size_t from = peer->LineCount();
        ASSERT_EQ(peer->Command("connect " + kPeer + " pw2"), "ok connect " + kPeer);
        // Waits up to 8 s for the line "event progress 4 0" among those new lines; an empty result
        // fails setup.
        ASSERT_FALSE(peer->WaitFor("event progress 4 0", 8000, from).empty());
    }

    // Queues a download from the peer as the pages' funnel would.
    void Queue(const std::string& name, std::int64_t size) {
        // The address and TCP port are read from the server list on each call; the folder "\\s" is
        // the share the peer added as "s".
        const CServerAddress server = *FindServerAddress(*g_pServerList, kPeer);
        g_TransferManager.RequestDownload(kPeer, "\\s", name, size, server.address, server.tcpPort);
    }
    // Returns the page's row index for that file name, or -1 when the page shows no such row.
    int RowOf(const std::string& name) const {
        for (int i = 0; i < page->Model().rowCount(); ++i)
            if (page->Model().Row(i)->name == name)
                return i;
        return -1;
    }
    // Waits on the window thread until the page shows that state for the item.
    bool Shows(const std::string& name, const QString& state, int ms = 15000) {
        // Each poll ticks the page first so its copy is current, then reads the state column; no
        // row yet counts as not shown.
        return Spin(
            [&] {
                page->OnTick();
                const int row = RowOf(name);
                return row >= 0 && page->Model().index(row, CLIENT_COL_STATE).data().toString() == state;
            },
            ms);
    }
    // Clears the selection and selects the whole row, so a command acts on this item alone; fails
    // the test when the item has no row.
    void Select(const std::string& name) {
        const int row = RowOf(name);
        ASSERT_GE(row, 0);
        page->TransferList()->selectionModel()->clearSelection();
        page->TransferList()->selectionModel()->select(page->Model().index(row, 0),
                                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Reads the manager's snapshot, not the page, for the peer's item: its bytes, state, start
    // offset and local path; nullopt when absent.
    std::optional<CTransferSession::CItemView> Item(const std::string& name) {
        for (const auto& q : g_TransferManager.Snapshot())
            if (q.peerId == kPeer)
                for (const auto& item : q.items)
                    if (item.name == name)
                        return item;
        return std::nullopt;
    }

    test::LiveCore live;
    testservice::TestService& service = live.service;
    std::unique_ptr<nodetest::NodeProcess> peer;
    std::string peerHome;
    fs::path share;
    fs::path down;
    CAppCore& core = live.core;
    test::AnswerLogin dialogs;
    test::RecordingHost host{&core};
    ProbingTransferUi ui;
    std::unique_ptr<CMainDlg>& window = live.window;
    CClientTransferTabDlg* page = nullptr;
};

} // namespace

TEST_F(ClientTransferPeerTest, AFailedDownloadResentFromThePageFindsTheKoreanPeer) {
    // Not there yet: the download fails.
    Queue("늦은.bin", 150000);
    ASSERT_TRUE(Shows("늦은.bin", QStringLiteral("전송실패")));
    EXPECT_EQ(page->Presenter().SelectedPeer(), kPeer);
    EXPECT_EQ(page->PeerList()->count(), 1);
    EXPECT_EQ(page->PeerList()->item(0)->text(), QString::fromStdString(kPeer));

    // Only now does the shared file exist; the resend reuses the failed item and must reach the
    // peer whose ID the service holds in CP949.
    WriteRandom(share / "늦은.bin", 150000, 11);
    Select("늦은.bin");
    std::unique_ptr<QMenu> menu = page->BuildTransferMenu(true);
    ASSERT_NE(menu->defaultAction(), nullptr);
    EXPECT_EQ(menu->defaultAction()->data().toInt(), CMD_CLIENT_RESEND);
    page->RunTransferCommand(CMD_CLIENT_RESEND);
    ASSERT_TRUE(Shows("늦은.bin", QStringLiteral("전송완료")));
    // The amount column shows the size with thousands separators, 150000 as "150,000".
    EXPECT_EQ(page->Model().index(RowOf("늦은.bin"), CLIENT_COL_PROGRESS).data().toString(), QStringLiteral("100 %"));
    EXPECT_EQ(page->Model().index(RowOf("늦은.bin"), CLIENT_COL_AMOUNT).data().toString(), QStringLiteral("150,000"));
    EXPECT_EQ(Sha256(down / "늦은.bin"), Sha256(share / "늦은.bin"));

    // Browsing the peer from its entry explores the address the list holds.
    const CServerAddress listed = *FindServerAddress(*g_pServerList, kPeer);
    // Cleared so only the browse's call is compared.
    host.calls.clear();
    page->RunPeerCommand(CMD_PEER_BROWSE);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"explore " + std::to_string(listed.address) + " " +
                                                    std::to_string(listed.tcpPort) + " " + kPeer}));
    // Logged out, the question opens with no lock held.
    g_bLoggedIn = false;
    // With the login flag false the browse asks its question, during which the probe must get both
    // locks; the flag is set back at once.
    page->RunPeerCommand(CMD_PEER_BROWSE);
    g_bLoggedIn = true;
    EXPECT_EQ(ui.probes, (std::vector<bool>{true}));
}

TEST_F(ClientTransferPeerTest, DeleteWhileRunningKeepsTheRowThenStopAndResendResumeToTheWholeFile) {
    ASSERT_EQ(peer->Command("set LimitSpeed 10").rfind("ok ", 0), 0u); // about 800 KB/s
    // 3 MiB under the speed limit runs long enough to be seen running, stopped partway and
    // resumed.
    const std::size_t size = 3 * 1024 * 1024;
    WriteRandom(share / "big.bin", size, 12);
    Queue("big.bin", static_cast<std::int64_t>(size));
    ASSERT_TRUE(Shows("big.bin", QStringLiteral("전송중")));

    Select("big.bin");
    host.calls.clear();
    // A delete on a running row only logs kDeleteRunningText; no command is posted and the row is
    // still there after the next tick.
    page->RunTransferCommand(CMD_CLIENT_DELETE);
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(host.calls[0], std::string("log 2 ") + kDeleteRunningText);
    EXPECT_EQ(core.Commands().Pending(), 0u) << "nothing was asked of the engine";
    page->OnTick();
    EXPECT_GE(RowOf("big.bin"), 0);

    // Some bytes came; stop from the page, off the window thread.
    ASSERT_TRUE(Spin([&] {
        // Waits until more than 200000 bytes arrived, so the stop leaves a partial file that is
        // neither empty nor whole.
        page->OnTick();
        const auto item = Item("big.bin");
        return item && item->bytes > 200000;
    }));
    Select("big.bin");
    page->RunTransferCommand(CMD_CLIENT_STOP);
    ASSERT_TRUE(Shows("big.bin", QStringLiteral("취소됨")));
    const auto stopped = Item("big.bin");
    ASSERT_TRUE(stopped.has_value());
    EXPECT_GT(stopped->bytes, 0);
    EXPECT_LT(stopped->bytes, static_cast<std::int64_t>(size));

    // The partial data stays under the "_velodar_" prefixed name, its size equal to the bytes the
    // manager counted.
    EXPECT_EQ(static_cast<std::int64_t>(fs::file_size(down / "_velodar_big.bin")), stopped->bytes)
        << "the partial file stays";

    // Resend: the next job starts at the partial file's end.
    Select("big.bin");
    page->RunTransferCommand(CMD_CLIENT_RESEND);
    // -1 means the resumed run was not seen; it is set from startOffset once the item is active
    // and has moved bytes in this run.
    std::int64_t resumedAt = -1;
    ASSERT_TRUE(Spin([&] {
        page->OnTick();
        const auto item = Item("big.bin");
        if (item && item->state == TRANSFER_ACTIVE && item->bytesThisRun > 0)
            resumedAt = item->startOffset;
        // Also ends when the item finishes before it is seen active; resumedAt then stays -1 and
        // the next expectation fails.
        return resumedAt >= 0 || (item && item->state == TRANSFER_DONE);
    }));
    EXPECT_EQ(resumedAt, stopped->bytes) << "the second run began where the first ended";
    ASSERT_TRUE(Shows("big.bin", QStringLiteral("전송완료"), 30000));
    const auto done = Item("big.bin");
    ASSERT_TRUE(done.has_value());
    EXPECT_EQ(Sha256(down / "big.bin"), Sha256(share / "big.bin"));
    // Once whole, the file has its own name and the prefixed partial file is gone.
    EXPECT_FALSE(fs::exists(down / "_velodar_big.bin"));

    // "실행하기" opens the file as the worker named it.
    Select("big.bin");
    host.calls.clear();
    // Open uses the item's localPath, checked just below to be the plain name since nothing else
    // held it.
    page->RunTransferCommand(CMD_CLIENT_OPEN);
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(host.calls[0], "open " + done->localPath);
    EXPECT_EQ(fs::path(done->localPath), down / "big.bin");
}

TEST_F(ClientTransferPeerTest, OpenFollowsTheNameTheWorkerChoseWhenTheNameWasTakenMeanwhile) {
    ASSERT_EQ(peer->Command("set LimitSpeed 10").rfind("ok ", 0), 0u);
    const std::size_t size = 1024 * 1024;
    WriteRandom(share / "곡.bin", size, 14);
    Queue("곡.bin", static_cast<std::int64_t>(size));
    ASSERT_TRUE(Shows("곡.bin", QStringLiteral("전송중")));
    // Another file takes the name while the download runs.
    std::ofstream(down / "곡.bin", std::ios::binary) << "mine";
    ASSERT_TRUE(Shows("곡.bin", QStringLiteral("전송완료"), 30000));
    const auto done = Item("곡.bin");
    ASSERT_TRUE(done.has_value());
    ASSERT_NE(fs::path(done->localPath), down / "곡.bin");
    EXPECT_EQ(fs::path(done->localPath).parent_path(), down);
    EXPECT_EQ(Sha256(done->localPath), Sha256(share / "곡.bin"));
    std::ifstream mine(down / "곡.bin");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(mine), {}), "mine") << "the other file is untouched";

    Select("곡.bin");
    host.calls.clear();
    // Both the double click and the open command must open the worker's chosen path, once each and
    // in that order.
    page->DoubleClickRow(RowOf("곡.bin"));
    page->RunTransferCommand(CMD_CLIENT_OPEN);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"open " + done->localPath, "open " + done->localPath}));
}

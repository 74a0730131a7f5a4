// The search page against the real engine: this process logs in as alice at
// the test service through the main window, with the page as its page 2;
// bob is a velodar-node that shares files and answers searches. A search
// from the page finds bob's file with its path and owner, and the page's
// download brings it whole; a forbidden second result ends a download of
// several after the first; an owner who left the list gets a log line and
// nothing is queued.

#include "ui/search/SearchPage.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <random>

#include "SearchTestSupport.h"
#include "controls/report/ListCtrlEx.h"
#include "controls/skin/FlatEdit.h"
#include "engine/badword/BadWordDB.h"
#include "engine/core/EngineTiming.h"
#include "engine/core/Globals.h"
#include "engine/serverlist/ServerList.h"
#include "engine/serverlist/ServerListCopy.h"
#include "engine/session/ListSession.h"
#include "engine/transfer/TransferManager.h"
#include "nodetest/NodeFixture.h"
#include "nodetest/NodeProcess.h"
#include "support/qt/LiveCore.h"
#include "ui/main/GuiQuestions.h"
#include "ui/main/LoginDialogs.h"
#include "ui/main/MainWindow.h"
#include "ui/main/UiBridge.h"

using namespace velodar;
namespace fs = std::filesystem;

namespace {

bool Spin(const std::function<bool()>& done, int ms = 10000) { return test::Spin(done, ms); }

std::string Sha256(const fs::path& path) { return nodetest::NodeFixture::Sha256(path); }

void WriteRandom(const fs::path& path, std::size_t size, unsigned seed) {
    nodetest::NodeFixture::WriteFile(path, size, seed);
}

class SearchEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::LiveCoreOptions options;
        options.users.push_back({"bob", "pw2", 500});
        options.programFolder = "alice";
        options.serverName = "alice";
        options.shareName = "a";
        options.shareFolder = "share";
        live.StartService(options);
        ASSERT_FALSE(HasFatalFailure());
        aliceHome = live.Home();
        bobHome = fs::path(live.TempPath()) / "bob";
        g_Timing.searchLateSteps = 300;
        g_Timing.transferConnectPauseMs = 5;
    }

    // Bob serves the files (names and sizes) under share/sub and is logged in
    // with his index built.
    void StartBob(const std::vector<std::pair<std::string, size_t>>& files) {
        unsigned seed = 1;
        for (const auto& [name, size] : files)
            WriteRandom(bobHome / "share" / "sub" / name, size, seed++);
        fs::create_directories(bobHome / "down");
        const auto p = service.Ports();
        ASSERT_TRUE(bob.Start(test::NodeArgs(bobHome.string(), p,
                                             {"--poll-ms", "2", "--accept-poll-ms", "20", "--responder-poll-ms", "5"})));
        for (const std::string& cmd :
             {std::string("set ServerName bob"), std::string("set AUTOPORT 1"),
              "share add s " + (bobHome / "share").string(), "set DownloadPath " + (bobHome / "down").string()})
            ASSERT_EQ(bob.Command(cmd).rfind("ok", 0), 0u) << cmd;
        ASSERT_EQ(bob.Command("connect bob pw2"), "ok connect bob");
        ASSERT_FALSE(bob.WaitFor("event listdone", 10000).empty());
        ASSERT_TRUE(Spin(
            [this] {
                const std::string r = bob.Command("index");
                return r.rfind("ok index ", 0) == 0 && std::stoi(r.substr(9)) >= 1;
            },
            8000));
    }

    // Alice: the core, the main window logged in, the page as page 2.
    void StartAlice() {
        live.StartCore();
        ASSERT_FALSE(HasFatalFailure());
        core.LoadSettings();
        live.OpenWindow(dialogs);
        live.LogIn(10000);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(Spin([] { return g_pServerList && FindServerAddress(*g_pServerList, "bob").has_value(); }));
        host.forwardTransfers = true;
        page = new CFindFileDlg(host, &ui);
        window->SetPage(2, page);
        window->SelectPage(2);
    }

    void TearDown() override {
        live.StopCore();
        g_TransferManager.Clear();
        bob.Quit();
        live.Stop();
    }

    // Types the words, searches and waits for the end of the search.
    void Search(const std::string& words) {
        page->WordsEdit()->setText(QString::fromStdString(words));
        page->OnSearch();
        ASSERT_TRUE(Spin([this] { return page->Searching(); })) << "the search did not start";
        ASSERT_TRUE(Spin([this] { return !page->Searching(); }, 15000)) << "the search did not end";
    }
    void Select(const std::vector<int>& rows) {
        QItemSelectionModel* sel = page->List()->selectionModel();
        sel->clearSelection();
        for (int r : rows)
            sel->select(page->Model().index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    std::vector<std::string> Downloads() const {
        std::vector<std::string> d;
        for (const std::string& c : host.calls)
            if (c.rfind("download ", 0) == 0)
                d.push_back(c);
        return d;
    }
    bool Queued(const std::string& name) {
        for (const auto& queue : g_TransferManager.Snapshot())
            for (const auto& item : queue.items)
                if (queue.peerId == "bob" && item.name == name)
                    return true;
        return false;
    }

    test::LiveCore live;
    fs::path aliceHome, bobHome;
    testservice::TestService& service = live.service;
    nodetest::NodeProcess bob;
    CAppCore& core = live.core;
    test::AnswerLogin dialogs;
    std::unique_ptr<CMainDlg>& window = live.window;
    test::SearchHost host{&core};
    test::RecordingSearchUi ui;
    CFindFileDlg* page = nullptr;
};

} // namespace

TEST_F(SearchEngineTest, ASearchFindsBobsFileWithItsPathAndOwnerAndDownloadsIt) {
    ASSERT_NO_FATAL_FAILURE(StartBob({{"melody 노래.mp3", 300000}, {"other.txt", 10}}));
    ASSERT_NO_FATAL_FAILURE(StartAlice());
    ASSERT_NO_FATAL_FAILURE(Search("노래"));
    ASSERT_EQ(page->Model().rowCount(), 1) << "only bob's file answers";
    EXPECT_EQ(page->Model().Text(0, SEARCH_COL_NAME), QStringLiteral("melody 노래.mp3"));
    EXPECT_EQ(page->Model().Text(0, SEARCH_COL_EXT), QStringLiteral("mp3"));
    EXPECT_EQ(page->Model().Text(0, SEARCH_COL_PATH), QStringLiteral(">s>sub"));
    EXPECT_EQ(page->Model().Text(0, SEARCH_COL_SIZE), QStringLiteral("300,000"));
    EXPECT_EQ(page->Model().Text(0, SEARCH_COL_OWNER), QStringLiteral("bob"));
    EXPECT_EQ(page->Model().Row(0)->path, "\\s\\sub");

    Select({0});
    page->DownloadSelected();
    EXPECT_EQ(host.calls, (std::vector<std::string>{"download bob \\s\\sub melody 노래.mp3 300000", "page 4"}));
    const fs::path got = aliceHome / "down" / "melody 노래.mp3";
    const fs::path sent = bobHome / "share" / "sub" / "melody 노래.mp3";
    ASSERT_TRUE(Spin([&] { return fs::exists(got) && fs::file_size(got) == 300000; }, 20000))
        << "the download did not arrive";
    EXPECT_EQ(Sha256(got), Sha256(sent));
}

TEST_F(SearchEngineTest, TheSecondOfTwoResultsForbiddenQueuesOnlyTheFirst) {
    ASSERT_NO_FATAL_FAILURE(StartBob({{"tune first.ogg", 1000}, {"tune second evil.ogg", 1000},
                                      {"tune third.ogg", 1000}}));
    ASSERT_NO_FATAL_FAILURE(StartAlice());
    // Sorted by name at the end of the search: first, second, third.
    page->AutoSortCheck()->setChecked(true);
    page->SortChoice()->setCurrentIndex(0);
    ASSERT_NO_FATAL_FAILURE(Search("tune"));
    ASSERT_EQ(page->Model().rowCount(), 3);
    ASSERT_TRUE(Spin([this] { return !page->NextSortAscending(SEARCH_COL_NAME); })) << "no automatic sort";
    EXPECT_EQ(page->Model().Row(0)->name, "tune first.ogg");
    EXPECT_EQ(page->Model().Row(2)->name, "tune third.ogg");
    // The list learns the word after the answers came, so the name shows
    // unmasked; the download's own check finds it.
    ASSERT_TRUE(test::WriteBadWords((fs::path(live.TempPath()) / "later.db").string(), {{"evil", "저작권"}}));
    CBadWordDB later((fs::path(live.TempPath()) / "later.db").string());
    page->Presenter().SetBadWords(&later);
    Select({0, 1, 2});
    page->DownloadSelected();
    EXPECT_EQ(host.calls, (std::vector<std::string>{"download bob \\s\\sub tune first.ogg 1000", "page 4",
                                                    "log 4 " + HarmfulNameLog("tune second evil.ogg")}));
    EXPECT_TRUE(Queued("tune first.ogg") || fs::exists(aliceHome / "down" / "tune first.ogg"));
    EXPECT_FALSE(Queued("tune third.ogg"));
    EXPECT_FALSE(Queued("tune second evil.ogg"));
    page->Presenter().SetBadWords(nullptr);
}

TEST_F(SearchEngineTest, AnOwnerWhoLeftTheListIsLoggedAndNothingIsQueued) {
    ASSERT_NO_FATAL_FAILURE(StartBob({{"leaving.bin", 500}}));
    ASSERT_NO_FATAL_FAILURE(StartAlice());
    ASSERT_NO_FATAL_FAILURE(Search("leaving"));
    ASSERT_EQ(page->Model().rowCount(), 1);
    EXPECT_EQ(bob.Quit(), 0);
    // Bob's session ends at the service; alice's next list no longer holds him.
    ASSERT_TRUE(Spin(
        [] {
            if (g_pListSession && !g_pListSession->IsListPending())
                g_pListSession->RequestList(0);
            return !FindServerAddress(*g_pServerList, "bob").has_value() && !g_pListSession->IsListPending();
        },
        10000));
    Select({0});
    page->DownloadSelected();
    EXPECT_EQ(host.calls, std::vector<std::string>{"log 2 " + std::string(kNotListedLog)});
    EXPECT_TRUE(Downloads().empty());
    EXPECT_FALSE(Queued("leaving.bin"));
}

// The explorer's selection is decided off the window thread: my transfers
// come with the command's end when it queued a file, and never for a
// command that queued nothing.
TEST_F(SearchEngineTest, DownloadsDecidedOffTheWindowThreadShowMyTransfersOnlyWhenQueued) {
    ASSERT_NO_FATAL_FAILURE(StartBob({{"kept.bin", 500}}));
    ASSERT_NO_FATAL_FAILURE(StartAlice());
    const std::optional<CServerAddress> server = FindServerAddress(*g_pServerList, "bob");
    ASSERT_TRUE(server.has_value());
    auto* log = window->findChild<QTreeWidget*>(QStringLiteral("logList"));
    ASSERT_NE(log, nullptr);
    const auto logged = [log](const std::string& part) {
        for (int i = 0; i < log->topLevelItemCount(); ++i)
            if (log->topLevelItem(i)->text(2).toStdString().find(part) != std::string::npos)
                return true;
        return false;
    };
    // A queued file: page 4 once the command has ended.
    window->QueueDownloads("bob", {{"\\s\\sub", "kept.bin", 500}}, server->address, server->tcpPort);
    EXPECT_TRUE(Spin([&] { return window->CurrentPage() == 4; }, 10000)) << "a queued file showed no page 4";
    // Names no file may have: refused, nothing queued, the page stays. The
    // commands run one after the other, so once the second one's line has
    // come the first one's end has been seen.
    window->SelectPage(2);
    window->QueueDownloads("bob", {{"\\s\\sub", "..", 500}}, server->address, server->tcpPort);
    window->QueueDownloads("bob", {{"\\s\\sub", "..\\..", 500}}, server->address, server->tcpPort);
    ASSERT_TRUE(Spin([&] { return logged("'..' 은(는) 받을 수 없는") && logged("'..\\..' 은(는) 받을 수 없는"); },
                     10000));
    EXPECT_EQ(window->CurrentPage(), 2) << "a command that queued nothing showed my transfers";
}

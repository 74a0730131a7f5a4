// The online servers page and the search-word monitor against the real
// program parts: the main window logged in as alice at the test service,
// bob and carol logged in from velodar-node processes. The page shows the
// list the service built from their logins (channels, categories, counts,
// pings), browses through the host with the listed address and port, and
// holds no lock while its question is open; the monitor shows the words
// bob searches for at alice's responder.

#include "ui/servers/SearchWordMonitorDlg.h"
#include "ui/servers/ServerListPage.h"

#include <QApplication>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTreeView>

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "ServersTestSupport.h"
#include "controls/skin/HtmlStatic.h"
#include "controls/skin/SkinButton.h"
#include "controls/skin/IconListBox.h"
#include "engine/core/Globals.h"
#include "engine/fileserver/PeerListener.h"
#include "engine/search/SearchRobot.h"
#include "engine/serverlist/ServerList.h"
#include "engine/store/AppDatabase.h"
#include "nodetest/NodeProcess.h"
#include "service/TestService.h"
#include "support/qt/LiveCore.h"
#include "ui/main/GuiQuestions.h"
#include "ui/main/LoginDialogs.h"
#include "ui/main/MainWindow.h"
#include "ui/main/UiBridge.h"

using namespace velodar;
namespace fs = std::filesystem;

namespace {

bool Spin(const std::function<bool()>& done, int ms = 10000) { return test::Spin(done, ms); }

class ServersLiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::LiveCoreOptions options;
        options.users.push_back({"bob", "pw2", 1000});
        options.users.push_back({"carol", "pw3", 1000});
        options.programFolder = "alice";
        options.shareFolder = "share";
        live.StartService(options);
        ASSERT_FALSE(HasFatalFailure());
        service.Users().Update("bob", [](testservice::UserAccount& a) { a.ping = 12; });
        service.Users().Update("carol", [](testservice::UserAccount& a) { a.channel = 1; });
        bob = StartNode("bob", "0");
        carol = StartNode("carol", "0");
        ASSERT_TRUE(bob && carol);
        LogIn(*bob, "bob", "pw2");
        LogIn(*carol, "carol", "pw3");

        live.StartCore();
        ASSERT_FALSE(HasFatalFailure());
        g_AppDatabase.SetDataGroup(3);
        live.OpenWindow(dialogs);
        window->Initialise();
        page = new CServerListDlg(host, &ui);
        page->Presenter().ownUserId = [this] { return window->Chain().UserId(); };
        window->SetPage(1, page);
        ASSERT_TRUE(Spin([] { return g_bLoggedIn.load(); }));
        ui.list = g_pServerList;
    }
    void TearDown() override {
        if (QPointer<CSearchWordMonitorDlg> monitor = CSearchWordMonitorDlg::Current()) {
            monitor->close();
            Spin([&] { return monitor.isNull(); }, 2000);
        }
        if (bob)
            bob->Quit();
        if (carol)
            carol->Quit();
        live.Stop();
    }

    std::unique_ptr<nodetest::NodeProcess> StartNode(const std::string& name, const std::string& dataGroup) {
        auto node = std::make_unique<nodetest::NodeProcess>();
        const std::string nodeHome = live.TempPath() + "/" + name;
        const auto p = service.Ports();
        if (!node->Start(test::NodeArgs(nodeHome, p,
                                        {"--poll-ms", "2", "--connect-timeout-ms", "2000", "--reset-pause-ms", "5",
                                         "--responder-poll-ms", "5", "--search-late-steps", "20"})))
            return nullptr;
        fs::create_directories(nodeHome + "/share");
        fs::create_directories(nodeHome + "/down");
        for (const std::string& cmd :
             {"set ServerName " + name + "의 서버", std::string("set AUTOPORT 1"), "set DataGroup " + dataGroup,
              "share add s " + nodeHome + "/share", "set DownloadPath " + nodeHome + "/down"})
            if (node->Command(cmd).rfind("ok ", 0) != 0)
                return nullptr;
        return node;
    }
    static void LogIn(nodetest::NodeProcess& node, const std::string& id, const std::string& pw) {
        const size_t from = node.LineCount();
        ASSERT_EQ(node.Command("connect " + id + " " + pw), "ok connect " + id);
        ASSERT_FALSE(node.WaitFor("event listdone", 8000, from).empty());
    }
    std::vector<std::string> Owners() const {
        std::vector<std::string> out;
        for (int r = 0; r < page->Model().rowCount(); ++r)
            out.push_back(page->UserIdOfRow(r));
        return out;
    }
    // The page's refresh button, then the rows of the new list.
    // The list of the login reaches the page through the window; so does
    // the one that the page's refresh button asks for.
    void RefreshFromThePage() {
        const QString full = QStringLiteral("<B>전체:3/2</B>");
        ASSERT_TRUE(Spin([&] { return page->TotalsLabel()->Text() == full; }))
            << page->TotalsLabel()->Text().toStdString();
        page->Button(1)->click();
        // Nothing of the answer is handled before the event loop runs again.
        page->TotalsLabel()->SetText(QString());
        ASSERT_TRUE(Spin([&] { return page->TotalsLabel()->Text() == full; }))
            << page->TotalsLabel()->Text().toStdString();
    }

    test::LiveCore live;
    testservice::TestService& service = live.service;
    std::unique_ptr<nodetest::NodeProcess> bob;
    std::unique_ptr<nodetest::NodeProcess> carol;
    CAppCore& core = live.core;
    test::AnswerLogin dialogs;
    test::RecordingHost host;
    test::RecordingServersUi ui;
    std::unique_ptr<CMainDlg>& window = live.window;
    CServerListDlg* page = nullptr;
};

} // namespace

TEST_F(ServersLiveTest, ShowsTheLoggedInServersAndBrowsesThemThroughTheHost) {
    RefreshFromThePage();
    // Channel 0: bob (category 0) and alice (category 3); carol is filed in channel 1.
    EXPECT_EQ(page->Categories()->item(0)->text(), QStringLiteral("동영상\t(1)"));
    EXPECT_EQ(page->Categories()->item(3)->text(), QStringLiteral("유틸\t(1)"));
    EXPECT_EQ(Owners(), (std::vector<std::string>{"bob"}));
    EXPECT_EQ(page->Model().index(0, 1).data().toString(), QStringLiteral("bob의 서버"));
    EXPECT_EQ(page->Model().index(0, 2).data().toString(), QStringLiteral("공유중"));
    EXPECT_EQ(page->Model().index(0, 3).data().toString(), QStringLiteral("12"));
    page->SelectCategory(3);
    ASSERT_TRUE(Spin([&] { return !page->RowsPending(); }));
    EXPECT_EQ(Owners(), (std::vector<std::string>{"alice"}));
    page->SelectChannel(1);
    ASSERT_TRUE(Spin([&] { return !page->RowsPending(); }));
    EXPECT_EQ(page->TotalsLabel()->Text(), QStringLiteral("<B>전체:3/1</B>"));
    EXPECT_EQ(Owners(), std::vector<std::string>{}); // carol is in category 0
    page->SelectCategory(0);
    ASSERT_TRUE(Spin([&] { return !page->RowsPending(); }));
    EXPECT_EQ(Owners(), (std::vector<std::string>{"carol"}));
    EXPECT_EQ(page->Model().index(0, 3).data().toString(), QStringLiteral("N/A"));

    // A double click browses with the address and port the list holds.
    page->SelectChannel(0);
    ASSERT_TRUE(Spin([&] { return !page->RowsPending(); }));
    ASSERT_EQ(Owners(), (std::vector<std::string>{"bob"}));
    emit page->List()->doubleClicked(page->Model().index(0, 1));
    const auto bobRecord = service.List().LastLoginRecord("bob");
    ASSERT_TRUE(bobRecord.has_value());
    ASSERT_FALSE(host.calls.empty());
    EXPECT_EQ(host.calls.back(), "explore " + std::to_string(htonl(INADDR_LOOPBACK)) + " " +
                                     std::to_string(htons(bobRecord->tcpPort)) + " bob");
    // The own server: loopback and the listener's port.
    ASSERT_NE(g_pPeerListener, nullptr);
    page->Button(2)->click();
    EXPECT_EQ(host.calls.back(), "explore " + std::to_string(htonl(INADDR_LOOPBACK)) + " " +
                                     std::to_string(g_pPeerListener->GetPort()) + " alice");
    EXPECT_TRUE(ui.questions.empty());
}

TEST_F(ServersLiveTest, LoggedOffTheQuestionsLeaveTheListUnlocked) {
    RefreshFromThePage();
    window->Queue().Run([this] { window->Chain().Disconnect(); });
    ASSERT_TRUE(Spin([] { return !g_bLoggedIn.load(); }));
    host.calls.clear();
    ui.answer = false;
    page->RunCommand(CMD_SERVERS_CONNECT); // no row selected: nothing
    page->List()->selectionModel()->select(page->Model().index(0, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    page->RunCommand(CMD_SERVERS_CONNECT);
    page->Button(1)->click(); // the list session asks whether to connect
    EXPECT_EQ(ui.questions.size(), 2u);
    EXPECT_EQ(ui.probes, (std::vector<bool>{true, true}));
    EXPECT_EQ(host.calls, (std::vector<std::string>{std::string("log 2 ") + kNotLoggedInBrowseLog}));
    // The page keeps what it showed.
    EXPECT_EQ(Owners(), (std::vector<std::string>{"bob"}));
}

TEST_F(ServersLiveTest, TheMonitorShowsBobsSearchWordsOnce) {
    // Bob's list must hold alice's server for his query to reach her.
    {
        const size_t from = bob->LineCount();
        ASSERT_EQ(bob->Command("list"), "ok list");
        ASSERT_FALSE(bob->WaitFor("event listdone", 8000, from).empty());
    }
    QPointer<CSearchWordMonitorDlg> monitor = CSearchWordMonitorDlg::Open();
    EXPECT_EQ(CSearchWordMonitorDlg::Open(), monitor.data()); // one at a time
    EXPECT_EQ(monitor->windowTitle(), QStringLiteral("현재 진행중인  검색어"));
    auto lines = [&] {
        std::vector<std::string> out;
        for (int i = 0; i < monitor->Words()->count(); ++i)
            out.push_back(monitor->Words()->item(i)->text().toStdString());
        return out;
    };
    auto search = [&](const std::string& word) {
        ASSERT_EQ(bob->Command("search - " + word).rfind("ok search", 0), 0u);
        ASSERT_TRUE(Spin([&] { return g_SearchRobot.GetLastKeyword() == word; })) << word;
    };
    search("hello");
    ASSERT_TRUE(Spin([&] { return !lines().empty() && lines().front() == "hello"; }));
    search("hello");
    search("world");
    ASSERT_TRUE(Spin([&] { return lines().front() == "world"; }));
    std::vector<std::string> seen = lines();
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "hello"), 1);

    // Paused: the word of the pause never comes, not even after it.
    monitor->PauseButton()->click();
    EXPECT_EQ(monitor->PauseButton()->text(), QStringLiteral("계속"));
    search("quiet");
    Spin([] { return false; }, 300);
    EXPECT_EQ(lines(), seen);
    monitor->PauseButton()->click();
    EXPECT_EQ(monitor->PauseButton()->text(), QStringLiteral("일시중지"));
    Spin([] { return false; }, 300);
    EXPECT_EQ(lines(), seen);

    // Past 100 lines the next word empties the list first.
    // Filled to 101 lines, the last being the responder's current word, so
    // the timer sees nothing new before bob's next search.
    for (int i = 0; monitor->Monitor().Lines().size() < 100; ++i)
        ASSERT_TRUE(monitor->Monitor().Step(true, true, "filler " + std::to_string(i)));
    ASSERT_TRUE(monitor->Monitor().Step(true, true, g_SearchRobot.GetLastKeyword()));
    ASSERT_EQ(monitor->Monitor().Lines().size(), 101u);
    search("after");
    ASSERT_TRUE(Spin([&] { return lines() == std::vector<std::string>{"after"}; })) << lines().size();

    // Logged off: the lines stay and no new ones come.
    window->Queue().Run([this] { window->Chain().Disconnect(); });
    ASSERT_TRUE(Spin([] { return !g_bLoggedIn.load(); }));
    ASSERT_EQ(bob->Command("search - gone").rfind("ok search", 0), 0u);
    Spin([] { return false; }, 500);
    EXPECT_EQ(lines(), std::vector<std::string>{"after"});
    const QImage shot = monitor->grab().toImage();
    EXPECT_TRUE(shot.save(test::ShotPath(QStringLiteral("search-word-monitor"))));

    monitor->close();
    ASSERT_TRUE(Spin([&] { return monitor.isNull(); }));
    EXPECT_EQ(CSearchWordMonitorDlg::Current(), nullptr);
}

// The visitor box against the real program parts: the main window logged in
// at the test service with its own file server listening, a real browse
// session of this user's own server fills the box, and the page's
// disconnect, run on the core's command thread, ends that session.

#include "ui/pages/ServerOpPage.h"

#include <QApplication>
#include <QAction>
#include <QElapsedTimer>
#include <QMenu>

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "PagesTestHost.h"
#include "app/ServiceEndpoints.h"
#include "engine/core/EngineTiming.h"
#include "engine/core/Globals.h"
#include "engine/fileserver/PeerListener.h"
#include "engine/fileserver/VisitorList.h"
#include "engine/registry/RegistryRoutines.h"
#include "engine/serverlist/ServerList.h"
#include "engine/serverlist/ServerListCopy.h"
#include "engine/store/AppDatabase.h"
#include "engine/store/AppDatabaseSchema.h"
#include "service/TestService.h"
#include "support/TempDir.h"
#include "ui/main/GuiQuestions.h"
#include "ui/main/LoginDialogs.h"
#include "ui/main/MainWindow.h"
#include "ui/main/UiBridge.h"

using namespace velodar;

namespace {

bool Spin(const std::function<bool()>& done, int ms = 8000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

class AnswerLogin : public ILoginDialogs {
public:
    CLoginAnswer RunLogin(QWidget*) override { return {true, "alice", "secret12", ""}; }
    void SetWaitText(const std::string&) override {}
    void ShowWait(QWidget*) override {}
    void CloseWait() override {}
};

class ServerOpVisitorsTest : public ::testing::Test {
protected:
    void SetUp() override {
        home = std::make_unique<test::TempDir>();
        setenv("VELODAR_HOME", home->Str().c_str(), 1);
        g_Timing.sessionPollMs = 2;
        g_Timing.listConnectTimeoutMs = 2000;
        g_Timing.cashConnectTimeoutMs = 2000;
        g_Timing.resetPauseMs = 5;
        g_Timing.responderPollMs = 5;
        g_Timing.peerAcceptPollMs = 20;
        g_Timing.windowTickMs = 50;
        ASSERT_TRUE(service.Start());
        service.AddUser("alice", "secret12", 1000);
        const auto p = service.Ports();
        RegSetString(HKEY_LOCAL_MACHINE, kAppKey, "ListServerAddress", "127.0.0.1");
        RegSetDWORD(HKEY_LOCAL_MACHINE, kAppKey, kListServerPortValue, p.list);
        RegSetDWORD(HKEY_LOCAL_MACHINE, kAppKey, kCashServerPortValue, p.cash);
        RegSetDWORD(HKEY_LOCAL_MACHINE, kAppKey, kAuthServerPortValue, p.auth);
        ASSERT_TRUE(CreateAppDatabaseFile(home->Str() + "/" + kAppDatabaseFile));
        ASSERT_EQ(core.Start(&questions), EAppStart::Ok);
        g_AppDatabase.SetServerName("alice's place");
        g_AppDatabase.SetAUTOPORT(1);
        std::filesystem::create_directories(home->Str() + "/down");
        g_AppDatabase.SetDownloadPath(home->Str() + "/down");
        bool exists = false;
        g_AppDatabase.AddShareFolder(&exists, "s", home->Str(), "");
        SetEventSink(&bridge);
        window = std::make_unique<CMainWindow>(core, bridge, questions, dialogs);
        window->Initialise();
        ASSERT_TRUE(Spin([] { return g_bLoggedIn.load(); }));
        page = new CServerOpPage(*window, &ui);
        window->SetPage(5, page);
    }
    void TearDown() override {
        window.reset();
        core.Stop(3000);
        SetEventSink(nullptr);
        service.Stop();
        g_bLoggedIn = false;
        g_AppDatabase.Close();
        g_AppDatabase.CloseTransferList();
        g_Timing.Reset();
        unsetenv("VELODAR_HOME");
        home.reset();
    }

    std::unique_ptr<test::TempDir> home;
    testservice::TestService service;
    CAppCore core;
    CUiBridge bridge;
    CGuiQuestions questions;
    AnswerLogin dialogs;
    test::RecordingOpUi ui;
    std::unique_ptr<CMainWindow> window;
    CServerOpPage* page = nullptr;
};

} // namespace

TEST_F(ServerOpVisitorsTest, ARealBrowseShowsTheVisitorAndDisconnectEndsIt) {
    ASSERT_NE(g_pPeerListener, nullptr);
    const std::uint16_t port = g_pPeerListener->GetPort(); // network order
    ASSERT_NE(port, 0);
    ASSERT_EQ(core.RunStartBrowse(htonl(INADDR_LOOPBACK), port, "alice", "\\"), 1);
    ASSERT_TRUE(Spin([this] { return page->VisitorBox()->count() == 1; }))
        << "listed " << g_VisitorList.UserIds().size() << " browsing " << core.Browser().IsRunning();
    QListWidgetItem* item = page->VisitorBox()->item(0);
    EXPECT_EQ(item->text(), QStringLiteral("alice"));
    EXPECT_EQ(item->data(Qt::UserRole).toString(), QStringLiteral("alice"));
    page->OnTick();
    EXPECT_EQ(page->CounterText(0), QStringLiteral("1"));

    page->VisitorBox()->setCurrentItem(item);
    std::unique_ptr<QMenu> menu = page->BuildVisitorMenu();
    ASSERT_NE(menu->defaultAction(), nullptr);
    EXPECT_EQ(menu->defaultAction()->data().toInt(), CMD_VISITOR_KICK);
    page->RunVisitorCommand(CMD_VISITOR_KICK);
    EXPECT_TRUE(Spin([this] { return !core.Browser().IsRunning() && page->VisitorBox()->count() == 0; }));
    EXPECT_TRUE(g_VisitorList.UserIds().empty());
}

TEST_F(ServerOpVisitorsTest, BrowsingAListedVisitorExploresItsAddressFromTheServerList) {
    test::RecordingHost host(&core);
    CServerOpPresenter presenter(host, ui, g_ServedTransferList, g_VisitorList);
    presenter.Browse("nobody");
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(host.calls[0], std::string("log 2 ") + kBrowseNotListedLog);
    // The own server is on the list once the list server has it.
    ASSERT_TRUE(Spin([] { return g_pServerList && FindServerAddress(*g_pServerList, "alice").has_value(); }));
    const CServerAddress own = *FindServerAddress(*g_pServerList, "alice");
    presenter.Browse("alice");
    ASSERT_EQ(host.calls.size(), 2u);
    EXPECT_EQ(host.calls[1], "explore " + std::to_string(own.address) + " " + std::to_string(own.tcpPort) +
                                 " alice");
    EXPECT_TRUE(ui.questions.empty());
}

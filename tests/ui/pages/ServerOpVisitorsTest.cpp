// The visitor box against the real program parts: the main window logged in
// at the test service with its own file server listening, a real browse
// session of this user's own server fills the box, and the page's
// disconnect, run on the core's command thread, ends that session.

#include "ui/pages/ServerOpPage.h"

#include <QApplication>
#include <QAction>
#include <QMenu>

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <memory>

#include "PagesTestHost.h"
#include "engine/core/Globals.h"
#include "engine/fileserver/PeerListener.h"
#include "engine/fileserver/VisitorList.h"
#include "engine/serverlist/ServerList.h"
#include "engine/serverlist/ServerListCopy.h"
#include "support/qt/LiveCore.h"
#include "ui/main/GuiQuestions.h"
#include "ui/main/LoginDialogs.h"
#include "ui/main/MainWindow.h"
#include "ui/main/UiBridge.h"

using namespace velodar;

namespace {

using test::AnswerLogin;
using test::Spin;

class ServerOpVisitorsTest : public ::testing::Test {
protected:
    void SetUp() override {
        live.Start();
        ASSERT_FALSE(HasFatalFailure());
        live.OpenWindow(dialogs);
        live.LogIn();
        ASSERT_FALSE(HasFatalFailure());
        page = new CTransferTabDlg(*window, &ui);
        window->SetPage(5, page);
    }
    void TearDown() override { live.Stop(); }

    test::LiveCore live;
    testservice::TestService& service = live.service;
    CAppCore& core = live.core;
    AnswerLogin dialogs;
    test::RecordingOpUi ui;
    std::unique_ptr<CMainDlg>& window = live.window;
    CTransferTabDlg* page = nullptr;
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

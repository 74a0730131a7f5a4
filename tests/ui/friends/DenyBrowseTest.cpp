// The deny page against the real program parts: this user ("alice") logged
// in at the test service with her own file server listening, and a
// velodar-node peer ("bob") that browses her server. An entry added on the
// deny page makes bob's browse refused; deleting it lets him in again.

#include "ui/friends/FriendManageDlg.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "FriendsTestUi.h"
#include "controls/skin/SkinButton.h"
#include "engine/core/EngineTiming.h"
#include "engine/core/Globals.h"
#include "engine/registry/RegistryRoutines.h"
#include "engine/serverlist/ServerList.h"
#include "engine/serverlist/ServerListCopy.h"
#include "engine/store/AppDatabase.h"
#include "engine/store/AppDatabaseSchema.h"
#include "nodetest/NodeProcess.h"
#include "service/TestService.h"
#include "support/TempDir.h"
#include "ui/main/GuiQuestions.h"
#include "ui/main/LoginDialogs.h"
#include "ui/main/MainWindow.h"
#include "ui/main/UiBridge.h"

using namespace velodar;
namespace fs = std::filesystem;

namespace {

bool Spin(const std::function<bool()>& done, int ms = 10000) {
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

class DenyBrowseTest : public ::testing::Test {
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
        service.AddUser("bob", "pw2", 500);
        const auto p = service.Ports();
        RegSetString(HKEY_LOCAL_MACHINE, kAppKey, "ListServerAddress", "127.0.0.1");
        RegSetDWORD(HKEY_LOCAL_MACHINE, kAppKey, kListServerPortValue, p.list);
        RegSetDWORD(HKEY_LOCAL_MACHINE, kAppKey, kCashServerPortValue, p.cash);
        RegSetDWORD(HKEY_LOCAL_MACHINE, kAppKey, kAuthServerPortValue, p.auth);
        ASSERT_TRUE(CreateAppDatabaseFile(home->Str() + "/" + kAppDatabaseFile));
        ASSERT_EQ(core.Start(&questions), EAppStart::Ok);
        g_AppDatabase.SetServerName("alice's place");
        g_AppDatabase.SetAUTOPORT(1);
        fs::create_directories(home->Str() + "/down");
        g_AppDatabase.SetDownloadPath(home->Str() + "/down");
        bool exists = false;
        g_AppDatabase.AddShareFolder(&exists, "s", home->Str(), "");
        SetEventSink(&bridge);
        window = std::make_unique<CMainWindow>(core, bridge, questions, dialogs);
        window->Initialise();
        ASSERT_TRUE(Spin([] { return g_bLoggedIn.load(); }));

        // Bob logs in after alice, so his first list holds her server.
        const std::string bobHome = home->Str() + "/bob";
        fs::create_directories(bobHome + "/share");
        ASSERT_TRUE(bob.Start({"--home", bobHome, "--list-host", "127.0.0.1", "--list-port", std::to_string(p.list),
                               "--cash-port", std::to_string(p.cash), "--probe-port", std::to_string(p.probe),
                               "--auth-port", std::to_string(p.auth), "--poll-ms", "2", "--connect-timeout-ms",
                               "2000", "--reset-pause-ms", "5", "--accept-poll-ms", "20"}));
        for (const std::string& cmd : {std::string("set ServerName bob"), std::string("set AUTOPORT 1"),
                                       "share add s " + bobHome + "/share"})
            ASSERT_EQ(bob.Command(cmd).rfind("ok ", 0), 0u) << cmd;
        const size_t from = bob.LineCount();
        ASSERT_EQ(bob.Command("connect bob pw2"), "ok connect bob");
        ASSERT_FALSE(bob.WaitFor("event listdone", 8000, from).empty());
    }
    void TearDown() override {
        bob.Quit();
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
    // Bob browses alice: true when her server let him in.
    bool BobBrowses() {
        const size_t from = bob.LineCount();
        EXPECT_EQ(bob.Command("browse alice").rfind("ok ", 0), 0u);
        int verdict = -1;
        Spin([&] {
            const auto lines = bob.Lines();
            for (size_t n = from; n < lines.size() && verdict < 0; ++n) {
                if (lines[n].rfind("event browse server alice", 0) == 0)
                    verdict = 1;
                else if (lines[n].rfind("event browse noserver", 0) == 0)
                    verdict = 0;
            }
            return verdict >= 0;
        });
        if (verdict >= 0)
            return verdict == 1;
        ADD_FAILURE() << "the browse did not end";
        return false;
    }

    std::unique_ptr<test::TempDir> home;
    testservice::TestService service;
    CAppCore core;
    CUiBridge bridge;
    CGuiQuestions questions;
    AnswerLogin dialogs;
    std::unique_ptr<CMainWindow> window;
    nodetest::NodeProcess bob;
};

} // namespace

TEST_F(DenyBrowseTest, ADenyEntryRefusesThePeersBrowseAndDeletingItLetsHimIn) {
    ASSERT_TRUE(BobBrowses()) << "bob may browse before he is denied";
    bob.Command("unbrowse");

    test::ScriptedUserListUi ui;
    ui.entries = {CUserListRow{"bob", "no"}};
    CFriendManageDlg dlg(*window, 1, "bob", window.get(), &ui);
    dlg.show();
    ASSERT_TRUE(Spin([&] { return dlg.Page(1)->List()->topLevelItemCount() == 1; }));
    bool listed = false;
    ASSERT_EQ(g_AppDatabase.IsBlackListed(&listed, "bob"), 1);
    EXPECT_TRUE(listed);

    const size_t from = bob.LineCount();
    EXPECT_FALSE(BobBrowses());
    EXPECT_FALSE(bob.WaitFor("event log 2 접속하고자하는 서버에서 당신을 접근거부하였습니다.", 3000, from).empty());

    dlg.Page(1)->SelectRow(0);
    dlg.Page(1)->Button(CUserListPage::BUTTON_DELETE)->click();
    EXPECT_EQ(dlg.Page(1)->List()->topLevelItemCount(), 0);
    EXPECT_TRUE(BobBrowses()) << "deleted from the deny list, bob is let in again";
    EXPECT_TRUE(ui.messages.empty());

    // A user not on the online list: the box opens with no lock held.
    dlg.Page(1)->Presenter().Connect(CUserListRow{"nobody", ""});
    EXPECT_EQ(ui.messages, (std::vector<std::string>{kConnectNotListedBox}));
    EXPECT_EQ(ui.probes, (std::vector<bool>{true}));
}

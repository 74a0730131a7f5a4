// The deny page against the real program parts: this user ("alice") logged
// in at the test service with her own file server listening, and a
// velodar-node peer ("bob") that browses her server. An entry added on the
// deny page makes bob's browse refused; deleting it lets him in again.

#include "ui/friends/FriendManageDlg.h"

#include <QApplication>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "FriendsTestUi.h"
#include "controls/skin/SkinButton.h"
#include "engine/core/Globals.h"
#include "engine/serverlist/ServerList.h"
#include "engine/serverlist/ServerListCopy.h"
#include "engine/store/AppDatabase.h"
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

class DenyBrowseTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::LiveCoreOptions options;
        options.users.push_back({"bob", "pw2", 500});
        live.Start(options);
        ASSERT_FALSE(HasFatalFailure());
        live.OpenWindow(dialogs);
        live.LogIn(10000);
        ASSERT_FALSE(HasFatalFailure());
        const auto p = service.Ports();

        // Bob logs in after alice, so his first list holds her server.
        const std::string bobHome = live.TempPath() + "/bob";
        fs::create_directories(bobHome + "/share");
        ASSERT_TRUE(bob.Start(test::NodeArgs(bobHome, p,
                                             {"--poll-ms", "2", "--connect-timeout-ms", "2000", "--reset-pause-ms", "5",
                                              "--accept-poll-ms", "20"})));
        for (const std::string& cmd : {std::string("set ServerName bob"), std::string("set AUTOPORT 1"),
                                       "share add s " + bobHome + "/share"})
            ASSERT_EQ(bob.Command(cmd).rfind("ok ", 0), 0u) << cmd;
        const size_t from = bob.LineCount();
        ASSERT_EQ(bob.Command("connect bob pw2"), "ok connect bob");
        ASSERT_FALSE(bob.WaitFor("event listdone", 8000, from).empty());
    }
    void TearDown() override {
        bob.Quit();
        live.Stop();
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

    test::LiveCore live;
    testservice::TestService& service = live.service;
    CAppCore& core = live.core;
    test::AnswerLogin dialogs;
    std::unique_ptr<CMainDlg>& window = live.window;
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
    dlg.Page(1)->Button(CFriendListPage::BUTTON_DELETE)->click();
    EXPECT_EQ(dlg.Page(1)->List()->topLevelItemCount(), 0);
    EXPECT_TRUE(BobBrowses()) << "deleted from the deny list, bob is let in again";
    EXPECT_TRUE(ui.messages.empty());

    // A user not on the online list: the box opens with no lock held.
    dlg.Page(1)->Presenter().Connect(CUserListRow{"nobody", ""});
    EXPECT_EQ(ui.messages, (std::vector<std::string>{kConnectNotListedBox}));
    EXPECT_EQ(ui.probes, (std::vector<bool>{true}));
}

// The settings dialog against the real program parts: the main window
// logged in at the test service, the power mode reported once per change,
// a port over 65535 stored as typed and refused by the next login, and a
// share added through the dialogs browsed by a velodar-node peer.

#include "ui/settings/SettingsDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

#include <fstream>

#include "SettingsFixture.h"
#include "controls/skin/SkinButton.h"
#include "engine/core/Globals.h"
#include "engine/search/SearchRobot.h"
#include "nodetest/NodeProcess.h"
#include "ui/main/GuiQuestions.h"
#include "ui/main/LogList.h"
#include "ui/main/LoginDialogs.h"
#include "ui/main/MainWindow.h"
#include "ui/main/UiBridge.h"
#include "ui/settings/ConnectionPage.h"
#include "ui/settings/EssentialPage.h"
#include "ui/settings/SettingsTexts.h"
#include "ui/settings/ShareFolderDlg.h"
#include "ui/settings/TransferPage.h"

using namespace velodar;

namespace {

// Fixture that starts the test service, then the core, then the main window. The reference members
// further down bind to parts of `live`, so `live` must stay declared before them.
class SettingsServiceTest : public ::testing::Test {
protected:
    // Order matters: the service has to run before the core starts. `XDG_CONFIG_HOME` is set
    // before `StartCore`, so any XDG config lookup by the core resolves under the test's home.
    void SetUp() override {
        test::LiveCoreOptions options;
        // bob, with password pw2, is the account the node peer in the share test logs in with.
        options.users.push_back({"bob", "pw2", 1000});
        options.shareName = "first";
        options.shareFolder = "first";
        live.StartService(options);
        // A fatal assertion inside `StartService` only returns from that helper, so `SetUp` checks
        // `HasFatalFailure` itself and stops there.
        ASSERT_FALSE(HasFatalFailure());
        setenv("XDG_CONFIG_HOME", (live.Home() + "/config").c_str(), 1);
        live.StartCore();
        ASSERT_FALSE(HasFatalFailure());
        live.OpenWindow(dialogs);
        // Process-end callbacks from the window are replaced with a no-op for the whole test.
        window->onProcessEnd = [](int) {};
    }
    // Undoes `SetUp` in reverse: the services stop before the environment variable is removed.
    void TearDown() override {
        live.Stop();
        unsetenv("XDG_CONFIG_HOME");
    }
    void LogIn() { live.LogIn(); }
    // Substring match over every column of every top-level log row. An empty log gives false.
    bool LogHas(const QString& text) const {
        for (int i = 0; i < window->Log()->topLevelItemCount(); ++i)
            for (int c = 0; c < window->Log()->columnCount(); ++c)
                if (window->Log()->topLevelItem(i)->text(c).contains(text))
                    return true;
        return false;
    }
    // The power mode as the transfer page sets it, then OK.
    void SetPowerMode(bool on) {
        // The dialog is opened with 2 here. The dialog opened with 0 in the power-mode test never
        // shows the transfer page.
        CSettingsDlg dialog(&core, host, 2);
        dialog.Transfer()->PowerMode()->setChecked(on);
        dialog.OkButton()->click();
        // This `ASSERT` only leaves `SetPowerMode`. The caller goes on, and its `Spin` then fails
        // on the missing report.
        ASSERT_EQ(dialog.result(), QDialog::Accepted);
    }

    // Owns the service, core and window. `service`, `core` and `window` below are aliases into it.
    test::LiveCore live;
    testservice::TestService& service = live.service;
    CAppCore& core = live.core;
    // `dialogs` answers the login prompts for the window. `host` records the dialog's messages
    // (`messages`) and serves queued folder choices (`chosen`).
    test::AnswerLogin dialogs;
    test::RecordingSettingsHost host;
    std::unique_ptr<CMainDlg>& window = live.window;
};

} // namespace

TEST_F(SettingsServiceTest, ThePowerModeIsReportedOnceWhenItChanges) {
    g_AppDatabase.SetQUICKSEND(0);
    LogIn();
    // Logging in alone sends no power-mode report.
    EXPECT_TRUE(service.List().PowerModeReports("alice").empty());
    SetPowerMode(true);
    // Reports arrive asynchronously over the service link, so `Spin` polls until exactly one is
    // recorded.
    EXPECT_TRUE(test::Spin([&] { return service.List().PowerModeReports("alice").size() == 1; }));
    EXPECT_EQ(service.List().PowerModeReports("alice"), (std::vector<uint32_t>{1}));
    EXPECT_EQ(service.List().PowerMode("alice"), 1u);
    // OK again without a change sends nothing: the next change's report is
    // the only one after it (the link keeps the order).
    SetPowerMode(true);
    SetPowerMode(false);
    // Waiting for at least 2 lets a stray extra report end the wait; the exact comparison on the
    // next line then shows it.
    EXPECT_TRUE(test::Spin([&] { return service.List().PowerModeReports("alice").size() >= 2; }));
    EXPECT_EQ(service.List().PowerModeReports("alice"), (std::vector<uint32_t>{1, 0}));
    // A dialog that never showed the transfer page reports nothing either.
    {
        // The block destroys this dialog before the next `SetPowerMode` opens another.
        CSettingsDlg dialog(&core, host, 0);
        dialog.OkButton()->click();
    }
    SetPowerMode(true);
    EXPECT_TRUE(test::Spin([&] { return service.List().PowerModeReports("alice").size() >= 3; }));
    // If the page-0 dialog had sent a report, it would appear between 0 and the final 1.
    EXPECT_EQ(service.List().PowerModeReports("alice"), (std::vector<uint32_t>{1, 0, 1}));
}

TEST_F(SettingsServiceTest, APortOver65535IsStoredAsTypedAndTheLoginRefusesIt) {
    {
        CSettingsDlg dialog(&core, host, 1);
        // With automatic port off, the typed port text is what OK stores.
        dialog.Connection()->AutoPort()->setChecked(false);
        dialog.Connection()->Port()->setText(QStringLiteral("70000"));
        dialog.OkButton()->click();
    }
    // Starts at 0, so a read that fails shows up as 0, not as garbage.
    std::uint32_t port = 0;
    g_AppDatabase.GetLISTENPORT(&port);
    EXPECT_EQ(port, 70000u);
    // `Initialise` runs the login, which reads the stored port.
    window->Initialise();
    // The listener would bind 70000 - 65536 = 4464; the login refuses instead.
    EXPECT_TRUE(test::Spin([&] { return LogHas(QStringLiteral("서버에 연결하지 못했습니다. TCP포트를 열수 없습니다.")); }));
    // Neither side counts the attempt as a login.
    EXPECT_FALSE(g_bLoggedIn.load());
    EXPECT_FALSE(service.List().IsOnline("alice"));
}

TEST_F(SettingsServiceTest, TheIndexRefreshAsksTheResponderWhileLoggedIn) {
    LogIn();
    // Waiting for the first build after login makes `builds` a baseline that excludes it.
    ASSERT_TRUE(test::Spin([] { return g_SearchRobot.BuildCount() >= 1; }));
    const int builds = g_SearchRobot.BuildCount();
    CSettingsDlg dialog(&core, host, 2);
    dialog.Transfer()->RefreshButton()->click();
    // The refresh shows exactly one message through the host.
    EXPECT_EQ(host.messages, (std::vector<std::string>{kIndexRefreshText}));
    EXPECT_TRUE(test::Spin([&] { return g_SearchRobot.BuildCount() > builds; }));
}

TEST_F(SettingsServiceTest, AShareAddedThroughTheDialogsIsBrowsedByANode) {
    LogIn();
    const std::string shared = live.Home() + "/영화 모음";
    std::filesystem::create_directories(shared);
    // The file holds 12 bytes, the size the node's entry line must report.
    std::ofstream(shared + "/clip.avi") << "twelve bytes";
    {
        CSettingsDlg dialog(&core, host, 0);
        // Queued before the button is pressed, so the folder dialog's folder button takes this
        // path.
        host.chosen.push_back(shared);
        // The share-folder dialog is modal and blocks the button's `click()`. This timer, owned by
        // the settings dialog, runs inside that modal loop every 10 ms.
        auto* timer = new QTimer(&dialog);
        QObject::connect(timer, &QTimer::timeout, [timer] {
            // Until the share-folder dialog is the active modal widget, the cast fails and the
            // tick does nothing.
            auto* d = dynamic_cast<CShareFolderDlg*>(QApplication::activeModalWidget());
            if (!d)
                return;
            // Stopped first so the dialog is filled in only once.
            timer->stop();
            // A name of 20 CP949 bytes.
            d->NameEdit()->setText(QStringLiteral("가나다라마바사아자차"));
            d->FolderButton()->click();
            d->OkButton()->click();
        });
        timer->start(10);
        // Returns only after the timer's handler has pressed OK in the share-folder dialog.
        dialog.Essential()->Button(4)->click();
        dialog.OkButton()->click();
    }
    // 3 is the permission of the single all-users row a new folder gets.
    ASSERT_EQ(g_AppDatabase.GetPermission("가나다라마바사아자차", kAllUsers), 3);

    nodetest::NodeProcess bob;
    const auto p = service.Ports();
    const std::string bobHome = live.Home() + "/bob";
    ASSERT_TRUE(bob.Start(test::NodeArgs(bobHome, p, {"--poll-ms", "2", "--accept-poll-ms", "20"})));
    std::filesystem::create_directories(bobHome + "/share");
    std::filesystem::create_directories(bobHome + "/down");
    // `rfind(prefix, 0) == 0` is a starts-with test: each command must answer with `ok`.
    for (const std::string& cmd : {std::string("set ServerName bob"), std::string("set AUTOPORT 1"),
                                   "share add s " + bobHome + "/share", "set DownloadPath " + bobHome + "/down"})
        ASSERT_EQ(bob.Command(cmd).rfind("ok", 0), 0u) << cmd;
    ASSERT_EQ(bob.Command("connect bob pw2"), "ok connect bob");
    ASSERT_FALSE(bob.WaitFor("event listdone", 10000).empty());
    // Lines before `from` are ignored by the following `WaitFor` calls, so older output cannot
    // satisfy them.
    size_t from = bob.LineCount();
    ASSERT_EQ(bob.Command("browse alice").rfind("ok browse alice", 0), 0u);
    EXPECT_FALSE(bob.WaitFor("event browse share 가나다라마바사아자차 3", 8000, from).empty());
    EXPECT_FALSE(bob.WaitFor("event browse share first", 8000, from).empty());
    from = bob.LineCount();
    ASSERT_EQ(bob.Command("ls \\가나다라마바사아자차").rfind("ok", 0), 0u);
    // The entry reports 12, the byte count written to `clip.avi`.
    EXPECT_FALSE(bob.WaitFor("event browse entry 3 12 clip.avi", 8000, from).empty());
    bob.Quit();
}

TEST_F(SettingsServiceTest, TheMainWindowsButtonAndAMissingDescriptionOpenTheDialog) {
    // The login finds no description: its box, then the dialog on its first
    // page; the description typed there lets the same login go on.
    g_AppDatabase.SetServerName("");
    int boxes = 0;
    bool typed = false;
    // Parented to the window, so it outlives both handlers below.
    auto* timer = new QTimer(window.get());
    QObject::connect(timer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            ++boxes;
            box->accept();
        } else if (auto* settings = dynamic_cast<CSettingsDlg*>(modal); settings && !typed) {
            typed = true;
            EXPECT_EQ(settings->Tabs()->currentIndex(), 0);
            settings->Essential()->Description()->setText(QStringLiteral("alice again"));
            settings->OkButton()->click();
        }
    });
    timer->start(10);
    window->Initialise();
    // Waits up to 15000 ms, because the login waits for the box and the dialog.
    ASSERT_TRUE(test::Spin([] { return g_bLoggedIn.load(); }, 15000));
    EXPECT_TRUE(typed);
    EXPECT_EQ(boxes, 1);
    // The service's login record carries the description typed in the dialog.
    const auto record = service.List().LastLoginRecord("alice");
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->title, "alice again");

    // The settings button opens the dialog on its first page; Cancel keeps all.
    bool opened = false;
    // Drops the first handler; otherwise both would run on each tick.
    QObject::disconnect(timer, nullptr, nullptr, nullptr);
    QObject::connect(timer, &QTimer::timeout, [&] {
        if (auto* settings = dynamic_cast<CSettingsDlg*>(QApplication::activeModalWidget())) {
            opened = true;
            settings->Essential()->Description()->setText(QStringLiteral("not kept"));
            settings->CancelButton()->click();
        }
    });
    // The `click` returns once Cancel has closed the dialog, so `opened` is already set here.
    window->Button(8)->click();
    EXPECT_TRUE(opened);
    std::string name;
    g_AppDatabase.GetServerName(&name);
    EXPECT_EQ(name, "alice again");
    // The handler captures this test's locals by reference, so the timer must not fire after they
    // go out of scope.
    timer->stop();
}

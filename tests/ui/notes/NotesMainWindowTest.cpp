// The notes in the main window offscreen, on a real application core
// against the test service: a note the service pushes lands in slot 0 and
// opens the box (no nested loop: the arrival returns at once), a second one
// only refreshes it, the notes button opens it, the pages' host call opens
// the dialog or, logged out, only its message; the browsed server's welcome
// text reaches the window through the bridge.

#include "ui/main/MainWindow.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QMessageBox>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "app/ServiceEndpoints.h"
#include "controls/skin/ResourceImages.h"
#include "controls/skin/SkinButton.h"
#include "engine/core/EngineTiming.h"
#include "engine/core/Globals.h"
#include "engine/registry/RegistryRoutines.h"
#include "engine/session/NoteStore.h"
#include "engine/store/AppDatabase.h"
#include "engine/store/AppDatabaseSchema.h"
#include "engine/store/SettingsCopies.h"
#include "service/TestService.h"
#include "platform/text/Cp949.h"
#include "support/TempDir.h"
#include "ui/main/GuiQuestions.h"
#include "ui/notes/NoteBoxDlg.h"
#include "ui/notes/NoteSendDlg.h"
#include "ui/notes/StripButton.h"

using namespace velodar;

namespace {
// The note dialogs among the window's children (the class has no meta
// object of its own, so findChildren would also match every other dialog).
QList<CNoteSendDlg*> NoteDialogs(QWidget* window) {
    QList<CNoteSendDlg*> found;
    for (QDialog* dialog : window->findChildren<QDialog*>())
        if (auto* note = dynamic_cast<CNoteSendDlg*>(dialog))
            found << note;
    return found;
}
} // namespace

namespace {

// Spins the event loop until the condition holds or the bound passes.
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

class ScriptedDialogs : public ILoginDialogs {
public:
    CLoginAnswer RunLogin(QWidget*) override {
        ++logins;
        return answer;
    }
    void SetWaitText(const std::string& text) override { waitText = text; }
    void ShowWait(QWidget*) override { waitShown = true; }
    void CloseWait() override { waitShown = false; }

    CLoginAnswer answer;
    int logins = 0;
    std::string waitText;
    bool waitShown = false;
};

class NotesMainWindowTest : public ::testing::Test {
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
        const std::filesystem::path source = std::filesystem::path(__FILE__).parent_path() / "../../..";
        CResourceImages::SetFolder(QString::fromStdString((source / "res/images").lexically_normal().string()));
        g_nRecvMessage = 1;
        g_nPopupMsg = 0;
        SetEventSink(&bridge);
        window = std::make_unique<CMainWindow>(core, bridge, questions, dialogs);
        window->onProcessEnd = [this](int code) { endedWith = code; };
    }
    void TearDown() override {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != window.get() && !w->parentWidget())
                delete w;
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
    void LogIn() {
        dialogs.answer = {true, "alice", "secret12", ""};
        window->Initialise();
        ASSERT_TRUE(Spin([] { return g_bLoggedIn.load(); }));
    }

    std::unique_ptr<test::TempDir> home;
    testservice::TestService service;
    CAppCore core;
    CUiBridge bridge;
    CGuiQuestions questions;
    ScriptedDialogs dialogs;
    std::unique_ptr<CMainWindow> window;
    int endedWith = -100;
};

} // namespace

TEST_F(NotesMainWindowTest, PushedNotesOpenThenRefreshTheBox) {
    LogIn();
    EXPECT_EQ(window->NotesBox(), nullptr);
    ASSERT_TRUE(service.List().PushNote("alice", "bob", "first note"));
    ASSERT_TRUE(Spin([&] { return window->NotesBox() && window->NotesBox()->isVisible(); }));
    CNoteBoxDlg* box = window->NotesBox();
    ASSERT_EQ(box->List()->topLevelItemCount(), 1);
    EXPECT_EQ(box->List()->topLevelItem(0)->data(0, Qt::UserRole).toInt(), 0);
    EXPECT_EQ(box->List()->topLevelItem(0)->text(2), QStringLiteral("first note"));
    CStoredNote stored;
    ASSERT_EQ(CNoteStore::Read(0, &stored), 1);
    EXPECT_EQ(stored.sender, "bob");

    ASSERT_TRUE(service.List().PushNote("alice", "carol", "second note"));
    ASSERT_TRUE(Spin([&] { return box->List()->topLevelItemCount() == 2; }));
    EXPECT_EQ(window->NotesBox(), box);
    EXPECT_EQ(box->List()->topLevelItem(1)->data(0, Qt::UserRole).toInt(), 1);
}

TEST_F(NotesMainWindowTest, TheNotesButtonOpensTheBox) {
    window->Initialise();
    ASSERT_EQ(CNoteStore::Add("bob", 1, "stored before"), 0);
    window->Button(6)->click();
    ASSERT_NE(window->NotesBox(), nullptr);
    EXPECT_TRUE(window->NotesBox()->isVisible());
    EXPECT_EQ(window->NotesBox()->List()->topLevelItemCount(), 1);
}

TEST_F(NotesMainWindowTest, TheHostCallOpensTheDialogOrOnlyItsMessage) {
    window->Initialise();
    ASSERT_FALSE(g_bLoggedIn.load());
    window->OpenNoteDialog(1, "bob", "");
    auto dialogs = NoteDialogs(window.get());
    EXPECT_TRUE(dialogs.isEmpty());
    bool message = false;
    for (QMessageBox* box : window->findChildren<QMessageBox*>())
        message = message || box->text().toStdString() == kNoteNotConnectedText;
    EXPECT_TRUE(message);
    // A shown note needs no login.
    window->OpenNoteDialog(2, "bob", "text");
    dialogs = NoteDialogs(window.get());
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs[0]->Mode(), 2);
    EXPECT_EQ(dialogs[0]->UserIdEdit()->text(), QStringLiteral("bob"));
}

TEST_F(NotesMainWindowTest, AnAnswerFromThePagesReachesTheService) {
    LogIn();
    window->OpenNoteDialog(1, "bob", "");
    auto dialogs = NoteDialogs(window.get());
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs[0]->Mode(), 1);
    dialogs[0]->TextEdit()->setPlainText(QStringLiteral("답장입니다"));
    dialogs[0]->SendButton()->click();
    ASSERT_TRUE(Spin([&] { return !service.List().Notes().empty(); }));
    EXPECT_EQ(service.List().Notes()[0].from, "alice");
    EXPECT_EQ(service.List().Notes()[0].to, "bob");
    std::string wire;
    ASSERT_TRUE(Utf8ToCp949("답장입니다", &wire));
    EXPECT_EQ(service.List().Notes()[0].text, wire);
}

namespace {
class WelcomeReceiver : public IUiReceiver {
public:
    void OnEngineLog(const std::string&, int) override {}
    void OnEngineSessionProgress(int, int) override {}
    void OnEngineSessionLost(int, int) override {}
    void OnEngineServerListDone() override {}
    void OnEngineAccountInfo() override {}
    void OnEngineServerNotice(int) override {}
    void OnEngineNoteArrived() override {}
    void OnEngineNotifier(const std::string&, int) override {}
    void OnEngineShowLogin() override {}
    void OnEngineCommandDone(std::uint32_t, int, int) override {}
    void OnEngineBrowseReport(const CBrowseReport& report) override {
        if (report.kind == CBrowseReport::Welcome)
            welcomes.push_back(report.peerId + "|" + report.text);
    }
    std::vector<std::string> welcomes;
};
} // namespace

TEST(NotesBridge, TheWelcomeTextReachesTheWindowThread) {
    CUiBridge bridge;
    QObject window;
    WelcomeReceiver receiver;
    bridge.SetReceiver(&window, &receiver);
    std::thread([&bridge] { bridge.OnBrowseWelcome(3, "bob", "<b>어서 오세요</b>"); }).join();
    EXPECT_TRUE(receiver.welcomes.empty());
    ASSERT_TRUE(Spin([&] { return !receiver.welcomes.empty(); }));
    EXPECT_EQ(receiver.welcomes[0], "bob|<b>어서 오세요</b>");
}

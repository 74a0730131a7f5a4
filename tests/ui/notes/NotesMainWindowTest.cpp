// The notes in the main window offscreen, on a real application core
// against the test service: a note the service pushes lands in slot 0 and
// opens the box (no nested loop: the arrival returns at once), a second one
// only refreshes it, the notes button opens it, the pages' host call opens
// the dialog or, logged out, only its message; the browsed server's welcome
// text reaches the window through the bridge.

#include "ui/main/MainWindow.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QMessageBox>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <thread>

#include "controls/skin/ResourceImages.h"
#include "controls/skin/SkinButton.h"
#include "engine/core/Globals.h"
#include "engine/session/NoteStore.h"
#include "engine/store/SettingsCopies.h"
#include "platform/text/Cp949.h"
#include "support/qt/LiveCore.h"
#include "support/qt/QuietUiReceiver.h"
#include "ui/main/GuiQuestions.h"
#include "ui/notes/NoteBoxDlg.h"
#include "ui/notes/NoteSendDlg.h"
#include "ui/notes/StripButton.h"

using namespace velodar;

namespace {
// The note dialogs among the window's children (the class has no meta
// object of its own, so findChildren would also match every other dialog).
QList<CNoteSendDlg*> NoteDialogs(QWidget* window) {
    // Walks every QDialog child and keeps only those that cast to the note dialog, so an empty
    // list means no note dialog is open under the window.
    QList<CNoteSendDlg*> found;
    for (QDialog* dialog : window->findChildren<QDialog*>())
        if (auto* note = dynamic_cast<CNoteSendDlg*>(dialog))
            found << note;
    return found;
}
} // namespace

namespace {

using test::ScriptedLogin;
using test::Spin;

// Each test starts with a running live core and the window already opened through the scripted
// login dialogs. Receiving notes is on and the popup is off.
class NotesMainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure while the core starts ends SetUp here, so no window is opened over a
        // core that never ran.
        live.Start();
        ASSERT_FALSE(HasFatalFailure());
        const std::filesystem::path source = std::filesystem::path(VELODAR_SOURCE_DIR);
        // The skin images are taken from the source tree, so the window's buttons find their
        // pictures wherever the test binary runs.
        CResourceImages::SetFolder(QString::fromStdString((source / "res/images").lexically_normal().string()));
        // Both copies are set before the window opens, so the window starts with receiving on and
        // the popup off.
        g_nRecvMessage = 1;
        g_nPopupMsg = 0;
        live.OpenWindow(dialogs);
        // endedWith keeps -100 until the window reports an end, so a test can tell whether any end
        // was asked for.
        window->onProcessEnd = [this](int code) { endedWith = code; };
    }
    void TearDown() override {
        // Parentless top-level widgets a test left behind are deleted before the core stops; the
        // window itself is left to the live core.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != window.get() && !w->parentWidget())
                delete w;
        live.Stop();
    }
    void LogIn() { live.LogIn(dialogs); }

    test::LiveCore live;
    testservice::TestService& service = live.service;
    CAppCore& core = live.core;
    CUiBridge& bridge = live.bridge;
    ScriptedLogin dialogs;
    std::unique_ptr<CMainDlg>& window = live.window;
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
    // Each row keeps its store slot under UserRole; the first pushed note took slot 0 and was
    // stored with its sender.
    EXPECT_EQ(box->List()->topLevelItem(0)->data(0, Qt::UserRole).toInt(), 0);
    EXPECT_EQ(box->List()->topLevelItem(0)->text(2), QStringLiteral("first note"));
    CStoredNote stored;
    ASSERT_EQ(CNoteStore::Read(0, &stored), 1);
    EXPECT_EQ(stored.sender, "bob");

    ASSERT_TRUE(service.List().PushNote("alice", "carol", "second note"));
    ASSERT_TRUE(Spin([&] { return box->List()->topLevelItemCount() == 2; }));
    // The second push refreshes the box already open; the window still holds the same box pointer.
    EXPECT_EQ(window->NotesBox(), box);
    EXPECT_EQ(box->List()->topLevelItem(1)->data(0, Qt::UserRole).toInt(), 1);
}

TEST_F(NotesMainWindowTest, TheNotesButtonOpensTheBox) {
    window->Initialise();
    ASSERT_EQ(CNoteStore::Add("bob", 1, "stored before"), 0);
    // The click opens the box at once and lists the note added to the store before it, with no
    // login needed.
    window->Button(6)->click();
    ASSERT_NE(window->NotesBox(), nullptr);
    EXPECT_TRUE(window->NotesBox()->isVisible());
    EXPECT_EQ(window->NotesBox()->List()->topLevelItemCount(), 1);
}

TEST_F(NotesMainWindowTest, TheHostCallOpensTheDialogOrOnlyItsMessage) {
    window->Initialise();
    ASSERT_FALSE(g_bLoggedIn.load());
    // Logged out, the call with 1 and no text opens no dialog and leaves only the not-connected
    // message box among the window's children.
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
    // The service records the note as sent by the logged-in user alice to the user the host call
    // named.
    EXPECT_EQ(service.List().Notes()[0].from, "alice");
    EXPECT_EQ(service.List().Notes()[0].to, "bob");
    std::string wire;
    // The text was typed as Unicode but reaches the service in CP949, so the expected bytes come
    // from the same conversion.
    ASSERT_TRUE(Utf8ToCp949("답장입니다", &wire));
    EXPECT_EQ(service.List().Notes()[0].text, wire);
}

namespace {
class WelcomeReceiver : public test::CQuietUiReceiver {
public:
    // Only Welcome reports are kept, as peer id and text joined by a bar, so one string checks
    // both.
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
    // Called from another thread and joined: the report is posted rather than delivered, so
    // nothing arrives until the window thread's events are spun.
    std::thread([&bridge] { bridge.OnBrowseWelcome(3, "bob", "<b>어서 오세요</b>"); }).join();
    EXPECT_TRUE(receiver.welcomes.empty());
    ASSERT_TRUE(Spin([&] { return !receiver.welcomes.empty(); }));
    EXPECT_EQ(receiver.welcomes[0], "bob|<b>어서 오세요</b>");
}

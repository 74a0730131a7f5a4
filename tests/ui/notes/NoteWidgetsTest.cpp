// The notes box and the note dialog offscreen, over a real registry file:
// rows with their slots and icons, the commands, the check boxes stored on
// close, the box opened and refreshed without a nested loop, the dialog's
// modes and a refused send that keeps it open; one note sent through the
// dialog reaches the test service for real.

#include <arpa/inet.h>

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QKeyEvent>
#include <QTreeWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "controls/skin/ResourceImages.h"
#include "engine/core/Globals.h"
#include "engine/registry/RegistryRoutines.h"
#include "engine/session/ListSession.h"
#include "engine/session/NoteStore.h"
#include "engine/store/AppDatabase.h"
#include "engine/store/SettingsCopies.h"
#include "service/TestService.h"
#include "engine/core/EventSink.h"
#include "platform/text/Cp949.h"
#include "support/TempDir.h"
#include "ui/notes/NoteBoxDlg.h"
#include "ui/notes/NoteSendDlg.h"
#include "ui/notes/StripButton.h"
#include "support/qt/PumpEvents.h"

using namespace velodar;

namespace {

using test::Pump;

// <build>/ui-shots/<name>.png, beside the other pictures of the windows.
QString ShotPath(const QString& name) {
    // Starts from the folder of the test binary and steps up once when that folder is named bin or
    // tests, so a binary in <build>/tests saves to <build>/ui-shots/<name>.png. mkpath creates the
    // folder when it is missing.
    QDir dir(QCoreApplication::applicationDirPath());
    if (dir.dirName() == QLatin1String("bin") || dir.dirName() == QLatin1String("tests"))
        dir.cdUp();
    dir.mkpath(QStringLiteral("ui-shots"));
    return dir.filePath(QStringLiteral("ui-shots/") + name + QStringLiteral(".png"));
}

void PressReturn(QWidget* target) {
    // Both events go through sendEvent, which delivers at once, so the widget has handled the key
    // before this returns, with no event loop needed. The "\r" text is what a real Return key
    // carries.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QCoreApplication::sendEvent(target, &press);
    QCoreApplication::sendEvent(target, &release);
}

// Message boxes are looked for among the widget's children, so a box with another parent is not
// found. Gives null when none is showing.
QMessageBox* OpenBox(QWidget* parent) {
    for (QMessageBox* box : parent->findChildren<QMessageBox*>())
        if (box->isVisible())
            return box;
    return nullptr;
}

// Stands in for the session. It keeps each (ID, text) pair in order and answers with result. The
// sender captures this, so the CSent must outlive every dialog using it, as the fixture member
// does.
struct CSent {
    std::vector<std::pair<std::string, std::string>> notes;
    int result = 0;
    CNoteSendPresenter::CSender Sender() {
        return [this](const std::string& id, const std::string& text) {
            notes.emplace_back(id, text);
            return result;
        };
    }
};

// Tells when the list session has connected.
class CProgressSink : public IEventSink {
public:
    // Only step 1 is taken as connected. The flag is read through load() inside Pump while the
    // test waits.
    void OnSessionProgress(int step, int) override {
        if (step == 1)
            connected = true;
    }
    std::atomic<bool> connected{false};
};

class NoteWidgetsTest : public ::testing::Test {
protected:
    // Images come from the source tree so the icons load, and both settings start on, so the box
    // opens with receiving and notification enabled.
    void SetUp() override {
        home = std::make_unique<test::TempDir>();
        setenv("VELODAR_HOME", home->Str().c_str(), 1);
        const std::filesystem::path source = std::filesystem::path(VELODAR_SOURCE_DIR);
        CResourceImages::SetFolder(QString::fromStdString((source / "res/images").lexically_normal().string()));
        g_nRecvMessage = 1;
        g_nPopupMsg = 1;
    }
    void TearDown() override {
        // Dialogs and message boxes left without a parent are deleted before the home folder goes.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (!w->parentWidget())
                delete w;
        unsetenv("VELODAR_HOME");
        home.reset();
    }
    static void Put(const char* name, const char* data) {
        ASSERT_EQ(RegSetString(HKEY_LOCAL_MACHINE, CNoteStore::kKey, name, data), 1);
    }
    std::unique_ptr<CNoteBoxDlg> Box(bool loggedIn = true) {
        // Each box gets the recording sender and a login check fixed to the given answer.
        return std::make_unique<CNoteBoxDlg>(sent.Sender(), [loggedIn] { return loggedIn; });
    }

    std::unique_ptr<test::TempDir> home;
    CSent sent;
};

} // namespace

TEST_F(NoteWidgetsTest, RowsCarryTheirSlotsAndIcons) {
    Put("0", "amy|100|0|first\r\nline");
    // Slot 1 has two fields and gives no row, so the second row carries slot 2 in its Qt::UserRole
    // data.
    Put("1", "bad|200");
    Put("2", "bob|300|1|second");
    auto box = Box();
    box->OpenOrRefresh();
    QTreeWidget* list = box->List();
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("amy"));
    EXPECT_EQ(list->topLevelItem(0)->text(2), QStringLiteral("first line"));
    EXPECT_EQ(list->topLevelItem(0)->data(0, Qt::UserRole).toInt(), 0);
    EXPECT_EQ(list->topLevelItem(1)->data(0, Qt::UserRole).toInt(), 2);
    EXPECT_EQ(list->headerItem()->text(0), QStringLiteral("보낸이"));
    EXPECT_EQ(list->headerItem()->text(1), QStringLiteral("시간"));
    EXPECT_EQ(list->headerItem()->text(2), QStringLiteral("내용"));
    // Unread and read icons differ.
    const QImage unread = list->topLevelItem(0)->icon(0).pixmap(16, 16).toImage();
    const QImage read = list->topLevelItem(1)->icon(0).pixmap(16, 16).toImage();
    EXPECT_FALSE(unread.isNull());
    EXPECT_FALSE(read.isNull());
    EXPECT_NE(unread, read);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("쪽지함"));
}

TEST_F(NoteWidgetsTest, DeleteAndDeleteAllThroughTheButtons) {
    Put("0", "amy|100|0|a");
    Put("1", "bad|200");
    Put("2", "bob|300|0|b");
    Put("3", "cat|400|0|c");
    auto box = Box();
    box->OpenOrRefresh();
    // Row 1 is slot 2, since slot 1 made no row. After the delete, "cat" (slot 3) moves up to row
    // 1.
    box->List()->topLevelItem(1)->setSelected(true); // slot 2
    box->Button(CNoteBoxDlg::kDeleteId)->click();
    ASSERT_EQ(box->List()->topLevelItemCount(), 2);
    EXPECT_EQ(box->List()->topLevelItem(1)->text(0), QStringLiteral("cat"));
    CStoredNote note;
    EXPECT_EQ(CNoteStore::Read(2, &note), 0);
    EXPECT_EQ(CNoteStore::Read(3, &note), 1);

    box->Button(CNoteBoxDlg::kDeleteAllId)->click();
    EXPECT_EQ(box->List()->topLevelItemCount(), 0);
    std::vector<CStoredNote> all;
    ASSERT_EQ(CNoteStore::LoadAll(&all), 1);
    EXPECT_TRUE(all.empty());
    char buffer[64] = {};
    uint32_t length = sizeof buffer - 1;
    // Delete all also removed the unparsed value "1", so the query finds nothing.
    EXPECT_EQ(RegQueryData(HKEY_LOCAL_MACHINE, CNoteStore::kKey, "1", buffer, &length), 0);
}

TEST_F(NoteWidgetsTest, ShowingANoteMarksItReadAndAnswerOpensTheReply) {
    ASSERT_EQ(CNoteStore::Add("amy", 100, "hello\r\nthere"), 0);
    auto box = Box();
    box->OpenOrRefresh();
    box->ShowRow(0);
    CNoteSendDlg* shown = box->OpenDialog();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->Mode(), NOTE_SHOW);
    EXPECT_EQ(shown->windowTitle(), QStringLiteral("쪽지 보기"));
    EXPECT_TRUE(shown->UserIdEdit()->isReadOnly());
    EXPECT_TRUE(shown->TextEdit()->isReadOnly());
    EXPECT_EQ(shown->TextEdit()->toPlainText(), QStringLiteral("hello\nthere"));
    EXPECT_TRUE(shown->AnswerButton()->isVisible());
    EXPECT_FALSE(shown->SendButton()->isVisible());
    // Still unread while it is open.
    CStoredNote note;
    // The note is marked read only once its dialog goes, not when it opens.
    ASSERT_EQ(CNoteStore::Read(0, &note), 1);
    EXPECT_EQ(note.readFlag, 0);

    // The shown dialog deletes itself after Answer, so a QPointer watches it and Pump runs events
    // until it is gone. Then the row carries the read icon, resource 382, and the reply dialog is
    // open with amy's ID.
    QPointer<CNoteSendDlg> guard(shown);
    shown->AnswerButton()->click();
    ASSERT_TRUE(Pump([&] { return guard.isNull(); }));
    ASSERT_EQ(CNoteStore::Read(0, &note), 1);
    EXPECT_EQ(note.readFlag, 1);
    const QImage readIcon = QIcon(CResourceImages::Icon(382)).pixmap(16, 16).toImage();
    EXPECT_EQ(box->List()->topLevelItem(0)->icon(0).pixmap(16, 16).toImage(), readIcon);
    CNoteSendDlg* reply = box->OpenDialog();
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->Mode(), NOTE_ANSWER);
    EXPECT_EQ(reply->UserIdEdit()->text(), QStringLiteral("amy"));
    EXPECT_FALSE(reply->UserIdEdit()->isReadOnly());
    EXPECT_EQ(reply->windowTitle(), QStringLiteral("쪽지 보내기"));
}

TEST_F(NoteWidgetsTest, ClosingAShownNoteMarksItReadAndAnswerNeedsASelection) {
    ASSERT_EQ(CNoteStore::Add("amy", 100, "one"), 0);
    ASSERT_EQ(CNoteStore::Add("bob", 200, "two"), 1);
    auto box = Box();
    box->OpenOrRefresh();
    // With no row selected, Answer opens nothing.
    box->Button(CNoteBoxDlg::kAnswerId)->click();
    EXPECT_EQ(box->OpenDialog(), nullptr);

    box->ShowRow(1);
    QPointer<CNoteSendDlg> shown = box->OpenDialog();
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shown->UserIdEdit()->text(), QStringLiteral("bob"));
    // Close marks only the shown note (slot 1) read and opens no reply; slot 0 stays unread.
    shown->CloseButton()->click();
    ASSERT_TRUE(Pump([&] { return shown.isNull(); }));
    EXPECT_EQ(box->OpenDialog(), nullptr); // no answer follows
    CStoredNote note;
    ASSERT_EQ(CNoteStore::Read(1, &note), 1);
    EXPECT_EQ(note.readFlag, 1);
    ASSERT_EQ(CNoteStore::Read(0, &note), 1);
    EXPECT_EQ(note.readFlag, 0);

    // The answer goes to the first selected row's sender.
    box->List()->topLevelItem(1)->setSelected(true);
    box->List()->topLevelItem(0)->setSelected(true);
    box->Button(CNoteBoxDlg::kAnswerId)->click();
    ASSERT_NE(box->OpenDialog(), nullptr);
    EXPECT_EQ(box->OpenDialog()->Mode(), NOTE_ANSWER);
    EXPECT_EQ(box->OpenDialog()->UserIdEdit()->text(), QStringLiteral("amy"));
}

// Every note dialog the box opens (new, answer, shown note, the answer
// after a shown note) is modal to the box from its first show: the box is
// blocked while it is up (so it takes no click and no close), and stands
// below it. Should the box go all the same, the dialog goes with it.
TEST_F(NoteWidgetsTest, TheBoxsNoteDialogsAreModalToItAndGoWithIt) {
    ASSERT_EQ(CNoteStore::Add("amy", 100, "one"), 0);
    // Counts WindowBlocked minus WindowUnblocked events on the box: 1 while a modal dialog is up,
    // 0 once it is gone.
    struct CBlockCount : QObject {
        int blocked = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::WindowBlocked)
                ++blocked;
            else if (e->type() == QEvent::WindowUnblocked)
                --blocked;
            return false;
        }
    };
    const struct {
        const char* name;
        std::function<void(CNoteBoxDlg&)> open;
        int mode;
    } cases[] = {
        {"new", [](CNoteBoxDlg& b) { b.Button(CNoteBoxDlg::kNewId)->click(); }, NOTE_NEW},
        {"answer",
         [](CNoteBoxDlg& b) {
             b.List()->topLevelItem(0)->setSelected(true);
             b.Button(CNoteBoxDlg::kAnswerId)->click();
         },
         NOTE_ANSWER},
        {"shown", [](CNoteBoxDlg& b) { b.ShowRow(0); }, NOTE_SHOW},
        {"answer after shown",
         [](CNoteBoxDlg& b) {
             b.ShowRow(0);
             QPointer<CNoteSendDlg> shown = b.OpenDialog();
             ASSERT_FALSE(shown.isNull());
             shown->AnswerButton()->click();
             // Waits until the shown dialog is gone and the answer dialog has taken its place.
             ASSERT_TRUE(Pump([&] { return shown.isNull() && b.OpenDialog(); }));
         },
         NOTE_ANSWER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto box = Box();
        CBlockCount count;
        box->installEventFilter(&count);
        box->OpenOrRefresh();
        // Waits until the box's window is exposed, so the dialog opens over a window that is
        // really on screen.
        ASSERT_TRUE(Pump([&] { return box->windowHandle() && box->windowHandle()->isExposed(); }));
        c.open(*box);
        QPointer<CNoteSendDlg> dialog = box->OpenDialog();
        ASSERT_FALSE(dialog.isNull());
        EXPECT_EQ(dialog->Mode(), c.mode);
        ASSERT_NE(dialog->windowHandle(), nullptr);
        // Window modality, with the box as transient parent, blocks only the box, and the Pump
        // waits for that block to arrive as an event.
        EXPECT_EQ(dialog->windowHandle()->modality(), Qt::WindowModal);
        EXPECT_EQ(dialog->windowHandle()->transientParent(), box->windowHandle());
        EXPECT_TRUE(Pump([&] { return count.blocked == 1; })) << "the box is not blocked under its dialog";
        EXPECT_EQ(QGuiApplication::modalWindow(), dialog->windowHandle());

        // The box goes (by the program): the dialog does not stay behind.
        dialog->TextEdit()->setPlainText(QStringLiteral("half written"));
        box->hide();
        EXPECT_TRUE(Pump([&] { return dialog.isNull(); })) << "the dialog outlived its box";
        EXPECT_TRUE(Pump([&] { return count.blocked == 0; }));
        // The filter comes off while count still exists; count is declared after box, so it is
        // destroyed before it.
        box->removeEventFilter(&count);
    }
}

TEST_F(NoteWidgetsTest, ChecksShowTheSettingsAndAreStoredOnClose) {
    // Both settings off: refuse shows checked (receiving off) and notify unchecked.
    g_nRecvMessage = 0;
    g_nPopupMsg = 0;
    auto box = Box();
    box->OpenOrRefresh();
    EXPECT_TRUE(box->RefuseBox()->isChecked());
    EXPECT_FALSE(box->NotifyBox()->isChecked());
    box->RefuseBox()->setChecked(false);
    box->NotifyBox()->setChecked(true);
    // The close button stores the checks into the globals and the database. The window's close
    // path (close()) does the same further down.
    box->Button(CNoteBoxDlg::kCloseId)->click();
    EXPECT_FALSE(box->isVisible());
    EXPECT_EQ(g_nRecvMessage.load(), 1);
    EXPECT_EQ(g_nPopupMsg.load(), 1);
    uint32_t recv = 9, popup = 9;
    g_AppDatabase.GetRecvMessage(&recv);
    g_AppDatabase.GetPopupMsg(&popup);
    EXPECT_EQ(recv, 1u);
    EXPECT_EQ(popup, 1u);

    // The close box stores them too.
    box->OpenOrRefresh();
    box->RefuseBox()->setChecked(true);
    box->close();
    EXPECT_EQ(g_nRecvMessage.load(), 0);
    g_AppDatabase.GetRecvMessage(&recv);
    EXPECT_EQ(recv, 0u);
}

TEST_F(NoteWidgetsTest, OpenOrRefreshReturnsAtOnceAndRefreshesAnOpenBox) {
    auto box = Box();
    // OpenOrRefresh returns without a nested loop. Called again on a box already open, it reloads
    // the rows from the store, as the counts 0, 1, 2 show.
    box->OpenOrRefresh(); // returns: no nested loop
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->List()->topLevelItemCount(), 0);
    ASSERT_EQ(CNoteStore::Add("amy", 100, "one"), 0);
    box->OpenOrRefresh();
    EXPECT_EQ(box->List()->topLevelItemCount(), 1);
    ASSERT_EQ(CNoteStore::Add("bob", 200, "two"), 1);
    box->OpenOrRefresh();
    EXPECT_EQ(box->List()->topLevelItemCount(), 2);
}

TEST_F(NoteWidgetsTest, WritingWhileLoggedOutShowsTheMessageAndNoDialog) {
    // A logged-out box refuses New: no dialog opens, and a not-connected message box appears as
    // the box's child.
    auto box = Box(false);
    box->OpenOrRefresh();
    box->Button(CNoteBoxDlg::kNewId)->click();
    EXPECT_EQ(box->OpenDialog(), nullptr);
    QMessageBox* message = OpenBox(box.get());
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text().toStdString(), kNoteNotConnectedText);
}

TEST_F(NoteWidgetsTest, ARefusedSendKeepsTheDialogOpen) {
    struct {
        const char* name;
        QString id, text;
        int senderResult;
        bool closes;
        const char* message;
    } cases[] = {
        {"blank ID", QStringLiteral("  "), QStringLiteral("hi"), 0, false, kNoteNoUserIdText},
        {"blank text", QStringLiteral("bob"), QStringLiteral("   "), 0, false, kNoteNoTextText},
        {"no CP949 form", QStringLiteral("bob"), QString::fromUtf8("\xF0\x9F\x98\x80"), 0, false,
         kNoteBadInputText},
        {"session refuses", QStringLiteral("bob"), QStringLiteral("hi"), -1, false, kNoteBadInputText},
        {"sent", QStringLiteral(" bob "), QStringLiteral(" hi "), 0, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sent.notes.clear();
        sent.result = c.senderResult;
        // The dialog has no parent here, so a refused case deletes it by hand, while a sent one
        // deletes itself, which the guard waits for. finished gets 1 only on a send, with ID and
        // text trimmed. A refusal shows its message in a plain-text box and keeps the dialog
        // visible.
        CNoteSendDlg* dialog = OpenNoteSendDialog(nullptr, NOTE_NEW, {}, {}, true, sent.Sender());
        ASSERT_NE(dialog, nullptr);
        QPointer<CNoteSendDlg> guard(dialog);
        int finished = -1;
        QObject::connect(dialog, &QDialog::finished, [&finished](int r) { finished = r; });
        dialog->UserIdEdit()->setText(c.id);
        dialog->TextEdit()->setPlainText(c.text);
        dialog->SendButton()->click();
        if (c.closes) {
            EXPECT_EQ(finished, 1);
            ASSERT_EQ(sent.notes.size(), 1u);
            EXPECT_EQ(sent.notes[0].first, "bob");
            EXPECT_EQ(sent.notes[0].second, "hi");
            ASSERT_TRUE(Pump([&] { return guard.isNull(); }));
        } else {
            EXPECT_EQ(finished, -1);
            EXPECT_TRUE(dialog->isVisible());
            EXPECT_EQ(dialog->LastMessage(), c.message);
            QMessageBox* message = OpenBox(dialog);
            ASSERT_NE(message, nullptr);
            EXPECT_EQ(message->text().toStdString(), c.message);
            EXPECT_EQ(message->textFormat(), Qt::PlainText);
            delete dialog;
        }
    }
}

TEST_F(NoteWidgetsTest, EnterInTheIdEditSendsAndInTheTextMakesALine) {
    CNoteSendDlg* dialog = OpenNoteSendDialog(nullptr, NOTE_NEW, {}, {}, true, sent.Sender());
    ASSERT_NE(dialog, nullptr);
    // Return in the text edit only adds a line. Return in the ID edit sends, and the typed "\n"
    // goes out as "\r\n".
    dialog->TextEdit()->setFocus();
    dialog->TextEdit()->setPlainText(QStringLiteral("a"));
    dialog->TextEdit()->moveCursor(QTextCursor::End);
    PressReturn(dialog->TextEdit());
    EXPECT_TRUE(sent.notes.empty());
    EXPECT_EQ(dialog->TextEdit()->toPlainText(), QStringLiteral("a\n"));
    dialog->TextEdit()->insertPlainText(QStringLiteral("b"));
    dialog->UserIdEdit()->setText(QStringLiteral("bob"));
    PressReturn(dialog->UserIdEdit());
    ASSERT_EQ(sent.notes.size(), 1u);
    EXPECT_EQ(sent.notes[0].second, "a\r\nb");
}

// The text stops at what a note carries as it is typed (as the ID edit
// stops at 20): CP949 bytes, a line break counting as its CR LF.
TEST_F(NoteWidgetsTest, TheTextStopsAtWhatANoteCarriesAsItIsTyped) {
    CNoteSendDlg* dialog = OpenNoteSendDialog(nullptr, NOTE_NEW, {}, {}, true, sent.Sender());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->UserIdEdit()->maxLength(), 20);
    // The edit is cut as text is set: 201 'x' drop to 200. 99 syllables make 198 bytes, and the
    // break's CR LF makes 200, so "ab" is dropped.
    dialog->TextEdit()->setPlainText(QString(201, QLatin1Char('x')));
    EXPECT_EQ(dialog->TextEdit()->toPlainText(), QString(200, QLatin1Char('x')));
    dialog->TextEdit()->setPlainText(QString(99, QChar(0xAC00)) + QStringLiteral("\nab"));
    EXPECT_EQ(dialog->TextEdit()->toPlainText(), QString(99, QChar(0xAC00)) + QStringLiteral("\n"));
    dialog->TextEdit()->setPlainText(QString(200, QLatin1Char('y')));
    dialog->UserIdEdit()->setText(QStringLiteral("bob"));
    dialog->SendButton()->click();
    ASSERT_EQ(sent.notes.size(), 1u);
    EXPECT_EQ(sent.notes[0].second, std::string(200, 'y'));
}

TEST_F(NoteWidgetsTest, ANoteSentThroughTheDialogReachesTheService) {
    // A real test service with two users. The session connects to its list port, waits for step 1,
    // then logs in as alice, so the note arrives from alice.
    testservice::TestService service;
    ASSERT_TRUE(service.Start());
    service.AddUser("alice", "secret12");
    service.AddUser("bob", "pw2");
    CProgressSink sink;
    // The sink is set before Start so the progress step is not missed. It is cleared only after
    // the session stops.
    SetEventSink(&sink);
    CListSession session;
    ASSERT_EQ(session.SetServer("127.0.0.1", service.Ports().list), 0);
    ASSERT_EQ(session.Start("alice", "secret12"), 0);
    ASSERT_TRUE(Pump([&] { return sink.connected.load(); }));
    ASSERT_EQ(session.Login(5, "title", htons(4001), htons(4002)), 0);
    ASSERT_TRUE(service.List().WaitForLogin("alice", 10000));

    const auto sender = [&session](const std::string& id, const std::string& text) {
        return session.SendNote(id, text);
    };
    // Answer mode fills in bob's ID, so only the text is typed.
    CNoteSendDlg* dialog = OpenNoteSendDialog(nullptr, NOTE_ANSWER, "bob", {}, true, sender);
    ASSERT_NE(dialog, nullptr);
    dialog->TextEdit()->insertPlainText(QStringLiteral("안녕하세요 밥"));
    dialog->SendButton()->click();
    ASSERT_TRUE(Pump([&] { return !service.List().Notes().empty(); }));
    const auto notes = service.List().Notes();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].from, "alice");
    EXPECT_EQ(notes[0].to, "bob");
    std::string wire;
    ASSERT_TRUE(Utf8ToCp949("안녕하세요 밥", &wire));
    // The service receives the text as its CP949 bytes.
    EXPECT_EQ(notes[0].text, wire);
    session.Stop();
    SetEventSink(nullptr);
    service.Stop();
}

TEST_F(NoteWidgetsTest, PictureOfTheBoxAndTheDialog) {
    ASSERT_EQ(CNoteStore::Add("amy", 1700000000, "안녕하세요, 내일 파일 올려 주세요"), 0);
    ASSERT_EQ(CNoteStore::Add("bob", 1700003600, "감사합니다"), 1);
    CStoredNote read;
    ASSERT_EQ(CNoteStore::Read(1, &read), 1);
    // The second note is stored as read so the picture shows both icons.
    read.readFlag = 1;
    ASSERT_EQ(CNoteStore::Write(read), 1);
    auto box = Box();
    box->OpenOrRefresh();
    // grab paints the widget into an image without the screen. Both pictures are saved beside the
    // others under ui-shots.
    const QImage boxShot = box->grab().toImage();
    CNoteSendDlg* dialog = OpenNoteSendDialog(nullptr, NOTE_ANSWER, "amy", "", true, sent.Sender());
    ASSERT_NE(dialog, nullptr);
    const QImage dialogShot = dialog->grab().toImage();
    EXPECT_TRUE(boxShot.save(ShotPath(QStringLiteral("notes-box-offscreen"))));
    EXPECT_TRUE(dialogShot.save(ShotPath(QStringLiteral("note-dialog-offscreen"))));
    delete dialog;
}

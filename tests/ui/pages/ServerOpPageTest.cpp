// The server-operation page offscreen over the real served-transfer list:
// rows and their identities, the clean-up of a long list, the commands and
// what they leave to the host, the slider and the check box, the built
// menus, and a picture of the page.

#include "ui/pages/ServerOpPage.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QSet>
#include <QSlider>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>

#include "app/AppCore.h"
#include "controls/report/ListCtrlEx.h"
#include "controls/skin/ResourceImages.h"
#include "engine/core/Globals.h"
#include "engine/fileserver/VisitorList.h"
#include "engine/link/Link.h"
#include "engine/serverlist/ServerList.h"
#include "engine/store/AppDatabase.h"
#include "engine/store/SettingsCopies.h"
#include "support/HeldDatabaseFile.h"
#include "support/qt/ColumnRoom.h"
#include "support/TempDir.h"
#include "support/WaitFor.h"
#include "support/qt/BoxReader.h"
#include "support/qt/PumpEvents.h"
#include "ui/main/GuiQuestions.h"
#include "ui/settings/SettingsTexts.h"
#include "PagesTestHost.h"

using namespace velodar;

namespace {

// A session whose stop does nothing. Entries that point at one count as still held by a session,
// which keeps them through clean-up.
class TestSession : public IPeerSessionControl {
public:
    void StopSession() override {}
};

// While a box or the question is open, another thread must get the locks a
// session thread needs; a probe tries them with a bound.
class ProbingOpUi : public test::RecordingOpUi {
public:
    void ShowMessage(const std::string& text) override {
        probes.push_back(Probe());
        RecordingOpUi::ShowMessage(text);
    }
    bool AskYesNo(const std::string& text) override {
        probes.push_back(Probe());
        return RecordingOpUi::AskYesNo(text);
    }
    // The probe takes the served-list lock and then a server-list mutex (the global one if it
    // exists, otherwise a local list's) on another thread. It gives true only if both are taken
    // within five seconds, so a lock the page kept while a box was open shows as false.
    static bool Probe() {
        auto taken = std::async(std::launch::async, [] {
            CServedTransferList::CLock served(g_ServedTransferList);
            CServerList list;
            std::lock_guard servers(g_pServerList ? g_pServerList->Mutex() : list.Mutex());
            return true;
        });
        return taken.wait_for(std::chrono::seconds(5)) == std::future_status::ready && taken.get();
    }
    std::vector<bool> probes;
};

class ServerOpPageTest : public ::testing::Test {
protected:
    // VELODAR_HOME points at the temporary folder, and the held tests hold "registry.db" there.
    // The page is built logged out, over the recording host and box recorder.
    void SetUp() override {
        home = std::make_unique<test::TempDir>();
        setenv("VELODAR_HOME", home->Str().c_str(), 1);
        const std::filesystem::path source = std::filesystem::path(VELODAR_SOURCE_DIR);
        CResourceImages::SetFolder(QString::fromStdString((source / "res/images").lexically_normal().string()));
        g_bLoggedIn = false;
        page = std::make_unique<CTransferTabDlg>(host, &ui);
        page->resize(760, 400);
    }
    // The page goes first, then the global list is emptied from the end while its lock is held.
    // Each session pointer is cleared before removal because the TestSession objects lived on the
    // finished test's stack, and the globals the tests change are reset for the next test.
    void TearDown() override {
        page.reset();
        CServedTransferList::CLock lock(g_ServedTransferList);
        for (std::size_t i = g_ServedTransferList.Count(); i > 0; --i) {
            CServedTransfer* e = g_ServedTransferList.At(i - 1);
            e->session = nullptr;
            g_ServedTransferList.RemoveEntry(e);
        }
        g_ServedTransferList.SetClock(nullptr);
        g_bLoggedIn = false;
        g_nLimitSpeed = 0;
        g_nTransCompleteSave = 0;
        CResourceImages::SetFolder(QString());
        unsetenv("VELODAR_HOME");
        home.reset();
    }
    // An entry as a serving session would make it.
    CServedTransfer* Add(const std::string& peer, const std::string& name, std::uint32_t direction,
                         std::int64_t size, std::int64_t before, std::int64_t moved, std::uint8_t state,
                         IPeerSessionControl* session = nullptr) {
        // "before" is the amount already there when the entry is made. bytesThisSession and state
        // are set directly afterwards, under the same lock that AddOrUpdate ran under.
        CServedTransferList::CLock lock(g_ServedTransferList);
        CServedTransfer* e = g_ServedTransferList.AddOrUpdate(peer, name, direction, size, before, session);
        e->bytesThisSession = moved;
        e->state = state;
        return e;
    }
    // Commands act on the selection, so any old selection is cleared and one whole row is
    // selected.
    void Select(int row) {
        page->TransferList()->clearSelection();
        page->TransferList()->selectionModel()->select(
            page->Model().index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    QString Cell(int row, int column) const {
        return page->Model().index(row, column).data().toString();
    }

    std::unique_ptr<test::TempDir> home;
    test::RecordingHost host;
    test::RecordingOpUi ui;
    std::unique_ptr<CTransferTabDlg> page;
};

QString ShotPath(const QString& name) {
    QDir dir(QCoreApplication::applicationDirPath());
    if (dir.dirName() == QLatin1String("bin") || dir.dirName() == QLatin1String("tests"))
        dir.cdUp();
    dir.mkpath(QStringLiteral("ui-shots"));
    return dir.filePath(QStringLiteral("ui-shots/") + name + QStringLiteral(".png"));
}

} // namespace

// At t0 + 4, row 1 has moved nothing, so its speed is "0.0k" and its remaining time is unknown. A
// SERVED_SEND entry shows "UP" and a SERVED_RECEIVE entry shows "DN".
TEST_F(ServerOpPageTest, RowsShowTheListAndCarryTheirIdentity) {
    const std::time_t t0 = 1'000'000;
    g_ServedTransferList.SetClock([t0] { return t0; });
    Add("B", "movie>1.avi", SERVED_SEND, 1234567, 0, 1234567, TRANSFER_DONE);
    Add("해달이", "up/load.bin", SERVED_RECEIVE, 4096, 1024, 0, TRANSFER_ACTIVE);
    g_ServedTransferList.SetClock([t0] { return t0 + 4; });
    page->RefillTransferList();
    ASSERT_EQ(page->Model().rowCount(), 2);
    EXPECT_EQ(Cell(0, SERVED_COL_STATE), QStringLiteral("전송완료"));
    EXPECT_EQ(Cell(0, SERVED_COL_DIRECTION), QStringLiteral("UP"));
    EXPECT_EQ(Cell(0, SERVED_COL_PEER), QStringLiteral("B"));
    EXPECT_EQ(Cell(0, SERVED_COL_SIZE), QStringLiteral("1,234,567"));
    EXPECT_EQ(Cell(0, SERVED_COL_PROGRESS), QStringLiteral("100 %"));
    EXPECT_EQ(Cell(1, SERVED_COL_DIRECTION), QStringLiteral("DN"));
    EXPECT_EQ(Cell(1, SERVED_COL_PEER), QStringLiteral("해달이"));
    EXPECT_EQ(Cell(1, SERVED_COL_SPEED), QStringLiteral("0.0k"));
    EXPECT_EQ(Cell(1, SERVED_COL_REMAINING), QString::fromUtf8(kRemainingUnknown));
    const QModelIndex first = page->Model().index(0, SERVED_COL_NAME);
    EXPECT_EQ(first.data(CServedTransferModel::NameRole).toString(), QStringLiteral("movie>1.avi"));
    EXPECT_EQ(first.data(CServedTransferModel::SizeRole).toLongLong(), 1234567);
    EXPECT_EQ(page->TransferList()->GetProgressColumn(), SERVED_COL_PROGRESS);

    // A tick with the same entries updates in place and keeps the selection.
    Select(1);
    {
        CServedTransferList::CLock lock(g_ServedTransferList);
        g_ServedTransferList.At(1)->bytesThisSession = 2048;
    }
    g_ServedTransferList.SetClock([t0] { return t0 + 8; });
    page->OnTick();
    EXPECT_EQ(Cell(1, SERVED_COL_AMOUNT), QStringLiteral("3,072"));
    EXPECT_EQ(Cell(1, SERVED_COL_SPEED), QStringLiteral("0.2k"));
    EXPECT_EQ(Cell(1, SERVED_COL_PROGRESS), QStringLiteral(" 75 %"));
    EXPECT_EQ(Cell(1, SERVED_COL_REMAINING), QStringLiteral("00:00:04"));
    EXPECT_TRUE(page->TransferList()->selectionModel()->isRowSelected(1, {}));
}

TEST_F(ServerOpPageTest, ALongListLosesItsFinishedEntriesOnTheNextTick) {
    TestSession session;
    // Odd i gives done and even i gives failed, so there are 38 finished entries plus 2 others, 40
    // rows in all. One tick drops every finished entry with no session, and "held" stays although
    // it is done.
    for (int i = 0; i < 38; ++i)
        Add("p" + std::to_string(i), "f.bin", SERVED_SEND, 10, 0, 10, i % 2 ? TRANSFER_DONE : TRANSFER_FAILED);
    Add("run", "a.bin", SERVED_SEND, 100, 0, 5, TRANSFER_ACTIVE, &session);
    Add("held", "b.bin", SERVED_RECEIVE, 100, 0, 100, TRANSFER_DONE, &session);
    page->RefillTransferList();
    ASSERT_EQ(page->Model().rowCount(), 40);
    page->OnTick();
    ASSERT_EQ(page->Model().rowCount(), 2);
    EXPECT_EQ(Cell(0, SERVED_COL_PEER), QStringLiteral("run"));
    EXPECT_EQ(Cell(1, SERVED_COL_PEER), QStringLiteral("held")) << "a session still holds it";
}

// A running entry with a session is refused with kRemoveRunningText and kept. A finished one is
// removed with no message, and with nothing selected no message is added and no row goes.
TEST_F(ServerOpPageTest, RemovingARunningEntryIsRefusedWithTheBoxAndTheRowStays) {
    TestSession session;
    Add("B", "run.bin", SERVED_SEND, 100, 0, 5, TRANSFER_ACTIVE, &session);
    Add("B", "done.bin", SERVED_SEND, 100, 0, 100, TRANSFER_DONE);
    page->RefillTransferList();
    Select(0);
    page->RunServedCommand(CMD_SERVED_REMOVE);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0], kRemoveRunningText);
    EXPECT_EQ(page->Model().rowCount(), 2);

    Select(1);
    page->RunServedCommand(CMD_SERVED_REMOVE);
    EXPECT_EQ(ui.messages.size(), 1u);
    ASSERT_EQ(page->Model().rowCount(), 1);
    EXPECT_EQ(Cell(0, SERVED_COL_NAME), QStringLiteral("run.bin"));

    // Nothing selected: nothing happens.
    page->TransferList()->clearSelection();
    page->RunServedCommand(CMD_SERVED_REMOVE);
    EXPECT_EQ(page->Model().rowCount(), 1);
    EXPECT_EQ(ui.messages.size(), 1u);
}

// With the failed entry already gone, "remove finished" takes the done and cancelled entries and
// leaves only the queued one.
TEST_F(ServerOpPageTest, RemoveFinishedAndDoubleClickByState) {
    Add("a", "done.bin", SERVED_SEND, 100, 0, 100, TRANSFER_DONE);
    Add("b", "queued.bin", SERVED_SEND, 100, 0, 0, TRANSFER_QUEUED);
    Add("c", "failed.bin", SERVED_RECEIVE, 100, 0, 3, TRANSFER_FAILED);
    Add("d", "cancel.bin", SERVED_RECEIVE, 100, 0, 3, TRANSFER_CANCELLED);
    page->RefillTransferList();
    // A double click on a queued entry only refills.
    page->Presenter().DoubleClick(*page->Model().Row(1));
    EXPECT_EQ(page->Presenter().Rows().size(), 4u);
    // On a failed one it removes the entry.
    page->Presenter().DoubleClick(*page->Model().Row(2));
    EXPECT_EQ(page->Presenter().Rows().size(), 3u);
    page->RunServedCommand(CMD_SERVED_REMOVE_FINISHED);
    ASSERT_EQ(page->Model().rowCount(), 1);
    EXPECT_EQ(Cell(0, SERVED_COL_NAME), QStringLiteral("queued.bin"));
}

// The two link commands go to the clipboard through the box recorder. Friend, deny and note reach
// the host as "friend 0", "friend 1" and "note 1" with the peer, and a note with no selection is
// sent with an empty name.
TEST_F(ServerOpPageTest, PeerCommandsGoToTheHostAndTheClipboardWithTheRowsId) {
    Add("해달이", "x.bin", SERVED_SEND, 100, 0, 100, TRANSFER_DONE);
    page->RefillTransferList();
    Select(0);
    page->RunServedCommand(CMD_SERVED_LINK);
    page->RunServedCommand(CMD_SERVED_LINK_HTML);
    page->RunServedCommand(CMD_SERVED_FRIEND);
    page->RunServedCommand(CMD_SERVED_DENY);
    page->RunServedCommand(CMD_SERVED_NOTE);
    ASSERT_EQ(ui.copied.size(), 2u);
    EXPECT_EQ(ui.copied[0], MakeServerLink("해달이"));
    EXPECT_EQ(ui.copied[1], MakeServerLinkHtml("해달이"));
    EXPECT_EQ(host.calls, (std::vector<std::string>{"friend 0 해달이", "friend 1 해달이", "note 1 해달이"}));
    page->TransferList()->clearSelection();
    page->RunServedCommand(CMD_SERVED_NOTE);
    EXPECT_EQ(host.calls.back(), "note 0 ");
}

// Each browse while logged out logs at level 2 and asks the question. Only the answer yes adds the
// "login" call, which comes after that browse's log line.
TEST_F(ServerOpPageTest, BrowseWhileLoggedOutLogsAndOffersTheLogin) {
    Add("B", "x.bin", SERVED_SEND, 100, 0, 100, TRANSFER_DONE);
    page->RefillTransferList();
    Select(0);
    ui.answer = false;
    page->RunServedCommand(CMD_SERVED_BROWSE);
    ui.answer = true;
    page->RunServedCommand(CMD_SERVED_BROWSE);
    EXPECT_EQ(host.calls, (std::vector<std::string>{std::string("log 2 ") + kBrowseLoggedOutLog,
                                                    std::string("log 2 ") + kBrowseLoggedOutLog, "login"}));
    EXPECT_EQ(ui.questions, (std::vector<std::string>{kBrowseLoggedOutQuestion, kBrowseLoggedOutQuestion}));
}

// The entry has a session, so the remove gives the refusal box and the logged-out browse gives the
// question. Both probes must be true, meaning no lock was held while either was open.
TEST_F(ServerOpPageTest, NoLockIsHeldWhileABoxOrTheQuestionIsOpen) {
    ProbingOpUi probing;
    CTransferTabDlg probed(host, &probing);
    TestSession session;
    Add("B", "run.bin", SERVED_SEND, 100, 0, 5, TRANSFER_ACTIVE, &session);
    probed.RefillTransferList();
    probed.TransferList()->selectionModel()->select(probed.Model().index(0, 0),
                                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    probed.RunServedCommand(CMD_SERVED_REMOVE);  // the refusal box
    probed.RunServedCommand(CMD_SERVED_BROWSE);  // logged out: the question
    EXPECT_EQ(probing.messages.size(), 1u);
    EXPECT_EQ(probing.questions.size(), 1u);
    EXPECT_EQ(probing.probes, (std::vector<bool>{true, true}));
}

// The page's own boxes (no stand-in for them): the refusal and the
// question carry the application's title.
TEST_F(ServerOpPageTest, ItsOwnBoxesCarryTheApplicationsTitle) {
    // The application name is restored before the assertions, so a failed check does not leave it
    // changed for later tests. The boxes must be plain text, so peer names are never read as
    // markup.
    const QString before = QApplication::applicationName();
    QApplication::setApplicationName(QString::fromUtf8(kAppTitle));
    CTransferTabDlg own(host);
    own.show();
    TestSession session;
    Add("B", "run.bin", SERVED_SEND, 100, 0, 5, TRANSFER_ACTIVE, &session);
    own.RefillTransferList();
    own.TransferList()->selectionModel()->select(own.Model().index(0, 0),
                                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
    test::BoxReader reader;
    own.RunServedCommand(CMD_SERVED_REMOVE);
    own.RunServedCommand(CMD_SERVED_BROWSE);
    reader.WaitFor(2);
    QApplication::setApplicationName(before);
    ASSERT_EQ(reader.seen.size(), 2u);
    EXPECT_EQ(reader.seen[0].text.toStdString(), kRemoveRunningText);
    EXPECT_EQ(reader.seen[1].text.toStdString(), kBrowseLoggedOutQuestion);
    for (const test::SeenBox& box : reader.seen) {
        EXPECT_EQ(box.caption.toStdString(), kAppTitle);
        EXPECT_EQ(box.format, Qt::PlainText);
    }
}

// The value 7 reaches the engine's global, the stored setting and the line, and 0 shows "없음". A
// tick copies globals changed elsewhere into the controls but does not store them, so the stored
// value stays at the 0 set before.
TEST_F(ServerOpPageTest, TheSliderSetsTheEngineAndTheSettingAndTheLine) {
    page->SpeedSlider()->setValue(7);
    EXPECT_EQ(g_nLimitSpeed.load(), 7);
    std::uint32_t stored = 0;
    ASSERT_TRUE(g_AppDatabase.GetLimitSpeed(&stored));
    EXPECT_EQ(stored, 7u);
    EXPECT_EQ(page->SpeedLimitLine(), QStringLiteral("속도제한 : 7nop"));
    page->SpeedSlider()->setValue(0);
    EXPECT_EQ(g_nLimitSpeed.load(), 0);
    EXPECT_EQ(page->SpeedLimitLine(), QStringLiteral("속도제한 : 없음"));
    EXPECT_EQ(page->SpeedSlider()->maximum(), 10);
    // A change from elsewhere (the settings dialog) shows on the next tick
    // and is not written back.
    g_nLimitSpeed = 4;
    g_nTransCompleteSave = 1;
    page->OnTick();
    EXPECT_EQ(page->SpeedSlider()->value(), 4);
    EXPECT_TRUE(page->SaveCheck()->isChecked());
    ASSERT_TRUE(g_AppDatabase.GetLimitSpeed(&stored));
    EXPECT_EQ(stored, 0u);
}

TEST_F(ServerOpPageTest, TheCheckBoxStoresTheSettingAndTheEngineUsesIt) {
    // Each click flips the global and the stored setting together.
    page->SaveCheck()->click();
    EXPECT_TRUE(page->SaveCheck()->isChecked());
    EXPECT_EQ(g_nTransCompleteSave.load(), 1);
    std::uint32_t stored = 0;
    ASSERT_TRUE(g_AppDatabase.GetTransCompleteSave(&stored));
    EXPECT_EQ(stored, 1u);
    page->SaveCheck()->click();
    EXPECT_FALSE(page->SaveCheck()->isChecked());
    EXPECT_EQ(g_nTransCompleteSave.load(), 0);
}

TEST_F(ServerOpPageTest, TheSpeedStepSumsTheServedRunsOnlyWhileLoggedIn) {
    const std::time_t t0 = 2'000'000;
    g_ServedTransferList.SetClock([t0] { return t0; });
    // Entry "a" moved 100 * 1024 * 10 = 1,024,000 bytes in 10 s, which is 102,400 B/s or 100 KB/s.
    // The receiving entry moved nothing, so the sum is 100, and it is 0 whenever logged out.
    Add("a", "up.bin", SERVED_SEND, 1 << 30, 1 << 29, 100 * 1024 * 10, TRANSFER_ACTIVE);
    Add("b", "down.bin", SERVED_RECEIVE, 1 << 30, 0, 0, TRANSFER_ACTIVE);
    g_ServedTransferList.SetClock([t0] { return t0 + 10; });
    page->OnSpeedStep();
    EXPECT_EQ(g_fUploadSpeed.load(), 0.0f);
    g_bLoggedIn = true;
    page->OnSpeedStep();
    EXPECT_FLOAT_EQ(g_fUploadSpeed.load(), 100.0f);
    g_bLoggedIn = false;
    page->OnSpeedStep();
    EXPECT_EQ(g_fUploadSpeed.load(), 0.0f);
}

TEST_F(ServerOpPageTest, TheBuiltMenusFollowTheSelection) {
    TestSession session;
    Add("B", "run.bin", SERVED_SEND, 100, 0, 5, TRANSFER_ACTIVE, &session);
    page->RefillTransferList();
    auto enabled = [](QMenu& menu, int command) {
        for (QAction* a : menu.actions())
            if (a->data().toInt() == command)
                return a->isEnabled();
        ADD_FAILURE() << "no action " << command;
        return false;
    };
    Select(0);
    // With a running entry selected, stop is enabled and is the default action, and remove is
    // disabled. When the menu is built with false, note is disabled.
    std::unique_ptr<QMenu> menu = page->BuildServedMenu(true);
    EXPECT_TRUE(enabled(*menu, CMD_SERVED_STOP));
    EXPECT_FALSE(enabled(*menu, CMD_SERVED_REMOVE));
    ASSERT_NE(menu->defaultAction(), nullptr);
    EXPECT_EQ(menu->defaultAction()->data().toInt(), CMD_SERVED_STOP);
    menu = page->BuildServedMenu(false);
    EXPECT_FALSE(enabled(*menu, CMD_SERVED_NOTE));

    // With no visitor selected, kick is disabled and there is no default action.
    std::unique_ptr<QMenu> visitors = page->BuildVisitorMenu();
    EXPECT_FALSE(enabled(*visitors, CMD_VISITOR_KICK));
    EXPECT_EQ(visitors->defaultAction(), nullptr);
}

TEST_F(ServerOpPageTest, APictureOfThePage) {
    const std::time_t t0 = 3'000'000;
    g_ServedTransferList.SetClock([t0] { return t0; });
    Add("B", "movie.avi", SERVED_SEND, 734003200, 0, 734003200, TRANSFER_DONE);
    Add("해달이", "music/live.mp3", SERVED_SEND, 8388608, 1048576, 3145728, TRANSFER_ACTIVE);
    Add("c", "upload.zip", SERVED_RECEIVE, 2097152, 0, 524288, TRANSFER_FAILED);
    g_ServedTransferList.SetClock([t0] { return t0 + 12; });
    g_nLimitSpeed = 3;
    page->SpeedSlider()->setValue(3);
    TestSession visitor;
    ASSERT_TRUE(g_VisitorList.Add("해달이", &visitor));
    page->OnPageReport(PAGE_VISITORS_CHANGED);
    // The visitor is removed again at once, but the box still counts 1 because the page keeps the
    // copy it took at the report.
    g_VisitorList.RemoveAndStop("해달이", &visitor);
    EXPECT_EQ(page->VisitorBox()->count(), 1) << "the box shows the copy until the next report";
    page->RefillTransferList();
    page->show();
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    QImage image(page->size(), QImage::Format_RGB32);
    // Magenta shows any area left unpainted. More than four colours among the pixels sampled every
    // third step shows the page really drew.
    image.fill(Qt::magenta);
    page->render(&image);
    ASSERT_TRUE(image.save(ShotPath(QStringLiteral("server-operation"))));
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 4);
}

TEST_F(ServerOpPageTest, TheColumnsKeepThePagesWidthsAndTheNameTakesTheRest) {
    // Nothing served holds a 10 GB size or a fast speed: those columns keep
    // the page's widths (they fit the list), and the file name takes the rest.
    // At the size the main window gives its pages.
    page->resize(800, 426);
    page->show();
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    const CListCtrlEx& list = *page->TransferList();
    std::vector<int> given;
    for (int c = 0; c < SERVED_COLUMNS; ++c)
        given.push_back(ServedColumn(c).width);
    EXPECT_EQ(test::GivenWidthFaults(list, SERVED_COL_NAME, given, {0, 1}), "");
}

// "registry.db" held with an exclusive transaction by another connection,
// as another process would: the slider and the check box answer at once,
// their settings are written when the hold ends, and a hold longer than
// the registry's wait is said once.
namespace {

std::uint32_t StoredLimitSpeed() {
    // Starting at 99 makes a failed read show as 99, not as a believable 0.
    std::uint32_t stored = 99;
    g_AppDatabase.GetLimitSpeed(&stored);
    return stored;
}

std::uint32_t StoredTransCompleteSave() {
    std::uint32_t stored = 99;
    g_AppDatabase.GetTransCompleteSave(&stored);
    return stored;
}

} // namespace

TEST_F(ServerOpPageTest, TheSliderAndTheCheckBoxAnswerAtOnceWhileTheRegistryIsHeld) {
    g_AppDatabase.SetLimitSpeed(0);
    g_AppDatabase.SetTransCompleteSave(0);
    auto hold = std::make_unique<test::CHeldDatabaseFile>(home->Str() + "/registry.db");
    ASSERT_TRUE(hold->ok);

    const auto start = std::chrono::steady_clock::now();
    page->SpeedSlider()->setValue(3);
    // The globals take 6 and 1 at once, and a tick shows them without snapping back. After the
    // release only the last slider value, 6, is stored, and no message is given.
    page->SpeedSlider()->setValue(6); // a drag: only the last value is kept
    page->SaveCheck()->click();
    EXPECT_LT(std::chrono::steady_clock::now() - start, test::kHeldFileAtOnce);
    // Used at once, and shown so across a tick.
    EXPECT_EQ(g_nLimitSpeed.load(), 6);
    EXPECT_EQ(g_nTransCompleteSave.load(), 1);
    page->OnTick();
    EXPECT_EQ(page->SpeedSlider()->value(), 6);
    EXPECT_TRUE(page->SaveCheck()->isChecked());

    // The window thread still answers while the writes wait.
    bool answered = false;
    QMetaObject::invokeMethod(page.get(), [&] { answered = true; }, Qt::QueuedConnection);
    EXPECT_TRUE(test::Pump([&] { return answered; }, 2000));

    hold->Release();
    EXPECT_TRUE(test::Pump([] { return StoredLimitSpeed() == 6 && StoredTransCompleteSave() == 1; }));
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_TRUE(page->SaveCheck()->isChecked());
    EXPECT_EQ(page->SpeedSlider()->value(), 6);
}

TEST_F(ServerOpPageTest, AHoldLongerThanTheRegistrysWaitIsSaidAndTheChangeHoldsForThisRun) {
    g_AppDatabase.SetLimitSpeed(0);
    auto hold = std::make_unique<test::CHeldDatabaseFile>(home->Str() + "/registry.db");
    ASSERT_TRUE(hold->ok);
    page->SpeedSlider()->setValue(5);
    // The pump allows the registry's bound plus 15 s for the single held-change message. The
    // engine keeps 5 for this run while the stored value stays 0, and the next change is written
    // normally once nothing holds the file.
    EXPECT_TRUE(test::Pump([&] { return !ui.messages.empty(); }, kRegistryStepBoundMs + 15000));
    hold->Release();
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0], kRegistryHeldChangeText);
    EXPECT_EQ(g_nLimitSpeed.load(), 5);
    EXPECT_EQ(StoredLimitSpeed(), 0u);
    // The next change is written again.
    page->SpeedSlider()->setValue(4);
    EXPECT_TRUE(test::Pump([] { return StoredLimitSpeed() == 4; }));
}

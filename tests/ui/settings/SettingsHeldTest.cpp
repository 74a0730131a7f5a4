// The settings dialog offscreen while another connection holds its files
// with an exclusive transaction, as another process would: the dialog
// opens at once with the waiting page disabled and fills it when the hold
// ends; a hold longer than the registry's wait is said and the unread page
// saves nothing (shown again, it is read again); OK while held saves when
// the hold ends, reporting the power mode once; a folder's rights and a new
// folder wait for "velodar.dat" off the window thread and come whole; a
// hold that outlasts the wait is said, stores nothing and brings the
// change back in its dialog.

#include "ui/settings/SettingsDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QLineEdit>
#include <QTabWidget>
#include <QTreeWidget>

#include <sqlite3.h>

#include <chrono>
#include <deque>
#include <memory>
#include <thread>

#include "SettingsFixture.h"
#include "support/HeldDatabaseFile.h"
#include "support/WaitFor.h"
#include "controls/skin/SkinButton.h"
#include "ui/settings/EssentialPage.h"
#include "ui/settings/HeldFileSteps.h"
#include "ui/settings/SettingsTexts.h"
#include "ui/settings/ShareFoldersPresenter.h"
#include "ui/settings/ShareTexts.h"
#include "ui/settings/ConnectionPage.h"
#include "ui/settings/TransferPage.h"
#include "engine/core/EngineTiming.h"
#include "support/qt/PumpEvents.h"

using namespace velodar;

namespace {

using test::Pump;

class ScriptedFolders : public IShareUi {
public:
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    bool AskYesNo(const std::string&) override { return true; }
    bool EditFolder(CFolderFields* fields, bool isNew) override {
        edits.push_back(fields->name + (isNew ? "|new" : "|again"));
        if (folders.empty())
            return false;
        *fields = folders.front();
        folders.pop_front();
        return true;
    }
    bool EditRights(CRightsFields* fields, bool isNew) override {
        edits.push_back(fields->userId + (isNew ? "|new" : "|again"));
        if (rights.empty())
            return false;
        *fields = rights.front();
        rights.pop_front();
        return true;
    }
    void FatalDatabaseError(const std::string& text) override { fatal.push_back(text); }
    void ListsChanged(bool) override { ++changes; }

    std::deque<CFolderFields> folders;
    std::deque<CRightsFields> rights;
    std::vector<std::string> edits; // what each dialog was opened with
    std::vector<std::string> messages;
    std::vector<std::string> fatal;
    int changes = 0;
};

class SettingsHeldTest : public test::SettingsFixture {
protected:
    std::string RegistryPath() const { return home->Str() + "/registry.db"; }
    std::string DatabasePath() const { return home->Str() + "/" + kAppDatabaseFile; }
    long PermissionRows(const std::string& folder) {
        long count = -1;
        auto lock = g_AppDatabase.Lock();
        sqlite3* db = g_AppDatabase.Handle();
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM FolderPermission WHERE VirtualFolderName = ?1", -1, &stmt,
                           nullptr);
        sqlite3_bind_text(stmt, 1, folder.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(stmt) == SQLITE_ROW)
            count = sqlite3_column_int(stmt, 0);
        sqlite3_finalize(stmt);
        return count;
    }
};

} // namespace

TEST_F(SettingsHeldTest, APageOpenedWhileTheRegistryIsHeldWaitsDisabledAndFillsWhenItIsLetGo) {
    g_AppDatabase.SetServerName("held server");
    auto hold = std::make_unique<test::CHeldDatabaseFile>(RegistryPath());
    ASSERT_TRUE(hold->ok);
    const auto start = std::chrono::steady_clock::now();
    CSettingsDlg dialog(nullptr, host);
    EXPECT_LT(std::chrono::steady_clock::now() - start, test::kHeldFileAtOnce);
    ASSERT_NE(dialog.Essential(), nullptr);
    EXPECT_TRUE(dialog.Waiting());
    EXPECT_FALSE(dialog.PageLoaded(0));
    EXPECT_FALSE(dialog.Essential()->isEnabled());
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    // Cancel stays: nothing of the user's is lost by it.
    EXPECT_TRUE(dialog.CancelButton()->isEnabled());
    EXPECT_TRUE(dialog.Essential()->Description()->text().isEmpty());

    hold->Release();
    ASSERT_TRUE(Pump([&] { return !dialog.Waiting(); }));
    EXPECT_TRUE(dialog.PageLoaded(0));
    EXPECT_EQ(dialog.Essential()->Description()->text(), QStringLiteral("held server"));
    EXPECT_TRUE(dialog.Essential()->isEnabled());
    EXPECT_TRUE(dialog.OkButton()->isEnabled());
    EXPECT_TRUE(host.messages.empty());
    EXPECT_TRUE(host.fatal.empty());
}

TEST_F(SettingsHeldTest, AHoldLongerThanTheRegistrysWaitIsSaidAndOkStaysDisabledOverTheUnreadPage) {
    g_AppDatabase.SetServerName("kept");
    auto hold = std::make_unique<test::CHeldDatabaseFile>(RegistryPath());
    ASSERT_TRUE(hold->ok);
    CSettingsDlg dialog(nullptr, host);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(Pump([&] { return !host.messages.empty(); }, 30000));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kRegistryStepBoundMs - 1000));
    EXPECT_EQ(host.messages.front(), kRegistryHeldReadText);
    EXPECT_FALSE(dialog.PageLoaded(0));
    EXPECT_FALSE(dialog.Essential()->isEnabled());
    EXPECT_TRUE(dialog.Essential()->Description()->text().isEmpty());
    hold->Release();
    ASSERT_TRUE(Pump([&] { return !dialog.Waiting(); }));

    // OK stays disabled over the page that holds no values, after the
    // wait too, and Enter saves nothing of it either.
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    dialog.Essential()->Description()->setText(QStringLiteral("typed on a page never read"));
    dialog.accept();
    QApplication::processEvents();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    dialog.reject();
    std::string name;
    g_AppDatabase.GetServerName(&name);
    EXPECT_EQ(name, "kept");

    // Shown again, the page is read again.
    CSettingsDlg again(nullptr, host);
    EXPECT_TRUE(again.PageLoaded(0));
    EXPECT_EQ(again.Essential()->Description()->text(), QStringLiteral("kept"));
}

TEST_F(SettingsHeldTest, AnUnreadPageShownAgainIsReadAgain) {
    g_AppDatabase.SetServerName("kept");
    auto hold = std::make_unique<test::CHeldDatabaseFile>(RegistryPath());
    ASSERT_TRUE(hold->ok);
    CSettingsDlg dialog(nullptr, host);
    ASSERT_TRUE(Pump([&] { return !host.messages.empty(); }, 30000));
    hold->Release();
    ASSERT_TRUE(Pump([&] { return !dialog.Waiting(); }));
    EXPECT_FALSE(dialog.OkButton()->isEnabled()) << "OK over a page without its values";
    dialog.Tabs()->setCurrentIndex(1);
    // The page shown now holds its values: OK still waits for the other.
    ASSERT_TRUE(Pump([&] { return dialog.PageLoaded(1); }));
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    dialog.Tabs()->setCurrentIndex(0);
    ASSERT_TRUE(Pump([&] { return dialog.PageLoaded(0); }));
    EXPECT_EQ(dialog.Essential()->Description()->text(), QStringLiteral("kept"));
    EXPECT_TRUE(dialog.Essential()->isEnabled());
    EXPECT_TRUE(dialog.OkButton()->isEnabled());
}

TEST_F(SettingsHeldTest, OkWhileTheRegistryIsHeldSavesWhenItIsLetGoAndReportsThePowerModeOnce) {
    g_AppDatabase.SetQUICKSEND(0);
    g_AppDatabase.SetContinueRecv(0);
    CSettingsDlg dialog(nullptr, host, 2);
    int reports = 0;
    bool reported = false;
    dialog.Presenter().SetPowerModeSender([&](bool on) {
        ++reports;
        reported = on;
    });
    ASSERT_TRUE(dialog.PageLoaded(2));
    dialog.Transfer()->PowerMode()->setChecked(true);
    dialog.Transfer()->Radio(1103)->setChecked(true);

    auto hold = std::make_unique<test::CHeldDatabaseFile>(RegistryPath());
    ASSERT_TRUE(hold->ok);
    const auto start = std::chrono::steady_clock::now();
    dialog.OkButton()->click();
    EXPECT_LT(std::chrono::steady_clock::now() - start, test::kHeldFileAtOnce);
    EXPECT_TRUE(dialog.Waiting());
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    // While it saves, the pages and Cancel wait too, and the close is refused.
    EXPECT_FALSE(dialog.CancelButton()->isEnabled());
    EXPECT_FALSE(dialog.Tabs()->isEnabled());
    dialog.setResult(42);
    dialog.reject();
    EXPECT_EQ(dialog.result(), 42);

    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    QApplication::processEvents();
    hold->Release();
    ASSERT_TRUE(Pump([&] { return dialog.result() == QDialog::Accepted; }));
    EXPECT_EQ(test::StoredDword("QUICKSEND"), 1u);
    EXPECT_EQ(test::StoredDword("ContinueRecv"), 2u);
    EXPECT_EQ(reports, 1);
    EXPECT_TRUE(reported);
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(SettingsHeldTest, ASaveHeldLongerThanTheRegistrysWaitIsSaidAndTheDialogStaysWithWhatWasSet) {
    g_AppDatabase.SetContinueRecv(0);
    CSettingsDlg dialog(nullptr, host, 2);
    dialog.Transfer()->Radio(1103)->setChecked(true);
    auto hold = std::make_unique<test::CHeldDatabaseFile>(RegistryPath());
    ASSERT_TRUE(hold->ok);
    dialog.OkButton()->click();
    ASSERT_TRUE(Pump([&] { return !host.messages.empty(); }, 30000));
    EXPECT_EQ(host.messages.front(), kRegistryHeldSaveText);
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.Transfer()->Radio(1103)->isChecked());
    EXPECT_TRUE(dialog.CancelButton()->isEnabled());
    EXPECT_TRUE(dialog.OkButton()->isEnabled());
    // The next OK, with the file free, saves.
    hold->Release();
    dialog.OkButton()->click();
    ASSERT_TRUE(Pump([&] { return dialog.result() == QDialog::Accepted; }));
    EXPECT_EQ(test::StoredDword("ContinueRecv"), 2u);
}

TEST_F(SettingsHeldTest, AFolderChosenWhileTheDatabaseIsHeldShowsItsRightsWhenItIsLetGo) {
    bool exists = false;
    ASSERT_EQ(g_AppDatabase.AddShareFolder(&exists, "s", home->Str(), "share"), 1);
    CSettingsDlg dialog(nullptr, host);
    CEssentialPage& page = *dialog.Essential();
    ASSERT_EQ(page.FolderList()->topLevelItemCount(), 1);
    EXPECT_EQ(page.RightsList()->topLevelItemCount(), 0);

    auto hold = std::make_unique<test::CHeldDatabaseFile>(DatabasePath());
    ASSERT_TRUE(hold->ok);
    const auto start = std::chrono::steady_clock::now();
    page.FolderList()->setCurrentItem(page.FolderList()->topLevelItem(0));
    EXPECT_LT(std::chrono::steady_clock::now() - start, test::kHeldFileAtOnce);
    EXPECT_TRUE(page.ListsWaiting());
    EXPECT_FALSE(page.FolderList()->isEnabled());
    EXPECT_FALSE(page.RightsList()->isEnabled());
    EXPECT_FALSE(page.Button(7)->isEnabled());
    // The rest of the page answers.
    EXPECT_TRUE(page.Description()->isEnabled());

    hold->Release();
    ASSERT_TRUE(Pump([&] { return !page.ListsWaiting(); }));
    ASSERT_EQ(page.RightsList()->topLevelItemCount(), 1);
    EXPECT_EQ(page.RightsList()->topLevelItem(0)->text(0), QString::fromUtf8(kAllUsers));
    EXPECT_TRUE(page.FolderList()->isEnabled());
    EXPECT_TRUE(page.RightsList()->isEnabled());
    EXPECT_TRUE(host.fatal.empty());
}

TEST_F(SettingsHeldTest, AFolderAddedWhileTheDatabaseIsHeldIsStoredWholeAndOneHeldPastTheWaitComesBackInItsDialog) {
    QObject context;
    CHeldFileSteps steps(&context);
    ScriptedFolders ui;
    CShareFoldersPresenter share(ui, &steps);
    share.Load();
    ASSERT_TRUE(share.Folders().empty());

    // A hold that ends: the folder and its one default row come.
    auto hold = std::make_unique<test::CHeldDatabaseFile>(DatabasePath());
    ASSERT_TRUE(hold->ok);
    ui.folders.push_back({"movies", home->Str(), "films"});
    share.AddFolder();
    EXPECT_TRUE(steps.Waiting());
    EXPECT_TRUE(share.Folders().empty());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    hold->Release();
    ASSERT_TRUE(Pump([&] { return !steps.Waiting(); }));
    ASSERT_EQ(share.Folders().size(), 1u);
    EXPECT_EQ(share.CurrentFolder(), "movies");
    ASSERT_EQ(share.Rights().size(), 1u);
    EXPECT_EQ(share.Rights()[0].userId, kAllUsers);
    EXPECT_EQ(PermissionRows("movies"), 1);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_TRUE(ui.fatal.empty());

    // A hold that outlasts the wait: said, nothing stored, and the folder
    // comes back in its dialog as often as it is confirmed (here twice,
    // then 취소); the program goes on.
    g_Timing.databaseStepBoundMs = 1500;
    hold = std::make_unique<test::CHeldDatabaseFile>(DatabasePath());
    ASSERT_TRUE(hold->ok);
    const CFolderFields music{"music", home->Str() + "/music", "노래"};
    ui.folders = {music, music};
    ui.edits.clear();
    const auto start = std::chrono::steady_clock::now();
    share.AddFolder();
    ASSERT_TRUE(Pump([&] { return !steps.Waiting(); }, 20000));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
    EXPECT_TRUE(ui.fatal.empty()) << "a busy file ended the program";
    EXPECT_EQ(ui.messages, (std::vector<std::string>{kDatabaseHeldChangeText, kDatabaseHeldChangeText}));
    EXPECT_EQ(ui.edits, (std::vector<std::string>{"|new", "music|again", "music|again"}));
    EXPECT_EQ(share.Folders().size(), 1u);
    hold->Release();
    EXPECT_EQ(PermissionRows("music"), 0);
    EXPECT_EQ(g_AppDatabase.ShareFolders()->size(), 1u) << "a held-up folder was stored";
    // Let go: confirmed once more, it is stored whole.
    ui.folders = {music};
    share.AddFolder();
    ASSERT_TRUE(Pump([&] { return !steps.Waiting(); }));
    const auto folders = g_AppDatabase.ShareFolders();
    ASSERT_TRUE(folders.has_value());
    EXPECT_EQ(folders->size(), 2u);
    EXPECT_EQ(PermissionRows("music"), 1);
    EXPECT_EQ(share.CurrentFolder(), "music");
}

// The lists, read while the file stays held past the wait, say so once and
// are not lists; a folder click reads the rights again, the page opened
// again the folders; a rights row confirmed meanwhile comes back in its
// dialog; and an ID typed with blanks around it is stored without them.
TEST_F(SettingsHeldTest, ListsHeldPastTheWaitAreSaidAndReadAgainAndARightsIdIsStoredWithoutBlanks) {
    bool exists = false;
    ASSERT_EQ(g_AppDatabase.AddShareFolder(&exists, "s", home->Str(), "share"), 1);
    g_Timing.databaseStepBoundMs = 1500;
    QObject context;
    CHeldFileSteps steps(&context);
    ScriptedFolders ui;
    CShareFoldersPresenter share(ui, &steps);
    auto hold = std::make_unique<test::CHeldDatabaseFile>(DatabasePath());
    ASSERT_TRUE(hold->ok);
    share.Load();
    ASSERT_TRUE(Pump([&] { return !steps.Waiting(); }, 20000));
    EXPECT_TRUE(ui.fatal.empty());
    EXPECT_EQ(ui.messages, std::vector<std::string>{kDatabaseHeldReadText});
    EXPECT_TRUE(share.FoldersUnread());
    EXPECT_TRUE(share.Folders().empty());
    hold->Release();
    share.Load();
    ASSERT_TRUE(Pump([&] { return !steps.Waiting(); }));
    EXPECT_FALSE(share.FoldersUnread());
    ASSERT_EQ(share.Folders().size(), 1u);

    // The rights of a folder clicked while held: said, and read by the next click.
    hold = std::make_unique<test::CHeldDatabaseFile>(DatabasePath());
    ASSERT_TRUE(hold->ok);
    share.OnFolderItemChanged("s");
    ASSERT_TRUE(Pump([&] { return !steps.Waiting(); }, 20000));
    EXPECT_EQ(ui.messages.size(), 2u);
    EXPECT_TRUE(share.Rights().empty());
    // A rights row confirmed while held comes back with what was typed.
    CRightsFields bob;
    bob.folder = "s";
    bob.userId = "  bob\t ";
    bob.description = "옆집";
    ui.rights = {bob};
    share.AddPermission("s");
    ASSERT_TRUE(Pump([&] { return !steps.Waiting(); }, 20000));
    EXPECT_EQ(ui.messages.back(), kDatabaseHeldChangeText);
    EXPECT_EQ(ui.edits, (std::vector<std::string>{"|new", "bob|again"}));
    EXPECT_TRUE(ui.fatal.empty());
    hold->Release();
    share.OnFolderClick();
    ASSERT_TRUE(Pump([&] { return !steps.Waiting(); }));
    ASSERT_EQ(share.Rights().size(), 1u);

    ui.rights = {bob};
    share.AddPermission("s");
    ASSERT_TRUE(Pump([&] { return !steps.Waiting(); }));
    ASSERT_EQ(share.Rights().size(), 2u);
    EXPECT_EQ(share.Rights()[1].userId, "bob");
    EXPECT_EQ(g_AppDatabase.GetPermission("s", "bob"), PERM_BROWSE | PERM_DOWNLOAD);
    EXPECT_TRUE(ui.fatal.empty());
}

// A page that waits for "registry.db" shows no value it has not read: the
// category and the users lists stand blank, greyed, until the read comes.
TEST_F(SettingsHeldTest, APageThatWaitsForTheRegistryShowsNoMadeUpValues) {
    g_AppDatabase.SetDataGroup(2);
    auto hold = std::make_unique<test::CHeldDatabaseFile>(RegistryPath());
    ASSERT_TRUE(hold->ok);
    CSettingsDlg dialog(nullptr, host);
    dialog.show();
    dialog.Tabs()->setCurrentIndex(1);
    ASSERT_NE(dialog.Connection(), nullptr);
    ASSERT_TRUE(dialog.Waiting());
    EXPECT_FALSE(dialog.Essential()->isEnabled());
    EXPECT_EQ(dialog.Essential()->Category()->currentIndex(), -1);
    EXPECT_TRUE(dialog.Essential()->Category()->currentText().isEmpty());
    EXPECT_FALSE(dialog.Connection()->isEnabled());
    EXPECT_TRUE(dialog.Connection()->DownUsers()->currentText().isEmpty());
    EXPECT_TRUE(dialog.Connection()->UpUsers()->currentText().isEmpty());
    hold->Release();
    ASSERT_TRUE(Pump([&] { return dialog.PageLoaded(0) && dialog.PageLoaded(1); }));
    EXPECT_EQ(dialog.Essential()->Category()->currentIndex(), 2);
    EXPECT_FALSE(dialog.Essential()->Category()->currentText().isEmpty());
    EXPECT_TRUE(host.messages.empty());
}

// The shared folders read while "velodar.dat" stays held past the wait:
// while the box says so, the lists behind it are already greyed and empty,
// their six buttons too, and they stay so after it.
TEST_F(SettingsHeldTest, ListsHeldPastTheWaitAreGreyedBehindTheBoxThatSaysSo) {
    bool exists = false;
    ASSERT_EQ(g_AppDatabase.AddShareFolder(&exists, "s", home->Str(), "share"), 1);
    g_Timing.databaseStepBoundMs = 1500;
    auto hold = std::make_unique<test::CHeldDatabaseFile>(DatabasePath());
    ASSERT_TRUE(hold->ok);
    CSettingsDlg dialog(nullptr, host);
    dialog.show();
    CEssentialPage* page = dialog.Essential();
    ASSERT_NE(page, nullptr);
    const auto anyListUsable = [page] {
        bool usable = page->FolderList()->isEnabled() || page->RightsList()->isEnabled();
        for (int i = 4; i <= 9; ++i)
            usable = usable || page->Button(i)->isEnabled();
        return usable;
    };
    EXPECT_FALSE(anyListUsable()) << "the lists that wait take input";
    std::vector<bool> usableAtBox;
    std::vector<int> rowsAtBox;
    host.onMessage = [&](const std::string&) {
        usableAtBox.push_back(anyListUsable());
        rowsAtBox.push_back(page->FolderList()->topLevelItemCount());
    };
    ASSERT_TRUE(Pump([&] { return !host.messages.empty(); }, 20000));
    EXPECT_EQ(host.messages, std::vector<std::string>{kDatabaseHeldReadText});
    EXPECT_EQ(usableAtBox, std::vector<bool>{false}) << "the unread lists looked usable behind the box";
    EXPECT_EQ(rowsAtBox, std::vector<int>{0});
    EXPECT_FALSE(anyListUsable());
    EXPECT_TRUE(page->isEnabled()) << "the page's own settings were read";
    EXPECT_TRUE(host.fatal.empty());
    host.onMessage = nullptr;
}

// 취소 while a folder change the person confirmed waits asks first: No
// keeps the dialog, Yes closes it at once and the change is given up
// whole (the folder stays with its rights).
TEST_F(SettingsHeldTest, CancelWhileAFolderChangeWaitsAsksAndGivesTheChangeUpWhole) {
    bool exists = false;
    ASSERT_EQ(g_AppDatabase.AddShareFolder(&exists, "s", home->Str(), "share"), 1);
    CSettingsDlg dialog(nullptr, host);
    dialog.show();
    ASSERT_TRUE(Pump([&] { return !dialog.Waiting(); }));
    auto hold = std::make_unique<test::CHeldDatabaseFile>(DatabasePath());
    ASSERT_TRUE(hold->ok);
    host.answer = true;
    dialog.Essential()->Share().DeleteFolder("s");
    ASSERT_TRUE(dialog.Waiting());
    host.questions.clear();
    host.answer = false;
    dialog.CancelButton()->click();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(host.questions, std::vector<std::string>{kDatabaseHeldLeaveText});
    host.answer = true;
    const auto start = std::chrono::steady_clock::now();
    dialog.reject();
    EXPECT_LT(std::chrono::steady_clock::now() - start, test::kHeldFileAtOnce) << "leaving waited for the file";
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(host.questions.size(), 2u);
    hold->Release();
    // A worker that went on would delete it within its next try (50 ms).
    EXPECT_FALSE(Pump([&] { return PermissionRows("s") != 1; }, 1000)) << "a change given up was stored";
    const auto folders = g_AppDatabase.ShareFolders();
    ASSERT_TRUE(folders.has_value());
    EXPECT_EQ(folders->size(), 1u);
    EXPECT_TRUE(host.fatal.empty());
}

namespace {

// A runner that keeps every step's end until the test delivers it, as a
// worker that met a held file does.
class LaterSteps : public IDatabaseSteps {
public:
    void Run(std::function<void()> step, int, std::function<void(bool ok)> done) override {
        step();
        ends.push_back(std::move(done));
    }
    void DeliverAll() {
        auto pending = std::move(ends);
        ends.clear();
        for (auto& end : pending)
            end(true);
    }
    std::vector<std::function<void(bool)>> ends;
};

} // namespace

// A part's steps show it busy from the first that waits to the last end;
// the runner may outlive the part (the main window's runner carries a
// closed box's steps): its late ends then reach nothing of the part.
TEST(BusySteps, BusyFromTheFirstWaitToTheLastEndAndNothingAfterThePartWent) {
    LaterSteps runner;
    std::vector<bool> shown;
    int ended = 0;
    {
        CBusySteps part(runner, [&](bool busy) { shown.push_back(busy); });
        part.Run([] {}, 1000, [&](bool) { ++ended; });
        part.Run([] {}, 1000, [&](bool) { ++ended; });
        EXPECT_TRUE(part.Waiting());
        EXPECT_EQ(shown, std::vector<bool>{true});
        runner.DeliverAll();
        EXPECT_FALSE(part.Waiting());
        EXPECT_EQ(shown, (std::vector<bool>{true, false}));
        EXPECT_EQ(ended, 2);
        part.Run([] {}, 1000, [&](bool) { ++ended; });
    }
    runner.DeliverAll();
    EXPECT_EQ(shown, (std::vector<bool>{true, false, true})) << "an end after the part went showed it";
    EXPECT_EQ(ended, 2) << "an end after the part went ran";
    // A step that ends at once never shows the part busy.
    CBusySteps quick(CWaitingDatabaseSteps::Shared(), [&](bool busy) { shown.push_back(busy); });
    quick.Run([] {}, 1000, [&](bool) { ++ended; });
    EXPECT_EQ(ended, 3);
    EXPECT_EQ(shown.size(), 3u);
}

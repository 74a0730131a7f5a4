// The friend manager while another connection holds "velodar.dat" with an
// exclusive transaction, as another process would: the manager opens at
// once with both lists and their buttons disabled and fills them when the
// hold ends; changes made meanwhile wait off the window thread and are
// stored in the order they were made, the manager not closing before they
// are; a hold that outlasts the database's wait is said, the change it
// held up is not stored and comes back in its dialog, and the program
// goes on.

#include "ui/friends/FriendManageDlg.h"

#include <QApplication>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "FriendsTestUi.h"
#include "controls/skin/SkinButton.h"
#include "engine/transfer/TransferFixture.h"
#include "support/HeldDatabaseFile.h"
#include "support/WaitFor.h"
#include "support/qt/RecordingHost.h"
#include "ui/settings/HeldFileSteps.h"
#include "ui/settings/SettingsTexts.h"
#include "engine/core/EngineTiming.h"
#include "support/qt/PumpEvents.h"

using namespace velodar;

namespace {

using test::Pump;

std::vector<std::string> Ids(const std::vector<CUserListRow>& rows) {
    std::vector<std::string> ids;
    for (const CUserListRow& r : rows)
        ids.push_back(r.userId);
    return ids;
}

class FriendsHeldTest : public test::TransferFixture {
protected:
    std::string DatabasePath() const { return (*home / kAppDatabaseFile).string(); }
    // The table's rows as another reader finds them.
    static std::vector<std::string> Stored(EUserList list) {
        const auto rows = list == USERLIST_DENY ? g_AppDatabase.DenyList() : g_AppDatabase.Friends();
        return rows ? Ids(*rows) : std::vector<std::string>{"(unreadable)"};
    }
    test::RecordingHost host;
};

} // namespace

TEST_F(FriendsHeldTest, TheManagerOpensAtOnceDisabledAndFillsBothListsWhenTheHoldEnds) {
    bool exists = false;
    ASSERT_EQ(g_AppDatabase.AddFriend(&exists, "alice", "friend"), 1);
    ASSERT_EQ(g_AppDatabase.AddBlackList(&exists, "mallory", "denied"), 1);
    auto hold = std::make_unique<test::CHeldDatabaseFile>(DatabasePath());
    ASSERT_TRUE(hold->ok);

    test::ScriptedUserListUi ui;
    const auto start = std::chrono::steady_clock::now();
    CFriendManageDlg dlg(host, 0, "", nullptr, &ui);
    dlg.show();
    QApplication::processEvents();
    EXPECT_LT(std::chrono::steady_clock::now() - start, test::kHeldFileAtOnce) << "the window thread waited for the file";
    EXPECT_TRUE(dlg.Waiting());
    for (int tab : {USERLIST_FRIENDS, USERLIST_DENY}) {
        SCOPED_TRACE(tab);
        CFriendListPage* page = dlg.Page(tab);
        EXPECT_TRUE(page->Busy());
        EXPECT_FALSE(page->Presenter().Loaded());
        EXPECT_FALSE(page->List()->isEnabled());
        EXPECT_EQ(page->List()->topLevelItemCount(), 0);
        for (int b = 0; b < CFriendListPage::BUTTONS; ++b)
            EXPECT_FALSE(page->Button(b)->isEnabled()) << b;
    }
    // A read that waits keeps nothing of the user's: the manager may close.
    EXPECT_TRUE(dlg.CloseButton()->isEnabled());
    // The window thread goes on: a posted event is delivered while held.
    bool delivered = false;
    QMetaObject::invokeMethod(&dlg, [&] { delivered = true; }, Qt::QueuedConnection);
    EXPECT_TRUE(Pump([&] { return delivered; }, 2000));
    EXPECT_TRUE(dlg.Waiting());

    hold->Release();
    ASSERT_TRUE(Pump([&] { return !dlg.Waiting(); }));
    const char* expected[] = {"alice", "mallory"};
    for (int tab : {USERLIST_FRIENDS, USERLIST_DENY}) {
        SCOPED_TRACE(tab);
        CFriendListPage* page = dlg.Page(tab);
        EXPECT_FALSE(page->Busy());
        EXPECT_TRUE(page->List()->isEnabled());
        for (int b = 0; b < CFriendListPage::BUTTONS; ++b)
            EXPECT_TRUE(page->Button(b)->isEnabled()) << b;
        ASSERT_EQ(page->List()->topLevelItemCount(), 1);
        EXPECT_EQ(page->List()->topLevelItem(0)->text(0).toStdString(), expected[tab]);
    }
    EXPECT_TRUE(host.calls.empty());
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(FriendsHeldTest, ChangesMadeWhileHeldAreStoredInTheirOrderAndTheManagerWaitsForThem) {
    bool exists = false;
    ASSERT_EQ(g_AppDatabase.AddFriend(&exists, "alice", ""), 1);
    ASSERT_EQ(g_AppDatabase.AddFriend(&exists, "bob", ""), 1);
    test::ScriptedUserListUi ui;
    CFriendManageDlg dlg(host, 0, "", nullptr, &ui);
    dlg.show();
    QApplication::processEvents();
    CFriendListPage* page = dlg.Page(USERLIST_FRIENDS);
    ASSERT_EQ(page->List()->topLevelItemCount(), 2);

    auto hold = std::make_unique<test::CHeldDatabaseFile>(DatabasePath());
    ASSERT_TRUE(hold->ok);
    // Add carol, rename her dave, delete bob: each needs the one before.
    ui.entries = {CUserListRow{"carol", "new"}, CUserListRow{"dave", "renamed"}};
    const auto start = std::chrono::steady_clock::now();
    page->Button(CFriendListPage::BUTTON_ADD)->click();
    EXPECT_TRUE(page->Busy());
    EXPECT_FALSE(page->Button(CFriendListPage::BUTTON_ADD)->isEnabled());
    EXPECT_FALSE(page->List()->isEnabled());
    // What the page's buttons would do once enabled, queued behind the add.
    page->Presenter().Change(CUserListRow{"carol", "new"});
    page->Presenter().Delete(CUserListRow{"bob", ""});
    EXPECT_LT(std::chrono::steady_clock::now() - start, test::kHeldFileAtOnce) << "the window thread waited for the file";
    // Confirmed changes wait: the manager asks before it closes, and stays
    // on No.
    EXPECT_TRUE(dlg.CloseButton()->isEnabled());
    ui.answer = false;
    dlg.reject();
    dlg.CloseButton()->click();
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(ui.questions, (std::vector<std::string>{kDatabaseHeldLeaveText, kDatabaseHeldLeaveText}));
    EXPECT_EQ(Ids(page->Presenter().Rows()), (std::vector<std::string>{"alice", "bob"}));

    hold->Release();
    ASSERT_TRUE(Pump([&] { return !dlg.Waiting(); }));
    EXPECT_EQ(Stored(USERLIST_FRIENDS), (std::vector<std::string>{"alice", "dave"}));
    ASSERT_EQ(page->List()->topLevelItemCount(), 2);
    EXPECT_EQ(page->List()->topLevelItem(1)->text(0), QStringLiteral("dave"));
    EXPECT_EQ(page->List()->topLevelItem(1)->text(1), QStringLiteral("renamed"));
    EXPECT_TRUE(page->List()->isEnabled());
    EXPECT_TRUE(dlg.CloseButton()->isEnabled());
    EXPECT_TRUE(host.calls.empty());
    EXPECT_TRUE(ui.messages.empty());
    dlg.CloseButton()->click();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(ui.questions.size(), 2u) << "asked with nothing waiting";
}

// Left while a confirmed change waits, on Yes: the manager closes at once
// and the change is given up whole, not stored when the hold ends.
TEST_F(FriendsHeldTest, TheManagerLeftWhileAChangeWaitsGivesItUpWhole) {
    test::ScriptedUserListUi ui;
    CFriendManageDlg dlg(host, 0, "", nullptr, &ui);
    dlg.show();
    ASSERT_TRUE(Pump([&] { return !dlg.Waiting(); }));
    auto hold = std::make_unique<test::CHeldDatabaseFile>(DatabasePath());
    ASSERT_TRUE(hold->ok);
    ui.entries = {CUserListRow{"carol", "new"}};
    dlg.Page(USERLIST_FRIENDS)->Button(CFriendListPage::BUTTON_ADD)->click();
    ASSERT_TRUE(dlg.Waiting());
    ui.answer = true;
    const auto start = std::chrono::steady_clock::now();
    dlg.reject();
    EXPECT_LT(std::chrono::steady_clock::now() - start, test::kHeldFileAtOnce) << "leaving waited for the file";
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(ui.questions, std::vector<std::string>{kDatabaseHeldLeaveText});
    hold->Release();
    // A worker that went on would store it within its next try (50 ms).
    EXPECT_FALSE(Pump([&] { return !Stored(USERLIST_FRIENDS).empty(); }, 1000)) << "a change given up was stored";
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_TRUE(host.calls.empty());
}

// The presenters alone, on the window's runner: a hold longer than the
// database's wait is a busy file, not a broken one. The unread list says
// so and is not a list; a confirmed add says so, stores nothing and comes
// back in its dialog with what was entered, as often as the person
// confirms it; nothing ends the program.
TEST_F(FriendsHeldTest, AHoldThatOutlastsTheWaitIsSaidAndTheChangeComesBackInItsDialog) {
    g_Timing.databaseStepBoundMs = 1500;
    struct Case {
        EUserList list;
        int action; // 0 read, 1 add, 2 preset add
        std::vector<std::string> adds; // what the add dialog was opened with, in turn
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {USERLIST_FRIENDS, 0, {}, {kDatabaseHeldReadText}},
        {USERLIST_FRIENDS, 1, {"", "eve|held", "eve|held"}, {kDatabaseHeldChangeText, kDatabaseHeldChangeText}},
        {USERLIST_DENY, 2, {"eve", "eve|held", "eve|held"}, {kDatabaseHeldChangeText, kDatabaseHeldChangeText}},
    };
    // Each case on a runner of its own, so they wait side by side.
    QObject context;
    std::vector<std::unique_ptr<test::RecordingHost>> hosts;
    std::vector<std::unique_ptr<test::ScriptedUserListUi>> uis;
    std::vector<std::unique_ptr<CUserListPresenter>> presenters;
    // Destroyed first: no end reaches a presenter that went.
    std::vector<std::unique_ptr<CHeldFileSteps>> runners;
    auto hold = std::make_unique<test::CHeldDatabaseFile>(DatabasePath());
    ASSERT_TRUE(hold->ok);
    const auto start = std::chrono::steady_clock::now();
    for (const Case& c : cases) {
        hosts.push_back(std::make_unique<test::RecordingHost>());
        uis.push_back(std::make_unique<test::ScriptedUserListUi>());
        // Confirmed, confirmed again in the dialog that came back, then 취소.
        uis.back()->entries = {CUserListRow{"eve", "held"}, CUserListRow{"eve", "held"}};
        runners.push_back(std::make_unique<CHeldFileSteps>(&context));
        presenters.push_back(
            std::make_unique<CUserListPresenter>(c.list, *hosts.back(), *uis.back(), runners.back().get()));
        CUserListPresenter& p = *presenters.back();
        switch (c.action) {
        case 0: p.Load(); break;
        case 1: p.Add(); break;
        default: p.AddPreset("eve"); break;
        }
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, test::kHeldFileAtOnce) << "the window thread waited for the file";
    ASSERT_TRUE(Pump([&] {
        for (const auto& r : runners)
            if (r->Waiting())
                return false;
        return true;
    }, 40000));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000))
        << "the wait gave up before its bound";
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(hosts[i]->calls.empty()) << "a busy file ended the program";
        EXPECT_FALSE(presenters[i]->Failed());
        EXPECT_EQ(uis[i]->messages, cases[i].messages);
        EXPECT_EQ(uis[i]->adds, cases[i].adds);
    }
    EXPECT_FALSE(presenters[0]->Loaded()) << "an unread list is not a list";
    EXPECT_TRUE(presenters[0]->Unread());
    hold->Release();
    EXPECT_TRUE(Stored(USERLIST_FRIENDS).empty()) << "a held-up add was stored";
    EXPECT_TRUE(Stored(USERLIST_DENY).empty()) << "a held-up add was stored";

    // Let go: the list reads, and the same add confirmed once more is stored.
    presenters[0]->Load();
    ASSERT_TRUE(Pump([&] { return presenters[0]->Loaded(); }));
    EXPECT_FALSE(presenters[0]->Unread());
    uis[1]->entries = {CUserListRow{"eve", "held"}};
    presenters[1]->Add();
    ASSERT_TRUE(Pump([&] { return !runners[1]->Waiting(); }));
    EXPECT_EQ(Stored(USERLIST_FRIENDS), std::vector<std::string>{"eve"});
    EXPECT_EQ(uis[1]->messages.size(), 2u);
}

// Opened while the file stays held past the wait: both lists wait, one box
// says it for both, neither list takes input, and the program goes on; the
// manager opened again once the file is free shows the lists.
TEST_F(FriendsHeldTest, AManagerWhoseListsStayHeldSaysItOnceAndTakesNoInput) {
    g_Timing.databaseStepBoundMs = 1500;
    bool exists = false;
    ASSERT_EQ(g_AppDatabase.AddBlackList(&exists, "mallory", "denied"), 1);
    auto hold = std::make_unique<test::CHeldDatabaseFile>(DatabasePath());
    ASSERT_TRUE(hold->ok);
    test::ScriptedUserListUi ui;
    {
        CFriendManageDlg dlg(host, 1, "", nullptr, &ui);
        dlg.show();
        ASSERT_TRUE(Pump([&] { return !dlg.Waiting(); }, 30000));
        EXPECT_EQ(ui.messages, std::vector<std::string>{kDatabaseHeldReadText}) << "said more or less than once";
        EXPECT_TRUE(host.calls.empty()) << "a busy file ended the program";
        for (int tab : {USERLIST_FRIENDS, USERLIST_DENY}) {
            SCOPED_TRACE(tab);
            CFriendListPage* page = dlg.Page(tab);
            EXPECT_FALSE(page->Presenter().Failed());
            EXPECT_TRUE(page->Presenter().Unread());
            EXPECT_EQ(page->List()->topLevelItemCount(), 0);
            EXPECT_FALSE(page->List()->isEnabled());
            for (int b = 0; b < CFriendListPage::BUTTONS; ++b)
                EXPECT_FALSE(page->Button(b)->isEnabled()) << b;
        }
        // It can be left.
        EXPECT_TRUE(dlg.CloseButton()->isEnabled());
        dlg.CloseButton()->click();
        EXPECT_FALSE(dlg.isVisible());
    }
    hold->Release();
    CFriendManageDlg again(host, 1, "", nullptr, &ui);
    again.show();
    ASSERT_TRUE(Pump([&] { return !again.Waiting(); }));
    ASSERT_EQ(again.Page(USERLIST_DENY)->List()->topLevelItemCount(), 1);
    EXPECT_TRUE(again.Page(USERLIST_DENY)->List()->isEnabled());
    EXPECT_EQ(ui.messages.size(), 1u);
}

namespace {

// Records what the friend page looks like while a box is up.
class LookingUi : public test::ScriptedUserListUi {
public:
    void ShowMessage(const std::string& text) override {
        ScriptedUserListUi::ShowMessage(text);
        if (!page)
            return;
        bool usable = page->List()->isEnabled();
        for (int b = 0; b < CFriendListPage::BUTTONS; ++b)
            usable = usable || page->Button(b)->isEnabled();
        usableAtBox.push_back(usable);
        rowsAtBox.push_back(page->List()->topLevelItemCount());
    }
    CFriendListPage* page = nullptr;
    std::vector<bool> usableAtBox;
    std::vector<int> rowsAtBox;
};

} // namespace

// Opened by 친구등록 while the file is held: the ID confirmed in the add
// dialog waits behind the list's read. That read outlasts the wait, but the
// add, stored after the hold, reads the list again: no box says the list
// could not be read over a list that shows bob. A list that stays unread
// is greyed and empty behind the box that says so.
TEST_F(FriendsHeldTest, AnAddConfirmedWhileTheListWaitsReadsItAgainAndNoBoxSaysItUnread) {
    g_Timing.databaseStepBoundMs = 3000;
    auto hold = std::make_unique<test::CHeldDatabaseFile>(DatabasePath());
    ASSERT_TRUE(hold->ok);
    LookingUi ui;
    ui.entries = {CUserListRow{"bob", ""}};
    CFriendManageDlg dlg(host, USERLIST_FRIENDS, "bob", nullptr, &ui);
    CFriendListPage* page = dlg.Page(USERLIST_FRIENDS);
    ui.page = page;
    dlg.show();
    ASSERT_TRUE(Pump([&] { return !ui.adds.empty(); }));
    EXPECT_EQ(ui.adds, std::vector<std::string>{"bob"});
    EXPECT_TRUE(page->Presenter().ChangesWaiting());
    // The friends' read gave up; the add still waits behind it.
    ASSERT_TRUE(Pump([&] { return page->Presenter().Unread(); }, 20000));
    EXPECT_FALSE(page->List()->isEnabled());
    EXPECT_EQ(page->List()->topLevelItemCount(), 0);
    hold->Release();
    ASSERT_TRUE(Pump([&] { return !dlg.Waiting(); }));
    EXPECT_EQ(Stored(USERLIST_FRIENDS), std::vector<std::string>{"bob"});
    ASSERT_EQ(page->List()->topLevelItemCount(), 1);
    EXPECT_EQ(page->List()->topLevelItem(0)->text(0), QStringLiteral("bob"));
    EXPECT_TRUE(page->List()->isEnabled());
    EXPECT_FALSE(page->Presenter().Unread());
    EXPECT_TRUE(ui.messages.empty()) << "a box said a list was unread: " << (ui.messages.empty() ? "" : ui.messages[0]);
    EXPECT_TRUE(host.calls.empty());

    // Held past the wait with nothing waiting behind the read: the box
    // comes over a greyed list (bob, read before, stays in view).
    g_Timing.databaseStepBoundMs = 1500;
    hold = std::make_unique<test::CHeldDatabaseFile>(DatabasePath());
    ASSERT_TRUE(hold->ok);
    page->Presenter().Load();
    ASSERT_TRUE(Pump([&] { return !ui.messages.empty(); }, 20000));
    EXPECT_EQ(ui.messages, std::vector<std::string>{kDatabaseHeldReadText});
    EXPECT_EQ(ui.usableAtBox, std::vector<bool>{false}) << "the unread list was usable behind the box";
    EXPECT_EQ(ui.rowsAtBox, std::vector<int>{1});
    ui.page = nullptr;
}

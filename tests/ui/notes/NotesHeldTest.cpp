// The notes box's store and the notes' settings while another process holds
// "registry.db" (a real exclusive hold on the real file), run by the
// windows' runner of held-file steps: every call returns at once and the
// window thread goes on; the list shows itself busy, and its rows, deletes,
// read marks and settings come once the file is let go. A hold past the
// bound is said in the program's words: the list is then unread (never
// emptied as if there were no notes), a change is not stored. Steps run
// again after a held file delete and mark only the notes the box showed.

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QObject>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/registry/RegistryRoutines.h"
#include "engine/session/NoteStore.h"
#include "engine/store/AppDatabase.h"
#include "engine/store/SettingsCopies.h"
#include "support/HeldDatabaseFile.h"
#include "support/TempDir.h"
#include "support/WaitFor.h"
#include "support/qt/PumpEvents.h"
#include "ui/notes/NoteBoxDlg.h"
#include "ui/notes/NoteBoxPresenter.h"
#include "ui/notes/NoticePopupPresenter.h"
#include "ui/notes/StripButton.h"
#include "ui/settings/HeldFileSteps.h"
#include "ui/settings/SettingsTexts.h"

using namespace velodar;

namespace {

// A call that does not wait for the held file returns well within this; a
// wait for the file would take the registry's bound of 10 s.
constexpr auto kAtOnce = test::kHeldFileAtOnce;
// A short bound, so the holds that outlast it stay short.
constexpr int kShortBoundMs = 400;

// The window thread answers: a posted call runs.
bool Answers(QObject* context) {
    bool answered = false;
    QMetaObject::invokeMethod(context, [&] { answered = true; }, Qt::QueuedConnection);
    return test::Pump([&] { return answered; }, 3000);
}

class NotesHeldTest : public ::testing::Test {
protected:
    void SetUp() override {
        home = std::make_unique<test::TempDir>();
        setenv("VELODAR_HOME", home->Str().c_str(), 1);
        context = std::make_unique<QObject>();
        steps = std::make_unique<CHeldFileSteps>(context.get());
        box.SetSteps(*steps);
        box.onBusyChanged = [this](bool busy) { busyChanges.push_back(busy); };
        box.onRowsChanged = [this] { ++rowsChanged; };
        box.onHeld = [this](const std::string& text) { held.push_back(text); };
        g_nRecvMessage = 1;
        g_nPopupMsg = 1;
    }
    void TearDown() override {
        steps.reset();
        context.reset();
        unsetenv("VELODAR_HOME");
        home.reset();
    }
    std::unique_ptr<test::CHeldDatabaseFile> Hold() {
        auto hold = std::make_unique<test::CHeldDatabaseFile>(home->Str() + "/registry.db");
        EXPECT_TRUE(hold->ok);
        return hold;
    }
    std::vector<std::string> Senders() const {
        std::vector<std::string> senders;
        for (const CNoteRow& row : box.Rows())
            senders.push_back(row.sender);
        return senders;
    }
    static bool Has(int slot) {
        CStoredNote note;
        return CNoteStore::Read(slot, &note) != 0;
    }

    std::unique_ptr<test::TempDir> home;
    std::unique_ptr<QObject> context;
    std::unique_ptr<CHeldFileSteps> steps;
    CNoteBoxPresenter box;
    std::vector<bool> busyChanges;
    int rowsChanged = 0;
    std::vector<std::string> held;
};

} // namespace

TEST_F(NotesHeldTest, TheListWaitsBusyOffTheWindowThreadAndItsRowsComeAfterTheHold) {
    ASSERT_EQ(CNoteStore::Add("amy", 100, "first"), 0);
    ASSERT_EQ(CNoteStore::Add("bob", 200, "second"), 1);
    auto hold = Hold();

    const auto start = std::chrono::steady_clock::now();
    box.Load();
    box.Load(); // a note's arrival meanwhile: one more read after it
    EXPECT_LT(std::chrono::steady_clock::now() - start, kAtOnce);
    EXPECT_TRUE(box.Busy());
    EXPECT_EQ(busyChanges, (std::vector<bool>{true}));
    EXPECT_EQ(rowsChanged, 0) << "the list was filled before its read came";
    EXPECT_TRUE(Answers(context.get()));
    EXPECT_TRUE(box.Busy());

    hold->Release();
    ASSERT_TRUE(test::Pump([&] { return !box.Busy() && box.Rows().size() == 2; }));
    EXPECT_EQ(Senders(), (std::vector<std::string>{"amy", "bob"}));
    EXPECT_FALSE(box.Unread());
    EXPECT_EQ(busyChanges, (std::vector<bool>{true, false}));
    EXPECT_TRUE(held.empty());
}

TEST_F(NotesHeldTest, AReadPastTheBoundIsSaidAndLeavesTheListUnreadNotEmpty) {
    box.SetStepBoundMs(kShortBoundMs);
    ASSERT_EQ(CNoteStore::Add("amy", 100, "first"), 0);
    box.Load();
    ASSERT_EQ(box.Rows().size(), 1u);

    auto hold = Hold();
    box.Load();
    ASSERT_TRUE(test::Pump([&] { return !held.empty(); }));
    EXPECT_EQ(held, (std::vector<std::string>{kNotesHeldReadText}));
    EXPECT_TRUE(box.Unread());
    EXPECT_FALSE(box.Busy());
    EXPECT_EQ(Senders(), (std::vector<std::string>{"amy"})) << "the rows read before stay, marked unread";

    // A box opened first while the file is held: no rows, but unread, never
    // "no notes".
    CNoteBoxPresenter fresh;
    fresh.SetSteps(*steps);
    fresh.SetStepBoundMs(kShortBoundMs);
    std::vector<std::string> freshHeld;
    fresh.onHeld = [&](const std::string& text) { freshHeld.push_back(text); };
    fresh.Load();
    ASSERT_TRUE(test::Pump([&] { return !freshHeld.empty(); }));
    EXPECT_TRUE(fresh.Rows().empty());
    EXPECT_TRUE(fresh.Unread());

    hold->Release();
    box.Load();
    EXPECT_FALSE(box.Unread());
    EXPECT_EQ(Senders(), (std::vector<std::string>{"amy"}));
}

TEST_F(NotesHeldTest, DeletesAndTheReadMarkWaitForTheHoldAndThenAreDone) {
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(CNoteStore::Add("u" + std::to_string(i), 10 + i, "t"), i);
    box.Load();
    ASSERT_EQ(box.Rows().size(), 4u);
    std::optional<CStoredNote> opened;
    auto hold = Hold();

    const auto start = std::chrono::steady_clock::now();
    box.DeleteRows({1});
    box.OpenRow(1, [&](const CStoredNote& note) { opened = note; }); // still the row of u1 as seen
    EXPECT_LT(std::chrono::steady_clock::now() - start, kAtOnce);
    EXPECT_TRUE(box.Busy());
    EXPECT_TRUE(Answers(context.get()));
    hold->Release();
    ASSERT_TRUE(test::Pump([&] { return !box.Busy(); }));
    EXPECT_FALSE(Has(1));
    EXPECT_EQ(Senders(), (std::vector<std::string>{"u0", "u2", "u3"}));
    // The open asked for before the delete ended reads the slot it named:
    // gone now, so the list reloads and nothing is shown.
    EXPECT_FALSE(opened.has_value());

    box.OpenRow(1, [&](const CStoredNote& note) { opened = note; });
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(opened->sender, "u2");
    hold = Hold();
    box.MarkRead(*opened);
    EXPECT_TRUE(box.Busy());
    hold->Release();
    ASSERT_TRUE(test::Pump([&] { return !box.Busy(); }));
    ASSERT_EQ(box.Rows().size(), 3u);
    EXPECT_TRUE(box.Rows()[1].read);
    CStoredNote stored;
    ASSERT_EQ(CNoteStore::Read(2, &stored), 1);
    EXPECT_EQ(stored.readFlag, 1);

    hold = Hold();
    box.DeleteAll();
    hold->Release();
    ASSERT_TRUE(test::Pump([&] { return !box.Busy(); }));
    EXPECT_TRUE(box.Rows().empty());
    for (int slot = 0; slot < 4; ++slot)
        EXPECT_FALSE(Has(slot)) << slot;
    EXPECT_TRUE(held.empty());
}

TEST_F(NotesHeldTest, ADeleteHeldPastTheBoundIsSaidAndTheRowsStay) {
    box.SetStepBoundMs(kShortBoundMs);
    ASSERT_EQ(CNoteStore::Add("amy", 100, "first"), 0);
    box.Load();
    auto hold = Hold();
    box.DeleteRows({0});
    ASSERT_TRUE(test::Pump([&] { return !held.empty(); }));
    hold->Release();
    EXPECT_EQ(held, (std::vector<std::string>{kNotesHeldChangeText}));
    EXPECT_TRUE(Has(0));
    EXPECT_EQ(Senders(), (std::vector<std::string>{"amy"}));
    EXPECT_FALSE(box.Unread());
    // Done when asked again.
    box.DeleteRows({0});
    EXPECT_FALSE(Has(0));
    EXPECT_TRUE(box.Rows().empty());
}

// A step run again, or run after the list changed, touches only what the
// box showed: a note that took a deleted note's slot, and notes that came
// after the list was read, stay.
TEST_F(NotesHeldTest, DeletesRunAgainNeverTakeANoteTheBoxDidNotShow) {
    ASSERT_EQ(CNoteStore::Add("amy", 100, "first"), 0);
    ASSERT_EQ(CNoteStore::Add("bob", 200, "second"), 1);
    ASSERT_EQ(RegSetString(HKEY_LOCAL_MACHINE, CNoteStore::kKey, "junk", "x"), 1);
    ASSERT_EQ(RegSetString(HKEY_LOCAL_MACHINE, CNoteStore::kKey, "7", "broken|1"), 1);
    std::vector<CStoredNote> shown;
    ASSERT_EQ(CNoteStore::LoadAll(&shown), 1);
    ASSERT_EQ(shown.size(), 2u);

    // amy's note went and a new one took slot 0.
    ASSERT_EQ(CNoteStore::DeleteShown(shown[0]), 1);
    EXPECT_EQ(CNoteStore::DeleteShown(shown[0]), 0) << "run again";
    ASSERT_EQ(CNoteStore::Add("cat", 300, "new"), 0);
    EXPECT_EQ(CNoteStore::DeleteShown(shown[0]), 0);
    CStoredNote now;
    ASSERT_EQ(CNoteStore::Read(0, &now), 1);
    EXPECT_EQ(now.sender, "cat");

    // A read mark changes nothing of what counts as shown.
    CStoredNote read = shown[1];
    read.readFlag = 1;
    ASSERT_EQ(CNoteStore::Write(read), 1);
    EXPECT_TRUE(CNoteStore::SameNote(read, shown[1]));

    // Delete-all of what was shown: bob's note and the values that are no
    // note go; cat's note, which came after, stays.
    ASSERT_EQ(CNoteStore::DeleteAllShown(shown), 1);
    EXPECT_FALSE(Has(1));
    std::vector<std::string> names;
    ASSERT_EQ(RegEnumValueNames(HKEY_LOCAL_MACHINE, CNoteStore::kKey, &names), 1);
    EXPECT_EQ(names, (std::vector<std::string>{"0"}));
}

TEST_F(NotesHeldTest, TheChecksAreUsedAtOnceAndStoredAfterTheHold) {
    g_AppDatabase.SetRecvMessage(1);
    g_AppDatabase.SetPopupMsg(1);
    auto hold = Hold();
    bool notSaved = false;
    const auto start = std::chrono::steady_clock::now();
    CNoteBoxPresenter::StoreChecks({true, false}, *steps, [&] { notSaved = true; });
    EXPECT_LT(std::chrono::steady_clock::now() - start, kAtOnce);
    EXPECT_EQ(g_nRecvMessage.load(), 0);
    EXPECT_EQ(g_nPopupMsg.load(), 0);
    EXPECT_TRUE(steps->Waiting());
    hold->Release();
    ASSERT_TRUE(test::Pump([&] { return !steps->Waiting(); }));
    EXPECT_FALSE(notSaved);
    std::uint32_t recv = 9, popup = 9;
    g_AppDatabase.GetRecvMessage(&recv);
    g_AppDatabase.GetPopupMsg(&popup);
    EXPECT_EQ(recv, 0u);
    EXPECT_EQ(popup, 0u);

    // Held past the bound: said; the copies keep the choice for this run.
    hold = Hold();
    CNoteBoxPresenter::StoreChecks({false, true}, *steps, [&] { notSaved = true; }, kShortBoundMs);
    ASSERT_TRUE(test::Pump([&] { return notSaved; }));
    hold->Release();
    EXPECT_EQ(g_nRecvMessage.load(), 1);
    EXPECT_EQ(g_nPopupMsg.load(), 1);
    g_AppDatabase.GetRecvMessage(&recv);
    g_AppDatabase.GetPopupMsg(&popup);
    EXPECT_EQ(recv, 0u);
    EXPECT_EQ(popup, 0u);
}

TEST_F(NotesHeldTest, TheAutoCloseSettingIsReadAndStoredAroundTheHold) {
    g_AppDatabase.SetAutoCloseNote(0);
    auto hold = Hold();
    CAutoCloseSetting setting(*steps, kShortBoundMs);

    // Held past the bound: the default, and said.
    std::optional<std::pair<bool, bool>> got;
    setting.Read([&](bool on, bool wasHeld) { got = {on, wasHeld}; });
    EXPECT_FALSE(got.has_value()) << "the read came before the file was let go";
    ASSERT_TRUE(test::Pump([&] { return got.has_value(); }));
    EXPECT_EQ(*got, std::make_pair(true, true));

    // A read that waits, then comes.
    CAutoCloseSetting patient(*steps);
    got.reset();
    patient.Read([&](bool on, bool wasHeld) { got = {on, wasHeld}; });
    EXPECT_TRUE(Answers(context.get()));
    EXPECT_FALSE(got.has_value());
    hold->Release();
    ASSERT_TRUE(test::Pump([&] { return got.has_value(); }));
    EXPECT_EQ(*got, std::make_pair(false, false));

    // Changes while a store waits: the last one is stored.
    hold = Hold();
    int notSaved = 0;
    patient.Store(true, [&] { ++notSaved; });
    patient.Store(false, [&] { ++notSaved; });
    patient.Store(true, [&] { ++notSaved; });
    hold->Release();
    std::uint32_t stored = 9;
    ASSERT_TRUE(test::Pump([&] {
        g_AppDatabase.GetAutoCloseNote(&stored);
        return stored == 1 && !steps->Waiting();
    }));
    EXPECT_EQ(notSaved, 0);

    // Held past the bound: said once.
    hold = Hold();
    setting.Store(false, [&] { ++notSaved; });
    ASSERT_TRUE(test::Pump([&] { return notSaved == 1; }));
    hold->Release();
    g_AppDatabase.GetAutoCloseNote(&stored);
    EXPECT_EQ(stored, 1u);
}

// The box itself: opened while the file is held it stands at once with its
// list and the buttons on the rows disabled; the rows come after the hold.
// Its check boxes, written as it closes, reach the file through a runner
// that outlives it.
TEST_F(NotesHeldTest, TheBoxWaitsDisabledAndItsChecksAreStoredAfterItClosed) {
    ASSERT_EQ(CNoteStore::Add("amy", 100, "first"), 0);
    g_AppDatabase.SetRecvMessage(1);
    g_AppDatabase.SetPopupMsg(1);
    QWidget owner;
    CHeldFileSteps ownerSteps(&owner);
    auto dialog = std::make_unique<CNoteBoxDlg>(CNoteSendPresenter::CSender{}, [] { return false; }, &owner,
                                                &ownerSteps);
    auto hold = Hold();
    const auto start = std::chrono::steady_clock::now();
    dialog->OpenOrRefresh();
    EXPECT_LT(std::chrono::steady_clock::now() - start, kAtOnce);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->List()->isEnabled());
    for (int id : {CNoteBoxDlg::kDeleteId, CNoteBoxDlg::kDeleteAllId, CNoteBoxDlg::kAnswerId})
        EXPECT_FALSE(dialog->Button(id)->isEnabled()) << id;
    EXPECT_TRUE(dialog->Button(CNoteBoxDlg::kCloseId)->isEnabled());
    // Not a box without notes: it says it waits.
    EXPECT_TRUE(dialog->ListNote()->isVisible());
    EXPECT_EQ(dialog->ListNote()->text(), QStringLiteral("쪽지를 읽고 있습니다…"));
    EXPECT_TRUE(Answers(dialog.get()));
    hold->Release();
    ASSERT_TRUE(test::Pump([&] { return dialog->List()->isEnabled(); }));
    EXPECT_EQ(dialog->List()->topLevelItemCount(), 1);
    EXPECT_FALSE(dialog->ListNote()->isVisible());
    EXPECT_TRUE(dialog->Button(CNoteBoxDlg::kDeleteAllId)->isEnabled());

    hold = Hold();
    dialog->RefuseBox()->setChecked(true);
    dialog->NotifyBox()->setChecked(false);
    dialog->close();
    EXPECT_FALSE(dialog->isVisible());
    dialog.reset(); // the box goes; its write does not
    EXPECT_EQ(g_nRecvMessage.load(), 0);
    EXPECT_TRUE(ownerSteps.Waiting());
    hold->Release();
    std::uint32_t recv = 9, popup = 9;
    ASSERT_TRUE(test::Pump([&] {
        g_AppDatabase.GetRecvMessage(&recv);
        g_AppDatabase.GetPopupMsg(&popup);
        return recv == 0 && popup == 0;
    }));
}

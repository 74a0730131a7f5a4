// The history dialog while another connection holds "registry.db" with an
// exclusive transaction, as another process would: it opens at once,
// greyed and saying what it waits for, and fills when the hold ends; 닫기
// leaves at once; a hold past the registry's wait is said over a list that
// stays greyed and says it was not read, and the next opening reads it; a
// clear held past the wait is said and deletes nothing.

#include "LoginFixture.h"

#include "engine/browse/BrowseHistory.h"
#include "engine/registry/RegistryRoutines.h"
#include "support/HeldDatabaseFile.h"
#include "ui/login/HistoryDlg.h"
#include "ui/login/LoginTexts.h"
#include "ui/login/MessageBoxHook.h"
#include "ui/settings/HeldFileSteps.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <chrono>
#include <memory>

namespace velodar {
namespace {

class HistoryHeld : public test::LoginFixture {
protected:
    void SetUp() override {
        test::LoginFixture::SetUp();
        ASSERT_EQ(AddToBrowseHistory("carol"), 1);
        ASSERT_EQ(AddToBrowseHistory("bob"), 1);
        runner = std::make_unique<CHeldFileSteps>(&context);
        Hold();
    }
    void TearDown() override {
        hold.reset();
        runner.reset();
        test::LoginFixture::TearDown();
    }
    void Hold() {
        hold = std::make_unique<test::CHeldDatabaseFile>(home->Str() + "/registry.db");
        ASSERT_TRUE(hold->ok);
    }
    static bool AnyUsable(const CHistoryDlg& dlg) {
        return dlg.List()->isEnabled() || dlg.ConnectButton()->isEnabled() || dlg.ClearButton()->isEnabled();
    }
    static bool Usable(const CHistoryDlg& dlg) {
        return dlg.List()->isEnabled() && dlg.ConnectButton()->isEnabled() && dlg.ClearButton()->isEnabled();
    }

    QObject context;
    std::unique_ptr<CHeldFileSteps> runner;
    std::unique_ptr<test::CHeldDatabaseFile> hold;
};

TEST_F(HistoryHeld, OpensAtOnceGreyedSayingWhatItWaitsForAndFillsWhenTheHoldEnds) {
    const auto start = std::chrono::steady_clock::now();
    CHistoryDlg dlg; // its own runner, as the explorer page opens it
    dlg.show();
    EXPECT_LT(std::chrono::steady_clock::now() - start, test::kHeldFileAtOnce);
    EXPECT_TRUE(dlg.Presenter().Busy());
    EXPECT_FALSE(AnyUsable(dlg));
    EXPECT_TRUE(dlg.CloseButton()->isEnabled());
    EXPECT_EQ(dlg.List()->count(), 0);
    EXPECT_TRUE(dlg.ListNote()->isVisible());
    EXPECT_EQ(dlg.ListNote()->text(), QString::fromUtf8(kHistoryWaitingText));
    // Enter's 연결 does nothing over a list not read yet.
    test::SendKey(dlg.List(), Qt::Key_Return);
    EXPECT_TRUE(dlg.isVisible());

    hold.reset();
    ASSERT_TRUE(test::Pump([&] { return Usable(dlg); }));
    ASSERT_EQ(dlg.List()->count(), 2);
    EXPECT_EQ(dlg.List()->item(0)->text(), QStringLiteral("bob"));
    EXPECT_EQ(dlg.List()->item(1)->text(), QStringLiteral("carol"));
    EXPECT_FALSE(dlg.ListNote()->isVisible());
    EXPECT_TRUE(messages.isEmpty());
    dlg.ConnectButton()->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.SelectedUserId(), QStringLiteral("bob"));
}

TEST_F(HistoryHeld, CloseWhileTheReadWaitsLeavesAtOnceAndNothingComesAfter) {
    {
        CHistoryDlg dlg;
        dlg.show();
        ASSERT_TRUE(dlg.Presenter().Busy());
        const auto start = std::chrono::steady_clock::now();
        dlg.CloseButton()->click();
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_EQ(dlg.result(), QDialog::Rejected);
        EXPECT_TRUE(dlg.SelectedUserId().isEmpty());
        // Also its runner's end: the worker stops between two tries.
        EXPECT_LT(std::chrono::steady_clock::now() - start, test::kHeldFileAtOnce);
    }
    hold.reset();
    test::ProcessEvents(300);
    EXPECT_TRUE(messages.isEmpty());
}

// Past the wait: the box comes over a list that is greyed and says it was
// not read (never an empty history); the next opening reads it again.
TEST_F(HistoryHeld, AHoldPastTheWaitIsSaidOverAGreyedUnreadListAndTheNextOpeningReadsIt) {
    struct {
        bool anyUsable = true;
        QString note;
        int rows = -1;
    } atBox;
    CHistoryDlg* shown = nullptr;
    SetDialogMessageBox([&](QWidget*, const QString& text) {
        messages.append(text);
        if (shown) {
            atBox.anyUsable = AnyUsable(*shown);
            atBox.note = shown->ListNote()->isVisible() ? shown->ListNote()->text() : QString();
            atBox.rows = shown->List()->count();
        }
    });
    test::CShortBoundSteps shortSteps(*runner);
    {
        CHistoryDlg dlg(nullptr, &shortSteps);
        shown = &dlg;
        dlg.show();
        ASSERT_TRUE(test::Pump([&] { return !messages.isEmpty(); }));
        EXPECT_EQ(messages, QStringList{QString::fromUtf8(kHistoryHeldReadText)});
        EXPECT_FALSE(atBox.anyUsable) << "the unread list was usable behind the box";
        EXPECT_EQ(atBox.note, QString::fromUtf8(kHistoryUnreadText));
        EXPECT_EQ(atBox.rows, 0);
        EXPECT_TRUE(dlg.Presenter().Unread());
        EXPECT_FALSE(AnyUsable(dlg));
        EXPECT_EQ(dlg.ListNote()->text(), QString::fromUtf8(kHistoryUnreadText));
        // The history is still stored.
        hold.reset();
        std::vector<std::string> ids;
        EXPECT_EQ(ReadBrowseHistory(&ids), 1);
        EXPECT_EQ(ids.size(), 2u);
        shown = nullptr;
    }
    CHistoryDlg again(nullptr, &shortSteps);
    ASSERT_TRUE(test::Pump([&] { return Usable(again); }));
    EXPECT_EQ(again.List()->count(), 2);
    EXPECT_FALSE(again.ListNote()->isVisible());
    EXPECT_EQ(messages.size(), 1);
}

// 초기화 while the file is held: the rows stay in view greyed; past the
// wait it is said and nothing was deleted; let go, it empties the history.
TEST_F(HistoryHeld, AClearHeldPastTheWaitIsSaidAndDeletesNothing) {
    hold.reset();
    test::CShortBoundSteps shortSteps(*runner, 1000);
    CHistoryDlg dlg(nullptr, &shortSteps);
    dlg.show();
    ASSERT_EQ(dlg.List()->count(), 2);
    ASSERT_TRUE(Usable(dlg));
    Hold();
    dlg.ClearButton()->click();
    EXPECT_TRUE(dlg.Presenter().Busy());
    EXPECT_FALSE(AnyUsable(dlg));
    EXPECT_EQ(dlg.List()->count(), 2);
    ASSERT_TRUE(test::Pump([&] { return !messages.isEmpty(); }));
    EXPECT_EQ(messages, QStringList{QString::fromUtf8(kHistoryHeldClearText)});
    ASSERT_TRUE(test::Pump([&] { return Usable(dlg); }));
    EXPECT_EQ(dlg.List()->count(), 2);
    hold.reset();
    EXPECT_TRUE(RegValueExists(HKEY_LOCAL_MACHINE, kBrowseHistoryKey, kBrowseHistoryValue));
    dlg.ClearButton()->click();
    ASSERT_TRUE(test::Pump([&] { return dlg.List()->count() == 0 && Usable(dlg); }));
    EXPECT_EQ(dlg.List()->count(), 0);
    EXPECT_FALSE(RegValueExists(HKEY_LOCAL_MACHINE, kBrowseHistoryKey, kBrowseHistoryValue));
    EXPECT_EQ(messages.size(), 1);
}

} // namespace
} // namespace velodar

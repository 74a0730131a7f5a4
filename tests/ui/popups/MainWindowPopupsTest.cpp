// The popups at the main window, offscreen, on a real application core: the
// engine's notifier with its click code, a click on a note's text opening
// the notes box after the popup's handler returned, a login message only
// bringing the window up, and the tray icon's clicks.

#include "ui/main/MainWindow.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <memory>

#include "controls/skin/ResourceImages.h"
#include "engine/core/Globals.h"
#include "support/qt/LiveCore.h"
#include "ui/main/GuiQuestions.h"
#include "ui/main/LogList.h"
#include "ui/popups/NotifierPopup.h"
#include "ui/popups/StatusPopup.h"

using namespace velodar;

namespace {

using test::Spin;

void Release(QWidget& widget, QPoint at) {
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), widget.mapToGlobal(QPointF(at)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &release);
}

class MainWindowPopupsTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::LiveCoreOptions options;
        options.users.clear();
        options.quickTiming = false;
        options.usualSettings = false;
        live.StartService(options);
        ASSERT_FALSE(HasFatalFailure());
        // The pictures beside the test program, as beside the program.
        CResourceImages::SetFolder(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("res/images")));
        live.StartCore();
        ASSERT_FALSE(HasFatalFailure());
        live.OpenWindow(dialogs);
        window->onProcessEnd = [](int) {};
        window->Initialise();
        ASSERT_NE(window->Notifier(), nullptr);
        ASSERT_NE(window->StatusPopup(), nullptr);
    }
    void TearDown() override {
        live.Stop();
        CResourceImages::SetFolder(QString());
    }
    bool NotesBoxOpen() const { return window->NotesBox() && window->NotesBox()->isVisible(); }
    // The notifier fully out, then a release on its text.
    void ClickNotifierText() {
        CTaskbarNotifier& notifier = *window->Notifier();
        ASSERT_TRUE(Spin([&] { return notifier.Motion().State() == CSlideMotion::kShown; }));
        Release(notifier, {80, 60});
    }

    test::LiveCore live;
    // Every login is cancelled: the popups are tried logged out.
    test::ScriptedLogin dialogs;
    std::unique_ptr<CMainDlg>& window = live.window;
};

} // namespace

TEST_F(MainWindowPopupsTest, ANoteClickedOnItsTextBringsTheWindowUpAndOpensTheNotesBoxAfterwards) {
    window->hide();
    window->OnEngineNotifier("\nbob 님으로 부터 쪽지가 도착했습니다.", 2);
    CTaskbarNotifier& notifier = *window->Notifier();
    EXPECT_TRUE(notifier.isVisible());
    EXPECT_EQ(notifier.DisplayText(), QStringLiteral("\nbob 님으로 부터 쪽지가 도착했습니다."));
    EXPECT_EQ(notifier.Motion().ClickCode(), 2);
    ClickNotifierText();
    // Not yet: the popup's handler is still on the stack.
    EXPECT_FALSE(NotesBoxOpen());
    EXPECT_FALSE(window->isVisible());
    ASSERT_TRUE(Spin([&] { return NotesBoxOpen(); }));
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(notifier.isVisible());
    EXPECT_EQ(notifier.Motion().State(), CSlideMotion::kHidden);
}

TEST_F(MainWindowPopupsTest, ALoginMessageOnlyBringsTheWindowUp) {
    window->hide();
    window->ShowNotifier("\n서비스를 시작합니다. 인증이 마무리 되었습니다.");
    EXPECT_EQ(window->Notifier()->Motion().ClickCode(), 5);
    ClickNotifierText();
    ASSERT_TRUE(Spin([&] { return window->isVisible(); }));
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
    EXPECT_FALSE(NotesBoxOpen());
    EXPECT_FALSE(window->Notifier()->isVisible());
}

TEST_F(MainWindowPopupsTest, ClickCodeZeroShowsNothing) {
    window->OnEngineNotifier("x", 0);
    EXPECT_FALSE(window->Notifier()->isVisible());
    EXPECT_FALSE(window->Notifier()->Motion().AnyTimerActive());
}

TEST_F(MainWindowPopupsTest, TheTraysLeftClickShowsTheStatusPopupAndADoubleClickTheWindow) {
    CTaskbarSmartInfo& status = *window->StatusPopup();
    window->hide();
    emit window->Tray()->activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(status.isVisible());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(status.Motion().Lines()[0], "연결 되지 않았음");
    // Its skin is the drawn artwork.
    EXPECT_FALSE(status.Skin().isNull());
    EXPECT_FALSE(window->Notifier()->Skin().isNull());
    emit window->Tray()->activated(QSystemTrayIcon::DoubleClick);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(status.isVisible());
    // A click on the popup's body brings the window up too.
    window->hide();
    emit window->Tray()->activated(QSystemTrayIcon::Trigger);
    Release(status, {100, 50});
    EXPECT_FALSE(window->isVisible());
    ASSERT_TRUE(Spin([&] { return window->isVisible(); }));
    EXPECT_FALSE(status.isVisible());
}

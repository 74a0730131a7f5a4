// The login-wait dialog: shown without a nested loop, ended only by the
// program.

#include "LoginFixture.h"

#include "ui/login/LoginDlg.h"
#include "ui/login/LoginWaitDlg.h"
#include "ui/login/LoginWaitState.h"

#include <QLabel>
#include <QTimer>

namespace velodar {
namespace {

using LoginWaitDlg = test::LoginFixture;
using test::ProcessEvents;
using test::SendKey;

TEST(LoginWaitState, OnlyANonEmptyTextReplacesTheShownOne) {
    CLoginWaitState s;
    EXPECT_FALSE(s.SetText(QString()));
    EXPECT_TRUE(s.SetText(QStringLiteral("연결중...")));
    EXPECT_FALSE(s.SetText(QString()));
    EXPECT_EQ(s.Text(), QStringLiteral("연결중..."));
    EXPECT_TRUE(s.SetText(QStringLiteral("로그인중...")));
    EXPECT_EQ(s.Text(), QStringLiteral("로그인중..."));
    EXPECT_FALSE(s.IsShown());
}

TEST_F(LoginWaitDlg, ShowReturnsAtOnceAndTheWindowThreadRunsOn) {
    CLoginWaitDlg dlg;
    dlg.SetText(QStringLiteral("연결중..."));
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(5);
    dlg.ShowWait(); // no nested loop: the test goes on at once
    EXPECT_TRUE(dlg.IsShown());
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(dlg.TextLabel()->text(), QStringLiteral("연결중..."));
    ProcessEvents(50);
    EXPECT_GT(ticks, 0);
    dlg.SetText(QStringLiteral("로그인중..."));
    EXPECT_EQ(dlg.TextLabel()->text(), QStringLiteral("로그인중..."));
    dlg.SetText(QString());
    EXPECT_EQ(dlg.TextLabel()->text(), QStringLiteral("로그인중..."));
    dlg.Finish();
    EXPECT_FALSE(dlg.IsShown());
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), 0);
}

TEST_F(LoginWaitDlg, KeysDoNothingAndTheCloseBoxIsItsCancel) {
    CLoginWaitDlg dlg;
    int cancelled = 0;
    QObject::connect(&dlg, &CLoginWaitDlg::cancelled, [&] { ++cancelled; });
    dlg.ShowWait();
    for (int key : {int(Qt::Key_Escape), int(Qt::Key_Return), int(Qt::Key_Enter), int(Qt::Key_Space)}) {
        SCOPED_TRACE(key);
        SendKey(&dlg, key);
        ProcessEvents(5);
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_TRUE(dlg.IsShown());
    }
    dlg.reject(); // what Escape would run
    ProcessEvents(5);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(cancelled, 0);
    // The close box and the window manager's close: the dialog goes.
    EXPECT_TRUE(dlg.close());
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_FALSE(dlg.IsShown());
    EXPECT_EQ(cancelled, 1);
    // The program's own end of a wait that was closed changes nothing.
    dlg.Finish();
    EXPECT_EQ(cancelled, 1);
    // A second wait shows the same dialog again; the program's end is no Cancel.
    dlg.ShowWait();
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(dlg.IsShown());
    dlg.Finish();
    EXPECT_FALSE(dlg.IsShown());
    EXPECT_EQ(cancelled, 1);
}

// The title bar offers only what a dialog honours: the close box (each
// dialog's Cancel); neither can be minimised or maximised (a minimised
// modal dialog would leave its window locked).
TEST_F(LoginWaitDlg, TheTitleBarsOfferOnlyTheButtonsTheDialogsHonour) {
    CLoginDlg login;
    CLoginWaitDlg wait;
    const struct {
        const char* name;
        QWidget* dialog;
        bool close;
    } cases[] = {{"login", &login, true}, {"wait", &wait, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Qt::WindowFlags flags = c.dialog->windowFlags();
        EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Dialog);
        // Only a customised title bar leaves out what the window manager
        // would add by itself.
        EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
        EXPECT_TRUE(flags & Qt::WindowTitleHint);
        EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
        EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
        EXPECT_FALSE(flags & Qt::WindowContextHelpButtonHint);
        EXPECT_EQ(bool(flags & Qt::WindowCloseButtonHint), c.close);
        // Nothing to maximise: the size is fixed.
        c.dialog->show();
        ProcessEvents();
        EXPECT_EQ(c.dialog->minimumSize(), c.dialog->maximumSize());
        EXPECT_FALSE(c.dialog->minimumSize().isEmpty());
        c.dialog->hide();
    }
}

} // namespace
} // namespace velodar

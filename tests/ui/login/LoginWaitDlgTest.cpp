// The login-wait dialog: shown without a nested loop, ended only by the
// program.

#include "LoginFixture.h"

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

TEST_F(LoginWaitDlg, KeysAndTheCloseBoxDoNothing) {
    CLoginWaitDlg dlg;
    dlg.ShowWait();
    for (int key : {int(Qt::Key_Escape), int(Qt::Key_Return), int(Qt::Key_Enter), int(Qt::Key_Space)}) {
        SCOPED_TRACE(key);
        SendKey(&dlg, key);
        ProcessEvents(5);
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_TRUE(dlg.IsShown());
    }
    EXPECT_FALSE(dlg.close()); // the close box and the window manager's close
    dlg.reject();              // what Escape would run
    ProcessEvents(5);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(dlg.IsShown());
    dlg.Finish();
    EXPECT_FALSE(dlg.isVisible());
    // A second wait shows the same dialog again.
    dlg.ShowWait();
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(dlg.IsShown());
    dlg.Finish();
    EXPECT_FALSE(dlg.IsShown());
}

} // namespace
} // namespace velodar

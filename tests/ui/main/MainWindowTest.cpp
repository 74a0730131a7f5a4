// The main window offscreen, on a real application core against the test
// service: layout, page selection, the tick without a tray, the login posted
// after the dialog closed, and a lost session that arrives while a box is
// open, handled only after the box closed.

#include "ui/main/MainWindow.h"

#include <QApplication>
#include <QDir>
#include <QDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "controls/report/GifAnimStatic.h"
#include "controls/report/SkinStatusBar.h"
#include "controls/skin/ResourceImages.h"
#include "controls/skin/SkinButton.h"
#include "engine/core/Globals.h"
#include "support/qt/LiveCore.h"
#include "ui/main/ChainQueue.h"
#include "ui/main/GuiQuestions.h"
#include "ui/main/LogList.h"
#include "ui/main/ModelessDialog.h"

using namespace velodar;

namespace {

using test::ScriptedLogin;
using test::Spin;

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        live.Start();
        ASSERT_FALSE(HasFatalFailure());
        live.OpenWindow(dialogs);
        window->onProcessEnd = [this](int code) { endedWith = code; };
    }
    void TearDown() override { live.Stop(); }
    void LogIn() { live.LogIn(dialogs); }

    test::LiveCore live;
    testservice::TestService& service = live.service;
    CAppCore& core = live.core;
    ScriptedLogin dialogs;
    std::unique_ptr<CMainWindow>& window = live.window;
    int endedWith = -100;
};

} // namespace

TEST_F(MainWindowTest, ButtonsAndPagesSitWhereTheyBelongBeforeAndAfterAResize) {
    window->Initialise();
    window->show();
    ASSERT_EQ(window->size(), QSize(800, 600));
    const QRect pages[] = {{95, 5, 73, 58}, {176, 5, 68, 58}, {257, 5, 68, 58}, {338, 5, 68, 58}, {419, 5, 68, 58},
                           {500, 5, 68, 58}, {591, 15, 39, 39}};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(window->Button(i)->geometry(), pages[i]) << i;
    for (int i = 0; i < CPageSelector::kPages; ++i)
        EXPECT_EQ(window->Page(i)->geometry(), QRect(0, 74, 800, 600 - 172)) << i;
    window->resize(1000, 700);
    for (int i = 0; i < CPageSelector::kPages; ++i)
        EXPECT_EQ(window->Page(i)->geometry(), QRect(0, 74, 1000, 700 - 172)) << i;
    // The three tool buttons keep to the right edge.
    for (int i = 7; i < 10; ++i)
        EXPECT_EQ(window->Button(i)->geometry().right(), 1000 - 5) << i;
    EXPECT_EQ(window->Button(0)->geometry(), pages[0]);
}

TEST_F(MainWindowTest, SelectPageShowsOnePageAndDisablesOnlyItsButton) {
    window->Initialise();
    for (int page : {3, -1, 6, 3, 5, 0}) {
        window->SelectPage(page);
        const int current = window->CurrentPage();
        for (int i = 0; i < CPageSelector::kPages; ++i) {
            EXPECT_EQ(window->Page(i)->isVisibleTo(window.get()), i == current) << page << " " << i;
            EXPECT_EQ(window->Button(i)->isEnabled(), i != current) << page << " " << i;
        }
    }
    EXPECT_EQ(window->CurrentPage(), 0);
}

TEST_F(MainWindowTest, WithoutATrayTheWindowStartsTicksAndAsksForTheLogin) {
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable()) << "the offscreen platform has no tray";
    window->Initialise();
    ASSERT_TRUE(Spin([&] { return dialogs.logins == 1 && window->Ticks() >= 3; }));
    // Cancelled: nothing runs, the status says so, the tip says offline.
    EXPECT_FALSE(g_bLoggedIn.load());
    EXPECT_EQ(window->StatusBar()->GetPaneText(0).toStdString(), *ConnectionStateText(0));
    EXPECT_EQ(window->Tray()->toolTip(), QStringLiteral("VELODAR - 오프라인"));
    // The close box, without a tray, asks the exit question; No keeps all.
    QTimer::singleShot(50, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            box->button(QMessageBox::No)->click();
    });
    window->close();
    EXPECT_EQ(endedWith, -100);
    QTimer::singleShot(50, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            box->button(QMessageBox::Yes)->click();
    });
    window->close();
    EXPECT_EQ(endedWith, 1);
}

TEST_F(MainWindowTest, TheLoginRunsAfterTheDialogClosedAndTheStatusFollows) {
    LogIn();
    EXPECT_EQ(dialogs.logins, 1);
    EXPECT_EQ(dialogs.waitText, "인증을 요청했습니다. 잠시만 기다려 주십시오.");
    EXPECT_FALSE(dialogs.waitShown);
    ASSERT_TRUE(Spin([&] {
        return window->StatusBar()->GetPaneText(0).startsWith(QStringLiteral("서비스 중(alice) - 현재 포인트 : 1000"));
    }));
    // The next tick writes the tip.
    EXPECT_TRUE(Spin([&] { return window->Tray()->toolTip().startsWith(QStringLiteral("VELODAR - 탐색:")); }));
    ASSERT_TRUE(Spin([&] { return window->Log()->topLevelItemCount() >= 2; }));
    EXPECT_TRUE(service.List().WaitForLogin("alice", 3000));
}

TEST_F(MainWindowTest, ALostSessionDuringAMessageBoxIsHandledAfterTheBoxCloses) {
    LogIn();
    bool lostWhileOpen = false;
    bool stillLoggedInWhileOpen = false;
    bool closed = false;
    bool dropped = false;
    // A chain call opens a box; meanwhile the service drops the session.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || closed)
            return;
        if (!dropped) {
            dropped = service.List().DropUser("alice");
            return;
        }
        // Give the loss time to arrive at the window and wait in the queue.
        if (window->Queue().Waiting() > 0) {
            lostWhileOpen = true;
            stillLoggedInWhileOpen = g_bLoggedIn.load();
            closed = true;
            box->accept();
        }
    });
    poll.start(20);
    window->Queue().Run([&] { window->MessageBox("잠시만 기다려 주십시오"); });
    poll.stop();
    EXPECT_TRUE(lostWhileOpen);
    EXPECT_TRUE(stillLoggedInWhileOpen) << "the loss ran inside the box";
    // After the box: the loss has been handled, the reconnect is armed.
    EXPECT_FALSE(g_bLoggedIn.load());
    EXPECT_TRUE(window->Chain().ReconnectPending());
    EXPECT_EQ(window->Queue().Waiting(), 0u);
}

// The dialogs that stay beside the main window: Enter confirms nothing,
// Escape closes them as their close box does.
TEST(ModelessDialog, EnterDoesNothingAndEscapeClosesThroughTheCloseEvent) {
    struct Dialog : CModelessDialog {
        int closes = 0;
        void closeEvent(QCloseEvent* e) override {
            ++closes;
            CModelessDialog::closeEvent(e);
        }
    } dialog;
    dialog.show();
    for (const int key : {Qt::Key_Return, Qt::Key_Enter}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&dialog, &press);
        EXPECT_TRUE(dialog.isVisible()) << key;
        EXPECT_EQ(dialog.result(), 0) << key;
    }
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&dialog, &escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.closes, 1);
}

TEST(ChainQueue, InputsWaitWhileACallIsOnTheStackAndRunInOrderAfter) {
    CChainQueue queue;
    std::vector<int> order;
    queue.Run([&] {
        order.push_back(1);
        // A nested event loop delivers two posted inputs.
        QTimer::singleShot(0, [&] { queue.Run([&] { order.push_back(3); }); });
        QTimer::singleShot(0, [&] { queue.Run([&] { order.push_back(4); }); });
        QEventLoop loop;
        QTimer::singleShot(30, &loop, &QEventLoop::quit);
        loop.exec();
        EXPECT_TRUE(queue.Busy());
        EXPECT_EQ(queue.Waiting(), 2u);
        order.push_back(2);
    });
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_FALSE(queue.Busy());
}

TEST(UiBridge, LogRowsPastTheBoundBecomeOneRowOfTheirCount) {
    struct Receiver : IUiReceiver {
        std::vector<std::string> logs;
        void OnEngineLog(const std::string& t, int) override { logs.push_back(t); }
        void OnEngineSessionProgress(int, int) override {}
        void OnEngineSessionLost(int, int) override {}
        void OnEngineServerListDone() override {}
        void OnEngineAccountInfo() override {}
        void OnEngineServerNotice(int) override {}
        void OnEngineNoteArrived() override {}
        void OnEngineNotifier(const std::string&, int) override {}
        void OnEngineShowLogin() override {}
        void OnEngineCommandDone(std::uint32_t, int, int) override {}
    } receiver;
    QObject window;
    CUiBridge bridge;
    bridge.SetReceiver(&window, &receiver);
    // Posted from another thread while the window thread is busy.
    std::thread worker([&] {
        for (int i = 0; i < CUiBridge::kMaxWaitingLogs + 250; ++i)
            bridge.AddLog("row " + std::to_string(i), LOG_INFO);
    });
    worker.join();
    QApplication::processEvents();
    ASSERT_EQ(receiver.logs.size(), static_cast<size_t>(CUiBridge::kMaxWaitingLogs) + 1);
    EXPECT_EQ(receiver.logs.front(), "row 0");
    EXPECT_EQ(receiver.logs.back(), "로그가 너무 많아 250개를 생략했습니다.");
    // Reports after the window went are dropped.
    bridge.SetReceiver(nullptr, nullptr);
    bridge.AddLog("late", LOG_INFO);
    QApplication::processEvents();
    EXPECT_EQ(receiver.logs.size(), static_cast<size_t>(CUiBridge::kMaxWaitingLogs) + 1);
}

namespace {

int Distance(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// The window with the program's own pictures.
class MainWindowPicturesTest : public MainWindowTest {
protected:
    void SetUp() override {
        CResourceImages::SetFolder(QCoreApplication::applicationDirPath() + QStringLiteral("/res/images"));
        MainWindowTest::SetUp();
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        CResourceImages::SetFolder(QString());
    }
};

} // namespace

// The header's picture shows all around the animated globe (no square of
// another ground), and the animation rests while the window is hidden or
// minimised.
TEST_F(MainWindowPicturesTest, TheAnimationSitsOnTheHeaderAndRestsWhileTheWindowCannotBeSeen) {
    window->Initialise();
    window->show();
    CGifAnimStatic* animation = window->Animation();
    ASSERT_NE(animation, nullptr);
    ASSERT_TRUE(animation->IsAnimated());
    const QRect place = animation->geometry();
    const QImage header(CResourceImages::Path(QStringLiteral("JPG"), 210));
    const QImage filler(CResourceImages::Path(QStringLiteral("JPG"), 208));
    ASSERT_FALSE(header.isNull());
    ASSERT_FALSE(filler.isNull());
    for (int frame = 0; frame < 3; ++frame) {
        const int now = animation->CurrentFrame();
        test::Spin([&] { return animation->CurrentFrame() != now; }, 3000);
        const QImage shot = window->grab().toImage();
        if (frame == 0) {
            const QString shots = QCoreApplication::applicationDirPath() + QStringLiteral("/../ui-shots");
            QDir().mkpath(shots);
            shot.copy(0, 0, shot.width(), 80).save(shots + QStringLiteral("/main-header.png"));
        }
        // The corners of the square and its edges half-way: the globe never reaches them.
        for (const QPoint p : {place.topLeft(), place.topRight(), place.bottomLeft(), place.bottomRight(),
                               QPoint(place.left() + 1, place.center().y()), QPoint(place.center().x(), place.top() + 1)}) {
            const QColor ground = p.x() < header.width() ? header.pixelColor(p) : filler.pixelColor(0, p.y());
            EXPECT_LE(Distance(shot.pixelColor(p), ground), 6) << "frame " << frame << " at " << p.x() << "," << p.y();
        }
    }

    window->hide();
    EXPECT_TRUE(animation->IsPaused());
    EXPECT_EQ(animation->TimerInterval(), -1);
    window->show();
    EXPECT_FALSE(animation->IsPaused());
    window->showMinimized();
    EXPECT_TRUE(animation->IsPaused());
    window->showNormal();
    EXPECT_FALSE(animation->IsPaused());
    EXPECT_GT(animation->TimerInterval(), 0);
}

// The main window offscreen, on a real application core against the test
// service: layout, page selection, the tick without a tray, the login posted
// after the dialog closed, and a lost session that arrives while a box is
// open, handled only after the box closed.

#include "ui/main/MainWindow.h"

#include <QApplication>
#include <QDir>
#include <QDialog>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QHeaderView>
#include <QScrollBar>
#include <QThread>
#include <QSystemTrayIcon>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>

#include "controls/report/GifAnimStatic.h"
#include "controls/report/SkinStatusBar.h"
#include "controls/report/StatusPaneLayout.h"
#include "controls/skin/ResourceImages.h"
#include "controls/skin/SkinButton.h"
#include "engine/core/EngineTiming.h"
#include "engine/core/Globals.h"
#include "engine/store/AppDatabase.h"
#include "support/HeldDatabaseFile.h"
#include "support/qt/LiveCore.h"
#include "support/qt/QuietUiReceiver.h"
#include "ui/main/ChainQueue.h"
#include "ui/main/GuiQuestions.h"
#include "ui/main/LogList.h"
#include "ui/main/MainTexts.h"
#include "ui/main/ModelessDialog.h"

using namespace velodar;

namespace {

using test::ScriptedLogin;
using test::Spin;

// <build>/ui-shots/<name>.png, beside the other pictures of the windows.
QString ShotPath(const QString& name) {
    QDir dir(QCoreApplication::applicationDirPath());
    if (dir.dirName() == QLatin1String("bin") || dir.dirName() == QLatin1String("tests"))
        dir.cdUp();
    dir.mkpath(QStringLiteral("ui-shots"));
    return dir.filePath(QStringLiteral("ui-shots/") + name + QStringLiteral(".png"));
}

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
    std::unique_ptr<CMainDlg>& window = live.window;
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

namespace {

// A page that counts its refreshes and speed steps.
class CCountingPage : public CPage {
public:
    int refreshes = 0;
    int speedSteps = 0;
    void OnTick() override { ++refreshes; }
    void OnSpeedStep() override { ++speedSteps; }
};

} // namespace

// Hidden to the tray or minimised, the window's tick does its other work
// (the speed steps every page records) but leaves the visible page alone;
// shown again, the page catches up at once, and only when a tick was missed.
TEST_F(MainWindowTest, AWindowThatCannotBeSeenSkipsThePageRefreshAndCatchesUpWhenShown) {
    g_Timing.windowTickMs = 600000; // only the ticks the test gives
    window->Initialise();
    auto* page = new CCountingPage;
    window->SetPage(window->CurrentPage(), page);
    window->show();
    window->Tick();
    EXPECT_EQ(page->refreshes, 1);
    EXPECT_EQ(page->speedSteps, 1);

    struct Case {
        const char* how;
        std::function<void()> away;
        std::function<void()> back;
    };
    const Case cases[] = {
        {"hidden to the tray", [&] { window->hide(); }, [&] { window->show(); }},
        {"minimised", [&] { window->showMinimized(); }, [&] { window->showNormal(); }},
    };
    for (const Case& c : cases) {
        const int refreshes = page->refreshes;
        const int steps = page->speedSteps;
        c.away();
        ASSERT_FALSE(window->CanBeSeen()) << c.how;
        const int ticks = window->Ticks();
        window->Tick();
        window->Tick();
        EXPECT_EQ(window->Ticks(), ticks + 2) << c.how;
        EXPECT_EQ(page->refreshes, refreshes) << c.how;
        EXPECT_EQ(page->speedSteps, steps + 2) << c.how;
        c.back();
        ASSERT_TRUE(window->CanBeSeen()) << c.how;
        EXPECT_EQ(page->refreshes, refreshes + 1) << c.how << ": caught up at once";
        window->Tick();
        EXPECT_EQ(page->refreshes, refreshes + 2) << c.how;
        // Away and back without a tick between: nothing was missed.
        c.away();
        c.back();
        EXPECT_EQ(page->refreshes, refreshes + 2) << c.how;
    }
    // The status bar still follows the counters while the window is away.
    window->hide();
    g_nVisitors = 7;
    window->Tick();
    EXPECT_EQ(window->StatusBar()->GetPaneText(1).toStdString(), VisitorsPaneText(7));
    g_nVisitors = 0;
    window->show();
}

// "registry.db" held by another connection, as another process would: the
// start's read of AutoLogin waits off the window thread, which runs on
// meanwhile (busy cursor); the login dialog, or the automatic login, comes
// when the hold ends.
class MainWindowHeldTest : public MainWindowTest {
protected:
    void StartWhileHeld(std::uint32_t autoLogin) {
        g_AppDatabase.SetUserID("alice");
        g_AppDatabase.SetSavePassword(1);
        g_AppDatabase.SetUserPW("secret12");
        g_AppDatabase.SetAutoLogin(autoLogin);
        auto hold = std::make_unique<test::CHeldDatabaseFile>(live.Home() + "/registry.db");
        ASSERT_TRUE(hold->ok);
        window->Initialise();
        // A posted event's round trip, again and again, while the read waits.
        for (int i = 0; i < 5; ++i) {
            bool came = false;
            const auto posted = std::chrono::steady_clock::now();
            QTimer::singleShot(0, window.get(), [&] { came = true; });
            ASSERT_TRUE(Spin([&] { return came; }, 5000));
            EXPECT_LT(std::chrono::steady_clock::now() - posted, test::kHeldFileAtOnce);
            Spin([] { return false; }, 50);
        }
        EXPECT_EQ(dialogs.logins, 0);
        EXPECT_EQ(window->cursor().shape(), Qt::BusyCursor);
        hold.reset();
        if (autoLogin == 0)
            ASSERT_TRUE(Spin([&] { return dialogs.logins == 1; }));
        else
        {
            ASSERT_TRUE(Spin([&] { return service.List().IsOnline("alice"); }, 15000));
            EXPECT_EQ(dialogs.logins, 0);
        }
        EXPECT_NE(window->cursor().shape(), Qt::BusyCursor);
    }
};

TEST_F(MainWindowHeldTest, TheStartsLoginDialogWaitsForAHeldRegistryWhileTheWindowRunsOn) { StartWhileHeld(0); }

TEST_F(MainWindowHeldTest, TheStartsAutomaticLoginWaitsForAHeldRegistryWhileTheWindowRunsOn) { StartWhileHeld(1); }

TEST_F(MainWindowTest, WithoutATrayTheWindowStartsTicksAndAsksForTheLogin) {
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable()) << "the offscreen platform has no tray";
    window->Initialise();
    ASSERT_TRUE(Spin([&] { return dialogs.logins == 1 && window->Ticks() >= 3; }));
    // Cancelled: nothing runs, the status says so, the tip says offline.
    EXPECT_FALSE(g_bLoggedIn.load());
    EXPECT_EQ(window->StatusBar()->GetPaneText(0).toStdString(), *ConnectionStateText(0));
    EXPECT_EQ(window->Tray()->toolTip(), QStringLiteral("VELODAR - 오프라인"));
    // The close box, without a tray, minimises the window (hidden, nothing
    // could bring it back); nothing ends and nothing is asked.
    bool asked = false;
    QTimer::singleShot(50, [&asked] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            asked = true;
            box->button(QMessageBox::No)->click();
        }
    });
    window->close();
    EXPECT_TRUE(Spin([&] { return window->isMinimized(); }));
    Spin([] { return false; }, 200);
    EXPECT_FALSE(asked);
    EXPECT_FALSE(window->isHidden());
    EXPECT_EQ(endedWith, -100);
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

// A right click on the header band offers the about box and nothing else;
// below the band (the pages, the log) it opens no menu of the window's.
// Where no tray icon can be shown (as here, offscreen) the tray menu's exit
// comes after the about box, since the close box only minimises.
TEST_F(MainWindowTest, TheHeaderBandsMenuOffersOnlyTheAboutBox) {
    window->Initialise();
    window->show();
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    struct Click {
        QPoint at;
        QStringList expected;
    };
    const Click clicks[] = {
            {{40, 40}, {QStringLiteral("벨로다 정보(&A)..."), QStringLiteral("프로그램 종료(&X)")}}, {{40, 300}, {}}};
    for (const Click& click : clicks) {
        QStringList seen;
        bool opened = false;
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            opened = true;
            for (QAction* action : menu->actions())
                if (!action->isSeparator())
                    seen << action->text();
            menu->close();
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, click.at, window->mapToGlobal(click.at));
        QApplication::sendEvent(window.get(), &event);
        QApplication::processEvents();
        EXPECT_EQ(opened, !click.expected.isEmpty()) << click.at.y();
        EXPECT_EQ(seen, click.expected) << click.at.y();
    }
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
    struct Receiver : test::CQuietUiReceiver {
        std::vector<std::string> logs;
        void OnEngineLog(const std::string& t, int) override { logs.push_back(t); }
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

// What is wrong with the main window at its present size: two pieces of the
// header on top of each other, or a fixed text of the status bar's first
// pane that does not fit it. Empty when nothing.
std::string Faults(CMainDlg& window) {
    std::vector<std::pair<std::string, QRect>> header;
    for (int i = 0; i < CMainLayout::kButtons; ++i)
        header.push_back({"button " + std::to_string(i), window.Button(i)->geometry()});
    for (auto* animation : window.findChildren<CGifAnimStatic*>())
        header.push_back({"animation", animation->geometry()});
    std::string faults;
    for (std::size_t a = 0; a < header.size(); ++a)
        for (std::size_t b = a + 1; b < header.size(); ++b)
            if (header[a].second.intersects(header[b].second))
                faults += header[a].first + " covers " + header[b].first + "; ";
    CSkinStatusBar* bar = window.StatusBar();
    const int room = bar->GetItemRect(0).width() - 2 * CStatusPaneLayout::kPadding;
    for (int state : {0, 2}) {
        const QString text = QString::fromStdString(ConnectionStateText(state).value_or(""));
        if (bar->fontMetrics().horizontalAdvance(text) > room)
            faults += "pane 0 cuts state " + std::to_string(state) + "; ";
    }
    return faults;
}

} // namespace

// The window cannot be made so small that the header's pieces overlap or
// the status bar's first pane cuts its texts, and that smallest size is
// the first one where nothing does; the default size is above it.
TEST_F(MainWindowTest, AtItsSmallestSizeNothingOverlapsOrIsCut) {
    window->Initialise();
    window->show();
    const QSize smallest = window->minimumSize();
    EXPECT_LE(smallest.width(), 800);
    EXPECT_LE(smallest.height(), 600);
    window->resize(300, 200);
    QApplication::processEvents();
    ASSERT_EQ(window->size(), smallest);
    EXPECT_EQ(Faults(*window), "");
    for (int i = 0; i < CPageSelector::kPages; ++i)
        EXPECT_EQ(window->Page(i)->geometry(), QRect(0, 74, smallest.width(), smallest.height() - 172)) << i;
    window->grab().save(ShotPath(QStringLiteral("main-window-smallest")));
    // One pixel narrower, something would give.
    window->setMinimumSize(0, 0);
    window->resize(smallest.width() - 1, smallest.height());
    QApplication::processEvents();
    EXPECT_NE(Faults(*window), "");
}

TEST_F(MainWindowTest, TheLogsColumnsFitItsWidthSoNoSidewaysBarTakesARow) {
    window->Initialise();
    window->show();
    QApplication::processEvents();
    CLogList& log = *window->Log();
    for (int i = 0; i < 10; ++i) // more rows than show: a vertical bar comes
        log.AddLog(std::string(300, 'x'), 2);
    for (const QSize size : {QSize(800, 600), QSize(1024, 768)}) {
        window->resize(size);
        for (int i = 0; i < 10; ++i) {
            QApplication::processEvents();
            QThread::msleep(5);
        }
        int columns = 0;
        for (int c = 0; c < 3; ++c)
            columns += log.columnWidth(c);
        EXPECT_LE(columns, log.viewport()->width()) << size.width() << " mode " << int(log.header()->sectionResizeMode(2)) << " stretch " << log.header()->stretchSectionCount();
        EXPECT_FALSE(log.horizontalScrollBar()->isVisible()) << size.width();
        EXPECT_GE(log.columnWidth(0), log.fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00 00:00:00")));
    }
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

// The exit asked for again while its question is up (the tray menu's item
// a second time) brings that question forward and opens no second one; No
// leaves the program running.
TEST_F(MainWindowTest, OneExitQuestionAtATime) {
    window->Initialise();
    window->show();
    const auto questions = [] {
        int open = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w);
                box && box->isVisible() && box->text() == QStringLiteral("종료하시겠습니까?"))
                ++open;
        return open;
    };
    int seenAgain = -1, seenAfterThird = -1, seenByPerson = -1;
    QTimer::singleShot(0, [&] {
        // Inside the first question's loop: asked twice more, then the
        // person answers No to whatever is up.
        QTimer::singleShot(0, [&] {
            seenByPerson = questions();
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                    box->button(QMessageBox::No)->click();
        });
        window->Exit(true);
        seenAgain = questions();
        window->Exit(true);
        seenAfterThird = questions();
    });
    window->Exit(true);
    EXPECT_EQ(seenAgain, 1);
    EXPECT_EQ(seenAfterThird, 1);
    EXPECT_EQ(seenByPerson, 1);
    EXPECT_EQ(questions(), 0);
    EXPECT_EQ(endedWith, -100) << "No ended the program";
}

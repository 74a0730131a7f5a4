// The splash with the reachability probe against the test service's echo on
// 127.0.0.1: it ends on an answer and without one, the window thread runs on
// all the while, and nothing but the probe closes it.

#include "LoginFixture.h"

#include "controls/skin/ResourceImages.h"
#include "engine/core/EngineTiming.h"
#include "service/ProbeEcho.h"
#include "ui/login/SplashDlg.h"
#include "ui/login/SplashProbe.h"
#include "support/FreePorts.h"
#include "support/HeldDatabaseFile.h"
#include "support/qt/BoxReader.h"
#include "ui/settings/HeldFileSteps.h"
#include "ui/settings/SettingsTexts.h"

#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace velodar {
namespace {

using test::FreeUdpPort;
using test::ProcessEvents;
using test::SendKey;

class SplashDlg : public test::LoginFixture {
protected:
    void SetUp() override {
        LoginFixture::SetUp();
        savedRounds = g_Timing.probeRounds;
        savedTries = g_Timing.probeReceiveTries;
        savedWait = g_Timing.probeWaitMs;
        // An unanswered probe gives up after a few rounds, not seconds.
        g_Timing.probeRounds = 3;
        g_Timing.probeReceiveTries = 5;
        g_Timing.probeWaitMs = 10;
        probedPort = FreeUdpPort();
        ASSERT_NE(probedPort, 0);
        SetDword("AUTOPORT", 0);
        SetDword("LISTENPORT", probedPort);
        g_bUdpReachable = false;
        g_nUdpResponseTime = -2;
    }
    void TearDown() override {
        g_Timing.probeRounds = savedRounds;
        g_Timing.probeReceiveTries = savedTries;
        g_Timing.probeWaitMs = savedWait;
        LoginFixture::TearDown();
    }

    // Runs the splash to its end with a second timer ticking beside it;
    // gives exec()'s result and the ticks seen while it ran.
    int RunSplash(CSplashDlg& dlg, int* ticks, const std::function<void()>& whileUp = {}) {
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] { ++*ticks; });
        tick.start(10);
        if (whileUp)
            QTimer::singleShot(0, &dlg, whileUp);
        // A bound for a failing test: a splash that never ends fails here.
        QTimer bound;
        bound.setSingleShot(true);
        QObject::connect(&bound, &QTimer::timeout, [&] { ADD_FAILURE() << "the splash did not end"; dlg.done(-7); });
        bound.start(20000);
        return dlg.exec();
    }

    int savedRounds = 0;
    int savedTries = 0;
    int savedWait = 0;
    uint16_t probedPort = 0;
};

TEST(SplashProbe, ThePortFollowsTheSettings) {
    const struct {
        uint32_t autoPort;
        uint32_t listenPort;
        uint16_t probed;
    } cases[] = {
        {1, 5000, 7296}, {1, 0, 7296}, {7, 5000, 7296}, {0, 5000, 5000},
        {0, 65535, 65535}, {0, 0, 0}, {0, 65536, 0}, {0, 0xFFFFFFFF, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.autoPort << " " << c.listenPort);
        EXPECT_EQ(CSplashProbe::ChoosePort(c.autoPort, c.listenPort), c.probed);
    }
}

TEST_F(SplashDlg, EndsOnTheEchoesAnswerAndSetsTheResults) {
    testservice::ProbeEcho echo;
    ASSERT_TRUE(echo.Start());
    // The answer comes while the probe still waits, late enough for the
    // window thread to be seen running meanwhile: the splash ends at the
    // probe's end, not at a poll after it.
    echo.SetDelayMs(40);
    CSplashDlg dlg("127.0.0.1", echo.Port());
    int ticks = 0;
    EXPECT_EQ(RunSplash(dlg, &ticks), 1);
    EXPECT_GT(ticks, 0); // the window thread never waited on the probe
    EXPECT_TRUE(dlg.Probe().Answered());
    EXPECT_TRUE(g_bUdpReachable.load());
    EXPECT_GE(g_nUdpResponseTime.load(), 0);
    EXPECT_EQ(g_nUdpResponseTime.load(), dlg.Probe().ResponseMs());
    EXPECT_FALSE(dlg.PollTimerActive());
    const auto probes = echo.Probes();
    ASSERT_FALSE(probes.empty());
    EXPECT_EQ(probes.front().probedPort, probedPort); // LISTENPORT, AUTOPORT off
}

TEST_F(SplashDlg, EndsWhenNothingAnswers) {
    testservice::ProbeEcho echo;
    ASSERT_TRUE(echo.Start());
    echo.SetSilent(true);
    g_bUdpReachable = true;
    CSplashDlg dlg("127.0.0.1", echo.Port());
    int ticks = 0;
    EXPECT_EQ(RunSplash(dlg, &ticks), 1);
    EXPECT_GT(ticks, 0);
    EXPECT_FALSE(dlg.Probe().Answered());
    EXPECT_FALSE(g_bUdpReachable.load());
    EXPECT_EQ(g_nUdpResponseTime.load(), -1);
    EXPECT_FALSE(echo.Probes().empty());
}

TEST_F(SplashDlg, EndsUnansweredWhenTheListenPortIsNoPort) {
    testservice::ProbeEcho echo;
    ASSERT_TRUE(echo.Start());
    SetDword("LISTENPORT", 0);
    CSplashDlg dlg("127.0.0.1", echo.Port());
    int ticks = 0;
    EXPECT_EQ(RunSplash(dlg, &ticks), 1);
    EXPECT_FALSE(g_bUdpReachable.load());
    EXPECT_EQ(g_nUdpResponseTime.load(), -1);
    EXPECT_TRUE(echo.Probes().empty());
}

// The probe's end closes the splash without waiting for the next poll: with
// a poll that would come only long after the test's bound, each way the
// probe can end still ends the splash with its results set.
TEST_F(SplashDlg, TheProbesEndClosesItWithoutWaitingForThePoll) {
    struct Case {
        const char* how;
        bool silent;
        bool noPort;
        bool reachable;
    };
    const Case cases[] = {
        {"answered", false, false, true},
        {"unanswered", true, false, false},
        {"no port to probe", false, true, false},
    };
    for (const Case& c : cases) {
        testservice::ProbeEcho echo;
        ASSERT_TRUE(echo.Start());
        echo.SetSilent(c.silent);
        SetDword("LISTENPORT", c.noPort ? 0 : probedPort);
        g_bUdpReachable = !c.reachable;
        CSplashDlg dlg("127.0.0.1", echo.Port());
        dlg.PollTimer().setInterval(600000);
        int ticks = 0;
        EXPECT_EQ(RunSplash(dlg, &ticks), 1) << c.how;
        EXPECT_TRUE(dlg.Probe().Finished()) << c.how;
        EXPECT_EQ(g_bUdpReachable.load(), c.reachable) << c.how;
        EXPECT_FALSE(dlg.PollTimerActive()) << c.how;
    }
}

TEST_F(SplashDlg, OnlyTheProbeClosesIt) {
    testservice::ProbeEcho echo;
    ASSERT_TRUE(echo.Start());
    echo.SetSilent(true);
    // Long enough to try every key while it is up; the echo answers after.
    g_Timing.probeRounds = 400;
    CSplashDlg dlg("127.0.0.1", echo.Port());
    int ticks = 0;
    bool stayedUp = false;
    const int result = RunSplash(dlg, &ticks, [&] {
        for (int key : {int(Qt::Key_Escape), int(Qt::Key_Return), int(Qt::Key_Enter)})
            SendKey(&dlg, key);
        const bool closed = dlg.close();
        dlg.reject();
        dlg.accept();
        ProcessEvents(20);
        stayedUp = !closed && dlg.isVisible() && dlg.PollTimerActive();
        echo.SetSilent(false);
    });
    EXPECT_TRUE(stayedUp);
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(g_bUdpReachable.load());
}

TEST_F(SplashDlg, IsSizedToItsPictureAndFramed) {
    QImage picture(123, 45, QImage::Format_RGB32);
    picture.fill(QColor(10, 200, 30));
    ASSERT_TRUE(picture.save(QString::fromStdString((*pictures / "jpg403.png").string()), "PNG"));
    {
        CSplashDlg dlg("127.0.0.1", 9);
        EXPECT_EQ(dlg.size(), QSize(123, 45));
        EXPECT_TRUE(dlg.windowFlags() & Qt::FramelessWindowHint);
        QImage shown(dlg.size(), QImage::Format_RGB32);
        dlg.render(&shown);
        EXPECT_EQ(shown.pixelColor(60, 20), QColor(10, 200, 30));
    }
    std::filesystem::remove(*pictures / "jpg403.png");
    CSplashDlg missing("127.0.0.1", 9);
    EXPECT_TRUE(missing.Picture().IsNull());
    EXPECT_EQ(missing.size(), QSize(CSplashDlg::kFallbackWidth, CSplashDlg::kFallbackHeight));
}

// "registry.db" held by another connection, as another process would: the
// splash comes and its window thread runs while the port waits; the probe
// starts on the stored port when the hold ends.
TEST_F(SplashDlg, ThePortWaitsOffTheWindowThreadWhileTheRegistryIsHeld) {
    testservice::ProbeEcho echo;
    ASSERT_TRUE(echo.Start());
    auto hold = std::make_unique<test::CHeldDatabaseFile>(home->Str() + "/registry.db");
    ASSERT_TRUE(hold->ok);
    CSplashDlg dlg("127.0.0.1", echo.Port());
    int ticks = 0;
    int ticksWhileHeld = -1;
    bool startedWhileHeld = true;
    const int result = RunSplash(dlg, &ticks, [&] {
        test::ProcessEvents(400);
        ticksWhileHeld = ticks;
        startedWhileHeld = dlg.Probe().Started();
        hold.reset();
    });
    EXPECT_EQ(result, 1);
    EXPECT_GT(ticksWhileHeld, 5); // the window thread ran on meanwhile
    EXPECT_FALSE(startedWhileHeld);
    EXPECT_TRUE(dlg.Probe().Answered());
    const auto probes = echo.Probes();
    ASSERT_FALSE(probes.empty());
    EXPECT_EQ(probes.front().probedPort, probedPort);
}

// Held past the wait: the box says the port could not be read, and once it
// is answered the start goes on unprobed (nothing is sent).
TEST_F(SplashDlg, APortHeldPastTheWaitIsSaidAndTheStartGoesOnUnprobed) {
    testservice::ProbeEcho echo;
    ASSERT_TRUE(echo.Start());
    g_bUdpReachable = true;
    auto hold = std::make_unique<test::CHeldDatabaseFile>(home->Str() + "/registry.db");
    ASSERT_TRUE(hold->ok);
    QObject context;
    CHeldFileSteps runner(&context);
    test::CShortBoundSteps shortSteps(runner);
    CSplashDlg dlg("127.0.0.1", echo.Port(), nullptr, nullptr, &shortSteps);
    test::BoxReader boxes;
    int ticks = 0;
    EXPECT_EQ(RunSplash(dlg, &ticks), 1);
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen.front().text, QString::fromUtf8(kRegistryHeldProbePortText));
    EXPECT_FALSE(g_bUdpReachable.load());
    EXPECT_EQ(g_nUdpResponseTime.load(), -1);
    EXPECT_TRUE(echo.Probes().empty());
}

TEST_F(SplashDlg, APortHeldPastTheWaitIsNoPort) {
    auto hold = std::make_unique<test::CHeldDatabaseFile>(home->Str() + "/registry.db");
    ASSERT_TRUE(hold->ok);
    QObject context;
    CHeldFileSteps runner(&context);
    test::CShortBoundSteps shortSteps(runner);
    std::optional<std::pair<bool, uint16_t>> read;
    CSplashProbe::ReadPort(shortSteps, [&](bool ok, uint16_t port) { read.emplace(ok, port); });
    ASSERT_TRUE(test::Pump([&] { return read.has_value(); }));
    EXPECT_FALSE(read->first);
    EXPECT_EQ(read->second, 0);
    // Let go, the same read gives the stored port.
    hold.reset();
    read.reset();
    CSplashProbe::ReadPort(shortSteps, [&](bool ok, uint16_t port) { read.emplace(ok, port); });
    ASSERT_TRUE(test::Pump([&] { return read.has_value(); }));
    EXPECT_TRUE(read->first);
    EXPECT_EQ(read->second, probedPort);
}

} // namespace
} // namespace velodar

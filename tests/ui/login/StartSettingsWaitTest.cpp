// The start's reads of "registry.db" while another connection holds it with
// an exclusive transaction, as another process would: a free file reads at
// once with no window; a held one shows the waiting window at once while
// the window thread runs on, and the read ends when the hold does, when the
// bound passed or when the person closed the window.

#include "LoginFixture.h"

#include "engine/registry/RegistryRoutines.h"
#include "support/HeldDatabaseFile.h"
#include "ui/login/LoginTexts.h"
#include "ui/login/LoginWaitDlg.h"
#include "ui/login/StartSettingsWait.h"

#include <QLabel>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

namespace velodar {
namespace {

using namespace std::chrono;

class StartSettingsWaitTest : public test::LoginFixture {
protected:
    void SetUp() override {
        test::LoginFixture::SetUp();
        RegSetDWORD(HKEY_LOCAL_MACHINE, kAppKey, "ListServerPort", 4242);
    }
    // The read the start makes, reporting through what it captured.
    std::function<void()> ReadPort() {
        return [this] {
            ++reads;
            std::uint32_t value = 0;
            port = RegGetDWORD(HKEY_LOCAL_MACHINE, kAppKey, "ListServerPort", &value) == 1 ? value : 0;
        };
    }
    // What the window thread saw while Read() ran: ticks of a timer and
    // whether (and when) the waiting window was up with its text.
    struct CSeen {
        int ticks = 0;
        bool window = false;
        QString text;
        steady_clock::duration after{};
    };
    std::unique_ptr<QTimer> Watch(CStartSettingsWait& wait, CSeen& seen, steady_clock::time_point start,
                                  const std::function<void(CLoginWaitDlg*)>& onWindow = {}) {
        auto timer = std::make_unique<QTimer>();
        QObject::connect(timer.get(), &QTimer::timeout, [&wait, &seen, start, onWindow] {
            ++seen.ticks;
            CLoginWaitDlg* window = wait.Window();
            if (!window || !window->isVisible() || seen.window)
                return;
            seen.window = true;
            seen.text = window->TextLabel()->text();
            seen.after = steady_clock::now() - start;
            if (onWindow)
                onWindow(window);
        });
        timer->start(10);
        return timer;
    }

    std::atomic<int> reads{0};
    std::atomic<std::uint32_t> port{0};
};

TEST_F(StartSettingsWaitTest, AFreeFileReadsAtOnceWithoutAWindow) {
    CStartSettingsWait wait;
    CSeen seen;
    const auto timer = Watch(wait, seen, steady_clock::now());
    EXPECT_TRUE(wait.Read(ReadPort()));
    EXPECT_EQ(port, 4242u);
    EXPECT_EQ(reads, 1);
    EXPECT_FALSE(seen.window);
    EXPECT_EQ(wait.Window(), nullptr);
}

TEST_F(StartSettingsWaitTest, AHeldFileShowsTheWaitAtOnceAndReadsWhenLetGo) {
    auto hold = std::make_unique<test::CHeldDatabaseFile>(home->Str() + "/registry.db");
    ASSERT_TRUE(hold->ok);
    CStartSettingsWait wait;
    CSeen seen;
    const auto start = steady_clock::now();
    // The hold ends once the window was seen, as another process lets go.
    const auto timer = Watch(wait, seen, start, [&hold](CLoginWaitDlg*) {
        QTimer::singleShot(300, [&hold] { hold.reset(); });
    });
    EXPECT_TRUE(wait.Read(ReadPort()));
    EXPECT_EQ(port, 4242u) << "the value was taken for a default while the file was held";
    EXPECT_TRUE(seen.window) << "no window while the start waited";
    EXPECT_LT(seen.after, milliseconds(3000)) << "the window came late";
    EXPECT_EQ(seen.text, QString::fromUtf8(kStartRegistryWaitText));
    EXPECT_GT(seen.ticks, 3) << "the window thread did not run while the start waited";
    EXPECT_EQ(wait.Window(), nullptr) << "the window stayed after the read";
}

TEST_F(StartSettingsWaitTest, AHoldPastTheBoundOrAClosedWindowEndsTheWait) {
    test::CHeldDatabaseFile hold(home->Str() + "/registry.db");
    ASSERT_TRUE(hold.ok);
    {
        SCOPED_TRACE("the bound");
        CStartSettingsWait wait;
        CSeen seen;
        const auto start = steady_clock::now();
        const auto timer = Watch(wait, seen, start);
        EXPECT_FALSE(wait.Read(ReadPort(), 600));
        EXPECT_GE(steady_clock::now() - start, milliseconds(600)) << "gave up before the bound";
        EXPECT_TRUE(seen.window);
        EXPECT_EQ(wait.Window(), nullptr) << "the window stayed after the bound";
    }
    {
        SCOPED_TRACE("the close box");
        CStartSettingsWait wait;
        CSeen seen;
        const auto start = steady_clock::now();
        const auto timer = Watch(wait, seen, start, [](CLoginWaitDlg* window) {
            QTimer::singleShot(100, window, [window] { window->close(); });
        });
        EXPECT_FALSE(wait.Read(ReadPort(), 60000));
        EXPECT_LT(steady_clock::now() - start, seconds(10)) << "the close did not end the wait";
        EXPECT_TRUE(seen.window);
        EXPECT_EQ(wait.Window(), nullptr);
    }
}

} // namespace
} // namespace velodar

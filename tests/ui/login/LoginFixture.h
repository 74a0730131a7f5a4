#pragma once
// The dialogs' tests: one QApplication on the offscreen platform for the
// whole program; per test a fresh program folder (VELODAR_HOME) with its own
// registry file and an empty "velodar.dat", a short private
// XDG_RUNTIME_DIR, the pictures from a folder of the test's own, and message
// boxes recorded instead of shown.

#include "engine/store/AppDatabase.h"
#include "support/TempDir.h"
#include "ui/settings/DatabaseSteps.h"

#include <QEvent>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "support/qt/PumpEvents.h"

class QWidget;

namespace velodar::test {

class LoginFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The settings as stored.
    static uint32_t Dword(const char* name);
    static std::string StoredUserId();
    static std::string StoredPassword(); // "" when none can be read
    static void SetDword(const char* name, uint32_t value);

    std::unique_ptr<TempDir> home;
    std::string runtimeDir;
    std::unique_ptr<TempDir> pictures;
    QStringList messages; // every message box the dialogs showed
};

// A key pressed and released on the widget (as if it had the focus).
void SendKey(QWidget* w, int key);
// Runs the window thread's events for a moment.
void ProcessEvents(int ms = 20);
// A window's runner with a short bound in place of the registry's wait, so
// a hold that outlasts it ends soon.
class CShortBoundSteps : public IDatabaseSteps {
public:
    explicit CShortBoundSteps(IDatabaseSteps& runner, int boundMs = 300) : m_runner(runner), m_boundMs(boundMs) {}
    void Run(std::function<void()> step, int, std::function<void(bool ok)> done) override {
        m_runner.Run(std::move(step), m_boundMs, std::move(done));
    }

private:
    IDatabaseSteps& m_runner;
    int m_boundMs;
};

} // namespace velodar::test

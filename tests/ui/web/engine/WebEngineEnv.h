#pragma once

#include <gtest/gtest.h>

#include <sys/types.h>

#include <functional>

#include "support/HttpTestServer.h"
#include "support/TempDir.h"
#include "support/qt/PumpEvents.h"

class QApplication;

namespace velodar::test {

class WebEngineEnv : public ::testing::Environment {
public:
    static WebEngineEnv& Get();
    void SetUp() override;
    void TearDown() override;

    // The service's web host for every case of the program.
    HttpTestServer server;

private:
    TempDir m_dir;
    pid_t m_xvfb = -1;
    QApplication* m_app = nullptr;
};

// Runs the event loop for ms.
void Settle(int ms);

} // namespace velodar::test

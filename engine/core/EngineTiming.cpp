#include "engine/core/EngineTiming.h"

namespace velodar {

CEngineTiming g_Timing;

void CEngineTiming::Reset() {
    listConnectTimeoutMs = 12000;
    cashConnectTimeoutMs = 6000;
    sessionPollMs = 10;
    reconnectDelayMs = 100;
    socketStallTimeoutMs = 10000;
    probeRounds = 10;
    probeReceiveTries = 50;
    probeWaitMs = 10;
    patcherParentWaitMs = 3000;
    downloadConnectTimeoutMs = 15000;
    downloadStallTimeoutMs = 30000;
    cashKeepAliveMs = 30000;
    authConnectTimeoutMs = 10000;
    authReplyTimeoutMs = 10000;
    listKeepAliveMs = 31000;
    listIdleSleepMs = 1;
    reconnectTimerMs = 40000;
    resetPauseMs = 100;
    logoutFlushMs = 1000;
    windowTickMs = 1100;
}

} // namespace velodar

/*
 * Defines the one global timing set and puts every field back to the value its declaration starts
 * with, so a test that shortened a time-out leaves nothing changed for the next case.
 */
#include "engine/core/EngineTiming.h"

namespace velodar {

CEngineTiming g_Timing;

// Each line is a separate atomic store, so an engine thread reading meanwhile may see some fields
// already reset and others not yet.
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
    patcherLockWaitMs = 120000;
    patcherCompleteShowMs = 1000;
    downloadConnectTimeoutMs = 15000;
    downloadStallTimeoutMs = 30000;
    updateIniDeadlineMs = 30000;
    cashKeepAliveMs = 30000;
    authConnectTimeoutMs = 10000;
    authReplyTimeoutMs = 10000;
    listKeepAliveMs = 31000;
    listIdleSleepMs = 1;
    reconnectTimerMs = 40000;
    resetPauseMs = 100;
    logoutFlushMs = 1000;
    windowTickMs = 1100;
    databaseStepBoundMs = 15000;
    workerDatabaseWaitMs = 5000;
    loginAnswerTimeoutMs = 30000;
    searchStepMs = 5;
    searchLateSteps = 1000;
    searchLateStepMs = 1;
    responderPollMs = 10;
    responderRebuildSec = 7201;
    transferConnectPauseMs = 800;
    transferConnectTimeoutMs = 5000;
    transferBalancePauseMs = 900;
    transferIoTimeoutMs = 300000;
    browseConnectTimeoutMs = 5000;
    // Unlike the millisecond fields around them, these two and responderRebuildSec count seconds.
    browseSocketTimeoutSec = 300;
    browseIdleSec = 300;
    browseLoopSleepMs = 1;
    peerAcceptPollMs = 500;
    peerIdleTimeoutMs = 300000;
    peerCashAnswerMs = 20000;
    peerByePauseMs = 50;
    peerSendStallMs = 60000;
}

} // namespace velodar

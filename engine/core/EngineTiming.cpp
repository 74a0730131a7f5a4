#include "engine/core/EngineTiming.h"

namespace velodar {

CEngineTiming g_Timing;

void CEngineTiming::Reset() {
    listConnectTimeoutMs = 12000;
    cashConnectTimeoutMs = 6000;
    sessionPollMs = 10;
    reconnectDelayMs = 100;
}

} // namespace velodar

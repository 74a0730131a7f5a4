#pragma once
// The start-up reachability probe as the splash runs it, apart from the
// widget: which port to probe, the start, and a poll that never waits. When
// the probe has ended the poll stores its result in g_bUdpReachable and
// g_nUdpResponseTime, which the login record carries.
//
// Window thread; the probe itself runs on its own thread (CUdpProbe).

#include "engine/udp/UdpProbe.h"
#include "ui/settings/DatabaseSteps.h"

#include <cstdint>
#include <functional>
#include <string>

namespace velodar {

class IUserQuestions;

class CSplashProbe {
public:
    // The port to probe: kSplashAutoProbePort while AUTOPORT is on, else
    // LISTENPORT; 0 when LISTENPORT is no port (0 or above 65535), which
    // the login's own port check refuses later anyway.
    static uint16_t ChoosePort(uint32_t autoPort, uint32_t listenPort);
    // The same from the settings (the caller's thread waits for a held
    // registry).
    static uint16_t PortFromSettings();
    // The same through the steps (the window's runner): `read` gets it when
    // the settings came, ok false (and port 0) when another process held
    // "registry.db" for longer than the registry's wait.
    static void ReadPort(IDatabaseSteps& steps, std::function<void(bool ok, uint16_t port)> read);

    CSplashProbe() = default;
    ~CSplashProbe() = default;

    // Starts probing `port`, answered by the list host's echo at
    // serverHost:serverPort. Port 0 starts nothing: the next poll ends the
    // probe unanswered. `ended` is called once a poll would end it: from
    // the probe's thread, or at once for port 0 (CUdpProbe::Start).
    void Start(uint16_t port, const std::string& serverHost, uint16_t serverPort,
               IUserQuestions* questions = nullptr, std::function<void()> ended = {});
    // Never waits. True once the probe has ended; the results are then set.
    bool Poll();

    bool Started() const { return m_started; }
    bool Finished() const { return m_finished; }
    bool Answered() const { return m_answered; }
    int ResponseMs() const { return m_responseMs; }
    uint16_t Port() const { return m_port; }

private:
    CUdpProbe m_probe;
    uint16_t m_port = 0;
    bool m_started = false;
    bool m_running = false;
    bool m_finished = false;
    bool m_answered = false;
    int m_responseMs = -1;
};

} // namespace velodar

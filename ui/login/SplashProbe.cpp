/*
 * Chooses the probe port from the settings, starts the UDP probe and polls it without waiting.
 * After Start, the first Poll that finds the probe ended publishes the answer to the globals,
 * closes the probe and from then on returns true.
 */
#include "ui/login/SplashProbe.h"

#include "engine/store/AppDatabase.h"
#include "ui/login/LoginTexts.h"

#include <memory>

namespace velodar {

uint16_t CSplashProbe::ChoosePort(uint32_t autoPort, uint32_t listenPort) {
    if (autoPort != 0)
        return kSplashAutoProbePort;
    // For example, LISTENPORT 70000 gives 0, as does 0; 8080 gives 8080.
    if (listenPort == 0 || listenPort > 0xFFFF)
        return 0;
    return static_cast<uint16_t>(listenPort);
}

uint16_t CSplashProbe::PortFromSettings() {
    uint32_t autoPort = 0;
    uint32_t listenPort = 0;
    g_AppDatabase.GetAUTOPORT(&autoPort);
    g_AppDatabase.GetLISTENPORT(&listenPort);
    return ChoosePort(autoPort, listenPort);
}

void CSplashProbe::ReadPort(IDatabaseSteps& steps, std::function<void(bool ok, uint16_t port)> read) {
    // The port sits in a shared cell because the step may run elsewhere and the end reads it
    // later; ok false reports 0 whatever was written.
    auto port = std::make_shared<uint16_t>(0);
    steps.Run([port] { *port = PortFromSettings(); }, kRegistryStepBoundMs,
              [port, read = std::move(read)](bool ok) {
                  if (read)
                      read(ok, ok ? *port : 0);
              });
}

void CSplashProbe::Start(uint16_t port, const std::string& serverHost, uint16_t serverPort,
                         IUserQuestions* questions, std::function<void()> ended) {
    if (m_started)
        return;
    m_started = true;
    m_port = port;
    // Port 0 still counts as started, so the next Poll finishes it unanswered.
    if (port == 0) {
        if (ended)
            ended();
        return;
    }
    m_probe.SetPort(port, questions);
    m_probe.SetServer(serverHost, serverPort);
    m_probe.Start(std::move(ended));
    m_running = true;
}

bool CSplashProbe::Poll() {
    if (m_finished)
        return true;
    if (!m_started)
        return false;
    // A non-zero WaitResult(0) leaves the probe running and the poll false.
    if (m_running && m_probe.WaitResult(0) != 0)
        return false;
    int answered = 0;
    int responseMs = -1;
    if (m_running && m_probe.GetResult(&answered, &responseMs) == 0 && answered) {
        m_answered = true;
        m_responseMs = responseMs;
    }
    m_running = false;
    m_finished = true;
    g_bUdpReachable = m_answered;
    g_nUdpResponseTime = m_answered ? m_responseMs : -1;
    // The port goes back, so the own servers can bind it at the login.
    m_probe.Close();
    return true;
}

} // namespace velodar

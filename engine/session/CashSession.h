#pragma once
// The session with the cash (payment) server: the login with the user's
// credentials, the point checks and payments that serving sessions ask for,
// the balance, and a keep-alive after 30 quiet seconds
// (g_Timing.cashKeepAliveMs). Connecting, the fallback to the list server's
// address and the single silent reconnect while logged in are the base's.
//
// Reports through the event sink: OnSessionProgress(4, 0) when the login is
// accepted (not again after the silent reconnect), (5, 0) when neither
// address answers (not during the reconnect), and OnSessionLost(cause, 1)
// when the session ends without being stopped. Answers to point checks and
// payments go to the waiter entered under the ticket in g_PointInfoWaits or
// g_PaymentWaits; balances go to g_PointAccount.
//
// Threads: the requests only queue a packet and may be called from any
// thread (0, or -1 when it could not be queued); a point check or payment
// that finds the send ring full waits up to kRingWaitMs for the session
// thread to make room. SetServer, SetFallbackHost,
// StartThread and StopThread from the controlling thread. The handlers run on
// the session thread.

#include <chrono>
#include <cstdint>
#include <string>

#include "engine/net/ServerSession.h"

namespace velodar {

class CCashSession : public CServerSession {
public:
    // The cash server's port.
    static constexpr std::uint16_t kPort = 2303;

    // A point check or payment that finds the send ring full waits this
    // long for room before it fails.
    static constexpr int kRingWaitMs = 5000;

    // Every complete answer waiting is dispatched on one poll, and a
    // request leaves as soon as it is queued: a paid download waits for two
    // answers, and many may start at once.
    CCashSession() {
        SetDispatchAllWaiting(true);
        SetWakeOnQueue(true);
    }
    ~CCashSession() override;

    // Session thread: the login with the credentials of this connection.
    int Login();
    // The downloader's ID, the ticket and value it got from the
    // authentication server, and the points the transfer costs.
    int RequestPointCheck(const char* peerId, std::uint32_t ticketLow, std::uint32_t ticketHigh,
                          std::uint32_t points, std::uint32_t value);
    int RequestPayment(const char* peerId, std::uint32_t ticketLow, std::uint32_t ticketHigh,
                       std::uint32_t points, std::uint32_t value);
    int RequestBalance();
    int Logout();
    int SendKeepAlive();

protected:
    int OnPacket() override;
    void OnIdle() override;
    int IdleWaitMs() const override;
    void OnClose(int reason) override;
    void OnConnect(int ok, const char* userId, const char* password) override;

private:
    int SendTicketRequest(std::uint16_t code, const char* peerId, std::uint32_t ticketLow,
                          std::uint32_t ticketHigh, std::uint32_t points, std::uint32_t value);
    int OnLoginAnswer(const std::uint8_t* payload, int length);
    int OnPointCheckAnswer(const std::uint8_t* payload, int length);
    int OnPaymentAnswer(const std::uint8_t* payload, int length);
    int OnBalance(const std::uint8_t* payload, int length);

    // Session thread only.
    std::string m_loginId;
    std::string m_loginPassword;
    std::chrono::steady_clock::time_point m_lastKeepAlive{};
};

// The one cash session of the process, created at start-up and kept for the
// whole run; null before.
extern CCashSession* g_pCashSession;

// Creates g_pCashSession when there is none; returns it.
CCashSession* CreateCashSession();
// Stops and deletes g_pCashSession (an orderly end, and between tests).
void DestroyCashSession();

} // namespace velodar

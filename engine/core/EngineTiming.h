#pragma once
// Every time-out, sleep and polling period of the engine, in one place.
// The defaults are the program's own values; tests shorten them so no test
// waits for a real 12-second connect or a 40-second reconnect. Each field is
// atomic because tests may change it while engine threads read it.

#include <atomic>

namespace velodar {

struct CEngineTiming {
    // Connect time-out of the list-server link.
    std::atomic<int> listConnectTimeoutMs{12000};
    // Connect time-out of the cash-server session (each of its two addresses).
    std::atomic<int> cashConnectTimeoutMs{6000};
    // Period of a session thread's loop and the receive wait of one poll.
    std::atomic<int> sessionPollMs{10};
    // Pause before the cash session's single automatic reconnect.
    std::atomic<int> reconnectDelayMs{100};
    // Longest pause between two pieces of one RecvAll/SendAll on a
    // non-blocking socket that has no time-out option of its own.
    std::atomic<int> socketStallTimeoutMs{10000};

    // Start-up reachability probe: rounds of two sends, receive tries per
    // round and the wait of one try (the probe gives up after about
    // rounds x tries x wait).
    std::atomic<int> probeRounds{10};
    std::atomic<int> probeReceiveTries{50};
    std::atomic<int> probeWaitMs{10};

    // The patcher's wait for the main program to end before it patches.
    std::atomic<int> patcherParentWaitMs{3000};
    // How long a second patcher waits for the first one's run to end (it
    // holds the installation folder's lock) before it gives up.
    std::atomic<int> patcherLockWaitMs{120000};
    // How long the patcher shows that the patch is complete before it
    // starts the main program and closes.
    std::atomic<int> patcherCompleteShowMs{1000};

    // DownloadFile (update.ini, the bad-word list and other files fetched
    // over HTTP): connect time-out, and the longest stretch without one
    // received byte before the transfer is given up (whole seconds count).
    std::atomic<int> downloadConnectTimeoutMs{15000};
    std::atomic<int> downloadStallTimeoutMs{30000};
    // The whole fetch of "update.ini", in both programs: a host that
    // trickles must not hold a start-up for ever.
    std::atomic<int> updateIniDeadlineMs{30000};

    // Quiet time after which the cash session sends a keep-alive.
    std::atomic<int> cashKeepAliveMs{30000};
    // The payment-ticket conversation with the authentication server:
    // connect time-out and the wait for its answer.
    std::atomic<int> authConnectTimeoutMs{10000};
    std::atomic<int> authReplyTimeoutMs{10000};

    // List-server session: the quiet time after which a keep-alive goes
    // out, and the pause of every idle step of its thread.
    std::atomic<int> listKeepAliveMs{31000};
    std::atomic<int> listIdleSleepMs{1};

    // Login chain: the one-shot automatic reconnect after a lost session,
    // the pause of a connection reset before the logouts go out, the
    // longest wait for a queued logout to leave, and the window's periodic
    // tick that drives the balance request.
    std::atomic<int> reconnectTimerMs{40000};
    std::atomic<int> resetPauseMs{100};
    std::atomic<int> logoutFlushMs{1000};
    std::atomic<int> windowTickMs{1100};
    // The longest wait for a server's answer to a login record (the list
    // server's, then the cash server's) before the attempt fails; checked
    // on the window tick.
    std::atomic<int> loginAnswerTimeoutMs{30000};

    // File search: the pause after each query step, and the late-reply
    // reading after the last query (steps x pause, about one second).
    std::atomic<int> searchStepMs{5};
    std::atomic<int> searchLateSteps{1000};
    std::atomic<int> searchLateStepMs{1};
    // Search responder: the pause after a wait for a query that failed (a
    // socket gone), and the age in seconds after which the share index is
    // built again (the worker otherwise sleeps until a query comes).
    std::atomic<int> responderPollMs{10};
    std::atomic<int> responderRebuildSec{7201};

    // Transfer worker: the pause before each connection, the connect
    // time-out, the pause after a charge before the balance is asked for,
    // and the longest wait for one packet or one piece of file data (so a
    // silent peer cannot hold the queue for ever).
    std::atomic<int> transferConnectPauseMs{800};
    std::atomic<int> transferConnectTimeoutMs{5000};
    std::atomic<int> transferBalancePauseMs{900};
    std::atomic<int> transferIoTimeoutMs{300000};
    // Browse session: connect time-out, the socket time-outs, the quiet
    // seconds after which it ends as idle (more than this many), and the
    // pause of each loop pass.
    std::atomic<int> browseConnectTimeoutMs{5000};
    std::atomic<int> browseSocketTimeoutSec{300};
    std::atomic<int> browseIdleSec{300};
    std::atomic<int> browseLoopSleepMs{1};

    // Own file server: the accept thread's wait for a connection in one
    // pass (a finished session is reaped once per pass), how long a visitor
    // may stay silent (before its hello, and a browse session between
    // requests), the wait for the cash server's answer about a ticket, and
    // the pause before a bye ends an admitted session.
    std::atomic<int> peerAcceptPollMs{500};
    std::atomic<int> peerIdleTimeoutMs{300000};
    std::atomic<int> peerCashAnswerMs{20000};
    std::atomic<int> peerByePauseMs{50};
    // How long a send of a download or upload session may make no progress
    // (a visitor that stopped reading) before the session ends and frees
    // its place.
    std::atomic<int> peerSendStallMs{60000};

    // How long a window's read or change of "velodar.dat" waits (off the
    // window thread) while another process holds the file, before the
    // window says so and goes on.
    std::atomic<int> databaseStepBoundMs{15000};
    // How long a database call of a worker of its own (a served peer's
    // check or listing) waits, between the tries, while another process
    // holds "velodar.dat", before it fails as a failed read: the wait a
    // statement of the file always had.
    std::atomic<int> workerDatabaseWaitMs{5000};

    // Back to the defaults (tests call this between cases).
    void Reset();
};

extern CEngineTiming g_Timing;

} // namespace velodar

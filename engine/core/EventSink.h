#pragma once
// How the engine reports to the user interface.
//
// The windows implement this interface by posting each call to the window
// thread; the tests and the headless node record or print it. Every call is
// asynchronous for the engine: it may come from any engine thread, it must
// return quickly, and it never calls back into the engine. Arguments are
// values only (copies), never pointers into engine objects. No engine code
// calls the sink while it holds one of its own locks.
//
// Every method has an empty default body, so a receiver overrides only what
// it shows. New reports are added here as the engine grows; keep them grouped
// by the window they reach.

#include <cstdint>
#include <string>

namespace velodar {

// Kinds of an event-log row ("운영", "안내", "주의", "결재").
enum ELogKind : int {
    LOG_OPERATION = 1,
    LOG_INFO = 2,
    LOG_WARNING = 4,
    LOG_PAYMENT = 8,
};

class IEventSink {
public:
    virtual ~IEventSink() = default;

    // The event log of the main window (and the log file when WriteLog is on).
    virtual void AddLog(const std::string& text, int kind) { (void)text; (void)kind; }

    // --- main window: sessions with the central servers
    // Login progress: 0 list server unreachable, 1 connected, 2 refused
    // (status < 0), 3 accepted by the list server, 4 accepted by the cash
    // server, 5 cash login failed.
    virtual void OnSessionProgress(int step, int status) { (void)step; (void)status; }
    // A session ended without being stopped: which 0 list server, 1 cash server.
    virtual void OnSessionLost(int socketError, int which) { (void)socketError; (void)which; }
    virtual void OnServerListDone() {}
    virtual void OnAccountInfo() {}
    // -1: the same ID has logged in elsewhere.
    virtual void OnServerNotice(int value) { (void)value; }
    virtual void OnNoteArrived() {}
    // The main window's sliding notifier with this text; a click on it is
    // handled by its click code (2: a note arrived).
    virtual void ShowNotifier(const std::string& text, int clickCode) { (void)text; (void)clickCode; }
    // The user agreed to connect: show the login dialog.
    virtual void ShowLoginDialog() {}
    virtual void OnTransferJobDone() {}

    // --- server-operation page: the own file server's lists changed
    virtual void OnVisitorListChanged() {}
    virtual void OnTransfersChanged() {}
};

// Installs the receiver of every report (nullptr: reports are dropped).
// Set once at start-up before any engine thread runs, or between tests.
void SetEventSink(IEventSink* sink);

// The installed receiver, or one that drops everything.
IEventSink& EventSink();

} // namespace velodar

#pragma once
// The shared pieces of the single-instance tests: one QCoreApplication for
// the whole run, a short private XDG_RUNTIME_DIR per test, an event pump with
// a bound, and the child copies of this very program that the process tests
// start (VELODAR_INSTANCE_CHILD set: the program acts as `velodar` would at
// start-up and never runs a test).

#include <QByteArray>
#include <QProcess>

#include <functional>
#include <string>

namespace velodar::test {

// A fresh folder /tmp/vi-XXXXXX with mode 0700, removed at the end. Short, so
// a socket path in it stays far below the address limit.
class RuntimeDir {
public:
    RuntimeDir();
    ~RuntimeDir();
    RuntimeDir(const RuntimeDir&) = delete;
    RuntimeDir& operator=(const RuntimeDir&) = delete;
    const std::string& Path() const { return m_path; }
    std::string SocketPath() const;

private:
    std::string m_path;
};

// Sets XDG_RUNTIME_DIR (and the program folder, VELODAR_HOME) to a
// RuntimeDir for the scope, and puts the old values back afterwards.
class ScopedRuntimeDir {
public:
    ScopedRuntimeDir();
    ~ScopedRuntimeDir();
    const RuntimeDir& Dir() const { return m_dir; }

private:
    RuntimeDir m_dir;
    std::string m_old;
    bool m_hadOld = false;
    std::string m_oldHome;
    bool m_hadOldHome = false;
};

// Runs the event loop until `condition` holds or `ms` have passed; the bound
// is for a failing test only.
bool PumpUntil(const std::function<bool()>& condition, int ms = 10000);

// One child copy. It prints one line per event on stdout:
//   "first listening" / "first not-listening"   it holds the lock
//   "second delivered" / "second undelivered"   it handed over and ends with 1
//   "busy done"                                  a first copy told to be busy
//                                                before its event loop, after that
//   "tick"                                       every 50 ms while first
//   "link <dataNumber> <hex of the text>"        a hand-over it received
// A first copy ends with 0 when its stdin closes.
class Child {
public:
    // readDeadlineMs > 0 sets the first copy's read deadline; busyMs > 0 makes
    // it wait that long after AcquireFirst before its event loop runs.
    // programFolder: the copy's program folder; the session folder's own
    // when empty.
    Child(const RuntimeDir& dir, const QByteArray& argument, int readDeadlineMs = 0, int busyMs = 0,
          const std::string& programFolder = {});
    ~Child(); // closes stdin, kills it when it does not end

    bool Started();
    QByteArray Output(); // everything printed so far
    int Count(const QByteArray& line); // lines that start with `line`
    int CountExact(const QByteArray& line); // lines equal to `line`
    bool WaitForLine(const QByteArray& line, int ms = 20000); // an equal line
    bool WaitForExit(int ms = 20000);
    void Kill();  // SIGKILL
    void Close(); // closes stdin: a first copy ends
    int ExitCode() const { return m_process.exitCode(); }
    bool Crashed() const { return m_process.exitStatus() == QProcess::CrashExit; }
    QProcess& Process() { return m_process; }

private:
    QProcess m_process;
    QByteArray m_out;
};

} // namespace velodar::test

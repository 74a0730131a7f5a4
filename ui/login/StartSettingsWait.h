#pragma once
// The start's reads of "registry.db" (the service's endpoints, the
// settings), or of "velodar.dat" (its opening): each is tried at once; while another process holds the file
// the read goes on off the window thread, between the holds, and a small
// window says at once that the start waits for the file. Read() returns
// when the read went through, the bound passed or the person closed the
// window; the window has gone by then. The window thread serves its events
// meanwhile (the hand-over of a link, the window manager's pings).
//
// Window thread only.

#include <QObject>

#include <functional>
#include <memory>

namespace velodar {

class CHeldFileSteps;
class CLoginWaitDlg;

class CStartSettingsWait {
public:
    // The waiting window says `waitText` (the registry's unless given).
    explicit CStartSettingsWait(const char* waitText = nullptr);
    ~CStartSettingsWait();
    CStartSettingsWait(const CStartSettingsWait&) = delete;
    CStartSettingsWait& operator=(const CStartSettingsWait&) = delete;

    // Runs `read` (it may run several times, also after Read returned, on
    // another thread; it reports through what it captured, which must live
    // as long as this object): true when it read whole, false when the file
    // stayed held for boundMs (the registry's own wait unless given) or the
    // person closed the waiting window.
    bool Read(const std::function<void()>& read, int boundMs = -1);

    // The waiting window while it is up; null otherwise (for tests).
    CLoginWaitDlg* Window() const;

private:
    QObject m_context; // the runner's ends come while it lives
    std::unique_ptr<CHeldFileSteps> m_steps;
    std::unique_ptr<CLoginWaitDlg> m_window;
    const char* m_waitText;
};

} // namespace velodar

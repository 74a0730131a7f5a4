#pragma once
// The search-word monitor: a small window of its own, without a parent,
// that shows, newest on top, the words other users search for at the own
// search responder, with pause and continue. At most one is open; it
// deletes itself when closed (Escape or the close box), after which a new
// one may be opened. Window thread only.

#include "ui/main/ModelessDialog.h"
#include "ui/servers/SearchWordMonitor.h"

#include <QTimer>

class QListWidget;
class QPushButton;

namespace velodar {

class CSearchWordMonitorDlg : public CModelessDialog {
    Q_OBJECT
public:
    // The open monitor, or a new one shown now.
    static CSearchWordMonitorDlg* Open();
    // The open monitor, or null.
    static CSearchWordMonitorDlg* Current();

    ~CSearchWordMonitorDlg() override;

    // One step of the timer (public for the tests).
    void Step();
    void TogglePause();

    CSearchWordMonitor& Monitor() { return m_monitor; }
    QListWidget* Words() const { return m_words; }
    QPushButton* PauseButton() const { return m_pause; }
    QTimer& Timer() { return m_timer; }

protected:

private:
    CSearchWordMonitorDlg();

    CSearchWordMonitor m_monitor;
    QListWidget* m_words = nullptr;
    QPushButton* m_pause = nullptr;
    QTimer m_timer;
};

} // namespace velodar

#pragma once
// The patcher's one dialog. It fetches "update.ini", compares the announced
// version with the installed one, downloads the patch archive with
// progress, size and speed, unpacks it, records the new version and starts
// the main program; whatever happens (nothing to do, installed, failed,
// cancelled) it ends by starting the main program and closing with 1.
//
// One worker thread at a time does the slow part (the version file, then
// the archive, then the unpacking); the GUI thread watches it with a 50 ms
// timer per phase and alone touches the widgets. GUI thread only.
//
// A cancel is never answered in silence. While the question is open during
// the unpacking, the unpacking stands still where it can still be undone;
// 확인 then leaves the installation and the recorded version as they were.
// Once the files are being moved into place, the question is no longer
// offered and the status line says the patch is finishing.

#include "patcher/ArchiveDownload.h"
#include "patcher/IPatchPrompts.h"
#include "patcher/PatchApplier.h"

#include <QDialog>
#include <QTimer>

#include <atomic>
#include <ctime>
#include <string>
#include <thread>

class QLabel;

namespace velodar {

class CPatchProgressCtrl;

// How a run ended (the tests read it; the program only exits).
enum class EPatchOutcome {
    Running,
    NoVersionFile,  // "update.ini" could not be fetched
    NotAnUpdate,    // what came is no version file (no [MAIN] VERSION)
    SameVersion,    // nothing to install
    Installed,      // unpacked and recorded
    DownloadFailed, // the archive could not be fetched completely
    DigestMismatch, // the archive differs from its published digest
    ApplyFailed,    // the archive could not be unpacked; nothing changed
    Cancelled,      // the user cancelled
};

class CTrelInstallerDlg : public QDialog {
    Q_OBJECT
public:
    // Control ids of the dialog, kept as names of its widgets.
    static constexpr int kIdStatus = 1004;
    static constexpr int kIdProgress = 1001;
    static constexpr int kIdSize = 1014;
    static constexpr int kIdSpeed = 1015;

    explicit CTrelInstallerDlg(IPatchPrompts& prompts, QWidget* parent = nullptr);
    ~CTrelInstallerDlg() override;

    // Starts fetching the version file; the dialog closes itself with 1.
    void Start();

    EPatchOutcome Outcome() const { return m_outcome; }
    // The main program's process id once started, -1 when the start failed,
    // 0 before.
    int ClientPid() const { return m_clientPid; }
    int OfferedVersion() const { return m_offered; }
    const CPatchApplier& Applier() const { return m_applier; }
    CPatchApplier& Applier() { return m_applier; }
    // Stops for the tests at points of the unpacking (set before Start).
    void SetApplyHooks(CApplyHooks hooks) { m_applyHooks = std::move(hooks); }
    // Bytes of the archive received so far (any thread).
    int64_t Received() const { return m_download.Received(); }

    QString StatusText() const;
    QString SizeText() const;
    QString SpeedText() const;
    CPatchProgressCtrl* Progress() const { return m_progress; }

signals:
    // Emitted once the download phase has begun (tests cancel from here).
    void DownloadStarted();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;

private:
    void OnVersionTimer();
    void OnArchiveTimer();
    void ShowDownloadProgress();
    // The size line, the bar and (once committed) the finishing text from
    // the unpacking's counters.
    void ShowApplyProgress();
    void OnApplyTimer();
    void FinishDownload();
    // Before a failure box: nothing was installed, and the bar says so
    // rather than standing full from the download.
    void ShowNothingInstalled();
    void AskCancel();
    void JoinWorker();
    void StopTimers();
    // Hides the dialog, starts the main program and closes with 1.
    void End(EPatchOutcome outcome);
    bool RunClient();
    void SetStatus(const char* text);

    IPatchPrompts& m_prompts;
    QLabel* m_status = nullptr;
    CPatchProgressCtrl* m_progress = nullptr;
    QLabel* m_size = nullptr;
    QLabel* m_speed = nullptr;

    QTimer m_versionTimer; // timer 100
    QTimer m_archiveTimer; // timer 101
    QTimer m_applyTimer;

    std::thread m_worker;
    std::atomic<bool> m_versionCancel{false};
    std::atomic<bool> m_versionDone{false};
    std::atomic<bool> m_versionOk{false};
    std::atomic<bool> m_archiveDone{false};
    std::atomic<bool> m_archiveOk{false};
    std::atomic<bool> m_applyDone{false};
    EApplyResult m_applyResult = EApplyResult::Ok; // written by the worker before m_applyDone
    CArchiveDownload m_download;
    CPatchApplier m_applier;
    CApplyHooks m_applyHooks;
    bool m_finishingShown = false;
    std::string m_standingFile;

    int m_offered = 0;
    int m_installed = 0;
    std::string m_archiveDigest;
    std::time_t m_startTime = 0;
    bool m_sizeShown = false;
    bool m_applyRangeShown = false;
    int64_t m_maxArchiveBytes = 0;
    bool m_asking = false;
    bool m_ending = false;
    bool m_completing = false; // installed; the complete text is showing
    EPatchOutcome m_outcome = EPatchOutcome::Running;
    int m_clientPid = 0;
};

} // namespace velodar

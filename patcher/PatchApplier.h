#pragma once
// Unpacking a patch archive over the installation folder, all or nothing.
//
// Every entry's path is checked before anything is written: "..", ".",
// empty parts, absolute paths, drive letters and backslashes are refused, as
// are symbolic links and other special entries, and no entry may lead
// through a symbolic link or a file of the installation. The archive is
// unpacked into a staging folder inside the installation folder with every
// CRC checked; only then are the files moved into place (the replaced ones
// kept aside until the last move succeeded, and put back when one fails).
// The moves are written down before the first of them, so a kill between two
// is undone at the next start (TidyInstallFolder). An entry is cut off where
// it passes its declared size, and the declared total must fit the free
// space before anything is written. So a damaged or hostile archive changes
// no installed file. The user's data files and their SQLite side files are
// never written by an archive, whether or not they exist. Executables keep
// their run bit.
//
// Until the first move the unpacking can be undone without a trace: a
// cancel there leaves the installation as it was. The first move is the
// commit; from then on the install runs to its end (or is rolled back by a
// failure of its own) and a cancel no longer stops it.
//
// Apply() blocks its thread (the patcher's worker); Cancel(), Hold(),
// Resume() and the progress readers may be called from any thread
// meanwhile.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace velodar {

enum class EApplyResult {
    Ok,
    NoFile,        // the archive cannot be opened (error code 0003)
    EmptyFile,     // the archive has length 0 (0004)
    NotZip,        // no end-of-central-directory record: not a ZIP (0005)
    OpenFailed,    // any other error while opening the archive (0006)
    ExtractFailed, // a bad entry, CRC, path or write (0007)
    Cancelled,     // stopped before any installed file changed
};

// Checks one stored entry path and gives it back with '/' separators and
// without a trailing '/', and whether the entry is a folder (trailing '/').
// False for every path that could leave the installation folder.
bool CheckArchiveEntryPath(const std::string& name, std::string* relative, bool* isFolder);

// True for the files an archive must never replace: the user's databases and
// the registry (with their SQLite side files), at the top of the folder.
bool IsProtectedDataFile(const std::string& relative);

// Points where a test stops the unpacking without timing.
struct CApplyHooks {
    // Once this many bytes are unpacked (at a block's end), the unpacking
    // calls onPaused (on the applying thread) and then stands there until
    // the next Hold() or Cancel(); a hold then keeps it standing as always.
    // -1: never.
    int64_t pauseAtBytes = -1;
    std::function<void()> onPaused;
    // Called on the applying thread right after the commit, before the
    // first move.
    std::function<void()> onCommitted;
};

class CPatchApplier {
public:
    // archivePath: the ZIP file; installDir: the installation folder with a
    // trailing '/'.
    EApplyResult Apply(const std::string& archivePath, const std::string& installDir);

    // Stops an unpacking that has not committed (also one that is held);
    // Apply then returns Cancelled with nothing installed.
    void Cancel();
    // Keeps the unpacking from going on while someone decides whether to
    // cancel: true when it has not committed, and it then stops at its next
    // block and does not commit until Resume() or Cancel(). False once it
    // has committed: the install will finish whatever is answered. Holds
    // count: each Hold() that returned true is ended by one Resume().
    bool Hold();
    void Resume();
    bool Committed() const { return m_committed; }
    // True while the unpacking stands still at a hold.
    bool Standing() const { return m_standing; }

    void SetHooks(CApplyHooks hooks) { m_hooks = std::move(hooks); }

    // Length of the archive file (-1 until known), total uncompressed bytes
    // of its entries and bytes unpacked so far.
    int64_t FileSize() const { return m_fileSize; }
    int64_t Total() const { return m_total; }
    int64_t Done() const { return m_done; }

    // After Apply: why it failed (for the log and the tests), and the entries
    // left out because they would have replaced a data file.
    const std::string& Reason() const { return m_reason; }
    const std::vector<std::string>& Skipped() const { return m_skipped; }

private:
    struct CEntry;

    EApplyResult Fail(EApplyResult result, std::string reason);
    // The test hook's stop, once its byte count is reached.
    void PauseAtHook();
    // Waits while held; false when cancelled. m_gate is held.
    bool WaitWhileHeld(std::unique_lock<std::mutex>& lock);
    // A block boundary: waits while held; false when cancelled.
    bool GoOn();
    // The commit: false (and nothing committed) when cancelled.
    bool Commit();

    std::mutex m_gate;
    std::condition_variable m_gateChanged;
    int m_holds = 0;                      // under m_gate
    unsigned m_holdsTaken = 0;            // under m_gate; every Hold() that held
    std::atomic<bool> m_committed{false}; // written under m_gate
    std::atomic<bool> m_standing{false};
    CApplyHooks m_hooks;
    bool m_pausedOnce = false;

    std::atomic<bool> m_cancel{false};
    std::atomic<int64_t> m_fileSize{-1};
    std::atomic<int64_t> m_total{0};
    std::atomic<int64_t> m_done{0};
    std::string m_reason;
    std::vector<std::string> m_skipped;
};

} // namespace velodar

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
// Apply() blocks its thread (the patcher's worker); Cancel() and the progress
// readers may be called from any thread meanwhile.

#include <atomic>
#include <cstdint>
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

class CPatchApplier {
public:
    // archivePath: the ZIP file; installDir: the installation folder with a
    // trailing '/'.
    EApplyResult Apply(const std::string& archivePath, const std::string& installDir);

    void Cancel() { m_cancel = true; }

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

    std::atomic<bool> m_cancel{false};
    std::atomic<int64_t> m_fileSize{-1};
    std::atomic<int64_t> m_total{0};
    std::atomic<int64_t> m_done{0};
    std::string m_reason;
    std::vector<std::string> m_skipped;
};

} // namespace velodar

#pragma once
// The walk of the illegal-share scan, without a window: every file below
// every given shared folder, its name split at "(). [],-_", each part asked
// of the bad-word list's pattern check; each hit is a match (one per word).
//
// It runs on a worker thread of its own with a cancel flag, so the window
// stays responsive and a close ends it after the current entry. Symbolic
// links are never followed (neither out of a share nor round in a loop),
// folders that cannot be read are passed over, and matches reach the
// caller in batches.
//
// Threads: Start, Cancel and Join from the owning (window) thread; the
// callbacks run on the worker thread.

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace velodar {

class CBadWordDB;

struct CIllegalMatch {
    std::string name;   // the file's name
    std::string folder; // the local folder that holds it
    std::string word;   // the word as the list holds it
    std::string req;    // who asked for the restriction, or its class
};

// The non-empty parts of a file name between the separators "(). [],-_".
std::vector<std::string> SplitScanWords(std::string_view name);

class CIllegalShareScan {
public:
    using BatchFn = std::function<void(std::vector<CIllegalMatch>&& batch)>;
    using DoneFn = std::function<void(bool cancelled)>;
    // A batch goes out when it holds this many matches or at the end.
    static constexpr std::size_t kBatchSize = 32;
    // The worker's thread name (at most 15 bytes).
    static constexpr const char* kThreadName = "velodar-scan";

    CIllegalShareScan() = default;
    ~CIllegalShareScan();
    CIllegalShareScan(const CIllegalShareScan&) = delete;
    CIllegalShareScan& operator=(const CIllegalShareScan&) = delete;

    // Starts the walk of the folders in order; false when one runs already.
    // Without a list (db null) the walk finds nothing.
    bool Start(std::vector<std::string> folders, CBadWordDB* db, BatchFn onBatch, DoneFn onDone);
    // Asks the walk to stop after the current entry.
    void Cancel() { m_cancel = true; }
    bool Cancelled() const { return m_cancel.load(); }
    // Waits for the worker (it ends within one entry once cancelled).
    void Join();
    bool Running() const { return m_running.load(); }

    // Called on the worker for every file before its check (tests).
    std::function<void(const std::string& path)> onFile;

private:
    void Walk(std::vector<std::string> folders, CBadWordDB* db, BatchFn onBatch, DoneFn onDone);

    std::thread m_thread;
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_running{false};
};

} // namespace velodar

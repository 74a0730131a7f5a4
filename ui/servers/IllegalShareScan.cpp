/*
 * Runs the illegal-share walk on a worker thread. Start spawns the thread. Walk opens each shared
 * folder and hands it to CWalk, which recurses by descriptor, splits each file name and asks the
 * bad-word list about every part. Hits come back through AddMatch into a batch, which File sends
 * when it is full or old. Walk flushes the rest, clears m_running and then calls the done
 * callback. The cancel flag is shared by reference and read before every entry.
 */
#include "ui/servers/IllegalShareScan.h"

#include "engine/badword/BadWordDB.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

namespace velodar {

namespace {

constexpr std::string_view kSeparators = "(). [],-_";
// A batch also goes out when its first match waited this long.
constexpr auto kBatchDelay = std::chrono::milliseconds(200);

// Both the per-walk state and the sink the list reports into. It holds references to the scan's
// cancel flag and callbacks, which live in Walk's frame or in the scan object for as long as the
// walk runs.
class CWalk : public IBadWordMatchSink {
public:
    CWalk(CBadWordDB* db, const std::atomic<bool>& cancel, const CIllegalShareScan::BatchFn& onBatch,
          const std::function<void(const std::string&)>& onFile)
        : m_db(db), m_cancel(cancel), m_onBatch(onBatch), m_onFile(onFile) {}

    // Walks the folder open on fd (taken over and closed here).
    void Folder(int fd, const std::string& path) {
        // On success the DIR owns fd, and closedir closes both; only on failure is fd closed here.
        DIR* dir = fdopendir(fd);
        if (!dir) {
            ::close(fd);
            return;
        }
        // Checked before each entry at every depth of the recursion, so a cancel ends the walk
        // after the entry in progress.
        while (!m_cancel.load()) {
            const dirent* entry = readdir(dir);
            if (!entry)
                break;
            const std::string name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            struct stat st {};
            if (fstatat(dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            // A link is never followed: it may lead out of the share or
            // round in a loop.
            if (S_ISLNK(st.st_mode))
                continue;
            const std::string child = path + "/" + name;
            if (S_ISDIR(st.st_mode)) {
                // O_NOFOLLOW makes the open fail if the name became a link after the stat; a
                // folder that cannot be opened is passed over.
                const int sub = openat(dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (sub >= 0)
                    Folder(sub, child);
                continue;
            }
            File(path, name, child);
        }
        closedir(dir);
    }

    void Flush() {
        if (m_batch.empty())
            return;
        std::vector<CIllegalMatch> out;
        out.swap(m_batch);
        if (m_onBatch)
            m_onBatch(std::move(out));
    }

    void AddMatch(const std::string& oneword, const std::string& req) override {
        if (m_batch.empty())
            m_since = std::chrono::steady_clock::now();
        m_batch.push_back({m_name, m_folder, oneword, req});
    }

private:
    // A batch leaves only between files, so a file with many hits can push it past kBatchSize.
    // Example: 10 matches stamped at t, and the next file is checked at t+250 ms with no hits; the
    // 10 go out then.
    void File(const std::string& folder, const std::string& name, const std::string& path) {
        if (m_onFile)
            m_onFile(path);
        m_folder = folder;
        m_name = name;
        if (m_db)
            for (const std::string& word : SplitScanWords(name))
                m_db->FindLike(word, this);
        if (m_batch.size() >= CIllegalShareScan::kBatchSize ||
            (!m_batch.empty() && std::chrono::steady_clock::now() - m_since >= kBatchDelay))
            Flush();
    }

    CBadWordDB* m_db;
    const std::atomic<bool>& m_cancel;
    const CIllegalShareScan::BatchFn& m_onBatch;
    const std::function<void(const std::string&)>& m_onFile;
    std::string m_folder;
    std::string m_name;
    std::vector<CIllegalMatch> m_batch;
    std::chrono::steady_clock::time_point m_since;
};

} // namespace

// Example: "a(b).mp3" gives "a", "b" and "mp3". The adjacent ')' and '.' make an empty part that
// is dropped, and the loop stops once start passes the end. An empty name gives no words.
std::vector<std::string> SplitScanWords(std::string_view name) {
    std::vector<std::string> words;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of(kSeparators, start);
        if (end == std::string_view::npos)
            end = name.size();
        if (end > start)
            words.emplace_back(name.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

CIllegalShareScan::~CIllegalShareScan() {
    Cancel();
    Join();
}

bool CIllegalShareScan::Start(std::vector<std::string> folders, CBadWordDB* db, BatchFn onBatch, DoneFn onDone) {
    if (m_running.load())
        return false;
    // A finished walk clears m_running itself but leaves a joinable thread, which is reaped here;
    // assigning to a joinable std::thread would end the program.
    Join();
    m_cancel = false;
    m_running = true;
    try {
        m_thread = std::thread(&CIllegalShareScan::Walk, this, std::move(folders), db, std::move(onBatch),
                               std::move(onDone));
    } catch (...) {
        m_running = false;
        return false;
    }
    return true;
}

void CIllegalShareScan::Join() {
    if (m_thread.joinable())
        m_thread.join();
}

void CIllegalShareScan::Walk(std::vector<std::string> folders, CBadWordDB* db, BatchFn onBatch, DoneFn onDone) {
    // Named, so that a look at the process tells the walks that run.
    pthread_setname_np(pthread_self(), kThreadName);
    CWalk walk(db, m_cancel, onBatch, onFile);
    for (const std::string& folder : folders) {
        if (m_cancel.load())
            break;
        // The shared folder itself is where the user chose it; below it no
        // link is followed.
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            continue;
        std::string path = folder;
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        walk.Folder(fd, path);
    }
    walk.Flush();
    const bool cancelled = m_cancel.load();
    m_running = false;
    if (onDone)
        onDone(cancelled);
}

} // namespace velodar

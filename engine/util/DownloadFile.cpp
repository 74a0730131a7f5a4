/*
 * Downloads an http or https URL with libcurl into a randomly named "<target>.part-XXXXXXXX"
 * beside the target. Only a transfer that ends cleanly with a 2xx status and a non-empty body is
 * fsynced and renamed over the target. The write callback checks status, byte cap and cancellation
 * for each chunk, and the progress callback lets a cancel end a stalled transfer. On every failure
 * the temporary file's destructor unlinks it, so the target is either untouched or wholly
 * replaced.
 */
#include "engine/util/DownloadFile.h"

#include "engine/core/EngineTiming.h"

#include <cerrno>
#include <curl/curl.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace velodar {

namespace {

constexpr long kMaxRedirects = 10;
constexpr int kTempNameTries = 100;

// Runs curl_global_init a single time, however many threads download.
void GlobalInitOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The body goes here while it arrives; removed unless it is committed.
class CTempFile {
public:
    // Up to 100 random names are tried with O_EXCL. A collision (EEXIST) tries another name; any
    // other error gives up and leaves the object invalid.
    explicit CTempFile(const std::string& target) {
        // Each thread has its own generator, so concurrent downloads share no state here.
        thread_local std::mt19937 rng{std::random_device{}()};
        static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
        for (int i = 0; i < kTempNameTries && m_fd < 0; ++i) {
            std::string name = target + ".part-";
            for (int c = 0; c < 8; ++c)
                name += kChars[rng() % (sizeof kChars - 1)];
            // 0666 through the umask, as any other file the program creates.
            m_fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (m_fd >= 0)
                m_path = name;
            else if (errno != EEXIST)
                break;
        }
    }
    ~CTempFile() {
        if (m_fd >= 0)
            close(m_fd);
        if (!m_path.empty())
            unlink(m_path.c_str());
    }
    CTempFile(const CTempFile&) = delete;
    CTempFile& operator=(const CTempFile&) = delete;

    bool Valid() const { return m_fd >= 0; }

    bool Write(const char* data, size_t size) {
        while (size > 0) {
            ssize_t n = write(m_fd, data, size);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            data += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }

    // Flushes the body to the disk and puts it in the target's place.
    bool Commit(const std::string& target) {
        struct stat old;
        if (stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode))
            fchmod(m_fd, old.st_mode & 07777);
        bool ok = fsync(m_fd) == 0;
        ok = close(m_fd) == 0 && ok;
        m_fd = -1;
        if (!ok || rename(m_path.c_str(), target.c_str()) != 0)
            return false;
        m_path.clear();
        return true;
    }

private:
    int m_fd = -1;
    std::string m_path;
};

struct CSink {
    CURL* easy;
    CTempFile* file;
    // DownloadFile treats 0 as failure, so an empty body never replaces the target.
    size_t written = 0;
    int64_t maxBytes = 0;
    const std::atomic<bool>* cancel = nullptr;
};

bool IsSuccess(long status) {
    return status >= 200 && status <= 299;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<CSink*>(user);
    size_t bytes = size * count;
    // A status that is not an error but no success either (1xx/3xx that were
    // not followed) must not slip its body into the file.
    long status = 0;
    curl_easy_getinfo(sink->easy, CURLINFO_RESPONSE_CODE, &status);
    if (!IsSuccess(status))
        return 0; // aborts the transfer
    // With maxBytes 65536, 60000 bytes written and an 8192-byte chunk, the total 68192 exceeds
    // 65536 and the chunk is refused.
    if (sink->maxBytes > 0 && static_cast<int64_t>(sink->written + bytes) > sink->maxBytes)
        return 0; // past the cap: never written, the fetch fails
    if ((sink->cancel && sink->cancel->load()) || !sink->file->Write(data, bytes))
        return 0;
    sink->written += bytes;
    return bytes;
}

// A non-zero return aborts the transfer; this callback is installed only when a cancel flag is
// given.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* sink = static_cast<CSink*>(user);
    return sink->cancel && sink->cancel->load() ? 1 : 0;
}

struct CEasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};

struct CListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

} // namespace

int DownloadFile(const char* url, const char* localPath) {
    return DownloadFile(url ? std::string(url) : std::string(), localPath ? std::string(localPath) : std::string(),
                        CDownloadLimits{});
}

int DownloadFile(const std::string& url, const std::string& localPath) {
    return DownloadFile(url, localPath, CDownloadLimits{});
}

int DownloadFile(const std::string& urlText, const std::string& localText, const CDownloadLimits& limits) {
    if (urlText.empty() || localText.empty())
        return 0;
    const char* url = urlText.c_str();
    const char* localPath = localText.c_str();
    GlobalInitOnce();

    std::unique_ptr<CURL, CEasyDeleter> easy(curl_easy_init());
    if (!easy)
        return 0;
    std::unique_ptr<curl_slist, CListDeleter> headers;
    // curl_slist_append returns the list head, and the unique_ptr is moved onto it, so a failing
    // append still frees the list built so far.
    for (const char* h : {"Cache-Control: no-cache", "Pragma: no-cache"}) {
        curl_slist* list = curl_slist_append(headers.get(), h);
        if (!list)
            return 0;
        headers.release();
        headers.reset(list);
    }

    CTempFile file(localPath);
    if (!file.Valid())
        return 0;
    CSink sink{easy.get(), &file};
    sink.maxBytes = limits.maxBytes;
    sink.cancel = limits.cancel;
    // A cancel already set stops the download before any network work.
    if (limits.cancel && limits.cancel->load())
        return 0;

    // Rounds the stall time up to whole seconds (1500 ms gives 2). The transfer then aborts after
    // staying below 1 byte/s for that long, with a minimum of 1 second.
    int stallSeconds = (g_Timing.downloadStallTimeoutMs.load() + 999) / 1000;
    CURL* e = easy.get();
    curl_easy_setopt(e, CURLOPT_URL, url);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, kMaxRedirects);
    // 4xx and 5xx statuses fail the transfer instead of delivering an error page.
    curl_easy_setopt(e, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(g_Timing.downloadConnectTimeoutMs.load()));
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, static_cast<long>(stallSeconds < 1 ? 1 : stallSeconds));
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &sink);
    if (limits.maxBytes > 0)
        curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBytes));
    if (limits.deadlineMs > 0)
        curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.deadlineMs));
    if (limits.cancel) {
        curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, OnProgress);
        curl_easy_setopt(e, CURLOPT_XFERINFODATA, &sink);
    }

    CURLcode rc = curl_easy_perform(e);
    long status = 0;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
    // The final status check and the written count catch a body that never reached the sink.
    if (rc != CURLE_OK || !IsSuccess(status) || sink.written == 0)
        return 0;
    // A cancel that arrives after the last chunk still discards the file.
    if (limits.cancel && limits.cancel->load())
        return 0;
    return file.Commit(localPath) ? 1 : 0;
}

} // namespace velodar

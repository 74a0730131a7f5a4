/*
 * Streams one HTTP or HTTPS answer through libcurl into a ".part" file beside the target, and
 * renames it into place only when it arrived whole. Run builds a CTransfer that points at the
 * object's cancel flag and progress counters. OnData is called for each received block: it checks
 * the status, records the announced length, enforces the byte bound and writes. OnProgress lets a
 * cancel end a transfer even while nothing arrives. Run then settles the length, closes the file
 * and either renames or removes it.
 */
#include "patcher/ArchiveDownload.h"

#include "engine/core/EngineTiming.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>

namespace velodar {

namespace {

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
struct CurlCleanup {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};

// State of one transfer, living on Run's stack and passed to both callbacks as their user pointer;
// the atomic pointers lead to the object's members, so other threads see progress.
struct CTransfer {
    FILE* file = nullptr;
    CURL* curl = nullptr;
    std::atomic<bool>* cancel = nullptr;
    std::atomic<int64_t>* length = nullptr;
    std::atomic<int64_t>* received = nullptr;
    int64_t maxBytes = 0;
    bool lengthKnown = false;
    bool writeFailed = false;
    bool tooLong = false;
};

// Runs at most once per transfer: on the first accepted block, or after a successful finish. When
// no length was announced, curl gives -1 and m_length stays -1.
void NoteLength(CTransfer* t) {
    if (t->lengthKnown)
        return;
    t->lengthKnown = true;
    curl_off_t len = -1;
    if (curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &len) == CURLE_OK && len >= 0)
        *t->length = static_cast<int64_t>(len);
}

size_t OnData(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<CTransfer*>(user);
    size_t n = size * count;
    long status = 0;
    curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299)
        return 0; // an error page is never written as the archive
    NoteLength(t);
    if (t->cancel->load())
        return 0;
    // Announced or not, nothing past the largest archive is taken: a host
    // that never ends must not fill the disk.
    if (*t->length > t->maxBytes || *t->received + static_cast<int64_t>(n) > t->maxBytes) {
        // Returning less than n makes curl end the transfer with a write error. For example, with
        // maxBytes 1000 and 900 already received, a 200-byte block would reach 1100, so none of it
        // is written.
        t->tooLong = true;
        return 0;
    }
    if (n > 0 && std::fwrite(data, 1, n, t->file) != n) {
        t->writeFailed = true;
        return 0;
    }
    *t->received += static_cast<int64_t>(n);
    return n;
}

// A nonzero return aborts the transfer. curl also calls this while no data arrives, so a cancel
// takes effect during a stall.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<CTransfer*>(user);
    return t->cancel->load() ? 1 : 0;
}

// curl_global_init must run before any easy handle exists; call_once serializes concurrent first
// calls.
void GlobalInitOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace

int CArchiveDownload::Run(const std::string& url, const std::string& localPath, int64_t maxBytes) {
    // Resets progress so a reused object reports only this run. m_cancel is not reset.
    m_length = -1;
    m_received = 0;
    GlobalInitOnce();
    const std::string part = localPath + ".part";

    std::unique_ptr<CURL, CurlCleanup> curl(curl_easy_init());
    if (!curl)
        return 0;
    std::unique_ptr<FILE, FileCloser> file(std::fopen(part.c_str(), "wb"));
    if (!file)
        return 0;

    CTransfer t;
    t.file = file.get();
    t.curl = curl.get();
    t.cancel = &m_cancel;
    t.length = &m_length;
    t.received = &m_received;
    // A maxBytes of 0 or less means no bound, with INT64_MAX standing for it.
    t.maxBytes = maxBytes > 0 ? maxBytes : INT64_MAX;

    CURL* c = curl.get();
    // Whole seconds, at least one: 2500 ms gives 2 s, and 300 ms gives 1 s.
    const long stallSeconds = std::max(1, g_Timing.downloadStallTimeoutMs.load() / 1000);
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(g_Timing.downloadConnectTimeoutMs.load()));
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, stallSeconds);
    curl_easy_setopt(c, CURLOPT_USERAGENT, "velodar-update");
    // An announced length past the bound fails before the body comes.
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t.maxBytes));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnData);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    // curl's progress callback is off by default; it is turned on only so OnProgress can see a
    // cancel.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);

    // The archive must come from the server, never from a cache on the way.
    struct curl_slist* headers = curl_slist_append(nullptr, "Cache-Control: no-cache");
    headers = curl_slist_append(headers, "Pragma: no-cache");
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    CURLcode rc = curl_easy_perform(c);
    curl_slist_free_all(headers);

    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    // Needed when no block arrived, so an empty body still reports the length it announced.
    if (rc == CURLE_OK)
        NoteLength(&t);
    // A body that ended without an announced length: its length is what
    // came.
    if (rc == CURLE_OK && m_length < 0)
        m_length = m_received.load();
    // Closed before the checks, so a failing close counts as a failure. release() hands the FILE
    // over so the deleter does not close it a second time.
    bool closed = std::fclose(file.release()) == 0;

    if (m_cancel)
        return 0;
    const int64_t length = m_length, received = m_received;
    // When no length was announced, m_length was set from the received count above, so the last
    // term only tests a length the server stated.
    bool ok = rc == CURLE_OK && closed && !t.writeFailed && !t.tooLong && status >= 200 && status <= 299 && received > 0 &&
              (length < 0 || received == length);
    if (ok && std::rename(part.c_str(), localPath.c_str()) == 0)
        return 1;
    std::remove(part.c_str());
    return 0;
}

} // namespace velodar

#pragma once
// Fetches one URL (http or https) into a local file. Blocks the calling
// thread for the whole transfer; any thread, several at once.
//
// 1 only when the server answered with a 2xx status and a non-empty body
// that arrived completely. The body is written to a temporary file in the
// target's folder and renamed over the target only then, so a failure (no
// answer, a non-2xx status, an empty body, a connection cut mid-body, a
// stall, a full disk) returns 0 and leaves any older file of that name as it
// was, and creates none. A replaced file keeps its permission bits.
// Redirects are followed (at most 10, to http or https only); TLS
// certificates are verified; the connect time-out and the stall time-out
// come from g_Timing (downloadConnectTimeoutMs, downloadStallTimeoutMs).
// The request asks every cache on the way for a fresh copy.

#include <atomic>
#include <cstdint>
#include <string>

namespace velodar {

// Bounds a caller may add to one fetch. A fetch that passes one of them
// fails like any other failed fetch (0, nothing written).
struct CDownloadLimits {
    int64_t maxBytes = 0;                      // longest body taken; 0: no cap
    int deadlineMs = 0;                        // the whole fetch; 0: none
    const std::atomic<bool>* cancel = nullptr; // when set, stops within a moment
};

int DownloadFile(const char* url, const char* localPath);
int DownloadFile(const std::string& url, const std::string& localPath);
int DownloadFile(const std::string& url, const std::string& localPath, const CDownloadLimits& limits);

} // namespace velodar

#pragma once
// The patcher's download of the patch archive, with the progress the dialog
// shows (announced length, bytes received) and a cancel flag. The body goes
// into "<local>.part" and is renamed over the local name only when it is
// complete; a status other than 2xx, an empty body, a body shorter than the
// announced length, a stall or a failed connect all fail. A body sent
// without a length (chunked, or ended by closing) is read to its end; no
// body, announced or not, is taken past the largest archive allowed: it
// fails as soon as the announced length or the bytes received pass it. TLS certificates
// and host names are verified. The connect and stall time-outs are those of
// every download (g_Timing downloadConnectTimeoutMs, downloadStallTimeoutMs).
//
// Run() blocks the calling thread (the patcher's worker); every other member
// may be read from any thread while it runs.

#include <atomic>
#include <cstdint>
#include <string>

namespace velodar {

class CArchiveDownload {
public:
    // 1 when the file is complete at localPath, 0 otherwise (also when
    // cancelled; the partial ".part" file is then left as it is, for the
    // next run to remove). Any other failure leaves nothing behind. At most
    // maxBytes (above 0) are taken.
    int Run(const std::string& url, const std::string& localPath, int64_t maxBytes);

    // Asks a running download to stop; it stops within one received block
    // (or one second while nothing arrives).
    void Cancel() { m_cancel = true; }
    bool Cancelled() const { return m_cancel; }

    // The length the server announced: -1 until the answer's headers came
    // (and when it announced none, until the body has ended), 0 for an
    // empty answer.
    int64_t Length() const { return m_length; }
    int64_t Received() const { return m_received; }

private:
    std::atomic<bool> m_cancel{false};
    std::atomic<int64_t> m_length{-1};
    std::atomic<int64_t> m_received{0};
};

} // namespace velodar

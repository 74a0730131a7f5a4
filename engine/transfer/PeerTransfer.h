#pragma once
// The client side of a file transfer with another user's file server: one
// worker per peer queue. Its thread takes the queue's first queued item,
// connects, says hello, asks for the file or announces the upload, obtains a
// payment ticket when the download costs points, moves the bytes (resuming a
// partial file), gives the finished download its name, charges the point
// account, records the state in "rtfl.db", reports through the event sink,
// and goes on with the next queued item until none is left.
//
// Threads: StartThread, Stop and WaitThread from the controlling thread;
// StartThread and Stop are called with the queue's lock held (the queue
// does that), so a worker that finds its queue empty and ends cannot miss an
// item queued in the same instant. Every packet and data wait is bounded by
// g_Timing.transferIoTimeoutMs.

#include "engine/net/PacketSocket.h"
#include "engine/session/AuthClient.h"
#include "engine/transfer/DownloadTarget.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <cstdint>
#include <string>
#include <thread>

namespace velodar {

class CTransferSession;
struct CTransferItem;

class CPeerTransfer : public CPacketSocket {
public:
    CPeerTransfer() = default;
    ~CPeerTransfer() override;

    void Setup(CTransferSession* queue, const std::string& peerId);

    // Queue lock held. 0 when the thread runs (already or now; a running
    // thread keeps its address and takes new items in turn), -1 when no
    // thread could be made.
    int StartThread(std::uint32_t address, std::uint16_t port);
    // Queue lock held. Ends the current job as cancelled; the thread goes on
    // with the next queued item. -1 when no thread runs.
    int Stop();
    // Waits for the thread to end (it ends once no item is queued) and
    // forgets it. Call without the queue lock.
    void WaitThread();
    // Program end: the thread finishes its current job as cancelled, takes no
    // further item and is joined. Call without the queue lock.
    void Shutdown();

    bool IsRunning() const { return m_running.load(); }

private:
    void RunJobs();
    // One job on the current item; the result tells how it ended.
    void RunJob();
    int OnHelloAnswer();
    int OnFileInfo();
    int OnDownloadAnswer();
    int OnUploadAnswer();
    int OnUploadStartAnswer();
    int SendPathMessage(std::uint16_t code, const std::string& path);
    // Waits, but wakes at once when the job is stopped.
    void Pause(int ms);
    void Wake();
    void Fail(const char* text);
    void SetStatus(const char* text);
    std::string RemotePath() const;

    CTransferSession* m_queue = nullptr;
    std::string m_peerId;
    std::thread m_thread;
    // Thread alive; changed under the queue lock.
    std::atomic<bool> m_running{false};
    // The current job was stopped.
    std::atomic<bool> m_stopJob{false};
    std::atomic<bool> m_quit{false};
    std::uint32_t m_address = 0; // network order
    std::uint16_t m_port = 0;    // network order
    CAuthClient m_auth;
    std::mutex m_wakeLock; // for m_wake
    std::condition_variable m_wake;

    // The one answer the job waits for now.
    enum EAwait { AWAIT_NOTHING, AWAIT_HELLO, AWAIT_FILE_INFO, AWAIT_DOWNLOAD, AWAIT_UPLOAD, AWAIT_UPLOAD_START };

    // Worker thread only.
    EAwait m_await = AWAIT_NOTHING;
    CTransferItem* m_item = nullptr;
    bool m_done = false;
    bool m_refused = false;
    bool m_error = false;
    int m_fd = -1;
    // Where the download's partial file was opened; it is finished there,
    // even when the download folder setting changed meanwhile.
    CDownloadTarget m_target;
    std::string m_targetError; // why the local file could not be used
};

} // namespace velodar

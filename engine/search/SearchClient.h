#pragma once
// The searching side of the file search. One worker per search sends the
// query to the search port of every online server whose shareable flag is
// set, one server per step (g_Timing.searchStepMs apart), reads replies
// while it sends and for about a second afterwards, and reports progress and
// the accepted replies through the event sink: the replies of one receive
// step (up to kRepliesPerRead datagrams) in one call. It sends no more queries once
// more than kMaxResults replies were accepted. Replies that arrive faster
// than it reads them are lost; their number is logged once per search.
//
// A reply is accepted only when it comes from an address and port that this
// search sent its query to, carries the user ID of that server's record,
// keeps within the reply's length bounds and its own received length, and
// names its entry and folder as a visitor could (no "..", "/", ":" ...).
//
// Threads: StartSearch, WaitThread and Stop on the user-interface thread;
// they block until the previous worker has ended, which it does within one
// step. The worker takes the server list's lock only inside one send step,
// and never while it calls the event sink.

#include "engine/core/EventSink.h"
#include "engine/search/SearchProtocol.h"
#include "engine/udp/UdpSocket.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace velodar {

class CSearchClient : public CUdpSocket {
public:
    static constexpr int kMaxResults = 8000;
    static constexpr int kRepliesPerRead = 5;
    // Receive buffer the search socket asks for: replies of many responders
    // arrive in bursts between two reading steps, and the system's default
    // (about 208 KiB) overflows under them.
    static constexpr int kReceiveBufferBytes = 4 * 1024 * 1024;
    // The most replies read away unused at a search's end, to count them.
    static constexpr long kMaxDrainedReplies = 100000;

    CSearchClient() = default;
    ~CSearchClient() override;

    // Stops a running search, binds a new socket to a free port and starts
    // the worker. The keyword (words separated by single blanks) and the
    // extension (no dot, may be empty) are UTF-8; their CP949 forms must fit
    // 260 and 256 bytes. 1 when a search started, else 0.
    int StartSearch(const std::string& keyword, const std::string& ext);
    // Stops the worker and closes the socket.
    void WaitThread();
    // At exit.
    void Stop() { WaitThread(); }

    bool IsRunning() const { return m_running.load(); }
    // Server records visited and replies accepted by the current (or last)
    // search.
    int SentCount() const { return m_sent.load(); }
    int ResultCount() const { return m_results.load(); }
    // The receive buffer the kernel granted the current (or last) search
    // socket; -1 when it had none.
    int GrantedReceiveBuffer() const { return m_grantedBuffer.load(); }

private:
    void Worker();
    // 1 when every record was visited, else 0.
    int SendNextQuery();
    void ReadReplies();
    // Appends the reply in m_reply to *hits when it is accepted.
    void OnReply(size_t length, std::vector<CSearchHit>* hits);
    void Progress(int percent);
    // At the end of a search that was not stopped: one log line with the
    // number of replies that came but were never read (left waiting, or
    // thrown away by the system on a full receive buffer), when there were any.
    void ReportDropped();

    std::thread m_thread;
    std::atomic<bool> m_running{false};
    CSearchQuery m_query;
    uint8_t m_reply[kReplyBufferSize];
    int m_channel = 0;
    int m_index = 0;
    std::atomic<int> m_sent{0};
    std::atomic<int> m_results{0};
    std::atomic<int> m_grantedBuffer{-1};
    int m_lastProgress = -1;
    // Where this search sent its query: (address, port) in network order to
    // the user IDs (CP949) of those records. Worker only.
    std::map<std::pair<uint32_t, uint16_t>, std::vector<std::string>> m_sentTo;
};

extern CSearchClient g_SearchClient;

} // namespace velodar

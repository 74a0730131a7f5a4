/*
 * Runs one search at a time on a worker thread over a UDP socket. StartSearch stops any earlier
 * search, binds, checks the keyword and extension, and starts Worker. The worker sends one query
 * per step to each shareable server in the server list and reads a few replies between sends. It
 * then only reads, for a set number of late steps. A reply is accepted only from an address and
 * port that was queried, and only for a user ID sent there; accepted hits reach the page in
 * batches through the event sink. m_running is the stop flag shared with WaitThread, which clears
 * it, shuts down, joins the thread and closes.
 */
#include "engine/search/SearchClient.h"

#include "engine/core/EngineTiming.h"
#include "engine/core/EventSink.h"
#include "engine/serverlist/ServerList.h"
#include "engine/store/AppDatabase.h"
#include "engine/util/VirtualPath.h"
#include "platform/text/Cp949.h"
#include "platform/sync/ThreadName.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

namespace velodar {

CSearchClient g_SearchClient;

// Destruction stops and joins the worker, so the thread never outlives the object.
CSearchClient::~CSearchClient() { WaitThread(); }

int CSearchClient::StartSearch(const std::string& keyword, const std::string& ext) {
    // WaitThread comes first, so the fields the worker uses are not reset while an earlier search
    // still runs.
    WaitThread();
    // A failed bind is not reported: the search then finds nothing.
    m_grantedBuffer = Bind(0) == 1 ? SetReceiveBuffer(kReceiveBufferBytes) : -1;
    // With a smaller buffer, the system may throw away more replies when it fills. ReportDropped
    // later adds that count to its own.
    if (m_grantedBuffer.load() >= 0 && m_grantedBuffer.load() < kReceiveBufferBytes) {
        char text[160];
        std::snprintf(text, sizeof text, "검색 수신 버퍼가 %d바이트로 제한되었습니다 (요청 %d바이트). 답이 일부 빠질 수 있습니다.",
                      m_grantedBuffer.load(), kReceiveBufferBytes);
        EventSink().AddLog(text, LOG_WARNING);
    }
    m_channel = 0;
    m_index = 0;
    CSearchQuery query;
    // The limits are checked on the CP949 bytes that go on the wire.
    if (!Utf8ToCp949(keyword, &query.keyword) || !Utf8ToCp949(ext, &query.ext) ||
        query.keyword.size() > kMaxKeywordBytes || query.ext.size() > kMaxExtBytes)
        return 0;
    m_query = std::move(query);
    m_running = true;
    // If the thread cannot start, m_running is cleared again, so a later WaitThread finds no
    // search running.
    try {
        m_thread = std::thread(&CSearchClient::Worker, this);
    } catch (...) {
        m_running = false;
        return 0;
    }
    return 1;
}

void CSearchClient::WaitThread() {
    m_running = false;
    Shutdown();
    if (m_thread.joinable())
        m_thread.join();
    Close();
}

// An event is sent only when the percent changes. Worker starts m_lastProgress at -1, so the first
// 0 is reported.
void CSearchClient::Progress(int percent) {
    if (percent == m_lastProgress)
        return;
    m_lastProgress = percent;
    EventSink().OnSearchProgress(percent);
}

void CSearchClient::Worker() {
    NameThisThread("search");
    // The counters are reset here as well as in StartSearch, and m_sentTo is emptied, so replies
    // to an earlier search are not matched.
    m_channel = 0;
    m_index = 0;
    m_sent = 0;
    m_results = 0;
    m_lastProgress = -1;
    m_sentTo.clear();
    EventSink().OnSearchClear();
    EventSink().OnSearchingMode(true);
    Progress(0);

    while (m_running.load()) {
        if (SendNextQuery())
            break;
        ReadReplies();
        std::this_thread::sleep_for(std::chrono::milliseconds(g_Timing.searchStepMs.load()));
        // Progress is recomputed on every tenth send, at 5, 15, 25 and so on. With 15 sent of 200
        // servers it is 15*100/200 = 7. The 64-bit product keeps a large count from overflowing.
        if (m_sent.load() % 10 == 5) {
            int total = 0;
            if (g_pServerList) {
                std::lock_guard lock(g_pServerList->Mutex());
                total = g_pServerList->Count(0) + g_pServerList->Count(1);
            }
            if (total > 0)
                Progress(std::min(100, static_cast<int>(int64_t{m_sent.load()} * 100 / total)));
        }
        // Sending stops once more than kMaxResults hits were accepted; the late replies are still
        // read below.
        if (m_results.load() > kMaxResults)
            break;
    }

    // There is always at least one late step. With 4 steps, progress shows 0, 25, 50 and 75, then
    // 100 after the loop.
    const int steps = std::max(1, g_Timing.searchLateSteps.load());
    for (int i = 0; i < steps && m_running.load(); ++i) {
        Progress(static_cast<int>(int64_t{i} * 100 / steps));
        ReadReplies();
        std::this_thread::sleep_for(std::chrono::milliseconds(g_Timing.searchLateStepMs.load()));
    }

    // A cancelled search reports no drops.
    if (m_running.load())
        ReportDropped();
    Progress(100);
    EventSink().OnSearchingMode(false);
    // Auto-sort is asked for only when sorting is on and the stored priority is 0..5.
    uint32_t sortOn = 0, priority = 0;
    g_AppDatabase.GetFindedListSort(&sortOn);
    if (sortOn) {
        g_AppDatabase.GetSortPriority(&priority);
        if (priority <= 5)
            EventSink().OnSearchAutoSort(static_cast<int>(priority));
    }
}

void CSearchClient::ReportDropped() {
    // What is still waiting was never read: the search reads a few replies
    // a step, so a flood from one address leaves most of it behind. Read
    // away (bounded, a sender may go on), it is counted with what the
    // system threw away on a full buffer.
    long left = 0;
    // With a zero wait, the drain stops as soon as nothing is queued or kMaxDrainedReplies were
    // taken.
    while (left < kMaxDrainedReplies && WaitReadable(0) == 1) {
        // One too long for the buffer is taken away all the same.
        if (RecvFrom(m_reply, sizeof m_reply) < 0 && errno != EMSGSIZE)
            break;
        ++left;
    }
    // A negative Drops() counts as zero.
    const long dropped = left + std::max(0L, Drops());
    if (dropped <= 0)
        return;
    EventSink().AddLog("검색 결과가 한꺼번에 너무 많이 와서 " + std::to_string(dropped) + "개는 받지 못했습니다.",
                       LOG_WARNING);
}

int CSearchClient::SendNextQuery() {
    if (!g_pServerList)
        return 1;
    // The server list stays locked for the whole step, so its counts and records cannot change
    // between choosing the record and reading it.
    std::lock_guard lock(g_pServerList->Mutex());
    const int total = g_pServerList->Count(0) + g_pServerList->Count(1);
    // m_sent counts every record visited, shareable or not, so sending ends once as many records
    // were visited as both channels hold.
    if (m_sent.load() >= total)
        return 1;
    // This moves to the next channel whose record count still covers the index, starting each
    // channel at index 0.
    while (m_channel < CServerList::kChannels && m_index >= g_pServerList->Count(m_channel)) {
        ++m_channel;
        m_index = 0;
    }
    if (m_channel >= CServerList::kChannels)
        return 1;
    const CServerRecord& record = g_pServerList->Records(m_channel)[m_index];
    // A server that does not share gets no query but still counts toward m_sent.
    if (record.shareable) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = record.address;
        // The address and port are copied as stored, with no conversion; sockaddr_in takes them in
        // network byte order.
        to.sin_port = record.udpPort;
        // The time is taken anew for every server: it measures that answer.
        std::timespec now{};
        std::timespec_get(&now, TIME_UTC);
        m_query.sendTime = CPeerSystemTime::FromUtc(now);
        std::vector<uint8_t> bytes = EncodeQuery(m_query);
        SetPeer(to);
        SendTo(bytes.data(), bytes.size());
        // strnlen bounds the ID by its field, which may be full without a terminator. The ID is
        // filed under the address and port it was sent to, and several IDs may share one address.
        const char* id = record.userId;
        m_sentTo[{record.address, record.udpPort}].emplace_back(
            id, strnlen(id, sizeof record.userId));
    }
    ++m_index;
    ++m_sent;
    return 0;
}

void CSearchClient::ReadReplies() {
    std::vector<CSearchHit> hits;
    // A wait that finds nothing moves on to the next try. A datagram that is too short or lacks
    // the two-byte magic ends this read round.
    for (int i = 0; i < kRepliesPerRead && m_running.load(); ++i) {
        if (WaitReadable(0) != 1)
            continue;
        long n = RecvFrom(m_reply, sizeof m_reply);
        // The magic is compared low byte first, matching the little-endian wire.
        if (n < 2 || m_reply[0] != (kSearchMagic & 0xFF) || m_reply[1] != (kSearchMagic >> 8))
            break;
        OnReply(static_cast<size_t>(n), &hits);
    }
    if (!hits.empty())
        EventSink().OnSearchResults(hits);
}

void CSearchClient::OnReply(size_t length, std::vector<CSearchHit>* hits) {
    CSearchReply reply;
    if (DecodeReply(std::span<const uint8_t>(m_reply, length), &reply) != EReplyDecode::Ok)
        return;
    const sockaddr_in& from = Peer();
    // A reply counts only when its sender's address and port were queried and it names a user ID
    // sent there. Anything else is dropped without a report.
    auto it = m_sentTo.find({from.sin_addr.s_addr, from.sin_port});
    if (it == m_sentTo.end() || std::find(it->second.begin(), it->second.end(), reply.userId) == it->second.end())
        return;
    CSearchHit hit;
    // Any text that has no UTF-8 form drops the whole reply.
    if (!Cp949ToUtf8(reply.userId, &hit.userId) || !Cp949ToUtf8(reply.name, &hit.name) ||
        !Cp949ToUtf8(reply.path, &hit.path) || !Cp949ToUtf8(reply.ext, &hit.ext))
        return;
    // The page downloads by these names: refuse what could climb out of the
    // download folder or name a place the server cannot share.
    if (!SplitPeerName(hit.name, EPeerName::Name) || !SplitPeerName(hit.path, EPeerName::RemoteFolder) ||
        hit.ext.find_first_of("\\/:") != std::string::npos)
        return;
    hit.size = reply.size;
    hit.type = reply.type;
    const CPeerSystemTime& t = reply.sendTime;
    // The time goes to the page as eight 16-bit fields in wire order, year first, in the host's
    // byte order.
    const uint16_t fields[8] = {t.year, t.month, t.dayOfWeek, t.day, t.hour, t.minute, t.second, t.milliseconds};
    std::memcpy(hit.sendTime, fields, sizeof fields);
    // m_results counts only accepted hits; Worker compares it with kMaxResults.
    ++m_results;
    hits->push_back(std::move(hit));
}

} // namespace velodar

#include "engine/search/SearchRobot.h"

#include "engine/core/EngineTiming.h"
#include "platform/text/Cp949.h"
#include "platform/sync/ThreadName.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <poll.h>
#include <unistd.h>
#include <vector>

namespace velodar {

CSearchRobot g_SearchRobot;

CSearchRobot::CSearchRobot() = default;

CSearchRobot::~CSearchRobot() { WaitThread(); }

void CSearchRobot::Wake() { m_wake.Raise(); }

void CSearchRobot::RequestIndexRefresh() {
    m_refresh = true;
    Wake();
}

int CSearchRobot::OpenIndex() { return m_index.Open(); }

void CSearchRobot::SetOwnUserId(const std::string& userId) {
    char field[kSearchUserIdBytes];
    int n = PutFixedField(field, sizeof field, userId);
    std::lock_guard lock(m_lock);
    m_ownUserId.assign(field, n < 0 ? 0 : static_cast<size_t>(n));
}

int CSearchRobot::Start() {
    WaitThread();
    {
        std::lock_guard lock(m_lock);
        m_lastKeyword = kRobotStartingText;
    }
    m_running = true;
    try {
        m_thread = std::thread(&CSearchRobot::Worker, this);
    } catch (...) {
        m_running = false;
        return 0;
    }
    return 1;
}

void CSearchRobot::WaitThread() {
    // Without a worker the socket stays: the login code binds it before Start.
    if (!m_thread.joinable())
        return;
    m_running = false;
    Shutdown();
    Wake(); // also ends a wait without a socket
    if (m_thread.joinable())
        m_thread.join();
    Close();
}

void CSearchRobot::Stop() {
    WaitThread();
    Close();
    m_index.Close();
}

std::string CSearchRobot::GetLastKeyword() {
    std::lock_guard lock(m_lock);
    return m_lastKeyword;
}

void CSearchRobot::Worker() {
    NameThisThread("search answers");
    SetNonBlocking(true);
    m_index.Rebuild(&m_running);
    ++m_builds;
    std::time_t built = std::time(nullptr);
    m_refresh = false;
    while (m_running.load()) {
        if (m_refresh.load() || std::time(nullptr) - built >= g_Timing.responderRebuildSec.load()) {
            m_refresh = false;
            m_index.Rebuild(&m_running);
            ++m_builds;
            built = std::time(nullptr);
        }
        // Nothing else is timed: the wait lasts until the next rebuild.
        const long long leftSec =
            static_cast<long long>(built) + g_Timing.responderRebuildSec.load() - std::time(nullptr);
        Poll(leftSec <= 0 ? 0 : static_cast<int>(std::min<long long>(leftSec * 1000, 0x7fffffff)));
    }
}

void CSearchRobot::Poll(int waitMs) {
    // One wait that ends at once for a query, a refresh request or a stop
    // (the shutdown of the socket and the wake both end it).
    const SOCKET s = Handle();
    pollfd p[2] = {{m_wake.Fd(), POLLIN, 0}, {s, POLLIN, 0}};
    const nfds_t count = s == INVALID_SOCKET ? 1 : 2; // no socket (never bound): the wake alone
    int rc;
    do
        rc = ::poll(p, count, waitMs);
    while (rc < 0 && errno == EINTR);
    if (rc < 0 || (count == 2 && (p[1].revents & POLLNVAL))) {
        // A wait that cannot be made: keep a pace without spinning.
        std::this_thread::sleep_for(std::chrono::milliseconds(g_Timing.responderPollMs.load()));
        return;
    }
    if (p[0].revents & POLLIN)
        m_wake.Take();
    if (count < 2 || !(p[1].revents & (POLLIN | POLLERR | POLLHUP)) || !m_running.load())
        return;
    long n = RecvFrom(m_query, sizeof m_query);
    if (n >= 1)
        OnQuery(static_cast<size_t>(n));
}

namespace {

// Tokens at blanks and "|"; empty tokens do not count.
std::vector<std::string> Tokens(const std::string& keyword) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= keyword.size()) {
        size_t end = keyword.find_first_of(" |", start);
        if (end == std::string::npos)
            end = keyword.size();
        if (end > start)
            out.push_back(keyword.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

} // namespace

void CSearchRobot::OnQuery(size_t length) {
    CSearchQuery query;
    if (!DecodeQuery(std::span<const uint8_t>(m_query, length), &query))
        return;
    std::string keyword, ext;
    if (!Cp949ToUtf8(query.keyword, &keyword) || !Cp949ToUtf8(query.ext, &ext))
        return;
    std::string own;
    {
        std::lock_guard lock(m_lock);
        m_lastKeyword = TruncateCp949(keyword, kLastKeywordBytes);
        own = m_ownUserId;
    }
    std::vector<std::string> words = Tokens(keyword);
    if (words.empty())
        return;
    std::vector<CShareIndex::CRow> rows;
    m_index.Search(words, ext, kMaxReplies, &rows);
    for (const CShareIndex::CRow& row : rows) {
        CSearchReply reply;
        reply.userId = own;
        reply.sendTime = query.sendTime;
        reply.size = static_cast<uint64_t>(row.size);
        reply.type = static_cast<uint32_t>(row.type);
        // A row that cannot be named within the wire's bounds is not sent.
        if (!Utf8ToCp949(row.name, &reply.name) || !Utf8ToCp949(row.path, &reply.path) ||
            !Utf8ToCp949(row.ext, &reply.ext))
            continue;
        std::vector<uint8_t> bytes = EncodeReply(reply);
        if (!bytes.empty())
            SendTo(bytes.data(), bytes.size());
    }
}

} // namespace velodar

// A file search fanned out to 200 responders on loopback (VELODAR_BENCH_RESPONDERS),
// with the program's pacing: g_Timing.searchStepMs after each query, then
// searchLateSteps reads searchLateStepMs apart. The responders are bare UDP
// sockets served by one thread; each answers every query at once with
// `replies` datagrams from the socket the query reached.
//
// Reported beside the pacing:
//   fanout_ms           from the start of the search to the last query's arrival
//   pacing_fanout_ms    what the step pauses alone take for it ((N - 1) x step)
//   overhead_us_per_server  (fanout_ms - pacing_fanout_ms) / (N - 1)
//   total_ms / pacing_total_ms  to the end of the search (the reading window
//                       included) and what its pauses alone take
//   accepted / sent     replies shown and replies the responders sent
//   lost, share_received  sent - accepted, and accepted / sent
//   granted_rcvbuf_KiB  the receive buffer the kernel gave the search socket

#include "engine/core/EngineTiming.h"
#include "engine/core/EventSink.h"
#include "engine/search/SearchClient.h"
#include "engine/search/SearchProtocol.h"
#include "engine/serverlist/ServerList.h"
#include "platform/text/Cp949.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace velodar;
using Clock = std::chrono::steady_clock;

// Values of 1 or less, and text atoi reads as 0, fall back to 200. At least two responders are
// needed because the per-server overhead divides by N - 1.
const int kResponders = [] {
    const char* v = std::getenv("VELODAR_BENCH_RESPONDERS");
    return v != nullptr && std::atoi(v) > 1 ? std::atoi(v) : 200;
}();

class CEndSink : public IEventSink {
public:
    void OnSearchResults(const std::vector<CSearchHit>& hits) override {
        results += static_cast<int>(hits.size());
    }
    // Only the switch out of searching marks the end; the start notice is ignored.
    void OnSearchingMode(bool searching) override {
        if (searching)
            return;
        std::lock_guard lock(m_lock);
        m_ended = true;
        m_cv.notify_all();
    }
    // Called before each search so an end flag left by the previous search cannot satisfy
    // WaitEnded at once.
    void Reset() {
        std::lock_guard lock(m_lock);
        m_ended = false;
        results = 0;
    }
    // Returns false when the seconds pass without an end. The predicate also catches an end
    // signalled before the wait began.
    bool WaitEnded(int seconds) {
        std::unique_lock lock(m_lock);
        return m_cv.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_ended; });
    }
    std::atomic<int> results{0};

private:
    std::mutex m_lock; // guards m_ended
    std::condition_variable m_cv;
    bool m_ended = false;
};

// N bound UDP sockets on 127.0.0.1 and one thread that answers them.
class CResponders {
public:
    // Each socket binds port 0 on loopback so the kernel picks a free port. getsockname reads it
    // back into ports[i]. Index i names the same responder in m_fds, ports and arrival.
    explicit CResponders(int count) {
        for (int i = 0; i < count; ++i) {
            const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
            socklen_t len = sizeof a;
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
            m_fds.push_back({fd, POLLIN, 0});
            ports.push_back(a.sin_port);
        }
        (void)!::pipe(m_wake);
        m_fds.push_back({m_wake[0], POLLIN, 0});
        arrival.resize(static_cast<std::size_t>(count));
        m_thread = std::thread([this] { Serve(); });
    }
    // Wakes and joins the thread before closing, so Serve never polls a closed descriptor. The
    // loop also closes the pipe's read end, which is in m_fds.
    ~CResponders() {
        (void)!::write(m_wake[1], "x", 1);
        m_thread.join();
        for (auto& p : m_fds)
            ::close(p.fd);
        ::close(m_wake[1]);
    }
    // Before each search; the thread is idle between searches.
    void Reset(int repliesPerQuery) {
        std::lock_guard lock(m_lock);
        m_replies = repliesPerQuery;
        for (auto& t : arrival)
            t = Clock::time_point{};
        sent = 0;
        queries = 0;
    }
    // Responders that got no query keep the zero time point, which never raises the maximum.
    Clock::time_point LastArrival() {
        std::lock_guard lock(m_lock);
        Clock::time_point last{};
        for (auto& t : arrival)
            last = std::max(last, t);
        return last;
    }

    std::vector<std::uint16_t> ports; // network order
    std::vector<Clock::time_point> arrival;
    std::atomic<int> sent{0};
    std::atomic<int> queries{0};

private:
    void Serve() {
        std::uint8_t buf[kQueryBufferSize + 1];
        // n is the index of the wake pipe's entry.
        const std::size_t n = m_fds.size() - 1;
        for (;;) {
            // Waits with no timeout; a failed or interrupted poll is simply retried.
            if (::poll(m_fds.data(), m_fds.size(), -1) <= 0)
                continue;
            // Any event on the pipe ends the thread before the sockets of that pass are served.
            if (m_fds[n].revents != 0)
                return;
            for (std::size_t i = 0; i < n; ++i) {
                if ((m_fds[i].revents & POLLIN) == 0)
                    continue;
                sockaddr_in from{};
                socklen_t len = sizeof from;
                // MSG_DONTWAIT takes one datagram per ready socket per pass. Any further datagrams
                // are read on the next pass.
                const ssize_t got = ::recvfrom(m_fds[i].fd, buf, sizeof buf, MSG_DONTWAIT,
                                               reinterpret_cast<sockaddr*>(&from), &len);
                CSearchQuery query;
                // An empty or undecodable datagram gets no arrival time and no reply.
                if (got <= 0 || !DecodeQuery(std::span<const std::uint8_t>(buf, static_cast<std::size_t>(got)), &query))
                    continue;
                int replies;
                {
                    // Shares the lock with Reset and LastArrival. The arrival is overwritten, so
                    // it holds the latest query's time.
                    std::lock_guard lock(m_lock);
                    arrival[i] = Clock::now();
                    replies = m_replies;
                }
                ++queries;
                CSearchReply reply;
                reply.userId = "r" + std::to_string(i);
                reply.sendTime = query.sendTime;
                reply.size = 123456789;
                reply.ext = "avi";
                reply.path = "\\Movies";
                // Names differ per reply: keyword "movie" with 20 replies gives movie0.avi to
                // movie19.avi. `sent` counts only the sendto calls that succeeded.
                for (int k = 0; k < replies; ++k) {
                    reply.name = query.keyword + std::to_string(k) + ".avi";
                    const std::vector<std::uint8_t> bytes = EncodeReply(reply);
                    // Answers from the socket the query reached, to the query's source address.
                    if (::sendto(m_fds[i].fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&from),
                                 len) > 0)
                        ++sent;
                }
            }
        }
    }

    std::vector<pollfd> m_fds;
    int m_wake[2] = {-1, -1};
    std::mutex m_lock; // guards arrival and m_replies
    int m_replies = 1;
    std::thread m_thread;
};

void BM_SearchFanOut(benchmark::State& state) {
    const int replies = static_cast<int>(state.range(0));
    g_Timing.Reset();
    CServerList list;
    CResponders responders(kResponders);
    for (int i = 0; i < kResponders; ++i) {
        CServerRecord rec{};
        // Alternates the records between channels 0 and 1.
        rec.channel = static_cast<std::uint8_t>(i % 2);
        (void)PutFixedField(rec.userId, sizeof rec.userId, "r" + std::to_string(i));
        rec.address = htonl(INADDR_LOOPBACK);
        // ports is already in network order, so it is stored unchanged.
        rec.udpPort = responders.ports[static_cast<std::size_t>(i)];
        rec.shareable = 1;
        list.Add(&rec);
    }
    // Points the global list at this local one; it is reset to null before `list` goes out of
    // scope.
    g_pServerList = &list;
    CEndSink sink;
    SetEventSink(&sink);

    // Read after g_Timing.Reset, so the pacing figures are the reset values.
    const double step = g_Timing.searchStepMs.load();
    const double late = g_Timing.searchLateSteps.load() * static_cast<double>(g_Timing.searchLateStepMs.load());
    double fanout = 0, total = 0;
    for (auto _ : state) {
        responders.Reset(replies);
        sink.Reset();
        const auto t0 = Clock::now();
        // StartSearch must return 1, and the end must come within 120 seconds, or the run is
        // skipped.
        if (g_SearchClient.StartSearch("movie", "avi") != 1 || !sink.WaitEnded(120)) {
            state.SkipWithError("the search did not run to its end");
            break;
        }
        const auto t1 = Clock::now();
        // Joined after t1 is taken, so the thread's teardown stays out of total_ms.
        g_SearchClient.WaitThread();
        fanout = std::chrono::duration<double, std::milli>(responders.LastArrival() - t0).count();
        total = std::chrono::duration<double, std::milli>(t1 - t0).count();
        state.SetIterationTime(total / 1000.0);
    }
    // With 200 responders this is 199 x step: one pause between each pair of consecutive queries.
    const double pacingFanout = (kResponders - 1) * step;
    state.counters["responders"] = kResponders;
    state.counters["queries_arrived"] = responders.queries.load();
    state.counters["fanout_ms"] = fanout;
    state.counters["pacing_fanout_ms"] = pacingFanout;
    state.counters["overhead_us_per_server"] = (fanout - pacingFanout) * 1000.0 / (kResponders - 1);
    state.counters["total_ms"] = total;
    // N steps, since a pause follows every query including the last, plus the late reading window.
    state.counters["pacing_total_ms"] = kResponders * step + late;
    state.counters["sent"] = responders.sent.load();
    state.counters["accepted"] = sink.results.load();
    state.counters["lost"] = responders.sent.load() - sink.results.load();
    state.counters["share_received"] =
        responders.sent.load() > 0 ? static_cast<double>(sink.results.load()) / responders.sent.load() : 0;
    state.counters["granted_rcvbuf_KiB"] = g_SearchClient.GrantedReceiveBuffer() / 1024.0;
    // Detaches the sink and server list before both go out of scope.
    SetEventSink(nullptr);
    g_pServerList = nullptr;
}
BENCHMARK(BM_SearchFanOut)
    ->ArgName("replies")
    ->Arg(1)
    ->Arg(20)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

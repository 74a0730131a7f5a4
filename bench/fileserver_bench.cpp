// A served download on loopback against the ceiling the server sets itself:
// every 16384-byte piece is followed by a pause of 2 x LimitSpeed + 1 ms, so
// a download can never pass 16384 / (2 x L + 1) bytes per millisecond. Each
// run reports its throughput as a share of that ceiling and of a raw
// loopback socket copy of the same bytes made in the same process, and the
// process CPU time (both ends) per GiB moved.
//
// The shared file lives on tmpfs (/dev/shm) where there is one, so the disk
// does not set the pace. The unlimited runs fetch the whole file (1 GiB, or
// VELODAR_BENCH_BYTES); the limited runs resume near its end and fetch
// VELODAR_BENCH_LIMITED_BYTES (8 MiB by default): the ceiling is per piece,
// so the share does not depend on the length.
//
// A second case starts 200 paid downloads from the one server at once (8 MiB
// each, or VELODAR_BENCH_MANY_BYTES, from near the file's end), each
// with a ticket of its own (a point check before the first byte, a payment
// after the last), and reports how many were refused, the least and the
// mean share of the ceiling one download reached, the longest wait for the
// download answer (the point check) and from the last byte to the close
// (the payment), and the peak resident
// memory and thread count of the process while they ran (the server's
// threads: the total less the clients', the sampler's, the bench cash
// server's and the main thread).

#include "engine/core/EngineTiming.h"
#include "engine/fileserver/PeerListener.h"
#include "engine/net/PacketSocket.h"
#include "engine/peer/PeerAnswerCodec.h"
#include "engine/peer/PeerRequestCodec.h"
#include "engine/session/CashSession.h"
#include "engine/store/AppDatabase.h"
#include "engine/store/AppDatabaseSchema.h"
#include "engine/store/SettingsCopies.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace velodar;

std::int64_t EnvBytes(const char* name, std::int64_t fallback) {
    const char* v = std::getenv(name);
    return v != nullptr && std::atoll(v) > 0 ? std::atoll(v) : fallback;
}

const std::int64_t kFileBytes = EnvBytes("VELODAR_BENCH_BYTES", std::int64_t(1) << 30);
const std::int64_t kLimitedBytes = EnvBytes("VELODAR_BENCH_LIMITED_BYTES", std::int64_t(8) << 20);
const std::int64_t kManyBytes = EnvBytes("VELODAR_BENCH_MANY_BYTES", std::int64_t(8) << 20);
constexpr int kManyDownloads = 200;

double CpuSeconds() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// A cash server that confirms every point check and payment at once, so a
// download of a paid file pays only one round trip on loopback.
class CAnsweringCash {
public:
    CAnsweringCash() {
        m_listen.ListenOn(0);
        port = SockLocalPort(m_listen.Handle());
        m_thread = std::thread([this] { Serve(); });
    }
    ~CAnsweringCash() {
        m_listen.Interrupt();
        m_client.Interrupt();
        m_thread.join();
        m_client.Close();
        m_listen.Close();
    }
    std::uint16_t port = 0;

private:
    void Serve() {
        const SOCKET s = SockAccept(m_listen.Handle(), nullptr);
        if (s == INVALID_SOCKET)
            return;
        m_client.Attach(s);
        while (m_client.RecvPacket() >= 0) {
            const std::uint8_t* p = m_client.RecvPayload();
            std::vector<std::uint8_t> answer;
            std::uint16_t code = 0;
            switch (m_client.RecvCode()) {
            case 1001:
                answer = {0};
                code = 1002;
                break;
            case 2001:
            case 2005:
                if (m_client.RecvLength() < 36)
                    break;
                code = static_cast<std::uint16_t>(m_client.RecvCode() + 2);
                answer.push_back(0);
                answer.insert(answer.end(), p, p + 28); // downloader and ticket
                if (m_client.RecvCode() == 2005) {
                    answer.insert(answer.end(), p + 32, p + 36); // the points asked
                    answer.resize(answer.size() + 8, 0);         // balance
                }
                break;
            default: break;
            }
            if (!answer.empty())
                m_client.SendPacket(static_cast<std::uint16_t>(answer.size()), code, answer.data());
        }
    }

    CTcpSocket m_listen;
    CPacketSocket m_client;
    std::thread m_thread;
};

// One program folder, one shared folder with the file, one listening server.
class CServerSetup {
public:
    CServerSetup() {
        const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        m_dir = base / ("velodar-bench-" + std::to_string(::getpid()));
        fs::create_directories(m_dir / "share");
        setenv("VELODAR_HOME", m_dir.c_str(), 1);
        const std::string dat = (m_dir / kAppDatabaseFile).string();
        CreateAppDatabaseFile(dat);
        g_AppDatabase.Open(dat);
        bool exists = false;
        g_AppDatabase.AddShareFolder(&exists, "Bench", (m_dir / "share").string(), "");
        // Real bytes, not a sparse file: tmpfs would hand out zero pages for free.
        const int fd = ::open((m_dir / "share" / "big.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        std::vector<char> block(1 << 20);
        for (std::size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<char>(i * 131 + 7);
        for (std::int64_t left = kFileBytes; left > 0; left -= static_cast<std::int64_t>(block.size()))
            (void)!::write(fd, block.data(), static_cast<std::size_t>(std::min<std::int64_t>(left, block.size())));
        ::close(fd);
        CPeerListener* listener = CreatePeerListener();
        listener->Reset();
        listener->Listen(0);
        port = ntohs(listener->GetPort());
        listener->Start(6, kManyDownloads);
        CreateCashSession()->SetServer("127.0.0.1", m_cash.port);
        g_pCashSession->StartThread("owner", "pw");
        std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the login
    }
    ~CServerSetup() {
        DestroyPeerListener();
        DestroyCashSession();
        g_AppDatabase.Close();
        g_AppDatabase.CloseTransferList();
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    std::string FilePath() const { return (m_dir / "share" / "big.bin").string(); }

    std::uint16_t port = 0;

private:
    fs::path m_dir;
    CAnsweringCash m_cash;
};

CServerSetup& Setup() {
    static CServerSetup setup;
    return setup;
}

// Fetches the file from the offset to its end; the bytes received, -1 when
// refused. *status (when given) receives the download answer's status.
// *answerSeconds (when given) receives the time from the start to the
// download answer, *tailSeconds the time from the last byte expected
// (expectBytes) to the server's close: the payment a paid download waits for.
std::int64_t ServedDownload(std::uint16_t port, std::uint64_t offset, std::uint64_t ticket = 0x0000000100000001ULL,
                            int* status = nullptr, double* answerSeconds = nullptr, std::int64_t expectBytes = -1,
                            double* tailSeconds = nullptr) {
    const auto begin = std::chrono::steady_clock::now();
    CPacketSocket s;
    if (status != nullptr)
        *status = -1;
    if (s.ConnectTcp("127.0.0.1", port, 0) != 0)
        return -1;
    auto hello = BuildHello(CPeerHello{"bench", PEER_SESSION_DOWNLOAD});
    s.SendPacket(static_cast<std::uint16_t>(hello->payload.size()), hello->code, hello->payload.data());
    if (s.RecvPacket() < 0)
        return -1;
    CPeerDownloadRequest request;
    request.offset = offset;
    request.ticket = ticket; // any ticket: the bench's cash server confirms it
    request.path = "\\Bench\\big.bin";
    auto m = BuildDownloadRequest(request);
    s.SendPacket(static_cast<std::uint16_t>(m->payload.size()), m->code, m->payload.data());
    if (s.RecvPacket() < 0 || s.RecvLength() != 1)
        return -1;
    if (status != nullptr)
        *status = s.RecvPayload()[0];
    if (answerSeconds != nullptr)
        *answerSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    if (s.RecvPayload()[0] != PEER_OK)
        return -1;
    std::vector<char> buf(1 << 16);
    std::int64_t total = 0;
    auto lastByte = std::chrono::steady_clock::now();
    while (true) {
        const int n = s.Recv(buf.data(), static_cast<int>(buf.size()));
        if (n <= 0)
            break;
        total += n;
        if (total == expectBytes)
            lastByte = std::chrono::steady_clock::now();
    }
    if (tailSeconds != nullptr && total == expectBytes)
        *tailSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - lastByte).count();
    s.Close();
    return total;
}

// The same bytes from the same file through a bare loopback socket, sent in
// the server's piece size without pauses.
double RawCopySeconds(const std::string& path, std::int64_t offset) {
    const int lfd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(lfd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(lfd, 1);
    socklen_t len = sizeof addr;
    ::getsockname(lfd, reinterpret_cast<sockaddr*>(&addr), &len);
    const auto start = std::chrono::steady_clock::now();
    std::thread sender([&] {
        const int c = ::accept4(lfd, nullptr, nullptr, SOCK_CLOEXEC);
        const int f = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ::lseek(f, offset, SEEK_SET);
        std::vector<char> piece(kPeerStreamPiece);
        ssize_t n;
        while ((n = ::read(f, piece.data(), piece.size())) > 0)
            for (ssize_t sent = 0; sent < n;) {
                const ssize_t k = ::send(c, piece.data() + sent, static_cast<std::size_t>(n - sent), MSG_NOSIGNAL);
                if (k <= 0)
                    break;
                sent += k;
            }
        ::close(f);
        ::close(c);
    });
    const int cfd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ::connect(cfd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    std::vector<char> buf(1 << 16);
    while (::recv(cfd, buf.data(), buf.size(), 0) > 0) {
    }
    sender.join();
    ::close(cfd);
    ::close(lfd);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ServedDownload(benchmark::State& state) {
    const int limit = static_cast<int>(state.range(0));
    const bool quick = state.range(1) != 0;
    CServerSetup& setup = Setup();
    g_nLimitSpeed = limit;
    g_nQuickSend = quick ? 1 : 0;
    const std::int64_t bytes = limit == 0 ? kFileBytes : std::min(kLimitedBytes, kFileBytes);
    const std::uint64_t offset = static_cast<std::uint64_t>(kFileBytes - bytes);
    double served = 0, cpu = 0;
    std::int64_t moved = 0;
    for (auto _ : state) {
        const double cpu0 = CpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        moved = ServedDownload(setup.port, offset);
        served = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        cpu = CpuSeconds() - cpu0;
        state.SetIterationTime(served);
        if (moved != bytes) {
            state.SkipWithError("short download");
            return;
        }
    }
    const double raw = RawCopySeconds(setup.FilePath(), static_cast<std::int64_t>(offset));
    const double pieces = static_cast<double>(bytes) / kPeerStreamPiece;
    const double ceilingSeconds = pieces * (2.0 * limit + 1.0) / 1000.0;
    const double gib = static_cast<double>(bytes) / static_cast<double>(std::int64_t(1) << 30);
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["MiB"] = static_cast<double>(bytes) / 1048576.0;
    state.counters["share_of_ceiling"] = ceilingSeconds / served;
    state.counters["share_of_raw"] = raw / served;
    state.counters["cpu_s_per_GiB"] = cpu / gib;
    state.counters["raw_MiB_per_s"] = static_cast<double>(bytes) / 1048576.0 / raw;
    g_nLimitSpeed = 0;
    g_nQuickSend = 0;
}
BENCHMARK(BM_ServedDownload)
    ->ArgNames({"LimitSpeed", "QUICKSEND"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({5, 0})
    ->Args({5, 1})
    ->Args({10, 0})
    ->Args({10, 1})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// "VmRSS" (KiB) and "Threads" of this process.
void ReadProcStatus(long* rssKiB, long* threads) {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (f == nullptr)
        return;
    char line[256];
    while (std::fgets(line, sizeof line, f) != nullptr) {
        long v = 0;
        if (std::sscanf(line, "VmRSS: %ld", &v) == 1)
            *rssKiB = v;
        else if (std::sscanf(line, "Threads: %ld", &v) == 1)
            *threads = v;
    }
    std::fclose(f);
}

void BM_ManyPaidDownloads(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const int limit = static_cast<int>(state.range(1));
    CServerSetup& setup = Setup();
    g_nLimitSpeed = limit;
    const std::int64_t bytes = std::min(kManyBytes, kFileBytes);
    const std::uint64_t offset = static_cast<std::uint64_t>(kFileBytes - bytes);
    std::vector<double> seconds(static_cast<std::size_t>(count), 0);
    std::vector<int> status(static_cast<std::size_t>(count), -1);
    std::vector<std::int64_t> got(static_cast<std::size_t>(count), 0);
    std::vector<double> answered(static_cast<std::size_t>(count), 0);
    std::vector<double> tails(static_cast<std::size_t>(count), 0);
    long peakRss = 0, peakThreads = 0;
    // The accept thread reaps one finished session per pass: the sessions of
    // an earlier case may still hold their places. Each case starts on a
    // free pool, as a freshly started server would.
    for (int i = 0; i < 60000; ++i) {
        {
            std::lock_guard lock(g_pPeerListener->PoolLock());
            if (g_pPeerListener->InUseCount() == 0)
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (auto _ : state) {
        std::atomic<bool> sampling{true};
        std::thread sampler([&] {
            while (sampling.load()) {
                long rss = 0, threads = 0;
                ReadProcStatus(&rss, &threads);
                peakRss = std::max(peakRss, rss);
                peakThreads = std::max(peakThreads, threads);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        const auto t0 = std::chrono::steady_clock::now();
        std::vector<std::thread> clients;
        for (int i = 0; i < count; ++i)
            clients.emplace_back([&, i] {
                const auto begin = std::chrono::steady_clock::now();
                const auto k = static_cast<std::size_t>(i);
                got[k] = ServedDownload(setup.port, offset, 0x0000000200000000ULL + static_cast<std::uint64_t>(i) + 1, &status[k],
                                        &answered[k], bytes, &tails[k]);
                seconds[k] = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
            });
        for (std::thread& t : clients)
            t.join();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        sampling = false;
        sampler.join();
    }
    const double ceilingSeconds = static_cast<double>(bytes) / kPeerStreamPiece * (2.0 * limit + 1.0) / 1000.0;
    int refused = 0, shortOnes = 0;
    double least = 1e9, sum = 0;
    for (int i = 0; i < count; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (status[k] != PEER_OK) {
            ++refused;
            continue;
        }
        if (got[k] != bytes)
            ++shortOnes;
        const double share = ceilingSeconds / seconds[k];
        least = std::min(least, share);
        sum += share;
    }
    const int served = count - refused;
    state.counters["max_answer_ms"] = *std::max_element(answered.begin(), answered.end()) * 1000.0;
    state.counters["max_payment_ms"] = *std::max_element(tails.begin(), tails.end()) * 1000.0;
    state.counters["downloads"] = count;
    state.counters["refused"] = refused;
    state.counters["short"] = shortOnes;
    state.counters["MiB_each"] = static_cast<double>(bytes) / 1048576.0;
    state.counters["min_share_of_ceiling"] = served > 0 ? least : 0;
    state.counters["mean_share_of_ceiling"] = served > 0 ? sum / served : 0;
    state.counters["rss_MiB_peak"] = static_cast<double>(peakRss) / 1024.0;
    state.counters["threads_peak"] = static_cast<double>(peakThreads);
    state.counters["server_threads_peak"] = static_cast<double>(peakThreads - count - 3);
    g_nLimitSpeed = 0;
}
BENCHMARK(BM_ManyPaidDownloads)
    ->ArgNames({"downloads", "LimitSpeed"})
    ->Args({kManyDownloads, 0})
    ->Args({kManyDownloads, 5})
    ->Args({kManyDownloads, 10})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

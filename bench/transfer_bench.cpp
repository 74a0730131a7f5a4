// The transfer worker against the own file server of the same process on
// loopback: a download and an upload of one large file (1 GiB, or
// VELODAR_BENCH_BYTES) and of a folder of small files (1000 of 10000 bytes,
// or VELODAR_BENCH_FILES and VELODAR_BENCH_SMALL_BYTES), each beside a raw
// loopback socket copy of the same bytes from file to file.
//
// The pauses set a ceiling of their own: the worker waits
// transferConnectPauseMs before each connection and transferBalancePauseMs
// after a paid download, and the serving side sleeps 1 ms after every
// 16384-byte piece it sends. "share_of_ceiling" is the time those pauses
// alone take over the measured time (1.0: nothing but the pauses counts).
// Runs with pauses=1 keep the program's values, pauses=0 set the worker's
// two to zero (the server's 1 ms per piece stays: it is not a setting).
//
// CPU is the whole process (both ends) per GiB moved; peak_rss_MiB is the
// process's peak resident size after the run (getrusage), rss_growth_MiB
// what the run added to it. Files live on tmpfs (/dev/shm) where there is
// one, so the disk does not set the pace.

#include "engine/core/EngineTiming.h"
#include "engine/core/EventSink.h"
#include "engine/core/Globals.h"
#include "engine/fileserver/PeerListener.h"
#include "engine/net/PacketSocket.h"
#include "engine/peer/PeerAnswerCodec.h"
#include "engine/session/AccountGlobals.h"
#include "engine/session/CashSession.h"
#include "engine/session/PointAccount.h"
#include "engine/store/AppDatabase.h"
#include "engine/store/AppDatabaseSchema.h"
#include "engine/store/SettingsCopies.h"
#include "engine/transfer/TransferManager.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace velodar;

std::int64_t EnvNumber(const char* name, std::int64_t fallback) {
    const char* v = std::getenv(name);
    return v != nullptr && std::atoll(v) > 0 ? std::atoll(v) : fallback;
}

const std::int64_t kBigBytes = EnvNumber("VELODAR_BENCH_BYTES", std::int64_t(1) << 30);
const int kSmallFiles = static_cast<int>(EnvNumber("VELODAR_BENCH_FILES", 1000));
const std::int64_t kSmallBytes = EnvNumber("VELODAR_BENCH_SMALL_BYTES", 10000);
constexpr double kGiB = 1073741824.0;
constexpr double kMiB = 1048576.0;

double CpuSeconds() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double PeakRssMiB() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

void WriteBytes(const fs::path& path, std::int64_t size, unsigned seed) {
    // Real bytes, not a sparse file: tmpfs would hand out zero pages for free.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::vector<char> block(static_cast<std::size_t>(std::clamp<std::int64_t>(size, 1, 1 << 20)));
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>(i * 131 + seed);
    for (std::int64_t left = size; left > 0; left -= static_cast<std::int64_t>(block.size()))
        (void)!::write(fd, block.data(), static_cast<std::size_t>(std::min<std::int64_t>(left, block.size())));
    ::close(fd);
}

// Answers every request of one kind of central server at once: the cash
// server (login, point check, payment) or the authentication server (a
// ticket). Connections are served one after the other on one thread.
class CAnsweringServer {
public:
    explicit CAnsweringServer(bool auth) : m_auth(auth) {
        m_listen.ListenOn(0);
        port = SockLocalPort(m_listen.Handle());
        m_thread = std::thread([this] { Serve(); });
    }
    ~CAnsweringServer() {
        m_quit = true;
        m_listen.Interrupt();
        {
            std::lock_guard lock(m_clientLock);
            if (m_client)
                m_client->Interrupt();
        }
        m_thread.join();
        m_listen.Close();
    }
    std::uint16_t port = 0;

private:
    void Serve() {
        while (!m_quit.load()) {
            const SOCKET s = SockAccept(m_listen.Handle(), nullptr);
            if (s == INVALID_SOCKET)
                return;
            CPacketSocket client;
            client.Attach(s);
            {
                std::lock_guard lock(m_clientLock);
                m_client = &client;
            }
            if (!m_quit.load())
                ServeOne(client);
            {
                std::lock_guard lock(m_clientLock);
                m_client = nullptr;
            }
            client.Close();
        }
    }
    void ServeOne(CPacketSocket& c) {
        std::uint64_t nextTicket = 0x0000000100000001ULL;
        while (c.RecvPacket() >= 0) {
            const std::uint8_t* p = c.RecvPayload();
            std::vector<std::uint8_t> answer;
            std::uint16_t code = 0;
            const std::uint16_t got = c.RecvCode();
            if (got == 1001 && m_auth) {
                code = 1002;
                answer.resize(13, 0);
                std::memcpy(answer.data() + 1, &nextTicket, 8);
                nextTicket += 0x0000000100000001ULL;
            } else if (got == 1001) {
                code = 1002;
                answer = {0};
            } else if ((got == 2001 || got == 2005) && c.RecvLength() >= 36) {
                code = static_cast<std::uint16_t>(got + 2);
                answer.push_back(0);
                answer.insert(answer.end(), p, p + 28); // downloader and ticket
                if (got == 2005) {
                    answer.insert(answer.end(), p + 32, p + 36); // the points asked
                    answer.resize(answer.size() + 8, 0);         // balance
                }
            }
            if (!answer.empty())
                c.SendPacket(static_cast<std::uint16_t>(answer.size()), code, answer.data());
        }
    }

    const bool m_auth;
    std::atomic<bool> m_quit{false};
    CTcpSocket m_listen;
    std::mutex m_clientLock; // guards m_client
    CPacketSocket* m_client = nullptr;
    std::thread m_thread;
};

// Wakes the waiting benchmark whenever a worker starts or ends a job.
class CWakeSink : public IEventSink {
public:
    void OnClientTransfersChanged() override {
        std::lock_guard lock(m_lock);
        ++m_changes;
        m_changed.notify_all();
    }
    // Waits until every item of every queue has ended; the number done.
    int WaitAllEnded(std::size_t expected) {
        std::unique_lock lock(m_lock);
        for (;;) {
            std::size_t ended = 0, done = 0;
            const std::uint64_t seen = m_changes;
            lock.unlock();
            for (auto& q : g_TransferManager.Snapshot())
                for (auto& item : q.items)
                    if (item.state != TRANSFER_ACTIVE && item.state != TRANSFER_QUEUED) {
                        ++ended;
                        done += item.state == TRANSFER_DONE;
                    }
            lock.lock();
            if (ended >= expected)
                return static_cast<int>(done);
            // Bounded: a lost wake-up costs a second, never the run.
            m_changed.wait_for(lock, std::chrono::seconds(1), [&] { return m_changes != seen; });
        }
    }

private:
    std::mutex m_lock; // guards m_changes
    std::condition_variable m_changed;
    std::uint64_t m_changes = 0;
};

// One program folder with the download folder and the shared folder, the
// own file server, the answering cash and authentication servers.
class CSetup {
public:
    CSetup() {
        const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        dir = base / ("velodar-xfer-bench-" + std::to_string(::getpid()));
        share = dir / "share";
        downloads = dir / "down";
        local = dir / "local";
        for (const fs::path& p : {share / "small", share / "up", share / "upsmall", downloads, local / "small"})
            fs::create_directories(p);
        setenv("VELODAR_HOME", dir.c_str(), 1);
        const std::string dat = (dir / kAppDatabaseFile).string();
        CreateAppDatabaseFile(dat);
        g_AppDatabase.Open(dat);
        bool exists = false;
        g_AppDatabase.AddShareFolder(&exists, "Bench", share.string(), "");
        g_AppDatabase.AddPermission(&exists, "Bench", "bench", PERM_BROWSE | PERM_DOWNLOAD | PERM_UPLOAD, "");
        WriteBytes(share / "big.bin", kBigBytes, 7);
        WriteBytes(local / "big.bin", kBigBytes, 9);
        for (int i = 0; i < kSmallFiles; ++i) {
            WriteBytes(share / "small" / SmallName(i), kSmallBytes, static_cast<unsigned>(i));
            WriteBytes(local / "small" / SmallName(i), kSmallBytes, static_cast<unsigned>(i + 1));
        }

        g_szDownloadPath.Set(downloads.string());
        g_nContinueRecv = 1;          // never resume: every run moves every byte
        g_nContinueServerRecv = 1;    // uploads overwrite
        g_nExistFileTransReserve = 1;
        g_nAccountAge = 30;
        g_bLoggedIn = true;
        g_Timing.peerAcceptPollMs = 10;
        SetEventSink(&sink);
        g_TransferManager.SetIdentity({"bench", "pw", "127.0.0.1", m_auth.port});

        CPeerListener* listener = CreatePeerListener();
        listener->Reset();
        listener->Listen(0);
        port = listener->GetPort(); // network order, as the queues take it
        listener->Start(6, 6);
        CreateCashSession()->SetServer("127.0.0.1", m_cash.port);
        g_pCashSession->StartThread("owner", "pw");
        std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the login
    }
    ~CSetup() {
        g_TransferManager.Clear();
        DestroyPeerListener();
        DestroyCashSession();
        SetEventSink(nullptr);
        g_AppDatabase.Close();
        g_AppDatabase.CloseTransferList();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    static std::string SmallName(int i) { return "f" + std::to_string(10000 + i) + ".bin"; }
    void CleanDownloads() {
        std::error_code ec;
        fs::remove_all(downloads, ec);
        fs::create_directories(downloads);
    }

    fs::path dir, share, downloads, local;
    std::uint16_t port = 0;
    CWakeSink sink;

private:
    CAnsweringServer m_cash{false};
    CAnsweringServer m_auth{true};
};

CSetup& Setup() {
    static CSetup setup;
    return setup;
}

// The same files through bare loopback connections, one per file, read and
// sent in the worker's piece size and written at the other end.
double RawCopySeconds(const std::vector<std::pair<fs::path, fs::path>>& files) {
    const int lfd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(lfd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(lfd, 16);
    socklen_t len = sizeof addr;
    ::getsockname(lfd, reinterpret_cast<sockaddr*>(&addr), &len);
    const auto start = std::chrono::steady_clock::now();
    std::thread sender([&] {
        std::vector<char> piece(kPeerStreamPiece);
        for (const auto& [from, to] : files) {
            const int c = ::accept4(lfd, nullptr, nullptr, SOCK_CLOEXEC);
            const int f = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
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
        }
    });
    std::vector<char> buf(kPeerStreamPiece);
    for (const auto& [from, to] : files) {
        const int cfd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ::connect(cfd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ssize_t n;
        while ((n = ::recv(cfd, buf.data(), buf.size(), 0)) > 0)
            (void)!::write(out, buf.data(), static_cast<std::size_t>(n));
        ::close(out);
        ::close(cfd);
    }
    sender.join();
    ::close(lfd);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::error_code ec;
    for (const auto& entry : files)
        fs::remove(entry.second, ec);
    return seconds;
}

enum EJob { JOB_DOWNLOAD_BIG, JOB_UPLOAD_BIG, JOB_DOWNLOAD_FOLDER, JOB_UPLOAD_FOLDER };

void BM_Transfer(benchmark::State& state) {
    const auto job = static_cast<EJob>(state.range(0));
    const bool programPauses = state.range(1) != 0;
    CSetup& s = Setup();
    g_Timing.transferConnectPauseMs = programPauses ? 800 : 0;
    g_Timing.transferBalancePauseMs = programPauses ? 900 : 0;
    const bool big = job == JOB_DOWNLOAD_BIG || job == JOB_UPLOAD_BIG;
    const bool download = job == JOB_DOWNLOAD_BIG || job == JOB_DOWNLOAD_FOLDER;
    const int count = big ? 1 : kSmallFiles;
    const std::int64_t fileBytes = big ? kBigBytes : kSmallBytes;
    const std::int64_t bytes = fileBytes * count;
    const std::uint32_t address = htonl(INADDR_LOOPBACK);

    const double rss0 = PeakRssMiB();
    double seconds = 0, cpu = 0;
    int done = 0;
    for (auto _ : state) {
        s.CleanDownloads();
        const double cpu0 = CpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        switch (job) {
        case JOB_DOWNLOAD_BIG:
            g_TransferManager.RequestDownload("owner", "\\Bench", "big.bin", kBigBytes, address, s.port);
            break;
        case JOB_UPLOAD_BIG:
            g_TransferManager.RequestUpload("owner", "\\Bench\\up", (s.local / "big.bin").string(), kBigBytes,
                                            address, s.port);
            break;
        case JOB_DOWNLOAD_FOLDER: {
            std::vector<CFolderDownloadFile> files;
            for (int i = 0; i < count; ++i)
                files.push_back({"\\Bench\\small", "small\\" + CSetup::SmallName(i), kSmallBytes});
            g_TransferManager.RequestFolderDownload("owner", files, address, s.port);
            break;
        }
        case JOB_UPLOAD_FOLDER:
            for (int i = 0; i < count; ++i)
                g_TransferManager.RequestUpload("owner", "\\Bench\\upsmall",
                                                (s.local / "small" / CSetup::SmallName(i)).string(), kSmallBytes,
                                                address, s.port);
            break;
        }
        done = s.sink.WaitAllEnded(static_cast<std::size_t>(count));
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        cpu = CpuSeconds() - cpu0;
        state.SetIterationTime(seconds);
        g_TransferManager.Clear();
        if (done != count) {
            state.SkipWithError("not every transfer ended done");
            return;
        }
    }
    const double rss1 = PeakRssMiB();

    std::vector<std::pair<fs::path, fs::path>> raw;
    const fs::path from = download ? s.share : s.local;
    for (int i = 0; i < count; ++i) {
        const std::string name = big ? "big.bin" : "small/" + CSetup::SmallName(i);
        raw.emplace_back(from / name, s.downloads / ("raw" + std::to_string(i)));
    }
    s.CleanDownloads();
    const double rawSeconds = RawCopySeconds(raw);

    // What the pauses alone take: the connection pauses, the pause after a
    // paid download, and for downloads the server's 1 ms per piece.
    const double piecesPerFile = std::ceil(static_cast<double>(fileBytes) / kPeerStreamPiece);
    double pauseSeconds = count * g_Timing.transferConnectPauseMs.load() / 1000.0;
    if (download) {
        pauseSeconds += count * piecesPerFile / 1000.0;
        if (CPointAccount::CostOf(fileBytes, fileBytes) > 0)
            pauseSeconds += count * g_Timing.transferBalancePauseMs.load() / 1000.0;
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["files"] = count;
    state.counters["MiB"] = static_cast<double>(bytes) / kMiB;
    state.counters["MiB_per_s"] = static_cast<double>(bytes) / kMiB / seconds;
    state.counters["raw_MiB_per_s"] = static_cast<double>(bytes) / kMiB / rawSeconds;
    state.counters["share_of_raw"] = rawSeconds / seconds;
    state.counters["ceiling_MiB_per_s"] = pauseSeconds > 0 ? static_cast<double>(bytes) / kMiB / pauseSeconds : 0;
    state.counters["share_of_ceiling"] = pauseSeconds / seconds;
    state.counters["cpu_s_per_GiB"] = cpu / (static_cast<double>(bytes) / kGiB);
    state.counters["peak_rss_MiB"] = rss1;
    state.counters["rss_growth_MiB"] = rss1 - rss0;
    g_Timing.Reset();
    g_Timing.peerAcceptPollMs = 10;
}
BENCHMARK(BM_Transfer)
    ->ArgNames({"job", "pauses"}) // job: 0 download, 1 upload, 2 folder download, 3 folder upload
    ->Args({JOB_DOWNLOAD_BIG, 1})
    ->Args({JOB_UPLOAD_BIG, 1})
    ->Args({JOB_DOWNLOAD_FOLDER, 1})
    ->Args({JOB_DOWNLOAD_FOLDER, 0})
    ->Args({JOB_UPLOAD_FOLDER, 1})
    ->Args({JOB_UPLOAD_FOLDER, 0})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

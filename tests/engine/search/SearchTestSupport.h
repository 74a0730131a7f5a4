/*
 * Holds the pieces the search tests share. RawUdp is a loopback datagram socket that plays a
 * server or a client by hand. RecordingSink takes the engine's events and records each one under a
 * single mutex. SearchFixture points VELODAR_HOME at a fresh temporary folder, creates and opens
 * the database there and installs the sink, and TearDown undoes these steps, detaching the sink
 * first. Query encodes a query with a fixed send time.
 */
#pragma once
// Shared pieces of the search tests: a program folder with an opened
// "velodar.dat", a raw loopback UDP socket, a recording event sink and a
// bounded wait.

#include "support/WaitFor.h"
#include "engine/core/EngineTiming.h"
#include "engine/core/EventSink.h"
#include "engine/search/SearchProtocol.h"
#include "engine/store/AppDatabase.h"
#include "engine/store/AppDatabaseSchema.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velodar::test {


class RawUdp {
public:
    RawUdp() {
        fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = a.sin_port;
    }
    ~RawUdp() { close(fd); }
    void SendTo(uint16_t netPort, const std::vector<uint8_t>& bytes) const {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // netPort is already in network order, as taken from port or from Recv, so it is stored
        // without htons.
        a.sin_port = netPort;
        sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    // One datagram within the wait, with its sender's port; false on time-out.
    bool Recv(std::vector<uint8_t>* out, int ms, uint16_t* fromPort = nullptr) const {
        pollfd p{fd, POLLIN, 0};
        // poll bounds the wait. Any result other than exactly one ready descriptor, whether a
        // time-out or an error, returns false.
        if (poll(&p, 1, ms) != 1)
            return false;
        // 2048 bytes is more than the 900-byte oversize datagram the tests send; recvfrom would
        // cut anything longer.
        uint8_t buf[2048];
        sockaddr_in from{};
        socklen_t len = sizeof from;
        long n = recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0)
            return false;
        out->assign(buf, buf + n);
        if (fromPort)
            *fromPort = from.sin_port;
        return true;
    }
    // Every datagram until `quietMs` pass without one.
    std::vector<std::vector<uint8_t>> Drain(int quietMs) const {
        std::vector<std::vector<uint8_t>> all;
        std::vector<uint8_t> one;
        // Each datagram that arrives restarts the quiet wait, so Drain can run well past quietMs
        // while replies keep coming; one is reused and copied into all.
        while (Recv(&one, quietMs))
            all.push_back(one);
        return all;
    }
    int fd;
    uint16_t port; // network order
};

struct RecordingSink : IEventSink {
    // Each handler changes the recorded state only inside Push, under m, because the search worker
    // sends events while the test thread reads them.
    void OnSearchClear() override { Push([&] { ++clears; }); }
    void OnSearchingMode(bool on) override {
        Push([&] {
            modes.push_back(on);
            // ended counts only switches to off; this is how Search and the tests wait for a
            // search to finish.
            if (!on)
                ++ended;
        });
    }
    void OnSearchProgress(int p) override { Push([&] { progress.push_back(p); }); }
    void OnSearchResults(const std::vector<CSearchHit>& batch) override {
        Push([&] {
            hits.insert(hits.end(), batch.begin(), batch.end());
            batches.push_back(batch.size());
        });
        // onResults runs after the lock is released, so a callback that blocks, such as the
        // batching test's gate, stalls the worker without holding m.
        if (onResults)
            onResults(batch);
    }
    void OnSearchAutoSort(int c) override { Push([&] { sorts.push_back(c); }); }
    void AddLog(const std::string& text, int kind) override { Push([&] { logs.emplace_back(kind, text); }); }

    // Runs f with m held. Tests also call it directly to copy fields under the lock.
    template <class F> void Push(F f) {
        std::lock_guard lock(m);
        f();
    }
    int Ended() {
        std::lock_guard lock(m);
        return ended;
    }
    std::vector<CSearchHit> Hits() {
        std::lock_guard lock(m);
        return hits;
    }
    std::vector<size_t> Batches() {
        std::lock_guard lock(m);
        return batches;
    }

    std::mutex m;
    int clears = 0, ended = 0;
    std::vector<bool> modes;
    std::vector<int> progress, sorts;
    std::vector<CSearchHit> hits;
    std::vector<size_t> batches; // hits of each results call
    std::vector<std::pair<int, std::string>> logs;
    // Runs on the search worker after each results call is recorded; set
    // before the search starts.
    std::function<void(const std::vector<CSearchHit>&)> onResults;
};

// A fresh program folder with an empty "velodar.dat" opened in g_AppDatabase.
class SearchFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // VELODAR_HOME is set to the fresh folder before the database file is created and opened
        // in it.
        setenv("VELODAR_HOME", home.Str().c_str(), 1);
        ASSERT_EQ(CreateAppDatabaseFile((home / kAppDatabaseFile).string()), 1);
        ASSERT_EQ(g_AppDatabase.Open((home / kAppDatabaseFile).string()), 1);
        SetEventSink(&sink);
    }
    void TearDown() override {
        SetEventSink(nullptr);
        // g_Timing is global and tests change it, so it is reset before the next test.
        g_Timing.Reset();
        g_AppDatabase.Close();
        g_AppDatabase.CloseTransferList();
        unsetenv("VELODAR_HOME");
    }

    // A shared folder "name" at home/dir that "[all]" may browse.
    std::filesystem::path Share(const std::string& name, const std::string& dir) {
        std::filesystem::path p = home / dir;
        std::filesystem::create_directories(p);
        bool exists = false;
        // exists is filled in by AddShareFolder but not checked; the last argument is passed as
        // given.
        EXPECT_EQ(g_AppDatabase.AddShareFolder(&exists, name, p.string(), "d"), 1);
        return p;
    }
    static void Touch(const std::filesystem::path& p, size_t size = 0) {
        std::filesystem::create_directories(p.parent_path());
        WriteFile(p, std::string(size, 'x'));
    }

    TempDir home;
    RecordingSink sink;
};

// The fixed send time makes encoded queries repeatable byte for byte. The strings are encoded as
// given, so callers pass CP949 bytes.
inline std::vector<uint8_t> Query(const std::string& keywordCp949, const std::string& extCp949 = "") {
    CSearchQuery q;
    q.sendTime = {2024, 5, 3, 17, 12, 34, 56, 789};
    q.keyword = keywordCp949;
    q.ext = extCp949;
    return EncodeQuery(q);
}

} // namespace velodar::test

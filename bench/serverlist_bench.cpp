// Server-list paging and lookups. The list is read on every browse and
// search, so a lookup must stay O(1) whatever the list holds. Each measure has
// a baseline beside it: a bare copy of the same records, and a lookup in a
// plain hash map of the same keys.

#include "engine/serverlist/ServerList.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using velodar::CServerList;
using velodar::CServerRecord;

// Records alternate channels by i % 2, so this total puts exactly kMaxPerChannel records into each
// of the two channels.
constexpr int kTotal = 2 * CServerList::kMaxPerChannel; // both channels full
constexpr int kPage = 100;                              // records per list page
constexpr int kLookups = 100000;

// Each record differs in channel, category (cycling 0 to 5), user id "user<i>" and address i, so
// every record has a distinct id.
std::vector<CServerRecord> MakeRecords() {
    std::vector<CServerRecord> records(kTotal);
    for (int i = 0; i < kTotal; ++i) {
        CServerRecord& r = records[static_cast<size_t>(i)];
        // The memset leaves every field not set below at zero, including the userId bytes after
        // the copied id.
        std::memset(&r, 0, sizeof r);
        r.channel = static_cast<uint8_t>(i % 2);
        r.category = static_cast<int8_t>(i % 6);
        std::string id = "user" + std::to_string(i);
        std::memcpy(r.userId, id.data(), id.size());
        r.address = static_cast<uint32_t>(i);
    }
    return records;
}

std::vector<std::string> MakeKeys() {
    std::vector<std::string> keys;
    keys.reserve(kLookups);
    for (int i = 0; i < kLookups; ++i)
        keys.push_back("user" + std::to_string((i * 7919) % kTotal));
    return keys;
}

void BM_FillBothChannelsPageByPage(benchmark::State& state) {
    auto records = MakeRecords();
    auto list = std::make_unique<CServerList>();
    for (auto _ : state) {
        // Clearing first makes each pass start from an empty list, so every pass measures the same
        // kTotal adds.
        list->ClearAll();
        // The i < kTotal bound stops a last partial page at the end of the records.
        for (int page = 0; page < kTotal; page += kPage)
            for (int i = page; i < page + kPage && i < kTotal; ++i)
                list->Add(&records[static_cast<size_t>(i)]);
        benchmark::DoNotOptimize(list->Count(1));
    }
    state.SetItemsProcessed(state.iterations() * kTotal);
    // A rate over the record count, inverted, reports time per record instead of records per
    // second.
    state.counters["ns_per_record"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kTotal,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FillBothChannelsPageByPage)->Unit(benchmark::kMicrosecond);

void BM_Baseline_CopyRecords(benchmark::State& state) {
    auto records = MakeRecords();
    std::vector<CServerRecord> target(kTotal);
    for (auto _ : state) {
        // One memcpy of the whole array is the floor for moving these bytes; ClobberMemory keeps
        // the copy from being dropped.
        std::memcpy(target.data(), records.data(), sizeof(CServerRecord) * kTotal);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kTotal);
}
BENCHMARK(BM_Baseline_CopyRecords)->Unit(benchmark::kMicrosecond);

void BM_Lookup(benchmark::State& state) {
    auto records = MakeRecords();
    auto keys = MakeKeys();
    auto list = std::make_unique<CServerList>();
    for (auto& r : records)
        list->Add(&r);
    for (auto _ : state) {
        // The lock is taken once per pass, so its cost is spread over all kLookups lookups rather
        // than paid per key.
        std::lock_guard lock(list->Mutex());
        int found = 0;
        for (const auto& key : keys) {
            CServerRecord* out = nullptr;
            found += list->Lookup(key, &out);
            benchmark::DoNotOptimize(out);
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kLookups);
    state.counters["ns_per_lookup"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kLookups,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Lookup)->Unit(benchmark::kMicrosecond);

void BM_Baseline_PlainHashLookup(benchmark::State& state) {
    auto keys = MakeKeys();
    std::unordered_map<std::string, int> map;
    // The map holds the same "user<i>" keys as the list, so both lookups hit the same keys.
    for (int i = 0; i < kTotal; ++i)
        map.emplace("user" + std::to_string(i), i);
    for (auto _ : state) {
        int found = 0;
        for (const auto& key : keys)
            found += static_cast<int>(map.count(key));
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kLookups);
}
BENCHMARK(BM_Baseline_PlainHashLookup)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

// Share-index build beside a bare directory walk of the same tree, and one
// query's lookup in a full index (what a responder does per query).

#include "engine/search/ShareIndex.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// A tree of `files` empty files, 100 per folder, made once per run.
struct TreeRoot {
    fs::path path;
    ~TreeRoot() {
        std::error_code ec;
        if (!path.empty())
            fs::remove_all(path, ec);
    }
};

// Builds the tree only on the first call and returns the same root on every later call, whatever
// `files` is then. File i goes into folder d(i / 100), so file250.avi lands in d2, which was
// created when i reached 200.
const fs::path& Tree(int files) {
    static TreeRoot tree;
    fs::path& root = tree.path;
    // The root is empty only until the first build. TreeRoot's destructor removes the tree at
    // static destruction and skips the removal when no tree was made.
    if (root.empty()) {
        std::string tmpl = (fs::temp_directory_path() / "velodar-bench-XXXXXX").string();
        root = mkdtemp(tmpl.data());
        for (int i = 0; i < files; ++i) {
            fs::path dir = root / ("d" + std::to_string(i / 100));
            // Each folder is created on the first file of its hundred, before any file in it is
            // opened.
            if (i % 100 == 0)
                fs::create_directories(dir);
            // Making and dropping the ofstream temporary leaves an empty file behind.
            std::ofstream(dir / ("file" + std::to_string(i) + ".avi"));
        }
    }
    return root;
}

constexpr int kFiles = velodar::CShareIndex::kMaxEntries - 100; // within one build's cap

void BM_BareWalk(benchmark::State& state) {
    const fs::path& root = Tree(kFiles);
    for (auto _ : state) {
        size_t n = 0;
        // Touches each entry's symlink status and counts the entries. The count goes through
        // DoNotOptimize so the loop is not discarded.
        for (const auto& e : fs::recursive_directory_iterator(root)) {
            (void)e.symlink_status();
            ++n;
        }
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_BareWalk)->Unit(benchmark::kMillisecond);

void BM_IndexBuild(benchmark::State& state) {
    const fs::path& root = Tree(kFiles);
    velodar::CShareIndex index;
    index.Open();
    std::atomic<bool> running{true};
    // Every iteration rebuilds the index from the same tree. `running` stays true, so the build is
    // never asked to stop early.
    for (auto _ : state)
        index.Build({{"Bench", root.string()}}, &running);
    // Reports the row count of the last build.
    state.counters["rows"] = index.RowCount();
}
BENCHMARK(BM_IndexBuild)->Unit(benchmark::kMillisecond);

// The build and the bare walk of the same tree in one run, as a ratio.
void BM_IndexBuildBesideWalk(benchmark::State& state) {
    const fs::path& root = Tree(kFiles);
    velodar::CShareIndex index;
    index.Open();
    std::atomic<bool> running{true};
    double walk = 0, build = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        size_t n = 0;
        for (const auto& e : fs::recursive_directory_iterator(root)) {
            (void)e.symlink_status();
            ++n;
        }
        benchmark::DoNotOptimize(n);
        auto t1 = std::chrono::steady_clock::now();
        index.Build({{"Bench", root.string()}}, &running);
        auto t2 = std::chrono::steady_clock::now();
        walk += std::chrono::duration<double, std::milli>(t1 - t0).count();
        build += std::chrono::duration<double, std::milli>(t2 - t1).count();
        // Under UseManualTime only the build's time counts as the iteration time. The walk shows
        // only in the counters.
        state.SetIterationTime(std::chrono::duration<double>(t2 - t1).count());
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["rows"] = index.RowCount();
    state.counters["walk_ms"] = walk / runs;
    state.counters["build_ms"] = build / runs;
    // Reports 0 instead of dividing when no walk time was measured.
    state.counters["build_over_walk"] = walk > 0 ? build / walk : 0;
}
BENCHMARK(BM_IndexBuildBesideWalk)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_IndexQuery(benchmark::State& state) {
    const fs::path& root = Tree(kFiles);
    velodar::CShareIndex index;
    index.Open();
    std::atomic<bool> running{true};
    // The index is built once, outside the timed loop, so only the lookup is measured.
    index.Build({{"Bench", root.string()}}, &running);
    for (auto _ : state) {
        // A fresh vector each iteration, so every search starts from an empty result.
        std::vector<velodar::CShareIndex::CRow> rows;
        index.Search({"file99", "zzz"}, "avi", 20, &rows);
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_IndexQuery)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

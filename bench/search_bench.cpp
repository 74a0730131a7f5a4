// Share-index build beside a bare directory walk of the same tree, and one
// query's lookup in a full index (what a responder does per query).

#include "engine/search/ShareIndex.h"

#include <benchmark/benchmark.h>

#include <atomic>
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

const fs::path& Tree(int files) {
    static TreeRoot tree;
    fs::path& root = tree.path;
    if (root.empty()) {
        std::string tmpl = (fs::temp_directory_path() / "velodar-bench-XXXXXX").string();
        root = mkdtemp(tmpl.data());
        for (int i = 0; i < files; ++i) {
            fs::path dir = root / ("d" + std::to_string(i / 100));
            if (i % 100 == 0)
                fs::create_directories(dir);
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
    for (auto _ : state)
        index.Build({{"Bench", root.string()}}, &running);
    state.counters["rows"] = index.RowCount();
}
BENCHMARK(BM_IndexBuild)->Unit(benchmark::kMillisecond);

void BM_IndexQuery(benchmark::State& state) {
    const fs::path& root = Tree(kFiles);
    velodar::CShareIndex index;
    index.Open();
    std::atomic<bool> running{true};
    index.Build({{"Bench", root.string()}}, &running);
    for (auto _ : state) {
        std::vector<velodar::CShareIndex::CRow> rows;
        index.Search({"file99", "zzz"}, "avi", 20, &rows);
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_IndexQuery)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

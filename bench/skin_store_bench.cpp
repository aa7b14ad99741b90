// Appending image records to a skin store, and looking images up in it. Prints figures; asserts nothing.
//   skin_store_bench [--benchmark_filter=...]
#include "skin_store.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace tidewell {
namespace {

// The eight pieces of the 600 × 400 frame picture, in frame-piece order.
constexpr std::uint32_t kPieceSizes[8][2] = {{6, 61},   {6, 61},  {6, 6},   {6, 6},
                                             {567, 61}, {6, 308}, {567, 6}, {6, 308}};
constexpr int kRecords = 200;

class Scratch {
public:
    Scratch() {
        char pattern[] = "/tmp/tidewell-bench.XXXXXX";
        if (::mkdtemp(pattern) == nullptr)
            std::abort();
        folder_ = pattern;
    }
    ~Scratch() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    std::string File(const std::string& name) const { return folder_ + "/" + name; }

private:
    std::string folder_;
};

const std::vector<std::vector<std::uint8_t>>& PiecePixels() {
    static const std::vector<std::vector<std::uint8_t>> pixels = [] {
        std::vector<std::vector<std::uint8_t>> all;
        for (const auto& size : kPieceSizes)
            all.emplace_back(std::size_t(size[0]) * size[1] * 4, 0x7F);
        return all;
    }();
    return pixels;
}

// Record i is piece i % 8 of skin type 1 + i / 8 (so 25 skin types of eight pieces).
void AppendPieces(SkinStore& store) {
    for (int i = 0; i < kRecords; ++i) {
        const int piece = i % 8;
        if (store.AddImage(PiecePixels()[piece], kPieceSizes[piece][0], kPieceSizes[piece][1], 1 + i / 8,
                           piece, true) == nullptr)
            std::abort();
    }
}

void BM_Append200FramePieces(benchmark::State& state) {
    Scratch scratch;
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        SkinStore store;
        if (!store.CreateStore(scratch.File("bench.skin"), "tt", 1, true, true))
            std::abort();
        state.ResumeTiming();
        AppendPieces(store);
        bytes = store.FileSize();
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
    state.counters["store_bytes"] = double(bytes);
}
BENCHMARK(BM_Append200FramePieces)->Unit(benchmark::kMillisecond);

// Hits on a store of 200 piece records, half at their natural size (the last source of its type and id) and
// half by one known side, which is how the painter asks.
void BM_FindImageHits(benchmark::State& state) {
    Scratch scratch;
    SkinStore store;
    if (!store.CreateStore(scratch.File("bench.skin"), "tt", 1, true, true))
        std::abort();
    AppendPieces(store);
    int i = 0;
    std::uint64_t hits = 0;
    for (auto _ : state) {
        const int piece = i % 8;
        std::uint32_t width = 0;
        std::uint32_t height = i % 2 == 0 ? 0 : kPieceSizes[piece][1];
        std::span<const std::uint8_t> pixels = store.FindImage(1 + (i / 8) % 25, piece, width, height);
        hits += pixels.empty() ? 0 : 1;
        benchmark::DoNotOptimize(pixels.data());
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["hit_ratio"] = double(hits) / double(state.iterations());
}
BENCHMARK(BM_FindImageHits);

// A stretched edge asked for again and again: after the first derivation every request is a hit.
void BM_FindImageDerivedEdgeHits(benchmark::State& state) {
    Scratch scratch;
    SkinStore store;
    if (!store.CreateStore(scratch.File("bench.skin"), "tt", 1, true, true))
        std::abort();
    AppendPieces(store);
    const std::uint64_t before = store.FileSize();
    for (auto _ : state) {
        std::uint32_t width = 800, height = 0;
        benchmark::DoNotOptimize(store.FindImage(1, 4, width, height, true).data());
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["appended_bytes"] = double(store.FileSize() - before);
}
BENCHMARK(BM_FindImageDerivedEdgeHits);

} // namespace
} // namespace tidewell

BENCHMARK_MAIN();

// The start-up cost of the skin: OpenStores + ImportBuiltInSkin on a fresh work folder, the size of the
// store it builds, and what a look-up that hits costs afterwards. Figures only; nothing is asserted.
//
//     build/bench/skin_import_bench [--benchmark_repetitions=5]
#include "application.h"
#include "files.h"
#include "resources.h"
#include "skin_manager.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace tidewell {
namespace {

// A fresh work folder holding the built-in descriptor as "AppSkin.skin", removed at the end.
class FreshFolder {
public:
    FreshFolder() {
        std::string pattern = "/tmp/tidewell-bench-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        path_ = pattern;
        const std::optional<std::vector<std::uint8_t>> descriptor = LoadResource("SKIN", 152);
        if (!descriptor ||
            !WriteFileAtomically(
                path_ + "/AppSkin.skin",
                std::string_view(reinterpret_cast<const char*>(descriptor->data()), descriptor->size())))
            std::abort();
    }
    FreshFolder(const FreshFolder&) = delete;
    FreshFolder& operator=(const FreshFolder&) = delete;
    ~FreshFolder() { DeleteFolderTree(path_, false); }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

void StartUp(benchmark::State& state) {
    std::size_t records = 0;
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            FreshFolder folder;
            SkinManager skin;
            state.ResumeTiming();
            skin.OpenStores(folder.Path());
            skin.ImportBuiltInSkin();
            state.PauseTiming();
            records = skin.AppStore().Records().size();
            bytes = skin.AppStore().FileSize();
        }
        state.ResumeTiming();
    }
    state.counters["records"] = double(records);
    state.counters["store_bytes"] = double(bytes);
}
BENCHMARK(StartUp)->Unit(benchmark::kMillisecond);

// Look-ups the windows make on every paint, once the skin is built.
class BuiltSkin {
public:
    BuiltSkin() {
        skin_.OpenStores(folder_.Path());
        skin_.ImportBuiltInSkin();
    }
    SkinManager& Skin() { return skin_; }

private:
    FreshFolder folder_;
    SkinManager skin_;
};

void EdgeLookUp(benchmark::State& state) {
    BuiltSkin built;
    PixelImage image;
    built.Skin().ImageLookUp(1, image, 4, 640, false);
    for (auto _ : state)
        benchmark::DoNotOptimize(built.Skin().ImageLookUp(1, image, 4, 640, false));
}
BENCHMARK(EdgeLookUp);

void TextLookUp(benchmark::State& state) {
    BuiltSkin built;
    PixelImage image;
    for (auto _ : state)
        benchmark::DoNotOptimize(built.Skin().TextImageLookUp(u"删除", u"D", image, 1));
}
BENCHMARK(TextLookUp);

// The first import of a process also pays for loading the fonts, as the program's start does.
void PrintColdStart() {
    FreshFolder folder;
    SkinManager skin;
    const auto start = std::chrono::steady_clock::now();
    skin.OpenStores(folder.Path());
    skin.ImportBuiltInSkin();
    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
    std::printf("cold start-up (first import of the process): %.1f ms, %zu records, %llu bytes\n",
                elapsed.count(), skin.AppStore().Records().size(),
                static_cast<unsigned long long>(skin.AppStore().FileSize()));
}

} // namespace
} // namespace tidewell

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    tidewell::Application application(argc, argv);
    tidewell::PrintColdStart();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

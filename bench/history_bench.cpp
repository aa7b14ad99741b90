// The job history: appending one record (locked, flushed to the disk) and reading a history of years of
// hourly runs, as the schedules page does each time it is shown. Prints figures; asserts nothing.
//   history_bench [--benchmark_filter=...]
#include "job_history.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace tidewell {
namespace {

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

JobRecord Typical() {
    JobRecord r;
    r.start = "2026-12-24T02:30:00+08:00";
    r.kind = "backup";
    r.origin = "schedule";
    r.schedule = "k3v9q2m7xa";
    r.server = "db.internal:3306";
    r.user = "backup";
    r.database = "shop";
    r.file = "/var/backups/shop/shop-20261224-023000.mysql";
    r.size = 1234567890;
    r.durationMs = 93211;
    r.outcome = JobOutcome::Succeeded;
    return r;
}

void BM_AppendOneRecord(benchmark::State& state) {
    Scratch scratch;
    JobHistory history(scratch.File("history"));
    JobRecord record = Typical();
    for (auto _ : state)
        benchmark::DoNotOptimize(history.Append(record));
}
BENCHMARK(BM_AppendOneRecord)->Unit(benchmark::kMicrosecond);

// state.range(0) records: 8760 is a year of hourly runs.
void BM_ReadHistory(benchmark::State& state) {
    Scratch scratch;
    std::string line = HistoryLine(Typical());
    std::string text;
    for (int64_t i = 0; i < state.range(0); ++i)
        text += line;
    {
        FILE* file = std::fopen(scratch.File("history").c_str(), "w");
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }
    JobHistory history(scratch.File("history"));
    for (auto _ : state)
        benchmark::DoNotOptimize(history.Read());
    state.counters["bytes"] = static_cast<double>(text.size());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadHistory)->Arg(8760)->Arg(5 * 8760)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tidewell

BENCHMARK_MAIN();

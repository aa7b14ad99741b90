// What watching a running job costs the program: how soon after the script renames its finished marker the
// controller has ended the job (median and worst of 20), and the processor time that the progress sampling
// of a running backup takes, as a share of one processor. Figures only; nothing is asserted.
//   job_watch_bench [SECONDS of the sampled backup (default 10)]
#include "connection_settings.h"
#include "job_controller.h"
#include "job_folder.h"
#include "process.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <poll.h>
#include <string>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tidewell {
namespace {

using Clock = std::chrono::steady_clock;

// A host that runs the same loop as the console: ticks every period, brought forward by the job folder.
class BenchHost : public JobHost {
public:
    int ShowMessage(std::u16string_view, int) override { return 1; }
    void RunWaitPrompt(std::u16string_view, const WaitRoutine&) override {}
    void SetTimer(int, int periodMs) override {
        armed_ = true;
        period_ = periodMs;
    }
    void KillTimer(int) override { armed_ = false; }
    ConnectionInput ReadConnectionInput() override { return {}; }
    void WatchJobFolder(int fd) override { fd_ = fd; }
    void JobFinished(JobKind, bool, std::u16string_view) override { finishedAt = Clock::now(); }
    void Run(JobController& controller) {
        while (armed_) {
            pollfd watched{fd_, POLLIN, 0};
            if (::poll(&watched, fd_ >= 0 ? 1 : 0, period_) > 0)
                controller.OnJobFolderEvent();
            else
                controller.OnTimer(kJobTimerId);
        }
    }
    Clock::time_point finishedAt;

private:
    bool armed_ = false;
    int period_ = kJobTimerPeriodMs;
    int fd_ = -1;
};

void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

double CpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

int Main(int argc, char** argv) {
    double sampledSeconds = argc > 1 ? std::atof(argv[1]) : 10;
    char pattern[] = "/tmp/tidewell-watch-bench.XXXXXX";
    if (::mkdtemp(pattern) == nullptr)
        return 1;
    std::string work = std::string(pattern) + "/";
    BenchHost host;
    ConnectionSettings settings;
    JobController controller(host, settings, work);

    // The end: a script that renames its marker and ends, as the job scripts do. A watch of its own on the
    // folder notes the moment of the rename.
    std::vector<double> latencies;
    for (int run = 0; run < 20; ++run) {
        std::optional<JobFiles> files = CreateJobFolder(work, JobKind::Backup);
        if (!files)
            return 1;
        Write(files->runningMarker, "");
        Write(files->script, "sleep 0.05\nprintf '0\\n' > " + ShellQuote(files->runningMarker) +
                                 "\nmv -f -- " + ShellQuote(files->runningMarker) + " " +
                                 ShellQuote(files->finishedMarker) + "\n");
        int watch = ::inotify_init1(IN_CLOEXEC);
        ::inotify_add_watch(watch, files->folder.c_str(), IN_MOVED_TO);
        std::atomic<Clock::rep> renamedAt{0};
        std::thread watcher([&] {
            alignas(inotify_event) char buffer[4096];
            for (;;) {
                ssize_t n = ::read(watch, buffer, sizeof buffer);
                if (n <= 0)
                    return;
                Clock::rep now = Clock::now().time_since_epoch().count();
                for (ssize_t at = 0; at < n;) {
                    const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                    if (event->len > 0 && std::string(event->name) == "bc.txt") {
                        renamedAt = now;
                        return;
                    }
                    at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                }
            }
        });
        controller.Launch(JobKind::Backup, std::move(*files));
        host.Run(controller);
        watcher.join();
        ::close(watch);
        Clock::time_point renamed{Clock::duration(renamedAt.load())};
        latencies.push_back(std::chrono::duration<double, std::milli>(host.finishedAt - renamed).count());
    }
    std::sort(latencies.begin(), latencies.end());
    std::printf("end of a job seen after its marker was renamed, 20 runs: median %.3f ms, worst %.3f ms "
                "(target <= 5)\n",
                (latencies[9] + latencies[10]) / 2, latencies.back());

    // The sampling: a stand-in dump that grows its file by 4 MB a second and names a table now and then.
    std::optional<JobFiles> files = CreateJobFolder(work, JobKind::Backup);
    if (!files)
        return 1;
    std::string dump = work + "dump.part";
    Write(dump, "");
    files->progress.backup = true;
    files->progress.growingFile = dump;
    files->progress.total = static_cast<std::uint64_t>(sampledSeconds * 4.2 * (1 << 20));
    files->progress.tableCount = 40;
    Write(files->runningMarker, "");
    int steps = static_cast<int>(sampledSeconds * 20);
    Write(files->script,
          "printf '%s\\n' \"$$\" > " + ShellQuote(files->programPidFile) + "\ni=0\nwhile [ $i -lt " +
              std::to_string(steps) + " ]; do\n    head -c 209715 /dev/zero >> " + ShellQuote(dump) +
              "\n    [ $((i % 10)) -eq 0 ] && echo \"-- Retrieving table structure for table t$i...\" >> " +
              ShellQuote(files->errorFile) + "\n    sleep 0.05\n    i=$((i+1))\ndone\nprintf '0\\n' > " +
              ShellQuote(files->runningMarker) + "\nmv -f -- " + ShellQuote(files->runningMarker) + " " +
              ShellQuote(files->finishedMarker) + "\n");
    double cpuBefore = CpuSeconds();
    Clock::time_point start = Clock::now();
    controller.Launch(JobKind::Backup, std::move(*files));
    host.Run(controller);
    double wall = std::chrono::duration<double>(Clock::now() - start).count();
    double cpu = CpuSeconds() - cpuBefore;
    std::printf(
        "progress sampling of a %.0f s backup, 10 readings a second: %.1f ms of processor time, %.3f %% of "
        "one processor (target <= 1)\n",
        wall, cpu * 1000, 100 * cpu / wall);
    std::remove(dump.c_str());
    ::rmdir(pattern);
    return 0;
}

} // namespace
} // namespace tidewell

int main(int argc, char** argv) {
    return tidewell::Main(argc, argv);
}

// Start-up figures: from process start to the first paint of the main window, with a fresh work folder (the
// skin is imported) and with a leftover skin store, against a bare window on the same machine; and the peak
// memory of each. Prints its figures; asserts nothing. Needs a display (run it under Xvfb).
//   startup_bench PROBE [RUNS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Run {
    double milliseconds = 0;
    long peakKilobytes = 0;
    bool ok = false;
};

Run Once(const std::string& probe, const char* mode, const std::string& folder) {
    int out[2];
    if (::pipe(out) != 0)
        return {};
    auto start = std::chrono::steady_clock::now();
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::close(out[1]);
        ::execl(probe.c_str(), probe.c_str(), mode, folder.empty() ? nullptr : folder.c_str(),
                static_cast<char*>(nullptr));
        std::_Exit(127);
    }
    ::close(out[1]);
    Run run;
    char buffer[64];
    ssize_t n = ::read(out[0], buffer, sizeof buffer);
    run.milliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    run.ok = n > 0 && std::string(buffer, static_cast<size_t>(n)).find("painted") != std::string::npos;
    ::close(out[0]);
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    run.peakKilobytes = usage.ru_maxrss;
    return run;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: startup_bench PROBE [RUNS]\n");
        return 2;
    }
    std::string probe = argv[1];
    int runs = argc > 2 ? std::atoi(argv[2]) : 9;
    char pattern[] = "/tmp/tidewell-startup.XXXXXX";
    if (!::mkdtemp(pattern))
        return 1;
    std::string leftover = pattern;
    std::string fresh = leftover + "-fresh";

    // One run builds the store that the leftover runs then find.
    Once(probe, "leftover", leftover);

    std::vector<double> bare, built, reopened;
    long bareKb = 0, builtKb = 0, reopenedKb = 0;
    for (int i = 0; i < runs; ++i) {
        Run b = Once(probe, "bare", "");
        std::system(("rm -rf '" + fresh + "' && mkdir -m 700 '" + fresh + "'").c_str());
        Run f = Once(probe, "fresh", fresh);
        Run l = Once(probe, "leftover", leftover);
        if (!b.ok || !f.ok || !l.ok) {
            std::fprintf(stderr, "a probe did not report its first paint\n");
            return 1;
        }
        bare.push_back(b.milliseconds);
        built.push_back(f.milliseconds);
        reopened.push_back(l.milliseconds);
        bareKb = std::max(bareKb, b.peakKilobytes);
        builtKb = std::max(builtKb, f.peakKilobytes);
        reopenedKb = std::max(reopenedKb, l.peakKilobytes);
    }
    std::system(("rm -rf '" + fresh + "' '" + leftover + "'").c_str());
    double mb = Median(bare), mf = Median(built), ml = Median(reopened);
    std::printf("runs: %d (medians)\n", runs);
    std::printf("bare window:           %7.1f ms to first paint, peak %6.1f MiB\n", mb, bareKb / 1024.0);
    std::printf(
        "leftover skin store:   %7.1f ms to first paint, peak %6.1f MiB, ratio %.2f (target <= 1.5)\n", ml,
        reopenedKb / 1024.0, ml / mb);
    std::printf(
        "fresh work folder:     %7.1f ms to first paint, peak %6.1f MiB, ratio %.2f (target <= 2.5)\n", mf,
        builtKb / 1024.0, mf / mb);
    return 0;
}

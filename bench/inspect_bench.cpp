// What the restore's start check costs on a packed backup: the read of the whole stream it made before
// against InspectBackupFile, which now decompresses only the frames of the head and the tail once the
// table of frames has matched every frame's bytes. Makes a dump of generated rows (about half of it
// compresses away), packs it as a backup is packed, and prints the figures; nothing is asserted. The page
// cache is warm for both: the figures compare the work, not the disk.
//   inspect_bench [DUMP_MB (default 1200)] [RUNS (default 3)]
#include "backup_file.h"
#include "descriptors.h"
#include "dump_stream.h"
#include "zstd_pack.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace tidewell;

double Seconds(const std::function<void()>& run) {
    auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Best(int runs, const std::function<void()>& run) {
    double best = 1e9;
    for (int i = 0; i < runs; ++i)
        best = std::min(best, Seconds(run));
    return best;
}

void WriteDump(const std::string& path, std::uint64_t bytes) {
    UniqueFd out(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
    std::string text = "-- MariaDB dump 10.19\n/*!40101 SET NAMES utf8mb4 */;\n"
                       "CREATE TABLE `t` (`id` int, `v` varchar(64));\n";
    std::mt19937_64 random(42);
    static constexpr char kHex[] = "0123456789abcdef";
    std::uint64_t written = 0;
    for (long id = 0; written + text.size() < bytes; ++id) {
        text += "INSERT INTO `t` VALUES (" + std::to_string(id) + ",'";
        for (int i = 0; i < 32; ++i)
            text += kHex[random() & 15];
        text += "');\n";
        if (text.size() > (4u << 20)) {
            WriteAll(out.Get(), text);
            written += text.size();
            text.clear();
        }
    }
    text += "-- Dump completed on 2026-12-25 10:00:00\n";
    WriteAll(out.Get(), text);
}

std::uint64_t WholeStreamRead(const std::string& path) {
    UniqueFd fd = OpenForReading(path);
    std::string error;
    std::optional<DumpStream> stream = DumpStream::Open(fd.Get(), true, error);
    std::vector<char> buffer(1 << 20);
    std::uint64_t total = 0;
    for (long got = 0; stream && (got = stream->Read(buffer)) > 0;)
        total += static_cast<std::uint64_t>(got);
    return total;
}

} // namespace

int main(int argc, char** argv) {
    std::uint64_t megabytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1200;
    int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    char folder[] = "/tmp/inspect-bench.XXXXXX";
    if (::mkdtemp(folder) == nullptr)
        return 1;
    std::string dump = std::string(folder) + "/dump.mysql", packed = dump + ".zst";
    WriteDump(dump, megabytes << 20);
    {
        UniqueFd in = OpenForReading(dump);
        UniqueFd out(::open(packed.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
        if (!PackStream(in.Get(), out.Get(), 1, 4).empty())
            return 1;
    }
    auto size = [](const std::string& path) {
        UniqueFd fd = OpenForReading(path);
        return static_cast<double>(RegularFileSize(fd.Get()).value_or(0)) / (1 << 20);
    };
    std::printf("dump %.0f MB, packed %.0f MB, best of %d runs\n", size(dump), size(packed), runs);
    std::uint64_t streamed = 0;
    BackupFileVerdict verdict{};
    double whole = Best(runs, [&] { streamed = WholeStreamRead(packed); });
    double check = Best(runs, [&] { verdict = InspectBackupFile(packed).verdict; });
    std::printf("whole stream read (the check before): %.3f s, %.0f MB decompressed\n", whole,
                static_cast<double>(streamed) / (1 << 20));
    std::printf("InspectBackupFile (the check now):   %.3f s, verdict %s\n", check,
                verdict == BackupFileVerdict::Complete ? "complete" : "NOT complete");
    std::printf("ratio: %.1fx\n", whole / check);
    ::unlink(packed.c_str());
    ::unlink(dump.c_str());
    ::rmdir(folder);
    return 0;
}

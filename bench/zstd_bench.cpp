// Compression and decompression figures on one dump file: plain read, today's single-frame packer against
// the packer of checked 1 MiB frames, decompression alone of both kinds of file, the scan (decompression and
// the section reader, as verify and the restore's first pass read), and the zstd program's own test of the
// same file. Figures only; nothing is asserted.
//   zstd_bench DUMP [RUNS (default 5)]
// bench/zstd_bench.sh makes the dump from a generated database on a private server and runs this.
#include "backup_verify.h"
#include "descriptors.h"
#include "dump_stream.h"
#include "zstd_pack.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>
#include <zstd.h>

namespace {

using namespace tidewell;

// Measures elapsed time on a clock that is never set back, not processor time, so work spread over
// several threads shows up as a shorter time.
double Seconds(const std::function<void()>& run) {
    auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Sorts its own copy, so the caller's order stays. The list must not be empty. Five values give
// the third smallest; an even count gives the upper of the two middle ones, as index 2 of four.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Gives 0 when no regular file size can be had.
std::uint64_t FileSize(const std::string& path) {
    UniqueFd fd = OpenForReading(path);
    return RegularFileSize(fd.Get()).value_or(0);
}

// Today's packer: one frame, no checksum, libzstd's own worker threads.
void PackOneFrame(const std::string& from, const std::string& to, int workers) {
    UniqueFd in = OpenForReading(from);
    UniqueFd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
    std::unique_ptr<ZSTD_CCtx, decltype(&ZSTD_freeCCtx)> context(ZSTD_createCCtx(), ZSTD_freeCCtx);
    ZSTD_CCtx_setParameter(context.get(), ZSTD_c_compressionLevel, 1);
    ZSTD_CCtx_setParameter(context.get(), ZSTD_c_nbWorkers, workers);
    // The input is read in pieces of 1 MiB. The output buffer is several times the size libzstd
    // recommends, so fewer calls and writes are needed.
    std::vector<char> input(1 << 20), output(ZSTD_CStreamOutSize() * 8);
    for (;;) {
        long got = ReadSome(in.Get(), input);
        // The end of the file and a failed read both finish the frame. The size below is held at 0
        // then, because a negative count would turn into a huge size_t.
        ZSTD_EndDirective mode = got <= 0 ? ZSTD_e_end : ZSTD_e_continue;
        ZSTD_inBuffer pending{input.data(), static_cast<size_t>(std::max(got, 0L)), 0};
        // One piece of input can take several calls. While reading goes on, the piece is done once
        // libzstd has taken all of it, even if its output is still to come; at the end, only a
        // return of 0 says that the whole frame has been flushed. Leaving earlier would cut the
        // frame short.
        for (bool done = false; !done;) {
            ZSTD_outBuffer packed{output.data(), output.size(), 0};
            size_t left = ZSTD_compressStream2(context.get(), &packed, &pending, mode);
            WriteAll(out.Get(), std::string_view(output.data(), packed.pos));
            done = mode == ZSTD_e_end ? left == 0 : pending.pos == pending.size;
        }
        if (got <= 0)
            return;
    }
}

void PackFrames(const std::string& from, const std::string& to, int workers) {
    UniqueFd in = OpenForReading(from);
    UniqueFd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
    // Level 1, as in PackOneFrame, so that the two packers differ in framing and checksums and not
    // in effort.
    std::string error = PackStream(in.Get(), out.Get(), 1, workers);
    if (!error.empty())
        std::fprintf(stderr, "PackStream: %s\n", error.c_str());
}

// Reads to the end in pieces of up to 1 MiB and keeps none of them, so the time is that of reading
// and, for packed files, decompressing. The total counts bytes after decompression.
std::uint64_t ReadThrough(const std::string& path, bool compressed) {
    UniqueFd fd = OpenForReading(path);
    std::string error;
    std::optional<DumpStream> stream = DumpStream::Open(fd.Get(), compressed, error);
    std::vector<char> buffer(1 << 20);
    std::uint64_t total = 0;
    for (long got; (got = stream->Read(buffer)) > 0;)
        total += static_cast<std::uint64_t>(got);
    // The loop ends alike at the end of the data and on an error; the stream's error text tells
    // them apart.
    if (!stream->Error().empty())
        std::fprintf(stderr, "%s: %s\n", path.c_str(), stream->Error().c_str());
    return total;
}

void Scan(const std::string& path, bool compressed) {
    UniqueFd fd = OpenForReading(path);
    std::string error;
    std::optional<DumpStream> stream = DumpStream::Open(fd.Get(), compressed, error);
    // The layout is dropped, as just the time taken to work it out is of interest.
    DumpLayout layout = ScanStream(*stream, nullptr, error);
    if (!error.empty())
        std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DUMP [RUNS]\n", argv[0]);
        return 2;
    }
    std::string dump = argv[1];
    int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    std::string frames = dump + ".frames.zst", single = dump + ".single.zst";
    // Millions of bytes of the unpacked dump. Every speed below is based on this figure, also for
    // packed input, so the rows can be compared with each other.
    double mb = double(FileSize(dump)) / 1e6;
    std::printf("dump: %.1f MB, %d runs, medians\n", mb, runs);

    struct Figure {
        const char* name;
        std::function<void()> run;
    };
    // The order matters: the packing entries write the files that the later entries read. The
    // checked frames are packed twice into the same file, so the later rows read what the run with
    // 0 workers left there.
    std::vector<Figure> figures = {
        {"plain read (page cache)", [&] { ReadThrough(dump, false); }},
        {"pack: today's single frame, level 1, 2 workers", [&] { PackOneFrame(dump, single, 2); }},
        {"pack: checked 1 MiB frames, level 1, 2 workers", [&] { PackFrames(dump, frames, 2); }},
        {"pack: checked 1 MiB frames, level 1, on one thread", [&] { PackFrames(dump, frames, 0); }},
        {"decompress: today's single frame (DumpStream)", [&] { ReadThrough(single, true); }},
        {"decompress: checked frames (DumpStream)", [&] { ReadThrough(frames, true); }},
        {"zstd -t: checked frames", [&] { (void)std::system(("zstd -q -t '" + frames + "'").c_str()); }},
        {"zstd -t: today's single frame",
         [&] { (void)std::system(("zstd -q -t '" + single + "'").c_str()); }},
        {"scan: plain file (ScanStream)", [&] { Scan(dump, false); }},
        {"scan: checked frames (ScanStream)", [&] { Scan(frames, true); }},
    };
    // All runs of one figure follow each other, and the median keeps a single slow run, such as a
    // first one with a cold cache, from moving the result.
    for (const Figure& figure : figures) {
        std::vector<double> times;
        for (int i = 0; i < runs; ++i)
            times.push_back(Seconds(figure.run));
        double seconds = Median(times);
        std::printf("%-52s %8.0f MB/s of SQL  (%.3f s)\n", figure.name, mb / seconds, seconds);
    }
    // Taken before the packed files are deleted below. A dump of 100 MB packed into 20 MB has the
    // ratio 5.000; a positive percentage means that the checked frames take more room.
    std::uint64_t singleSize = FileSize(single), framesSize = FileSize(frames);
    std::printf("size: today's single frame %llu bytes (ratio %.3f), checked frames %llu bytes (ratio %.3f), "
                "%+.2f %%\n",
                (unsigned long long)singleSize, mb * 1e6 / double(singleSize), (unsigned long long)framesSize,
                mb * 1e6 / double(framesSize),
                100.0 * (double(framesSize) - double(singleSize)) / double(singleSize));
    unlink(frames.c_str());
    unlink(single.c_str());
    return 0;
}

#include "zstd_pack.h"

#include "descriptors.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>
#include <zstd.h>

namespace tidewell {

namespace {

// The dump program writes 4 KiB at a time. A reader that waits on an almost empty pipe is woken by every
// write and takes the processor from the writer, tens of thousands of times per GB, which costs the dump a
// tenth of its speed. So the pipe is enlarged (1 MiB is what an unprivileged process may ask for by
// default) and the reader lets it fill for a moment after a short read: 2 ms is 400 KB at 200 MB/s, which
// leaves the writer room, and each read then takes hundreds of writes at once.
constexpr int kPipeBytes = 1 << 20;
constexpr size_t kReadBytes = 1 << 20;
constexpr auto kFillPause = std::chrono::milliseconds(2);

struct ContextFree {
    void operator()(ZSTD_CCtx* context) const { ZSTD_freeCCtx(context); }
};

} // namespace

std::string PackStream(int in, int out, int level, int workers) {
    // Not a pipe, or a smaller limit: the input is read as it comes, which only costs speed.
    bool roomyPipe = fcntl(in, F_SETPIPE_SZ, kPipeBytes) >= kPipeBytes;
    std::unique_ptr<ZSTD_CCtx, ContextFree> context(ZSTD_createCCtx());
    if (!context)
        return "the compressor could not be made";
    ZSTD_CCtx_setParameter(context.get(), ZSTD_c_compressionLevel, level);
    // A libzstd built without threads refuses workers; it then compresses on this thread.
    if (workers > 0)
        (void)ZSTD_CCtx_setParameter(context.get(), ZSTD_c_nbWorkers, workers);
    std::vector<char> input(kReadBytes);
    std::vector<char> output(ZSTD_CStreamOutSize() * 8);
    for (;;) {
        ssize_t got = read(in, input.data(), input.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::string("the input could not be read: ") + std::strerror(errno);
        ZSTD_EndDirective mode = got == 0 ? ZSTD_e_end : ZSTD_e_continue;
        ZSTD_inBuffer pending{input.data(), static_cast<size_t>(got), 0};
        for (bool done = false; !done;) {
            ZSTD_outBuffer packed{output.data(), output.size(), 0};
            size_t left = ZSTD_compressStream2(context.get(), &packed, &pending, mode);
            if (ZSTD_isError(left))
                return std::string("compression failed: ") + ZSTD_getErrorName(left);
            if (packed.pos > 0 && !WriteAll(out, std::string_view(output.data(), packed.pos)))
                return std::string("the output could not be written: ") + std::strerror(errno);
            done = mode == ZSTD_e_end ? left == 0 : pending.pos == pending.size;
        }
        if (got == 0)
            return {};
        if (roomyPipe && static_cast<size_t>(got) < kPipeBytes / 4)
            std::this_thread::sleep_for(kFillPause);
    }
}

} // namespace tidewell

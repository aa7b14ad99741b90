#include "zstd_pack.h"

#include "byte_buffer.h"
#include "descriptors.h"
#include "frame_table.h"
#include "ordered_work.h"

#include <algorithm>
#include <atomic>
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
constexpr auto kFillPause = std::chrono::milliseconds(2);

struct ContextFree {
    void operator()(ZSTD_CCtx* context) const { ZSTD_freeCCtx(context); }
};
using Compressor = std::unique_ptr<ZSTD_CCtx, ContextFree>;

Compressor MakeCompressor(int level) {
    Compressor context(ZSTD_createCCtx());
    if (context) {
        ZSTD_CCtx_setParameter(context.get(), ZSTD_c_compressionLevel, level);
        ZSTD_CCtx_setParameter(context.get(), ZSTD_c_checksumFlag, 1);
    }
    return context;
}

// One frame of input and what it packs to.
struct Frame {
    ByteBuffer input;
    std::size_t inputSize = 0;
    ByteBuffer output;
    std::string error;
};

// Reads the input as the pipe holds it, a MiB at most a read, and cuts it into frames. The reads do not
// end where a frame ends: a read that stopped there would find the pipe almost empty, and wait.
class InputReader {
public:
    InputReader(int in, bool roomyPipe) : in_(in), roomyPipe_(roomyPipe), buffer_(kPipeBytes) {}

    // Fills the frame's input up to its size or the end of the input.
    std::string Fill(Frame& frame) {
        frame.input = ByteBuffer(kPackFrameBytes);
        frame.inputSize = 0;
        while (frame.inputSize < frame.input.Size()) {
            if (held_ == taken_) {
                if (ended_)
                    break;
                if (std::string error = Read(); !error.empty())
                    return error;
                continue;
            }
            std::size_t step = std::min(held_ - taken_, frame.input.Size() - frame.inputSize);
            std::memcpy(frame.input.Data() + frame.inputSize, buffer_.Data() + taken_, step);
            frame.inputSize += step;
            taken_ += step;
        }
        return {};
    }

private:
    std::string Read() {
        for (;;) {
            ssize_t got = read(in_, buffer_.Data(), buffer_.Size());
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return std::string("the input could not be read: ") + std::strerror(errno);
            held_ = static_cast<std::size_t>(got);
            taken_ = 0;
            ended_ = got == 0;
            if (roomyPipe_ && got > 0 && got < kPipeBytes / 4)
                std::this_thread::sleep_for(kFillPause);
            return {};
        }
    }

    const int in_;
    const bool roomyPipe_;
    ByteBuffer buffer_;
    std::size_t held_ = 0, taken_ = 0;
    bool ended_ = false;
};

void PackFrame(ZSTD_CCtx* context, Frame& frame) {
    frame.output = ByteBuffer(ZSTD_compressBound(frame.inputSize));
    std::size_t packed = ZSTD_compress2(context, frame.output.Data(), frame.output.Size(), frame.input.Data(),
                                        frame.inputSize);
    if (ZSTD_isError(packed))
        frame.error = std::string("compression failed: ") + ZSTD_getErrorName(packed);
    else
        frame.output.Shrink(packed);
    frame.input = ByteBuffer();
}

std::string WriteFrame(int out, const Frame& frame, std::vector<FrameEntry>& table) {
    if (!frame.error.empty())
        return frame.error;
    std::string_view packed = frame.output.View();
    if (!WriteAll(out, packed))
        return std::string("the output could not be written: ") + std::strerror(errno);
    table.push_back({static_cast<std::uint32_t>(packed.size()), static_cast<std::uint32_t>(frame.inputSize),
                     Crc32(0, packed)});
    return {};
}

std::string WriteTable(int out, const std::vector<FrameEntry>& table) {
    if (!WriteAll(out, EncodeFrameTable(table)))
        return std::string("the output could not be written: ") + std::strerror(errno);
    return {};
}

// Everything on the calling thread, one frame after the other.
std::string PackHere(int in, int out, bool roomyPipe, int level) {
    InputReader input(in, roomyPipe);
    Compressor context = MakeCompressor(level);
    if (!context)
        return "the compressor could not be made";
    std::vector<FrameEntry> table;
    for (bool last = false; !last;) {
        Frame frame;
        if (std::string error = input.Fill(frame); !error.empty())
            return error;
        // An empty input still gives one (empty) frame, so that the file is zstd data like any other.
        if (frame.inputSize == 0 && !table.empty())
            break;
        last = frame.inputSize < kPackFrameBytes;
        PackFrame(context.get(), frame);
        if (std::string error = WriteFrame(out, frame, table); !error.empty())
            return error;
    }
    return WriteTable(out, table);
}

// The calling thread reads frames, the workers pack a few at once, and a writer writes them in their order.
std::string PackOnWorkers(int in, int out, bool roomyPipe, int level, int workers) {
    std::vector<Compressor> contexts(static_cast<std::size_t>(workers));
    OrderedWork<Frame> work(static_cast<std::size_t>(workers) * 2 + 2, workers,
                            [&](Frame& frame, int worker) {
                                Compressor& context = contexts[static_cast<std::size_t>(worker)];
                                if (!context)
                                    context = MakeCompressor(level);
                                if (!context)
                                    frame.error = "the compressor could not be made";
                                else
                                    PackFrame(context.get(), frame);
                            });
    std::atomic<bool> readFailed{false};
    std::string writeError;
    std::thread writer([&] {
        std::vector<FrameEntry> table;
        for (Frame frame; work.Take(frame);) {
            writeError = WriteFrame(out, frame, table);
            if (!writeError.empty()) {
                work.Stop();
                return;
            }
        }
        if (!readFailed)
            writeError = WriteTable(out, table);
    });
    InputReader input(in, roomyPipe);
    std::string readError;
    for (std::uint64_t sequence = 0;; ++sequence) {
        Frame frame;
        readError = input.Fill(frame);
        if (!readError.empty()) {
            readFailed = true;
            work.Stop();
            break;
        }
        if (frame.inputSize == 0 && sequence > 0)
            break;
        bool last = frame.inputSize < kPackFrameBytes;
        if (!work.Put(std::move(frame)) || last)
            break;
    }
    work.Close();
    writer.join();
    return readError.empty() ? writeError : readError;
}

} // namespace

struct FramePacker::Context {
    Compressor compressor;
};

FramePacker::FramePacker(int level) : context_(std::make_unique<Context>(Context{MakeCompressor(level)})) {}
FramePacker::~FramePacker() = default;

std::string FramePacker::Pack(std::string_view bytes, std::string& error) {
    if (!context_->compressor) {
        error = "the compressor could not be made";
        return {};
    }
    std::string frame(ZSTD_compressBound(bytes.size()), '\0');
    std::size_t packed =
        ZSTD_compress2(context_->compressor.get(), frame.data(), frame.size(), bytes.data(), bytes.size());
    if (ZSTD_isError(packed)) {
        error = std::string("compression failed: ") + ZSTD_getErrorName(packed);
        return {};
    }
    frame.resize(packed);
    return frame;
}

std::string PackStream(int in, int out, int level, int workers) {
    // Not a pipe, or a smaller limit: the input is read as it comes, which only costs speed.
    bool roomyPipe = fcntl(in, F_SETPIPE_SZ, kPipeBytes) >= kPipeBytes;
    return workers > 0 ? PackOnWorkers(in, out, roomyPipe, level, workers)
                       : PackHere(in, out, roomyPipe, level);
}

} // namespace tidewell

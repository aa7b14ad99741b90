#include "zstd_pack.h"

#include "descriptors.h"
#include "frame_table.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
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

// One frame of input and what it packs to; a slot of the ring the reader, the workers and the writer pass
// around in order.
struct Frame {
    enum class State { Free, Filled, Packed };
    State state = State::Free;
    std::vector<char> input;
    std::size_t inputSize = 0;
    std::vector<char> output;
    std::size_t outputSize = 0;
};

// Fills the frame's input from `in` up to its size or the end of the input.
std::string ReadFrame(int in, bool roomyPipe, Frame& frame) {
    frame.input.resize(kPackFrameBytes);
    frame.inputSize = 0;
    while (frame.inputSize < frame.input.size()) {
        std::size_t wanted = frame.input.size() - frame.inputSize;
        ssize_t got = read(in, frame.input.data() + frame.inputSize, wanted);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::string("the input could not be read: ") + std::strerror(errno);
        if (got == 0)
            break;
        frame.inputSize += static_cast<std::size_t>(got);
        if (roomyPipe && static_cast<std::size_t>(got) < wanted && got < kPipeBytes / 4)
            std::this_thread::sleep_for(kFillPause);
    }
    return {};
}

std::string PackFrame(ZSTD_CCtx* context, Frame& frame) {
    frame.output.resize(ZSTD_compressBound(frame.inputSize));
    std::size_t packed = ZSTD_compress2(context, frame.output.data(), frame.output.size(), frame.input.data(),
                                        frame.inputSize);
    if (ZSTD_isError(packed))
        return std::string("compression failed: ") + ZSTD_getErrorName(packed);
    frame.outputSize = packed;
    return {};
}

std::string WriteFrame(int out, const Frame& frame, std::vector<FrameEntry>& table) {
    std::string_view packed(frame.output.data(), frame.outputSize);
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
std::string PackHere(int in, int out, bool roomyPipe, ZSTD_CCtx* context) {
    Frame frame;
    std::vector<FrameEntry> table;
    for (;;) {
        if (std::string error = ReadFrame(in, roomyPipe, frame); !error.empty())
            return error;
        // An empty input still gives one (empty) frame, so that the file is zstd data like any other.
        if (frame.inputSize == 0 && !table.empty())
            break;
        if (std::string error = PackFrame(context, frame); !error.empty())
            return error;
        if (std::string error = WriteFrame(out, frame, table); !error.empty())
            return error;
        if (frame.inputSize < kPackFrameBytes)
            break;
    }
    return WriteTable(out, table);
}

// The calling thread reads frames into a ring, the workers pack whichever frame is next to pack, and a
// writer writes them in their order; a frame's slot is read into again once it has been written.
class PackPipeline {
public:
    PackPipeline(int in, int out, bool roomyPipe, int level, int workers)
        : in_(in), out_(out), roomyPipe_(roomyPipe), level_(level), workers_(workers),
          ring_(static_cast<std::size_t>(workers) * 2 + 2) {}

    std::string Run() {
        std::vector<std::jthread> threads;
        for (int i = 0; i < workers_; ++i)
            threads.emplace_back([this] { Work(); });
        threads.emplace_back([this] { Write(); });
        Read();
        threads.clear();
        return failure_;
    }

private:
    Frame& Slot(std::uint64_t sequence) { return ring_[sequence % ring_.size()]; }

    void Fail(std::string error) {
        std::lock_guard lock(mutex_);
        if (failure_.empty())
            failure_ = std::move(error);
        changed_.notify_all();
    }

    void Read() {
        for (std::uint64_t sequence = 0;; ++sequence) {
            Frame& frame = Slot(sequence);
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return frame.state == Frame::State::Free || !failure_.empty(); });
                if (!failure_.empty())
                    return;
            }
            // A free slot belongs to the reader alone.
            std::string error = ReadFrame(in_, roomyPipe_, frame);
            std::lock_guard lock(mutex_);
            if (!error.empty()) {
                failure_ = std::move(error);
            } else if (frame.inputSize > 0 || sequence == 0) {
                frame.state = Frame::State::Filled;
                filled_ = sequence + 1;
            }
            ended_ = !error.empty() || frame.inputSize < kPackFrameBytes;
            changed_.notify_all();
            if (ended_)
                return;
        }
    }

    void Work() {
        Compressor context = MakeCompressor(level_);
        if (!context)
            return Fail("the compressor could not be made");
        for (;;) {
            std::uint64_t sequence = 0;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return taken_ < filled_ || ended_ || !failure_.empty(); });
                if (!failure_.empty() || taken_ == filled_)
                    return;
                sequence = taken_++;
            }
            Frame& frame = Slot(sequence);
            std::string error = PackFrame(context.get(), frame);
            std::lock_guard lock(mutex_);
            if (!error.empty() && failure_.empty())
                failure_ = std::move(error);
            frame.state = Frame::State::Packed;
            changed_.notify_all();
        }
    }

    void Write() {
        std::vector<FrameEntry> table;
        for (std::uint64_t sequence = 0;; ++sequence) {
            Frame& frame = Slot(sequence);
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] {
                    return frame.state == Frame::State::Packed || (ended_ && sequence == filled_) ||
                           !failure_.empty();
                });
                if (!failure_.empty())
                    return;
                if (frame.state != Frame::State::Packed)
                    break;
            }
            if (std::string error = WriteFrame(out_, frame, table); !error.empty())
                return Fail(std::move(error));
            std::lock_guard lock(mutex_);
            frame.state = Frame::State::Free;
            changed_.notify_all();
        }
        if (std::string error = WriteTable(out_, table); !error.empty())
            Fail(std::move(error));
    }

    const int in_;
    const int out_;
    const bool roomyPipe_;
    const int level_;
    const int workers_;
    std::vector<Frame> ring_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t filled_ = 0; // frames handed to the workers
    std::uint64_t taken_ = 0;  // frames a worker has begun
    bool ended_ = false;       // the reader has filled its last frame
    std::string failure_;
};

} // namespace

std::string PackStream(int in, int out, int level, int workers) {
    // Not a pipe, or a smaller limit: the input is read as it comes, which only costs speed.
    bool roomyPipe = fcntl(in, F_SETPIPE_SZ, kPipeBytes) >= kPipeBytes;
    if (workers > 0)
        return PackPipeline(in, out, roomyPipe, level, workers).Run();
    Compressor context = MakeCompressor(level);
    if (!context)
        return "the compressor could not be made";
    return PackHere(in, out, roomyPipe, context.get());
}

} // namespace tidewell

#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace tidewell {

// The most uncompressed data one packed frame holds. Level 1 looks back only half of it, so the ratio is
// that of one long frame within a fraction of a per cent, and a reader that starts at any frame decompresses
// at most this much before it reaches the byte it wants.
inline constexpr std::size_t kPackFrameBytes = 1 << 20;

// Compresses everything read from `in` into a sequence of independent zstd frames of at most
// kPackFrameBytes each, every one with its content size and checksum, followed by their table (see
// frame_table.h), written to `out` in order. The frames are compressed at the given level on the given
// number of worker threads (0: on the calling thread). A pipe at `in` is enlarged first, so that a writer of
// small pieces fills it without waking the reader for each one. Empty when the whole input was read and
// written, else why not.
std::string PackStream(int in, int out, int level, int workers);

// Packs one frame as PackStream does (content size and checksum), for a writer that cuts its input into
// frames itself; their table is the writer's to write. One packer per thread.
class FramePacker {
public:
    explicit FramePacker(int level);
    ~FramePacker();
    FramePacker(const FramePacker&) = delete;
    FramePacker& operator=(const FramePacker&) = delete;
    // The frame holding these bytes (at most kPackFrameBytes); empty, with the reason in error, when the
    // bytes could not be packed.
    std::string Pack(std::string_view bytes, std::string& error);

private:
    struct Context;
    std::unique_ptr<Context> context_;
};

} // namespace tidewell

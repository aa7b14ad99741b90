#pragma once

#include "byte_buffer.h"
#include "dump_stream.h"
#include "frame_table.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct ZSTD_DCtx_s;

namespace tidewell {

// Decompresses a zstd file frame by frame, from a source of its bytes that starts at a frame. A frame with
// a checksum and a content size of a few MiB at most is handed out whole, once its checksum matched, so
// that a damaged frame gives an error and none of its data; any other frame (an old backup's single frame
// has no checksum) is handed out as it is decompressed. Memory stays bounded whatever a frame claims.
class FrameDecoder {
public:
    // Bytes read into the buffer from where the last read ended; 0 at the end of the file, -1 on an error.
    using Source = std::function<long(std::span<char>)>;
    // What a whole read checks at the end as well: nothing after the last frame or the table of frames
    // (which must match the frames), and no table missing where a packed backup of several frames has one.
    enum class Scope { WholeFile, FromFrame };

    struct Piece {
        ByteBuffer bytes;                // the data: never empty, but while `packed` waits
        ByteBuffer packed;               // a whole frame whose decompression was left to Decompress
        std::size_t contentSize = 0;     // of the packed frame
        std::optional<FramePoint> frame; // set when the piece is the first of a frame
    };

    // With `defer`, a frame that is handed out whole comes in its compressed form, for Decompress on
    // another thread; everything else is checked here as before.
    FrameDecoder(Source source, FramePoint start, Scope scope, bool defer = false);
    FrameDecoder(const FrameDecoder&) = delete;
    FrameDecoder& operator=(const FrameDecoder&) = delete;
    ~FrameDecoder();

    // The next piece of data; false at the end of the file, or when it failed (Error() says why).
    bool Next(Piece& piece);
    const std::string& Error() const { return error_; }
    // Decompresses a piece's packed frame into its bytes with the context given; false with why.
    static bool Decompress(ZSTD_DCtx_s* context, Piece& piece, std::string& error);

    struct ContextFree {
        void operator()(ZSTD_DCtx_s* context) const;
    };
    using Context = std::unique_ptr<ZSTD_DCtx_s, ContextFree>;
    static Context MakeContext();

private:
    enum class Step { Frame, Skipped, End, Failed };

    std::uint64_t Position() const { return inOffset_ + inBegin_; }
    std::size_t Available() const { return inEnd_ - inBegin_; }
    bool Fill();
    bool Need(std::size_t bytes);
    bool Skip(std::uint64_t bytes);
    Step BeginFrame();
    Step ReadSkippable(std::uint32_t magic);
    Step FinishFile();
    bool Fail(std::string why);
    bool GatherWhole(std::string_view& frame);
    bool DecodeWhole(ByteBuffer& out);
    bool DecodeSome(ByteBuffer& out, bool& frameEnded);

    Source source_;
    Scope scope_;
    bool defer_;
    Context context_;
    std::vector<char> in_;
    std::size_t inBegin_ = 0, inEnd_ = 0;
    std::uint64_t inOffset_ = 0; // of in_[0] in the file
    bool sourceEnded_ = false;
    std::uint64_t uncompressed_ = 0;
    std::uint64_t start_ = 0;
    bool inFrame_ = false;
    bool whole_ = false; // the frame now read is handed out whole
    ByteBuffer packed_;  // the frame now read, when its decompression is left to Decompress
    std::uint64_t contentSize_ = 0;
    FramePoint frameStart_;
    std::optional<FramePoint> pending_; // the frame's start, not yet handed out with a piece
    std::optional<bool> checksums_;     // whether the frames read so far carry one
    std::vector<FrameEntry> seen_;
    std::uint32_t crc_ = 0; // of the frame now read, so far
    bool tableSeen_ = false;
    bool ended_ = false;
    std::string error_;
};

} // namespace tidewell

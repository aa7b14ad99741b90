/*
 * Turns zstd data into pieces of the dump, pulling compressed bytes from a source through one
 * buffer, in_. Next alternates between two states: outside a frame, BeginFrame reads the next
 * header, passes over skippable frames and notices the end; inside one, DecodeWhole or DecodeSome
 * produces data. The first error stays in error_ and makes later calls of Next return false.
 * Finished frames are noted in seen_, with which a whole read compares the table of frames at the
 * end.
 */
#include "frame_decoder.h"

#include "zstd_pack.h"

#include <algorithm>
#include <cstring>
#include <utility>
// The frame header's fields; the library exports them in its shared build too.
#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>
#include <zstd_errors.h>

namespace tidewell {

namespace {

constexpr std::size_t kReadBytes = 256 << 10;
// A frame up to this size is held until its checksum matched; the packer's frames are 1 MiB.
constexpr std::uint64_t kWholeFrameBytes = 8 << 20;
// A piece of a frame that is handed out as it is decompressed.
constexpr std::size_t kPieceBytes = 1 << 20;
// The packer's table takes 12 bytes a MiB: this is far more than any backup needs.
constexpr std::uint32_t kLargestTable = 64 << 20;

std::string At(std::uint64_t position) {
    return " (at byte " + std::to_string(position) + ")";
}

} // namespace

void FrameDecoder::ContextFree::operator()(ZSTD_DCtx_s* context) const {
    ZSTD_freeDCtx(context);
}

FrameDecoder::Context FrameDecoder::MakeContext() {
    return Context(ZSTD_createDCtx());
}

// Both counters begin at the given frame, so that positions in messages and frame points refer to
// the whole file and dump even when the source begins in the middle. A missing context sets
// error_, and Next then fails at once.
FrameDecoder::FrameDecoder(Source source, FramePoint start, Scope scope, bool defer)
    : source_(std::move(source)), scope_(scope), defer_(defer), context_(MakeContext()),
      inOffset_(start.compressed), uncompressed_(start.uncompressed), start_(start.compressed) {
    in_.resize(kReadBytes);
    if (!context_)
        Fail("the decompressor could not be made");
}

FrameDecoder::~FrameDecoder() = default;

// Keeps the first reason only, so a caller may report a general failure after a read error without
// hiding it. The result is false so that callers can return it directly.
bool FrameDecoder::Fail(std::string why) {
    if (error_.empty())
        error_ = std::move(why);
    return false;
}

// Moves the unread bytes to the front and reads once behind them. Position() stays the same, as
// inOffset_ gains what inBegin_ loses, but pointers and views into in_ no longer hold afterwards.
bool FrameDecoder::Fill() {
    if (inBegin_ > 0) {
        std::memmove(in_.data(), in_.data() + inBegin_, Available());
        inOffset_ += inBegin_;
        inEnd_ -= inBegin_;
        inBegin_ = 0;
    }
    // A full buffer would give the source an empty span, and the 0 it returned would pass for the
    // end of the file. 256 KiB of unread bytes thus grow the buffer to 512 KiB.
    if (inEnd_ == in_.size())
        in_.resize(in_.size() * 2);
    long got = source_(std::span<char>(in_.data() + inEnd_, in_.size() - inEnd_));
    if (got < 0)
        return Fail(std::string("the file could not be read: ") + std::strerror(errno));
    if (got == 0)
        sourceEnded_ = true;
    inEnd_ += static_cast<std::size_t>(got);
    return true;
}

// False means either that reading failed, with error_ set, or that the source ended first, with
// error_ still empty; callers tell the two apart by error_.
bool FrameDecoder::Need(std::size_t bytes) {
    while (Available() < bytes && !sourceEnded_) {
        if (!Fill())
            return false;
    }
    return Available() >= bytes;
}

// Drops bytes as they come instead of gathering them, so a long skippable frame does not make the
// buffer grow.
bool FrameDecoder::Skip(std::uint64_t bytes) {
    while (bytes > 0) {
        if (Available() == 0 && !Need(1))
            return false;
        std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(bytes, Available()));
        inBegin_ += step;
        bytes -= step;
    }
    return true;
}

FrameDecoder::Step FrameDecoder::FinishFile() {
    ended_ = true;
    if (scope_ == Scope::FromFrame)
        return Step::End;
    // Nothing at all was consumed, not even a skippable frame.
    if (Position() == start_) {
        Fail("the file is empty, not zstd data");
        return Step::Failed;
    }
    // Every packed backup ends with the table of its frames. Without it, several checked frames, or one that
    // holds exactly a packed frame's worth, are a packed backup cut off between two frames; a single frame
    // of another size is what the zstd program writes.
    bool packedLike = seen_.size() > 1 || (seen_.size() == 1 && seen_[0].uncompressed == kPackFrameBytes);
    // value_or covers a file of skippable frames alone, where checksums_ was never set. Two frames
    // with checksums and no table fail here; a single one of 5000 uncompressed bytes passes.
    if (!tableSeen_ && checksums_.value_or(false) && packedLike) {
        Fail("the file is cut short: it ends after " + std::to_string(seen_.size()) +
             " frames, without the table of frames a packed backup ends with");
        return Step::Failed;
    }
    return Step::End;
}

FrameDecoder::Step FrameDecoder::ReadSkippable(std::uint32_t magic) {
    std::uint64_t at = Position();
    if (!Need(kSkippableHeaderBytes)) {
        Fail("the file is cut short inside a skippable frame" + At(at));
        return Step::Failed;
    }
    std::uint32_t size = LittleEndian32(in_.data() + inBegin_ + 4);
    // The size is tested before Need, which would hold the whole content in memory. A frame with
    // this magic that is too large, or whose content does not decode as a table, is passed over
    // like any other skippable frame.
    if (scope_ == Scope::WholeFile && magic == kFrameTableMagic && size <= kLargestTable) {
        if (!Need(kSkippableHeaderBytes + size)) {
            Fail("the file is cut short inside the table of frames" + At(at));
            return Step::Failed;
        }
        std::string_view content(in_.data() + inBegin_ + kSkippableHeaderBytes, size);
        if (std::optional<std::vector<FrameEntry>> table = DecodeFrameTable(content)) {
            // Compares the number of frames, their order, both sizes and the CRC of the compressed
            // bytes, as gathered in seen_ during this read.
            if (*table != seen_) {
                Fail("the file is damaged: the table of frames at its end does not match its " +
                     std::to_string(seen_.size()) + " frames before it" + At(at));
                return Step::Failed;
            }
            inBegin_ += kSkippableHeaderBytes + size;
            tableSeen_ = true;
            // This may move the buffer, so content must not be used from here on. It is also false
            // after a read error, which is why error_ is looked at before the file counts as
            // finished.
            if (Need(1)) {
                Fail("the file has other data after its end" + At(Position()));
                return Step::Failed;
            }
            return error_.empty() ? FinishFile() : Step::Failed;
        }
    }
    // Added in 64 bits, since a size near 4 GiB plus the header does not fit in 32.
    if (!Skip(kSkippableHeaderBytes + std::uint64_t(size))) {
        if (error_.empty())
            Fail("the file is cut short inside a skippable frame" + At(at));
        return Step::Failed;
    }
    return Step::Skipped;
}

FrameDecoder::Step FrameDecoder::BeginFrame() {
    std::uint64_t at = Position();
    // Fewer than four bytes mean one of three things: a read error, a proper end when none are
    // left, or one to three stray bytes.
    if (!Need(4)) {
        if (!error_.empty())
            return Step::Failed;
        if (Available() == 0)
            return FinishFile();
        Fail("the file has " + std::to_string(Available()) + " stray bytes after its last frame" + At(at));
        return Step::Failed;
    }
    std::uint32_t magic = LittleEndian32(in_.data() + inBegin_);
    if (IsSkippableMagic(magic))
        return ReadSkippable(magic);
    if (tableSeen_ || magic != ZSTD_MAGICNUMBER) {
        Fail(at == start_
                 ? "the file is not zstd-compressed data"
                 : "the file is damaged, or has other data after its end: no zstd frame begins" + At(at));
        return Step::Failed;
    }
    // A small last frame may be shorter than the largest header, so only a read error counts here;
    // whether the header is complete is decided by the parser below.
    if (!Need(ZSTD_FRAMEHEADERSIZE_MAX) && !error_.empty())
        return Step::Failed;
    ZSTD_frameHeader header{};
    // Gives 0 for a complete header, an error code for a bad one, and otherwise the number of
    // bytes it would need, which here means that the file ended.
    std::size_t result = ZSTD_getFrameHeader(&header, in_.data() + inBegin_, Available());
    if (ZSTD_isError(result) || result > 0) {
        Fail(ZSTD_isError(result) ? std::string("the file is damaged: a frame header is not valid (") +
                                        ZSTD_getErrorName(result) + ")" + At(at)
                                  : "the file is cut short inside a frame header" + At(at));
        return Step::Failed;
    }
    bool checksum = header.checksumFlag != 0;
    if (checksums_ && *checksums_ != checksum) {
        Fail(std::string("the file is damaged: the frame") + At(at) +
             (checksum ? " has a checksum where the frames before it have none"
                       : " has no checksum where the frames before it have one"));
        return Step::Failed;
    }
    checksums_ = checksum;
    // A 1 MiB frame with a checksum is held whole; one of 100 MiB, of unknown size or without a
    // checksum goes through DecodeSome. The limit also bounds the buffers that are sized by the
    // header's claim.
    whole_ = checksum && header.frameContentSize != ZSTD_CONTENTSIZE_UNKNOWN &&
             header.frameContentSize <= kWholeFrameBytes;
    contentSize_ = header.frameContentSize;
    frameStart_ = {at, uncompressed_};
    // Goes out with the frame's first data. A frame without data never hands it out, and the next
    // frame's start replaces it.
    pending_ = frameStart_;
    crc_ = 0;
    inFrame_ = true;
    return Step::Frame;
}

namespace {

std::string DecodingFailure(std::size_t code, std::uint64_t frame) {
    switch (ZSTD_getErrorCode(code)) {
    case ZSTD_error_checksum_wrong:
        return "the file is damaged: the data of the frame" + At(frame) + " does not match its checksum";
    // The output buffer is exactly as large as the header says, so running out of room means that
    // the frame holds more.
    case ZSTD_error_dstSize_tooSmall:
        return "the file is damaged: the frame" + At(frame) + " holds more data than its header says";
    default:
        return std::string("the file is damaged: the frame") + At(frame) + " cannot be decompressed (" +
               ZSTD_getErrorName(code) + ")";
    }
}

// A whole frame at once, straight into a buffer of the size its header gives.
bool DecompressWhole(ZSTD_DCtx* context, std::string_view frame, std::size_t contentSize, std::uint64_t at,
                     ByteBuffer& out, std::string& error) {
    out = ByteBuffer(contentSize);
    std::size_t made = ZSTD_decompressDCtx(context, out.Data(), out.Size(), frame.data(), frame.size());
    if (ZSTD_isError(made)) {
        error = DecodingFailure(made, at);
        return false;
    }
    if (made != out.Size()) {
        error = "the file is damaged: the frame" + At(at) + " holds less data than its header says";
        return false;
    }
    return true;
}

} // namespace

// Touches no decoder state, so it can run beside Next on another thread as long as that thread has
// its own context and piece. The compressed copy is released on failure too.
bool FrameDecoder::Decompress(ZSTD_DCtx_s* context, Piece& piece, std::string& error) {
    bool made = DecompressWhole(context, piece.packed.View(), piece.contentSize,
                                piece.frame ? piece.frame->compressed : 0, piece.bytes, error);
    piece.packed = ByteBuffer();
    return made;
}

// The view given back points into in_ and holds only until the next Fill; moving inBegin_ past the
// frame leaves its bytes in place.
bool FrameDecoder::GatherWhole(std::string_view& frame) {
    // The most that content of this size can take when compressed, with the header and the four
    // checksum bytes. An unfinished frame beyond that is reported as damaged rather than letting
    // the buffer grow on.
    std::size_t largest =
        ZSTD_compressBound(static_cast<std::size_t>(contentSize_)) + ZSTD_FRAMEHEADERSIZE_MAX + 4;
    for (;;) {
        std::size_t frameSize = ZSTD_findFrameCompressedSize(in_.data() + inBegin_, Available());
        if (!ZSTD_isError(frameSize)) {
            frame = std::string_view(in_.data() + inBegin_, frameSize);
            break;
        }
        // srcSize_wrong means that the frame's end is not in the buffer yet. Any other error will
        // not go away with more input.
        if (ZSTD_getErrorCode(frameSize) != ZSTD_error_srcSize_wrong || Available() > largest)
            return Fail(DecodingFailure(frameSize, frameStart_.compressed));
        if (sourceEnded_)
            return Fail("the file is cut short inside the frame" + At(frameStart_.compressed));
        if (!Fill())
            return false;
    }
    if (scope_ == Scope::WholeFile)
        crc_ = Crc32(0, frame);
    inBegin_ += frame.size();
    return true;
}

bool FrameDecoder::DecodeWhole(ByteBuffer& out) {
    // The whole frame is read in first, then decompressed at once or handed on to be.
    std::string_view frame;
    if (!GatherWhole(frame))
        return false;
    // A frame without content is decompressed here even when deferring, because an empty packed_
    // tells Next that nothing was deferred. The others are copied, since the next Fill overwrites
    // in_.
    if (defer_ && contentSize_ > 0) {
        packed_ = ByteBuffer(frame.size());
        std::memcpy(packed_.Data(), frame.data(), frame.size());
        return true;
    }
    std::string error;
    return DecompressWhole(context_.get(), frame, static_cast<std::size_t>(contentSize_),
                           frameStart_.compressed, out, error) ||
           Fail(std::move(error));
}

// Gives up to kPieceBytes of the current frame. The context keeps its state between calls, so a
// frame larger than one piece goes on where the last call stopped.
bool FrameDecoder::DecodeSome(ByteBuffer& out, bool& frameEnded) {
    out = ByteBuffer(kPieceBytes);
    ZSTD_outBuffer output{out.Data(), out.Size(), 0};
    for (;;) {
        ZSTD_inBuffer input{in_.data() + inBegin_, Available(), 0};
        // Returns 0 only when the frame is complete and all its data is written out. It takes no
        // input beyond the frame's end, so what follows stays for BeginFrame.
        std::size_t left = ZSTD_decompressStream(context_.get(), &output, &input);
        // Counts exactly the bytes consumed, so that the CRC covers the compressed frame from its
        // header to its end.
        if (scope_ == Scope::WholeFile)
            crc_ = Crc32(crc_, std::string_view(in_.data() + inBegin_, input.pos));
        inBegin_ += input.pos;
        if (ZSTD_isError(left))
            return Fail(DecodingFailure(left, frameStart_.compressed));
        frameEnded = left == 0;
        if (frameEnded || output.pos == output.size)
            break;
        // More input is fetched only once all of it was taken and the output still has room; the
        // source ending here means a frame cut short.
        if (input.pos == input.size && !Need(1))
            return error_.empty()
                       ? Fail("the file is cut short inside the frame" + At(frameStart_.compressed))
                       : false;
    }
    out.Shrink(output.pos);
    return true;
}

// At the end of the file this returns false with error_ empty, after a failure with error_ set.
bool FrameDecoder::Next(Piece& piece) {
    while (error_.empty() && !ended_) {
        if (!inFrame_) {
            Step step = BeginFrame();
            if (step != Step::Frame && step != Step::Skipped)
                return false;
            continue;
        }
        ByteBuffer out;
        // A whole frame is finished by its one call; DecodeSome sets this itself for the others.
        bool frameEnded = whole_;
        if (!(whole_ ? DecodeWhole(out) : DecodeSome(out, frameEnded)))
            return false;
        // A deferred frame holds what its header says, or Decompress fails.
        uncompressed_ += packed_.Size() > 0 ? contentSize_ : out.Size();
        if (frameEnded) {
            inFrame_ = false;
            seen_.push_back({static_cast<std::uint32_t>(Position() - frameStart_.compressed),
                             static_cast<std::uint32_t>(uncompressed_ - frameStart_.uncompressed), crc_});
        }
        // An empty frame, or a last call that only finished a frame after a full piece, gives no
        // data. Going on keeps the promise that a piece is never empty.
        if (out.Size() == 0 && packed_.Size() == 0)
            continue;
        piece.bytes = std::move(out);
        piece.packed = std::move(packed_);
        piece.contentSize = static_cast<std::size_t>(contentSize_);
        // The exchange clears pending_, so that later pieces of the same frame carry no frame
        // point.
        piece.frame = std::exchange(pending_, std::nullopt);
        return true;
    }
    return false;
}

} // namespace tidewell

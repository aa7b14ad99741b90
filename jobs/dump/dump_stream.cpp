/*
 * Reads a dump file back, plain or compressed, either once from front to back or by byte ranges of
 * its uncompressed content. In the sequential stream, a compressed file passes from a reading
 * thread through two workers to the caller, who gets the pieces in file order and gathers the
 * frame points met on the way. The range reader takes such a list of frame points and uses it to
 * begin decompressing at the frame that holds a wanted offset, or goes on from where its last
 * range ended. Errors travel as text: an empty string where data stops means a clean end.
 */
#include "dump_stream.h"

#include "descriptors.h"
#include "frame_decoder.h"
#include "ordered_work.h"
#include "text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>
#include <unistd.h>

namespace tidewell {

namespace {

// Decompressed pieces waiting for the reader: enough for the decompressor to run on while the reader works
// through a piece, little enough to stay a few MiB.
constexpr std::size_t kPiecesAhead = 6;
// A frame of this size at most is quickly reached from its start.
constexpr std::uint64_t kSeekableFrameBytes = 4 << 20;

} // namespace

// One thread reads the descriptor in order and checks the frames' order, sizes and table; whole frames
// are decompressed and checked on two more, a few frames ahead of the reader.
class DumpStream::Decompressor {
public:
    // The start point pairs the descriptor's compressed position with uncompressed offset 0, so
    // the frame points count content from where this stream began. The lambdas hold `this`, so the
    // object must stay at one address; DumpStream keeps it behind a pointer, which a move leaves
    // in place.
    Decompressor(int fd, std::uint64_t start)
        : decoder_([fd](std::span<char> buffer) { return ReadSome(fd, buffer); }, FramePoint{start, 0},
                   FrameDecoder::Scope::WholeFile, true),
          contexts_(kWorkers),
          work_(kPiecesAhead, kWorkers, [this](Unit& unit, int worker) { Work(unit, worker); }),
          reader_([this] { ReadFrames(); }) {}

    // The queue is stopped before the join: a reading thread that goes on putting units would
    // otherwise keep the join waiting, and a false answer from Put is what ends its loop early.
    ~Decompressor() {
        work_.Stop();
        reader_.join();
    }

    // The next piece; false at the end, or on a failure with error set.
    bool Take(FrameDecoder::Piece& piece, std::string& error) {
        Unit unit;
        // On a clean end the unit's error is empty, and copying it leaves the caller's error empty
        // too; after a failed read it holds the decoder's reason.
        if (!work_.Take(unit) || unit.end) {
            error = unit.error;
            return false;
        }
        // This error comes from a worker, for a frame that was read but could not be decompressed.
        // It surfaces in its turn, after the pieces before it have been handed out.
        if (!unit.error.empty()) {
            error = std::move(unit.error);
            return false;
        }
        piece = std::move(unit.piece);
        return true;
    }

private:
    static constexpr int kWorkers = 2;
    // The last unit is the end, with the reason when the file failed.
    struct Unit {
        FrameDecoder::Piece piece;
        bool end = false;
        std::string error;
    };

    void ReadFrames() {
        for (;;) {
            Unit unit;
            bool end = !decoder_.Next(unit.piece);
            unit.end = end;
            if (end)
                unit.error = decoder_.Error();
            // The end unit is put into the queue as well, because it carries the decoder's error
            // to the reader; testing `end` first would lose it.
            if (!work_.Put(std::move(unit)) || end)
                break;
        }
        work_.Close();
    }

    void Work(Unit& unit, int worker) {
        // Nothing packed means there is nothing left to decompress: the end unit, or a piece whose
        // bytes are already there.
        if (unit.piece.packed.Size() == 0)
            return;
        // Each worker uses the slot of its own number, so contexts need no lock. One is made at
        // the worker's first frame and reused for later ones.
        FrameDecoder::Context& context = contexts_[static_cast<std::size_t>(worker)];
        if (!context)
            context = FrameDecoder::MakeContext();
        if (!context)
            unit.error = "the decompressor could not be made";
        else
            FrameDecoder::Decompress(context.get(), unit.piece, unit.error);
    }

    FrameDecoder decoder_;
    std::vector<FrameDecoder::Context> contexts_; // one a worker
    OrderedWork<Unit> work_;
    std::thread reader_; // last: it starts once everything it uses is made
};

// The special members are defined here, where Decompressor is a complete type, as the unique_ptr
// needs in order to delete it.
DumpStream::DumpStream() = default;
DumpStream::DumpStream(DumpStream&&) noexcept = default;
DumpStream& DumpStream::operator=(DumpStream&&) noexcept = default;
DumpStream::~DumpStream() = default;

std::optional<DumpStream> DumpStream::Open(int fd, bool compressed, std::string& error) {
    if (fd < 0) {
        error = "the file is not open";
        return std::nullopt;
    }
    DumpStream stream;
    stream.fd_ = fd;
    if (compressed) {
        // A descriptor that cannot seek, such as a pipe, makes lseek fail; its position then
        // counts as 0.
        off_t start = lseek(fd, 0, SEEK_CUR);
        stream.decompressor_ = std::make_unique<Decompressor>(fd, start < 0 ? 0 : std::uint64_t(start));
    }
    return stream;
}

// Returns the bytes copied, 0 at the end and -1 on failure. A failure sticks: error_ stays set and
// later calls return -1 at once. A call hands out at most the rest of the current piece, so fewer
// bytes than the buffer holds do not mean the end.
long DumpStream::Read(std::span<char> buffer) {
    if (!error_.empty())
        return -1;
    if (!decompressor_) {
        long got = ReadSome(fd_, buffer);
        if (got < 0)
            error_ = std::string("the file could not be read: ") + std::strerror(errno);
        return got;
    }
    // A loop and not a single test, since a piece may hold no bytes; returning 0 for it would look
    // like the end.
    while (handed_ == piece_.Size()) {
        FrameDecoder::Piece piece;
        if (!decompressor_->Take(piece, error_))
            return error_.empty() ? 0 : -1;
        if (piece.frame)
            frames_.push_back(*piece.frame);
        piece_ = std::move(piece.bytes);
        handed_ = 0;
    }
    std::size_t n = std::min(buffer.size(), piece_.Size() - handed_);
    std::memcpy(buffer.data(), piece_.Data() + handed_, n);
    handed_ += n;
    return static_cast<long>(n);
}

DumpRangeReader::DumpRangeReader(int fd, bool compressed, std::vector<FramePoint> frames)
    : fd_(fd), compressed_(compressed), frames_(std::move(frames)) {}
DumpRangeReader::DumpRangeReader(DumpRangeReader&&) noexcept = default;
DumpRangeReader& DumpRangeReader::operator=(DumpRangeReader&&) noexcept = default;
DumpRangeReader::~DumpRangeReader() = default;

bool DumpRangeReader::ReadPlain(std::uint64_t offset, std::uint64_t length,
                                const std::function<bool(std::string_view)>& sink) {
    // The buffer holds at most 1 MiB: a range of 2,500,000 bytes is asked for as 1,048,576 twice
    // and then 402,848. Short reads just take more rounds, as offset and length move by what was
    // got.
    std::vector<char> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(length, 1 << 20)));
    while (length > 0) {
        std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(length, buffer.size()));
        long got = ReadAt(fd_, offset, std::span<char>(buffer.data(), want));
        if (got < 0) {
            error_ = std::string("the file could not be read: ") + std::strerror(errno);
            return false;
        }
        if (got == 0) {
            error_ = "the range ends beyond the end of the file";
            return false;
        }
        if (!sink(std::string_view(buffer.data(), static_cast<std::size_t>(got)))) {
            error_ = "the range's reader stopped";
            return false;
        }
        offset += static_cast<std::uint64_t>(got);
        length -= static_cast<std::uint64_t>(got);
    }
    return true;
}

// The last frame that begins at or before the offset, by binary search, so frames_ must be in
// ascending order. With frames beginning at 0, 100 and 250, offset 99 gives 0 and offset 100 gives
// 1. An offset before the first frame also gives 0, so the caller must rule out an empty list.
std::size_t DumpRangeReader::FrameOf(std::uint64_t offset) const {
    auto after = std::upper_bound(frames_.begin(), frames_.end(), offset,
                                  [](std::uint64_t at, const FramePoint& f) { return at < f.uncompressed; });
    return after == frames_.begin() ? 0 : static_cast<std::size_t>(after - frames_.begin() - 1);
}

void DumpRangeReader::StartAt(std::size_t frame) {
    FramePoint start = frames_[frame];
    // The callback keeps its own read position and a copy of the descriptor rather than `this`, so
    // it stays valid when the DumpRangeReader is moved.
    decoder_ = std::make_unique<FrameDecoder>(
        [fd = fd_, at = start.compressed](std::span<char> buffer) mutable {
            long got = ReadAt(fd, at, buffer);
            if (got > 0)
                at += static_cast<std::uint64_t>(got);
            return got;
        },
        start, FrameDecoder::Scope::FromFrame);
    // An empty piece placed at the frame's start keeps pieceAt_ + piece_.Size() equal to the next
    // uncompressed offset the decoder will give, which Read relies on.
    piece_ = ByteBuffer();
    pieceAt_ = start.uncompressed;
}

bool DumpRangeReader::Read(std::uint64_t offset, std::uint64_t length,
                           const std::function<bool(std::string_view)>& sink) {
    error_.clear();
    if (length == 0)
        return true;
    if (!compressed_)
        return ReadPlain(offset, length, sink);
    if (frames_.empty()) {
        error_ = "the range ends beyond the end of the dump";
        return false;
    }
    std::uint64_t end = offset + length;
    std::uint64_t decoded = pieceAt_ + piece_.Size();
    // Decompressing on from here is the cheaper way when the range starts in the frame now read.
    if (!decoder_ || offset < pieceAt_ || FrameOf(offset) > FrameOf(decoded))
        StartAt(FrameOf(offset));
    while (offset < end) {
        std::uint64_t pieceEnd = pieceAt_ + piece_.Size();
        // A piece wholly before the offset fails this test and is replaced by the next one, which
        // is how the bytes between a frame's start and the range are skipped. The last piece is
        // kept after the range, so an adjoining range can go on from it.
        if (offset >= pieceAt_ && offset < pieceEnd) {
            std::uint64_t n = std::min(end, pieceEnd) - offset;
            if (!sink(std::string_view(piece_.Data() + (offset - pieceAt_), static_cast<std::size_t>(n)))) {
                error_ = "the range's reader stopped";
                return false;
            }
            offset += n;
            continue;
        }
        FrameDecoder::Piece piece;
        if (!decoder_->Next(piece)) {
            error_ =
                decoder_->Error().empty() ? "the range ends beyond the end of the dump" : decoder_->Error();
            // Dropping the decoder makes the next Read start afresh at a frame instead of going on
            // from a failed or finished one.
            decoder_.reset();
            piece_ = ByteBuffer();
            return false;
        }
        pieceAt_ = pieceEnd;
        piece_ = std::move(piece.bytes);
    }
    return true;
}

// True when every offset can be reached by decompressing no more than kSeekableFrameBytes from a
// frame's start. The first frame must begin at 0, or the content before it could not be reached.
bool Seekable(std::span<const FramePoint> frames, std::uint64_t uncompressedSize) {
    if (frames.empty())
        return uncompressedSize == 0;
    if (frames.front().uncompressed != 0)
        return false;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        // The last frame is measured to the end of the content: frames at 0 and 3 MiB in a dump of
        // 8 MiB make the last one 5 MiB, so the answer is false. Testing for a descending order
        // first keeps the unsigned subtraction from wrapping.
        std::uint64_t next = i + 1 < frames.size() ? frames[i + 1].uncompressed : uncompressedSize;
        if (next < frames[i].uncompressed || next - frames[i].uncompressed > kSeekableFrameBytes)
            return false;
    }
    return true;
}

} // namespace tidewell

#pragma once

#include "backup_file.h"
#include "byte_buffer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tidewell {

// Where a zstd frame starts: its first byte in the file and its first byte in the uncompressed dump.
struct FramePoint {
    std::uint64_t compressed = 0, uncompressed = 0;
    bool operator==(const FramePoint&) const = default;
};

class FrameDecoder;

// The SQL of a backup, read from a descriptor from its current position: as it is, or decompressed here
// for a compressed one. The descriptor is read in order, so its position is how far the file has been
// read (a little ahead of what Read has handed out, while the next frames are decompressed on a thread of
// their own), and it must stay open as long as the stream lives. A frame with a checksum (every frame of a
// packed backup) is handed out only once its checksum matched; a frame of more than a few MiB (the zstd
// program's single frame) is handed out as it is decompressed, its checksum checked at its end.
class DumpStream {
public:
    // None when the stream cannot be set up (error says why).
    static std::optional<DumpStream> Open(int fd, bool compressed, std::string& error);
    DumpStream(DumpStream&&) noexcept;
    DumpStream& operator=(DumpStream&&) noexcept;
    ~DumpStream();

    // Bytes read into the buffer; 0 at the end of a whole, undamaged file; -1 when the file cannot be read or
    // is damaged, with Error() saying why. After -1 every call gives -1 again.
    long Read(std::span<char> buffer);
    const std::string& Error() const { return error_; }
    // The compressed frames that hold data, in order, as far as the file has been read.
    const std::vector<FramePoint>& Frames() const { return frames_; }
    // Once the end is read: 0 when the file ended well, 1 when Read failed.
    int Finish() const { return error_.empty() ? 0 : 1; }

private:
    DumpStream();
    class Decompressor;
    int fd_ = -1;
    std::unique_ptr<Decompressor> decompressor_;
    ByteBuffer piece_;
    std::size_t handed_ = 0; // of piece_
    std::vector<FramePoint> frames_;
    std::string error_;
};

// Reads any range of the uncompressed dump: by pread for a plain file; for a compressed one from the frame
// that holds the range's start, found in the frame index a whole read gave. Reading on from where the
// previous range ended costs no extra decompression. The descriptor's position never moves, so that one
// descriptor serves readers on several threads, one reader each.
class DumpRangeReader {
public:
    DumpRangeReader(int fd, bool compressed, std::vector<FramePoint> frames);
    DumpRangeReader(DumpRangeReader&&) noexcept;
    DumpRangeReader& operator=(DumpRangeReader&&) noexcept;
    ~DumpRangeReader();

    // Hands [offset, offset + length) to sink in pieces; false with Error() when the file fails or sink says
    // false.
    bool Read(std::uint64_t offset, std::uint64_t length, const std::function<bool(std::string_view)>& sink);
    const std::string& Error() const { return error_; }

private:
    bool ReadPlain(std::uint64_t offset, std::uint64_t length,
                   const std::function<bool(std::string_view)>& sink);
    std::size_t FrameOf(std::uint64_t offset) const;
    void StartAt(std::size_t frame);

    int fd_;
    bool compressed_;
    std::vector<FramePoint> frames_;
    std::unique_ptr<FrameDecoder> decoder_;
    ByteBuffer piece_; // the last piece decompressed
    std::uint64_t pieceAt_ = 0;
    std::string error_;
};

// True when every frame holds at most a few MiB, so that ranges can be read without decompressing from the
// start. For a compressed dump's frames: a plain file has none, and is read anywhere by pread.
bool Seekable(std::span<const FramePoint> frames, std::uint64_t uncompressedSize);

} // namespace tidewell

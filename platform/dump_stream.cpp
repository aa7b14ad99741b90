/*
 * Presents plain and compressed dumps as one readable descriptor: either the caller's own, or the
 * output of a zstd child that takes the caller's as its input. Read works the same on both, and
 * Finish tells them apart by whether a child exists.
 */
#include "dump_stream.h"

#include "text.h"

namespace tidewell {

bool IsCompressedBackup(std::string_view path) {
    // Lower-casing first makes "dump.SQL.ZST" count as compressed too.
    return AsciiLower(path).ends_with(".zst");
}

std::optional<DumpStream> DumpStream::Open(int fd, bool compressed, std::string& error) {
    DumpStream stream;
    stream.fd_ = fd;
    if (compressed) {
        std::optional<std::string> zstd = FindProgram("zstd");
        if (!zstd) {
            error = "the zstd program is not installed";
            return std::nullopt;
        }
        stream.decompressor_ =
            PipedProcess::Start({*zstd, "-d", "-c", "-q"}, ChildStream::From(fd), ChildStream::Pipe());
        if (!stream.decompressor_) {
            error = "zstd could not be started";
            return std::nullopt;
        }
        stream.fd_ = stream.decompressor_->Output();
    }
    return stream;
}

long DumpStream::Read(std::span<char> buffer) {
    return ReadSome(fd_, buffer);
}

int DumpStream::Finish() {
    if (!decompressor_)
        return 0;
    // Closed before the wait, so that a child with output left is not stuck on a full pipe while
    // this side waits for it.
    decompressor_->CloseOutput();
    return decompressor_->Wait();
}

} // namespace tidewell

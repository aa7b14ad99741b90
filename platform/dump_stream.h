#pragma once

#include "piped_process.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tidewell {

// A backup whose name ends in ".zst" holds its dump compressed with zstd.
bool IsCompressedBackup(std::string_view path);

// The SQL of a backup, read from a descriptor: as it is, or through "zstd -dc" for a compressed one. The
// decompressor reads the descriptor itself, so the descriptor's position is how far the file has been read.
class DumpStream {
public:
    // None when the decompressor could not be started (error says why).
    static std::optional<DumpStream> Open(int fd, bool compressed, std::string& error);

    // Bytes read into the buffer; 0 at the end; -1 on a read error.
    long Read(std::span<char> buffer);
    // Once the end is read: 0 when the file, and its decompressor, ended well; else the decompressor's exit
    // status (it has told why on standard error).
    int Finish();

private:
    DumpStream() = default;
    int fd_ = -1;
    std::optional<PipedProcess> decompressor_;
};

} // namespace tidewell

#include "backup_file.h"

#include "descriptors.h"
#include "dump_stream.h"
#include "file_creation.h"
#include "files.h"
#include "frame_table.h"
#include "text.h"

#include <algorithm>
#include <vector>

namespace tidewell {

namespace {

// The dump program writes SET NAMES among its first lines, after the header comments; the completion line
// is its very last.
constexpr std::size_t kHeadBytes = 64 * 1024;
constexpr std::size_t kTailBytes = 4096;

bool IsNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The first and last bytes of the uncompressed stream, read through all of it; none when it does not
// decompress to its end.
std::optional<FileEnds> ReadWholeCompressedEnds(int fd) {
    std::string error;
    std::optional<DumpStream> stream = DumpStream::Open(fd, true, error);
    if (!stream)
        return std::nullopt;
    FileEnds ends;
    std::vector<char> buffer(1 << 20);
    long got = 0;
    while ((got = stream->Read(buffer)) > 0) {
        std::string_view piece(buffer.data(), static_cast<size_t>(got));
        ends.size += piece.size();
        if (ends.head.size() < kHeadBytes)
            ends.head.append(piece.substr(0, kHeadBytes - ends.head.size()));
        ends.tail.append(piece.substr(piece.size() > kTailBytes ? piece.size() - kTailBytes : 0));
        if (ends.tail.size() > kTailBytes)
            ends.tail.erase(0, ends.tail.size() - kTailBytes);
    }
    if (stream->Finish() != 0 || got < 0)
        return std::nullopt;
    return ends;
}

// The frames of a packed backup as its table lists them, when the table at the file's end is whole and the
// frames before it fill the file exactly, each with the CRC the table gives it: then not one byte changed
// since it was packed, and only the frames that hold the head and the tail need decompressing. None for
// anything else (no table, as the zstd program writes; a table or a frame that does not match), which the
// whole read then judges.
std::optional<std::vector<FramePoint>> CheckedPackedFrames(int fd, std::uint64_t fileSize,
                                                           std::uint64_t& uncompressedSize) {
    char footer[kFrameTableFooterBytes];
    if (fileSize < kFrameTableFooterBytes ||
        ReadAt(fd, fileSize - kFrameTableFooterBytes, footer) != static_cast<long>(kFrameTableFooterBytes))
        return std::nullopt;
    std::optional<std::uint64_t> tableBytes =
        FrameTableSize(std::string_view(footer, kFrameTableFooterBytes));
    // A table larger than any backup's (12 bytes a MiB) is left to the whole read, which refuses it.
    if (!tableBytes || *tableBytes > fileSize || *tableBytes > (64u << 20))
        return std::nullopt;
    std::uint64_t tableAt = fileSize - *tableBytes;
    std::string table(static_cast<std::size_t>(*tableBytes), '\0');
    if (ReadAt(fd, tableAt, table) != static_cast<long>(table.size()) ||
        LittleEndian32(table.data()) != kFrameTableMagic ||
        LittleEndian32(table.data() + 4) != *tableBytes - kSkippableHeaderBytes)
        return std::nullopt;
    std::optional<std::vector<FrameEntry>> entries =
        DecodeFrameTable(std::string_view(table).substr(kSkippableHeaderBytes));
    if (!entries || entries->empty())
        return std::nullopt;
    std::vector<FramePoint> frames;
    FramePoint at;
    for (const FrameEntry& entry : *entries) {
        frames.push_back(at);
        at.compressed += entry.compressed;
        at.uncompressed += entry.uncompressed;
    }
    if (at.compressed != tableAt)
        return std::nullopt;
    std::vector<char> buffer(1 << 20);
    std::uint64_t offset = 0;
    for (const FrameEntry& entry : *entries) {
        std::uint32_t crc = 0;
        for (std::uint64_t left = entry.compressed; left > 0;) {
            std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
            if (ReadAt(fd, offset, std::span<char>(buffer.data(), step)) != static_cast<long>(step))
                return std::nullopt;
            crc = Crc32(crc, std::string_view(buffer.data(), step));
            offset += step;
            left -= step;
        }
        if (crc != entry.crc)
            return std::nullopt;
    }
    uncompressedSize = at.uncompressed;
    return frames;
}

// The first and last bytes of the uncompressed stream; none when it does not decompress to its end.
std::optional<FileEnds> ReadCompressedEnds(std::string_view path) {
    UniqueFd fd = OpenForReading(std::string(path));
    std::optional<std::uint64_t> fileSize = fd.IsOpen() ? RegularFileSize(fd.Get()) : std::nullopt;
    if (!fileSize)
        return std::nullopt;
    FileEnds ends;
    std::optional<std::vector<FramePoint>> frames = CheckedPackedFrames(fd.Get(), *fileSize, ends.size);
    if (!frames)
        return ReadWholeCompressedEnds(fd.Get());
    DumpRangeReader reader(fd.Get(), true, std::move(*frames));
    auto into = [](std::string& text) {
        return [&text](std::string_view bytes) {
            text.append(bytes);
            return true;
        };
    };
    std::uint64_t tailBytes = std::min<std::uint64_t>(kTailBytes, ends.size);
    if (!reader.Read(0, std::min<std::uint64_t>(kHeadBytes, ends.size), into(ends.head)) ||
        !reader.Read(ends.size - tailBytes, tailBytes, into(ends.tail)))
        return ReadWholeCompressedEnds(fd.Get());
    return ends;
}

} // namespace

bool HasBackupExtension(std::string_view path) {
    std::string lower = AsciiLower(path);
    return lower.ends_with(kBackupSuffix) || lower.ends_with(kCompressedBackupSuffix);
}

bool IsCompressedBackup(std::string_view path) {
    return AsciiLower(path).ends_with(".zst");
}

std::string CompressedBackupPath(std::string path) {
    if (!IsCompressedBackup(path))
        path += ".zst";
    return path;
}

bool EndsWithCompletionLine(std::string_view tail) {
    tail = TrimWhite(tail);
    std::size_t newline = tail.find_last_of('\n');
    std::string_view last = newline == std::string_view::npos ? tail : tail.substr(newline + 1);
    return last.starts_with("-- Dump completed");
}

std::string SetNamesCharacterSet(std::string_view head) {
    std::string lowered = AsciiLower(head);
    std::size_t at = lowered.find("set names ");
    if (at == std::string::npos)
        return {};
    std::string_view rest = head.substr(at + 10);
    while (!rest.empty() &&
           (rest.front() == ' ' || rest.front() == '\'' || rest.front() == '"' || rest.front() == '`'))
        rest.remove_prefix(1);
    std::size_t end = 0;
    while (end < rest.size() && IsNameCharacter(rest[end]))
        ++end;
    return std::string(rest.substr(0, end));
}

BackupFileFacts InspectBackupFile(std::string_view path) {
    BackupFileFacts facts;
    if (KindOfPath(path) == PathKind::Missing)
        return facts;
    bool compressed = IsCompressedBackup(path);
    std::optional<FileEnds> ends =
        compressed ? ReadCompressedEnds(path) : ReadFileEnds(path, kHeadBytes, kTailBytes);
    if (!ends) {
        facts.verdict = compressed && KindOfPath(path) == PathKind::File ? BackupFileVerdict::Damaged
                                                                         : BackupFileVerdict::Unreadable;
        return facts;
    }
    facts.characterSet = SetNamesCharacterSet(ends->head);
    if (TrimWhite(ends->head).empty() && ends->size <= kHeadBytes)
        facts.verdict = BackupFileVerdict::Empty;
    else if (EndsWithCompletionLine(ends->tail))
        facts.verdict = BackupFileVerdict::Complete;
    else
        facts.verdict = BackupFileVerdict::Unfinished;
    return facts;
}

std::string SidecarText(std::string_view characterSet, std::string_view collation) {
    return "Charset=" + std::string(characterSet) + "\r\nCollation=" + std::string(collation);
}

void ReadSidecarText(std::u16string_view text, CharacterSetNames& names) {
    text = TrimWhite(text);
    while (!text.empty()) {
        // The writer ends lines with CR LF; a sidecar written by hand or copied through a tool that changed
        // the line ends has bare LFs.
        std::u16string_view line;
        size_t end = text.find(u'\n');
        if (end == std::u16string_view::npos) {
            line = text;
            text = {};
        } else {
            line = text.substr(0, end);
            if (line.ends_with(u'\r'))
                line.remove_suffix(1);
            text = TrimWhite(text.substr(end));
        }
        if (line.size() > 8 && AsciiLower(line.substr(0, 8)) == u"charset=")
            names.characterSet = std::u16string(line.substr(8));
        else if (line.size() > 10 && AsciiLower(line.substr(0, 10)) == u"collation=")
            names.collation = std::u16string(line.substr(10));
    }
}

} // namespace tidewell

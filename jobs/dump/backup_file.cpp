#include "backup_file.h"

#include "descriptors.h"
#include "dump_stream.h"
#include "file_creation.h"
#include "files.h"
#include "text.h"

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

// The first and last bytes of the uncompressed stream; none when it does not decompress to its end.
std::optional<FileEnds> ReadCompressedEnds(std::string_view path) {
    UniqueFd fd = OpenForReading(std::string(path));
    if (!fd.IsOpen() || !RegularFileSize(fd.Get()))
        return std::nullopt;
    std::string error;
    std::optional<DumpStream> stream = DumpStream::Open(fd.Get(), true, error);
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

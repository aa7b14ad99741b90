#pragma once

#include <string>
#include <string_view>

namespace tidewell {

// A backup file's name ends in ".mysql" or, compressed with zstd, ".mysql.zst".
inline constexpr std::string_view kBackupSuffix = ".mysql";
inline constexpr std::string_view kCompressedBackupSuffix = ".mysql.zst";

// True when the path ends in either suffix, whatever the case of its letters.
bool HasBackupExtension(std::string_view path);
// A backup whose name ends in ".zst" holds its dump compressed with zstd.
bool IsCompressedBackup(std::string_view path);
// The path a compressed backup asked for as `path` gets: ".zst" added unless it ends in it already.
std::string CompressedBackupPath(std::string path);

// What a restore may make of a backup file, found before the server is touched.
enum class BackupFileVerdict {
    Complete,   // ends with the dump program's completion line
    Missing,    // nothing at the path
    Unreadable, // no regular file, or it cannot be read
    Empty,
    Unfinished, // no completion line at its end: cut off, damaged, or dumped without comments
    Damaged,    // a compressed file that does not decompress to its end
};

struct BackupFileFacts {
    BackupFileVerdict verdict = BackupFileVerdict::Missing;
    // The character set of the dump's SET NAMES line; empty when it has none.
    std::string characterSet;
};

// A compressed backup (".zst") is judged by its uncompressed stream. A packed one whose table of frames
// matches every frame's bytes has only the frames of its head and tail decompressed; any other (the zstd
// program's, one that does not match its table) is decompressed to its end.
BackupFileFacts InspectBackupFile(std::string_view path);

// True when the last line that is not blank starts with the dump program's "-- Dump completed".
bool EndsWithCompletionLine(std::string_view tail);
// The name after the first SET NAMES (quotes taken off); empty when there is none.
std::string SetNamesCharacterSet(std::string_view head);

// The sidecar beside a backup file: "Charset=<name>\r\nCollation=<name>", no final line break.
std::string SidecarText(std::string_view characterSet, std::string_view collation);

struct CharacterSetNames {
    std::u16string characterSet = u"utf8";
    std::u16string collation = u"utf8_bin";
};
// Reads the two keys, in any letter case, from a sidecar's text; a key missing keeps its value.
void ReadSidecarText(std::u16string_view text, CharacterSetNames& names);

} // namespace tidewell

/*
 * Judges a backup by its two ends: the head gives the character set and shows whether there is any
 * text, and the tail shows whether the dump reached its completion line. Damage between the ends
 * does not change the verdict. A missing path and an unreadable one return before any text is
 * examined.
 */
#include "backup_file.h"

#include "files.h"
#include "job_files.h"
#include "text.h"

namespace tidewell {

namespace {

// The dump program writes SET NAMES among its first lines, after the header comments; the completion line
// is its very last.
constexpr std::size_t kHeadBytes = 64 * 1024;
constexpr std::size_t kTailBytes = 4096;

bool IsNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

} // namespace

bool EndsWithCompletionLine(std::string_view tail) {
    // Trimming comes first, since a final line break would otherwise leave an empty last line.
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
    // The offset found in the lowered copy is applied to head, so the name keeps its letter case;
    // 10 is the length of the searched text. SET NAMES 'utf8mb4' gives utf8mb4.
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
    std::optional<FileEnds> ends = ReadFileEnds(path, kHeadBytes, kTailBytes);
    if (!ends) {
        facts.verdict = BackupFileVerdict::Unreadable;
        return facts;
    }
    facts.characterSet = SetNamesCharacterSet(ends->head);
    // A blank head proves emptiness only when it covers the whole file; a larger file goes on to
    // the completion test.
    if (TrimWhite(ends->head).empty() && ends->size <= kHeadBytes)
        facts.verdict = BackupFileVerdict::Empty;
    else if (EndsWithCompletionLine(ends->tail))
        facts.verdict = BackupFileVerdict::Complete;
    else
        facts.verdict = BackupFileVerdict::Unfinished;
    return facts;
}

} // namespace tidewell

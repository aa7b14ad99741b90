#pragma once

#include "descriptors.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tidewell {

// Files that the backup and restore jobs leave beside a target or in a folder of their own.

// Creates a new file "<stem><six random characters>" that did not exist before, writes contents into it and
// returns its path. mode is filtered by the umask, as a shell redirection would be. None on any failure, and
// then nothing is left behind.
std::optional<std::string> CreateUniqueFile(std::string_view stem, std::string_view contents, unsigned mode);

// "<stem><six random characters>", for a file that is made under that name later; nothing is created.
std::string RandomName(std::string_view stem);

// A new file without a name in the folder (O_TMPFILE), open for writing, with mode 0600, that can be linked
// under a name later (through /proc/self/fd or /dev/fd): a process killed before that leaves nothing behind.
// Not open when the file system cannot make one.
UniqueFd CreateUnnamedFile(const std::string& folder);

// Gives the open new file the permission bits and the group of the existing file it is about to replace (see
// TakeModeOf).
bool TakeModeOf(int fd, const std::string& replaced);

// Creates a new folder "<parent>/<prefix><six random characters>" (mkdtemp) with mode 0700 and returns its
// path with a final "/". None on failure.
std::optional<std::string> CreatePrivateFolder(std::string_view parent, std::string_view prefix);

// What lies at a path, links followed.
enum class PathKind { Missing, File, Folder, Other };
PathKind KindOfPath(std::string_view path);

// Where a write to the path lands: symbolic links at its end are followed (a relative one from the link's
// folder), so that a file a user made a link to is written through it rather than replacing the link. The
// path itself when it is no link; a link may point at a file that does not exist yet. None for a loop.
std::optional<std::string> FinalLinkTarget(std::string_view path);

// Gives a new file the permission bits and the group of the existing file it is about to replace. When the
// group cannot be taken (the user is not in it), the group's bits are dropped rather than handed to another
// group. False when the existing file cannot be read or the bits cannot be set.
bool TakeModeOf(const std::string& file, const std::string& replaced);

// The size of a regular file with its first and last bytes (up to the counts given). None when the path is
// no regular file or cannot be read.
struct FileEnds {
    std::uint64_t size = 0;
    std::string head;
    std::string tail;
};
std::optional<FileEnds> ReadFileEnds(std::string_view path, std::size_t headBytes, std::size_t tailBytes);

// True when both paths name the same existing file (links followed).
bool SameFile(std::string_view first, std::string_view second);

} // namespace tidewell

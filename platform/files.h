#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tidewell {

// Paths are UTF-8 in their POSIX form: "/" separators, absolute paths start at "/", names are case-sensitive.

// True when the path names an existing regular file or folder (a link counts by what it points at).
bool PathExists(std::string_view path);

// Deletes an existing file, first giving its owner the write bit when it lacks it. Reports nothing.
void DeleteFileForce(std::string_view path);

// Creates every missing folder of an absolute path (mode 0700, as the per-user folders want). Trims white
// space at both ends first. A relative path, an empty component ("//") or a NUL fails, and then nothing is
// created. True when the whole path exists as a folder afterwards.
bool CreateFolderTree(std::string_view path);

// Empties a folder, entries made writable first; sub-folders go the same way. Links are removed, never
// followed. Unless keepRoot, the folder itself is removed too. False when the folder does not exist or
// could not be removed.
bool DeleteFolderTree(std::string_view path, bool keepRoot);

// The service entry of the MySQL server: the program named by the ExecStart= line of the first unit file
// found. Codes: 0 found, 100 no unit file, 101 no ExecStart= line, 102 the line names no program.
inline constexpr int kRegistryFound = 0;
inline constexpr int kRegistryNoKey = 100;
inline constexpr int kRegistryNoValue = 101;
inline constexpr int kRegistryEmpty = 102;

struct ServiceUnitSearch {
    std::span<const std::string_view> folders;
    std::span<const std::string_view> unitNames;
};
ServiceUnitSearch DefaultMySqlServiceSearch();

int ReadMachineRegistryText(const ServiceUnitSearch& search, std::string_view valueName, std::string& text);

// Reads a whole file; false when it cannot be read.
bool ReadWholeFile(std::string_view path, std::string& contents);

// The names in a folder ("." and ".." left out), in no particular order; empty when it cannot be read.
std::vector<std::string> FolderEntries(std::string_view folder);
// The same of the folder open at fd, which is taken over and closed.
std::vector<std::string> FolderEntriesAt(int fd);

// The size of a regular file; none when there is no such file.
std::optional<std::uint64_t> FileSize(std::string_view path);
// Appends to out what the file holds from offset on, at most maxBytes; false when it cannot be read.
bool ReadFilePart(std::string_view path, std::uint64_t offset, std::size_t maxBytes, std::string& out);

// Writes a file through a temporary name beside it and renames it into place, so that a reader never sees
// a half-written file. mode applies to the new file. False (and nothing left behind) on any failure.
bool WriteFileAtomically(std::string_view path, std::string_view contents, unsigned mode = 0600);

// The names of the regular files in a folder (links and sub-folders left out), in no particular order.
std::vector<std::string> RegularFilesIn(std::string_view folder);

// A path as the user typed it, made whole: one that does not start at "/" lies in base, its leading "./"
// dropped; an empty one stays empty.
std::string WholePath(std::string_view typed, std::string_view base);

// What tells one version of a file from the next: its size, last change and file. None when it is not there.
struct FileStamp {
    std::uint64_t size = 0;
    std::int64_t changedNs = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};
std::optional<FileStamp> FileStampOf(std::string_view path);

// Why no new file can be made in a folder, as far as the system tells: it is not there (or no folder), this
// user may not write in it (a read-only file system included), or its file system has no room left.
enum class FolderRefusal { None, Missing, NotWritable, Full };
FolderRefusal WhyFolderRefusesNewFiles(std::string_view folder);

} // namespace tidewell

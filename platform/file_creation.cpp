/*
 * Creates files and folders under fresh names and examines the paths that a new file is to
 * replace. Names come from a random suffix or from mkdtemp, and exclusive creation, not the
 * randomness, is what guarantees that nothing existing is overwritten. Paths arrive as views and
 * are copied into strings, because the system calls need a terminating NUL; several functions
 * first refuse an embedded NUL, which would cut the path short.
 */
#include "file_creation.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace tidewell {

namespace {

std::string RandomSuffix() {
    static constexpr std::string_view letters =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // One generator per thread, seeded on first use, so threads need no lock.
    thread_local std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<size_t> pick(0, letters.size() - 1);
    std::string suffix(6, '0');
    for (char& c : suffix)
        c = letters[pick(generator)];
    return suffix;
}

// Reads up to count bytes at offset; false on a read error.
bool ReadAt(int fd, off_t offset, std::size_t count, std::string& out) {
    // The buffer starts at the full count and is cut to what arrived, so a file that ends early
    // gives a shorter string and still counts as success.
    out.assign(count, '\0');
    std::size_t got = 0;
    while (got < count) {
        ssize_t n = ::pread(fd, out.data() + got, count - got, offset + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    out.resize(got);
    return true;
}

} // namespace

PathKind KindOfPath(std::string_view path) {
    struct stat status {};
    std::string p(path);
    // stat follows links, so a link whose target is gone is Missing, as is a path that may not be
    // looked up.
    if (p.empty() || p.find('\0') != std::string::npos || ::stat(p.c_str(), &status) != 0)
        return PathKind::Missing;
    if (S_ISREG(status.st_mode))
        return PathKind::File;
    return S_ISDIR(status.st_mode) ? PathKind::Folder : PathKind::Other;
}

std::optional<std::string> FinalLinkTarget(std::string_view path) {
    std::string current(path);
    if (current.find('\0') != std::string::npos)
        return std::nullopt;
    // The kernel's own limit on links followed in one look-up.
    for (int depth = 0; depth < 40; ++depth) {
        struct stat status {};
        // A failing lstat ends the walk with the current path, which lets a link to a file not yet
        // created resolve to that file's future place.
        if (::lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
            return current;
        std::string target(PATH_MAX, '\0');
        ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
        // readlink does not report truncation, so a result that fills the buffer is treated as
        // possibly cut off.
        if (n <= 0 || static_cast<std::size_t>(n) >= target.size())
            return std::nullopt;
        target.resize(static_cast<std::size_t>(n));
        if (target.front() != '/') {
            std::size_t slash = current.find_last_of('/');
            // A relative target counts from the link's folder: "/data/live.db" pointing to
            // "v2/a.db" becomes "/data/v2/a.db". A link without a slash in its path keeps the
            // target relative to the working directory.
            target = (slash == std::string::npos ? std::string() : current.substr(0, slash + 1)) + target;
        }
        current = std::move(target);
    }
    return std::nullopt;
}

bool TakeModeOf(int fd, const std::string& replaced) {
    struct stat status {};
    if (fd < 0 || ::stat(replaced.c_str(), &status) != 0)
        return false;
    // Keeps the read, write and execute bits and leaves out set-user-ID, set-group-ID and sticky.
    mode_t mode = status.st_mode & 0777;
    struct stat mine {};
    if (::fstat(fd, &mine) != 0)
        return false;
    // The group changes before the mode is set, so the old group never receives bits meant for the
    // new one. The owner stays as it is (-1). If the change fails, 0664 becomes 0604.
    if (mine.st_gid != status.st_gid && ::fchown(fd, static_cast<uid_t>(-1), status.st_gid) != 0)
        mode &= ~static_cast<mode_t>(070);
    return ::fchmod(fd, mode) == 0;
}

bool TakeModeOf(const std::string& file, const std::string& replaced) {
    // A symbolic link at the end of the path fails to open, and the negative descriptor then makes
    // the other overload return false. Read access is enough for fchown and fchmod.
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    return TakeModeOf(fd.Get(), replaced);
}

std::string RandomName(std::string_view stem) {
    return std::string(stem) + RandomSuffix();
}

UniqueFd CreateUnnamedFile(const std::string& folder) {
    // Without O_EXCL, so that it can be linked into place once it is complete.
    return UniqueFd(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
}

std::optional<FileEnds> ReadFileEnds(std::string_view path, std::size_t headBytes, std::size_t tailBytes) {
    std::string p(path);
    if (p.find('\0') != std::string::npos)
        return std::nullopt;
    // Without O_NONBLOCK a FIFO in the file's place would hang the open.
    int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    std::optional<FileEnds> ends;
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        FileEnds found;
        found.size = static_cast<std::uint64_t>(status.st_size);
        // Limited to the file size so that the offset below cannot go under zero: for a 10-byte
        // file and a tail of 64, the tail is all 10 bytes from offset 0 and overlaps the head.
        std::size_t tail = static_cast<std::size_t>(std::min<std::uint64_t>(tailBytes, found.size));
        if (ReadAt(fd, 0, headBytes, found.head) &&
            ReadAt(fd, static_cast<off_t>(found.size - tail), tail, found.tail))
            ends = std::move(found);
    }
    ::close(fd);
    return ends;
}

std::optional<std::string> CreateUniqueFile(std::string_view stem, std::string_view contents, unsigned mode) {
    if (stem.empty() || stem.find('\0') != std::string_view::npos)
        return std::nullopt;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string path = std::string(stem) + RandomSuffix();
        // O_EXCL makes the check and the creation one step. A taken name leads to another suffix,
        // up to 100 times; any other error ends the attempt at once.
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                        static_cast<mode_t>(mode));
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return std::nullopt;
        }
        bool ok = WriteAll(fd, contents);
        // close stands first so that it runs even after a failed write, and its result counts
        // because some file systems report write errors only then.
        ok = (::close(fd) == 0) && ok;
        if (!ok) {
            ::unlink(path.c_str());
            return std::nullopt;
        }
        return path;
    }
    return std::nullopt;
}

std::optional<std::string> CreatePrivateFolder(std::string_view parent, std::string_view prefix) {
    std::string base(parent);
    if (base.empty() || base.find('\0') != std::string::npos)
        return std::nullopt;
    if (base.back() != '/')
        base += '/';
    std::string path = base + std::string(prefix) + "XXXXXX";
    // mkdtemp replaces the six X characters inside path itself, so the string holds the real name
    // afterwards.
    if (::mkdtemp(path.data()) == nullptr)
        return std::nullopt;
    return path + "/";
}

bool SameFile(std::string_view first, std::string_view second) {
    struct stat a {};
    struct stat b {};
    std::string p(first);
    std::string q(second);
    // An inode number is unique only within its device, so both must match. Two hard links to one
    // file therefore count as the same, and a path that cannot be examined gives false.
    return ::stat(p.c_str(), &a) == 0 && ::stat(q.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

} // namespace tidewell

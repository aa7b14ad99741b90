/*
 * Wraps POSIX descriptors in a move-only owner and gives reads and writes that carry on after
 * signals. The opening functions return that owner, while the reading and writing functions borrow
 * a plain number and leave closing to the caller. A failed open travels as a negative descriptor
 * inside the owner, so callers test IsOpen.
 */
#include "descriptors.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace tidewell {

UniqueFd::UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    // Without this test a self-move would close the descriptor and then keep -1.
    if (this != &other) {
        Reset();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

UniqueFd::~UniqueFd() {
    Reset();
}

void UniqueFd::Reset() {
    if (fd_ >= 0)
        ::close(fd_);
    // The -1 makes a second Reset, or the destructor after it, do nothing, so a number the system
    // has since reused is not closed.
    fd_ = -1;
}

UniqueFd OpenForReading(const std::string& path) {
    return UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
}

UniqueFd CreateScratchFile(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        return UniqueFd(fd);
    // Reached when the folder's file system or kernel refuses O_TMPFILE. Unlinking straight after
    // creation leaves the file reachable through its descriptor alone.
    std::string name = folder + "/scratch.XXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0)
        ::unlink(name.c_str());
    return UniqueFd(fd);
}

std::optional<std::uint64_t> RegularFileSize(int fd) {
    struct stat status {};
    // The size is meaningful for regular files; a pipe or device gives none.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return static_cast<std::uint64_t>(status.st_size);
}

long ReadSome(int fd, std::span<char> buffer) {
    while (true) {
        ssize_t got = ::read(fd, buffer.data(), buffer.size());
        // A call interrupted before it moved any data is repeated; a short count is returned as it
        // is, so callers loop until 0.
        if (got >= 0 || errno != EINTR)
            return static_cast<long>(got);
    }
}

long ReadAt(int fd, std::uint64_t offset, std::span<char> buffer) {
    while (true) {
        ssize_t got = ::pread(fd, buffer.data(), buffer.size(), static_cast<off_t>(offset));
        if (got >= 0 || errno != EINTR)
            return static_cast<long>(got);
    }
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A write may take fewer bytes than offered: if 4096 of 10000 are accepted, the next round
        // offers the remaining 5904.
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

bool WriteAllAt(int fd, std::string_view bytes, std::uint64_t offset) {
    while (!bytes.empty()) {
        ssize_t written = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(written));
        // Offset and view advance together, so the rest lands directly behind what is already
        // written.
        offset += static_cast<std::uint64_t>(written);
    }
    return true;
}

void SetPosition(int fd, std::uint64_t offset) {
    ::lseek(fd, static_cast<off_t>(offset), SEEK_SET);
}

} // namespace tidewell

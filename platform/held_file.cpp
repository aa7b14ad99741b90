/*
 * Keeps a file on disk for as long as its owner lives, and lets another process tell when the
 * owner is gone. HeldFile::Publish makes the file appear whole and already locked, and Release
 * removes the name before dropping the lock. If the process dies instead, the kernel drops the
 * lock but the name stays; AbandonedFile::Claim can then take the lock, read the contents and let
 * the caller Remove the file. The lock belongs to the open file, so each object must keep its
 * descriptor open.
 */
#include "held_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace tidewell {

namespace {

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

// "name" gives ".", "/name" gives "/", and "/run/name" gives "/run".
std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// The unnamed file is given its name only when it is whole; the name must be new.
int PublishUnnamed(const std::string& path, std::string_view contents, unsigned mode) {
    int fd = ::open(FolderOf(path).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    if (fd < 0)
        return -1;
    // The file has no name to link from, so linkat reaches it through its descriptor's entry in
    // /proc, which is itself a link to be followed.
    std::string self = "/proc/self/fd/" + std::to_string(fd);
    // linkat comes last, so whoever finds the name finds the file complete and locked.
    if (::fchmod(fd, mode) != 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0 || !WriteAll(fd, contents) ||
        ::fsync(fd) != 0 ||
        ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0) {
        // close may change errno, which Publish reads to choose between giving up and the
        // fallback.
        int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

// Where the file system has no unnamed files: a temporary name, renamed once whole.
int PublishRenamed(const std::string& path, std::string_view contents, unsigned mode) {
    std::string temporary = path + ".XXXXXX";
    int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return -1;
    // The lock is taken under the temporary name and survives the rename, since it is tied to the
    // open file and not to its name.
    if (::fchmod(fd, mode) != 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0 || !WriteAll(fd, contents) ||
        ::fsync(fd) != 0 || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        ::close(fd);
        return -1;
    }
    return fd;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True while the path still names the file open on fd.
bool StillNamed(const std::string& path, int fd) {
    // Inode numbers are unique only within one device, so SameFile compares both. lstat makes a
    // link put at the path count as another file.
    struct stat named {};
    struct stat open {};
    return ::lstat(path.c_str(), &named) == 0 && ::fstat(fd, &open) == 0 && SameFile(named, open);
}

} // namespace

std::optional<HeldFile> HeldFile::Publish(std::string path, std::string_view contents, unsigned mode) {
    struct stat existing {};
    if (::lstat(path.c_str(), &existing) == 0)
        return std::nullopt; // another's name
    int fd = PublishUnnamed(path, contents, mode);
    // These errors can mean that unnamed files or the /proc link are unavailable. EEXIST is not
    // among them, so a name that turned up before linkat ends the attempt instead of being
    // replaced by the rename.
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL || errno == ENOENT))
        fd = PublishRenamed(path, contents, mode);
    if (fd < 0)
        return std::nullopt;
    return HeldFile(std::move(path), fd);
}

HeldFile::HeldFile(HeldFile&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {}

HeldFile& HeldFile::operator=(HeldFile&& other) noexcept {
    if (this != &other) {
        // The file held so far is removed and unlocked before the other one is taken over.
        Release();
        path_ = std::move(other.path_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

HeldFile::~HeldFile() {
    Release();
}

void HeldFile::Release() {
    if (fd_ < 0)
        return;
    // Removed before the lock goes, so that nobody finds it unlocked.
    if (StillNamed(path_, fd_))
        ::unlink(path_.c_str());
    ::close(fd_);
    fd_ = -1;
}

std::optional<AbandonedFile> AbandonedFile::Claim(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct stat status {};
    // A living owner still holds the lock, so the non-blocking flock fails at once. The name is
    // checked after locking, because the owner may have removed it between our open and our lock.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid() ||
        ::flock(fd, LOCK_EX | LOCK_NB) != 0 || !StillNamed(path, fd)) {
        ::close(fd);
        return std::nullopt;
    }
    // A record is a few lines; anything much larger is not one of ours.
    constexpr size_t kLimit = 1 << 16;
    std::string contents;
    char buffer[4096];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        contents.append(buffer, static_cast<size_t>(got));
        if (contents.size() > kLimit)
            break;
    }
    // The lock goes with the descriptor into the object, so other claimants are kept out until it
    // is released.
    return AbandonedFile(path, fd, std::move(contents));
}

AbandonedFile::AbandonedFile(AbandonedFile&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)),
      contents_(std::move(other.contents_)) {}

AbandonedFile& AbandonedFile::operator=(AbandonedFile&& other) noexcept {
    if (this != &other) {
        Release();
        path_ = std::move(other.path_);
        fd_ = std::exchange(other.fd_, -1);
        contents_ = std::move(other.contents_);
    }
    return *this;
}

AbandonedFile::~AbandonedFile() {
    Release();
}

// Unlinks only while the path still names the claimed file, leaving a newer file of that name
// alone. The unlink happens under the lock.
void AbandonedFile::Remove() {
    if (fd_ >= 0 && StillNamed(path_, fd_))
        ::unlink(path_.c_str());
    Release();
}

// Unlike HeldFile::Release this leaves the file on disk, where it can be claimed again.
void AbandonedFile::Release() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

} // namespace tidewell

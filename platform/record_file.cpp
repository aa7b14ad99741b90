/*
 * Adds a record to a shared file by taking the lock, checking how the file ends, then writing and
 * syncing while the lock is still held.
 */
#include "record_file.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tidewell {

namespace {

class OpenFile {
public:
    explicit OpenFile(int fd) : fd_(fd) {}
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile() {
        if (fd_ >= 0)
            ::close(fd_); // also gives up the lock
    }
    int Fd() const { return fd_; }

private:
    int fd_;
};

// An empty file counts as ended, and a failed read as not ended, which costs at most a blank line.
// For size 10 the byte at offset 9 is read.
bool EndsWithLineBreak(int fd, off_t size) {
    char last = '\n';
    return size == 0 || (::pread(fd, &last, 1, size - 1) == 1 && last == '\n');
}

} // namespace

bool AppendRecordLine(std::string_view path, std::string_view line) {
    // A zero byte in the path would make open() see a shorter name.
    if (line.empty() || line.back() != '\n' || path.find('\0') != std::string_view::npos)
        return false;
    OpenFile file(::open(std::string(path).c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
    if (file.Fd() < 0)
        return false;
    int locked = -1;
    do
        locked = ::flock(file.Fd(), LOCK_EX);
    while (locked != 0 && errno == EINTR);
    struct stat info {};
    if (locked != 0 || ::fstat(file.Fd(), &info) != 0)
        return false;
    std::string text;
    text.reserve(line.size() + 1);
    if (!EndsWithLineBreak(file.Fd(), info.st_size))
        text.push_back('\n');
    text.append(line.data(), line.size());
    size_t written = 0;
    while (written < text.size()) {
        // A short write is continued from where it stopped, still under the lock.
        ssize_t n = ::write(file.Fd(), text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += static_cast<size_t>(n);
    }
    // The file object closes only after this returns, so the lock outlasts the sync.
    return ::fdatasync(file.Fd()) == 0;
}

} // namespace tidewell

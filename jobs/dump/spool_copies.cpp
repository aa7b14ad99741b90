#include "spool_copies.h"

#include "descriptors.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace tidewell {

namespace {

constexpr std::uint64_t kPart = 8 << 20; // the largest copy one thread takes at a time
constexpr std::size_t kBuffer = 1 << 20; // where the bytes are read and written

} // namespace

std::string WriteError(int error) {
    return std::string("the dump could not be written: ") + std::strerror(error);
}

void Punch(const Piece& piece) {
    (void)::fallocate(piece.fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(piece.offset),
                      static_cast<off_t>(piece.length));
}

std::optional<std::uint64_t> PositionInFile(int fd) {
    struct stat facts {};
    // A file opened for appending writes every byte at its end, whatever place it is written at.
    int flags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &facts) != 0 || !S_ISREG(facts.st_mode) || flags < 0 || (flags & O_APPEND) != 0)
        return std::nullopt;
    off_t at = ::lseek(fd, 0, SEEK_CUR);
    return at >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(at)) : std::nullopt;
}

PieceCopier::PieceCopier(int out, int threads) : out_(out) {
    for (int i = 0; i < threads; ++i)
        threads_.emplace_back([this] { Work(); });
}

void PieceCopier::Copy(const Piece& piece, std::uint64_t at) {
    if (threads_.empty()) {
        if (error_.empty() && !CopyAt(piece, std::nullopt)) {
            error_ = WriteError(errno);
            failed_ = true;
        }
        Punch(piece);
        return;
    }
    std::lock_guard lock(mutex_);
    for (std::uint64_t done = 0; done < piece.length; done += kPart)
        jobs_.push_back({{piece.fd, piece.offset + done, std::min(kPart, piece.length - done)}, at + done});
    wake_.notify_all();
}

std::string PieceCopier::Finish() {
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
        wake_.notify_all();
    }
    for (std::thread& thread : threads_)
        thread.join();
    threads_.clear();
    return error_;
}

void PieceCopier::Work() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return finished_ || !jobs_.empty(); });
            if (jobs_.empty())
                return;
            job = jobs_.front();
            jobs_.pop_front();
            if (!error_.empty())
                continue; // the dump is lost already
        }
        bool copied = CopyAt(job.from, job.at);
        int error = errno;
        Punch(job.from);
        if (!copied) {
            std::lock_guard lock(mutex_);
            if (error_.empty())
                error_ = WriteError(error);
            failed_ = true;
        }
    }
}

// copy_file_range copies within the file system; across file systems, or where it cannot, the bytes are read
// and written.
bool PieceCopier::CopyAt(const Piece& piece, std::optional<std::uint64_t> place) {
    off_t from = static_cast<off_t>(piece.offset);
    off_t to = static_cast<off_t>(place.value_or(0));
    std::uint64_t left = piece.length;
    while (left > 0 && copyable_) {
        ssize_t copied = ::copy_file_range(piece.fd, &from, out_, place ? &to : nullptr, left, 0);
        if (copied > 0) {
            left -= static_cast<std::uint64_t>(copied);
            continue;
        }
        if (copied < 0 && errno == EINTR)
            continue;
        if (copied < 0 && errno != EINVAL && errno != EXDEV && errno != EBADF && errno != ENOSYS &&
            errno != EOPNOTSUPP)
            return false;
        copyable_ = false; // a pipe, or a file system that cannot
    }
    std::vector<char> buffer(std::min<std::uint64_t>(left, kBuffer));
    while (left > 0) {
        ssize_t got = ::pread(piece.fd, buffer.data(), std::min<std::uint64_t>(left, buffer.size()), from);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        std::string_view bytes(buffer.data(), static_cast<std::size_t>(got));
        if (!(place ? WriteAllAt(out_, bytes, static_cast<std::uint64_t>(to)) : WriteAll(out_, bytes)))
            return false;
        from += got;
        to += got;
        left -= static_cast<std::uint64_t>(got);
    }
    return true;
}

void OutputRoom::Take(std::uint64_t expected) {
    std::uint64_t from = From();
    if (!usable_ || start_ + expected <= from)
        return;
    std::uint64_t step = std::min(kStep, start_ + expected - from);
    // What stays free must be at least what lies taken ahead of the copies: the spools, which usually share
    // the file system, still grow by about as much.
    struct statvfs space {};
    std::uint64_t ahead = from - placed_ + step;
    if (::fstatvfs(out_, &space) != 0 ||
        static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize < ahead + step) {
        usable_ = false;
        return;
    }
    if (::fallocate(out_, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(from), static_cast<off_t>(step)) != 0) {
        usable_ = errno == EINTR;
        return;
    }
    taken_ = from + step;
}

void OutputRoom::GiveBack() const {
    struct stat facts {};
    if (taken_ > placed_ && ::fstat(out_, &facts) == 0)
        (void)::ftruncate(out_, facts.st_size);
}

} // namespace tidewell

/*
 * Opens regular files under a non-blocking flock, writes to them with pwrite and hands out
 * read-only shared mappings of them. Open and Create pass their descriptor to Adopt, which checks
 * and locks it before the object takes it over. Map gives a fixed view at some offset, while
 * MapGrowable reserves address space that Grow fills in later; a view's mapped_ tells the two
 * kinds apart. A FileView owns its address range by itself and does not refer back to the
 * MappedFile.
 */
#include "mapped_file.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <string>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace tidewell {

namespace {

// Sizes here are unsigned while the system calls take a signed off_t. A larger value would turn
// negative in the cast, so Map, WriteAt and Truncate compare with this first.
constexpr std::uint64_t kMaxOffset = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());

std::size_t PageSize() {
    const long page = ::sysconf(_SC_PAGESIZE);
    return page > 0 ? static_cast<std::size_t>(page) : 4096;
}

// Rounded up to whole pages; none when that overflows.
std::optional<std::size_t> WholePages(std::size_t length) {
    const std::size_t page = PageSize();
    if (length > std::numeric_limits<std::size_t>::max() - (page - 1))
        return std::nullopt;
    // With 4096-byte pages, 5000 gives (5000 + 4095) / 4096 = 2 pages, so 8192; 8192 stays 8192
    // and 0 stays 0.
    return (length + page - 1) / page * page;
}

} // namespace

FileView::FileView(FileView&& other) noexcept
    : base_(std::exchange(other.base_, nullptr)), reserved_(std::exchange(other.reserved_, 0)),
      mapped_(std::exchange(other.mapped_, 0)), data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)) {}

FileView& FileView::operator=(FileView&& other) noexcept {
    if (this != &other) {
        Release();
        base_ = std::exchange(other.base_, nullptr);
        reserved_ = std::exchange(other.reserved_, 0);
        mapped_ = std::exchange(other.mapped_, 0);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

FileView::~FileView() {
    Release();
}

// Unmapping goes by base_ and reserved_, not data_ and size_, so the lead before an unaligned view
// and the unused reservation go too. With base_ cleared, a second call unmaps nothing.
void FileView::Release() {
    if (base_ != nullptr)
        ::munmap(base_, reserved_);
    base_ = nullptr;
    reserved_ = 0;
    mapped_ = 0;
    data_ = nullptr;
    size_ = 0;
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), writable_(std::exchange(other.writable_, false)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = std::exchange(other.fd_, -1);
        writable_ = std::exchange(other.writable_, false);
    }
    return *this;
}

MappedFile::~MappedFile() {
    Close();
}

// Takes over fd whatever the outcome: on failure it is closed here, so callers must not close it
// again. fd_ and writable_ change only once the check and the lock have succeeded.
bool MappedFile::Adopt(int fd, bool writable, bool exclusive) {
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) ||
        ::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    writable_ = writable;
    return true;
}

bool MappedFile::Open(std::string_view path, Access access) {
    Close();
    // A C string ends at its first NUL, so a path with one inside would open a different file.
    if (path.empty() || path.find('\0') != std::string_view::npos)
        return false;
    const bool writable = access == Access::ReadWrite;
    int fd = ::open(std::string(path).c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (fd < 0)
        return false;
    return Adopt(fd, writable, writable);
}

bool MappedFile::Create(std::string_view path, unsigned mode) {
    Close();
    if (path.empty() || path.find('\0') != std::string_view::npos)
        return false;
    // No O_TRUNC: emptying happens only once the lock shows that nobody else holds the file.
    int fd = ::open(std::string(path).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0)
        return false;
    if (!Adopt(fd, true, true))
        return false;
    if (::ftruncate(fd_, 0) != 0) {
        Close();
        return false;
    }
    return true;
}

void MappedFile::Close() {
    if (fd_ >= 0)
        ::close(fd_); // releases the lock
    fd_ = -1;
    writable_ = false;
}

std::optional<std::uint64_t> MappedFile::Size() const {
    struct stat status {};
    if (fd_ < 0 || ::fstat(fd_, &status) != 0 || status.st_size < 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(status.st_size);
}

bool MappedFile::WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    if (!IsWritable())
        return false;
    while (!bytes.empty()) {
        // Testing the size first keeps the subtraction from wrapping. The end of the write has to
        // fit, not just its start.
        if (bytes.size() > kMaxOffset || offset > kMaxOffset - bytes.size())
            return false;
        ssize_t written = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (written == 0)
            return false;
        // pwrite may take less than it was given: if 4096 of 10000 bytes at offset 500 are taken,
        // 5904 remain for offset 4596. A failure after that leaves the first part written.
        bytes = bytes.subspan(static_cast<std::size_t>(written));
        offset += static_cast<std::uint64_t>(written);
    }
    return true;
}

bool MappedFile::Truncate(std::uint64_t size) {
    if (!IsWritable() || size > kMaxOffset)
        return false;
    return ::ftruncate(fd_, static_cast<off_t>(size)) == 0;
}

// mapped_ stays 0 in this view, so Grow refuses it. The range is not compared with the file's
// size: reading a page wholly past the end raises SIGBUS, so callers must keep inside.
std::optional<FileView> MappedFile::Map(std::uint64_t offset, std::size_t length) const {
    if (fd_ < 0 || length == 0)
        return std::nullopt;
    // mmap needs an offset on a page boundary, so the mapping starts earlier and data_ skips the
    // lead. With 4096-byte pages, offset 5000 and length 100 give aligned 4096, lead 904 and
    // mapLength 1004.
    const std::uint64_t aligned = offset - offset % PageSize();
    const std::uint64_t lead = offset - aligned;
    if (length > std::numeric_limits<std::size_t>::max() - lead || aligned > kMaxOffset)
        return std::nullopt;
    const std::size_t mapLength = static_cast<std::size_t>(lead) + length;
    void* base = ::mmap(nullptr, mapLength, PROT_READ, MAP_SHARED, fd_, static_cast<off_t>(aligned));
    if (base == MAP_FAILED)
        return std::nullopt;
    FileView view;
    view.base_ = base;
    view.reserved_ = mapLength;
    view.data_ = static_cast<const std::uint8_t*>(base) + lead;
    view.size_ = length;
    return view;
}

std::optional<FileView> MappedFile::MapGrowable(std::size_t length, std::size_t reserve) const {
    const std::optional<std::size_t> mapped = WholePages(length);
    const std::optional<std::size_t> reserved = WholePages(std::max(length, reserve));
    if (fd_ < 0 || length == 0 || !mapped || !reserved)
        return std::nullopt;
    // Address space only: no access, no memory committed.
    void* base = ::mmap(nullptr, *reserved, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base == MAP_FAILED)
        return std::nullopt;
    FileView view;
    view.base_ = base;
    view.reserved_ = *reserved;
    if (::mmap(base, *mapped, PROT_READ, MAP_SHARED | MAP_FIXED, fd_, 0) == MAP_FAILED)
        return std::nullopt; // the view unmaps the reservation
    view.mapped_ = *mapped;
    view.data_ = static_cast<const std::uint8_t*>(base);
    view.size_ = length;
    return view;
}

// The view must come from this same file; that is not checked. A shorter length is refused. With
// 4096-byte pages, a view of 5000 bytes has 8192 mapped: growing to 6000 just raises size_, and
// growing to 10000 maps 4096 more bytes from file offset 8192.
bool MappedFile::Grow(FileView& view, std::size_t length) const {
    const std::optional<std::size_t> mapped = WholePages(length);
    if (fd_ < 0 || view.mapped_ == 0 || !mapped || *mapped > view.reserved_ || length < view.size_)
        return false;
    if (*mapped > view.mapped_) {
        // Only the new pages: the last old page already shows whatever the file now holds there.
        void* at = static_cast<std::uint8_t*>(view.base_) + view.mapped_;
        if (::mmap(at, *mapped - view.mapped_, PROT_READ, MAP_SHARED | MAP_FIXED, fd_,
                   static_cast<off_t>(view.mapped_)) == MAP_FAILED) {
            // The failed range may have lost its reservation, and something else may be mapped there later:
            // keep only what is certainly ours and never grow this view again.
            if (view.reserved_ > *mapped)
                ::munmap(static_cast<std::uint8_t*>(view.base_) + *mapped, view.reserved_ - *mapped);
            view.reserved_ = view.mapped_;
            view.mapped_ = 0;
            return false;
        }
        view.mapped_ = *mapped;
    }
    view.size_ = length;
    return true;
}

} // namespace tidewell

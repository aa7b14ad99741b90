#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace tidewell {

// A read-only memory view of a range of a file. Unmapped when the object dies; it stays readable after the
// file itself has been closed. A view of a file's first bytes can be made growable: address space is reserved
// behind it, so that growing maps the new bytes right after the old ones and every pointer into the view
// stays valid.
class FileView {
public:
    FileView() = default;
    FileView(const FileView&) = delete;
    FileView& operator=(const FileView&) = delete;
    FileView(FileView&& other) noexcept;
    FileView& operator=(FileView&& other) noexcept;
    ~FileView();

    std::span<const std::uint8_t> Bytes() const { return {data_, size_}; }

private:
    friend class MappedFile;
    void Release();

    void* base_ = nullptr;
    std::size_t reserved_ = 0; // address space owned from base_, unmapped as a whole
    std::size_t mapped_ = 0;   // of it, bytes mapped from the file (whole pages); 0 when it cannot grow
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

// An open regular file held under a lock for as long as the object is open: exclusive when opened for
// writing, shared when opened read-only, so a reader never sees a file that a writer is changing. The lock is
// taken without waiting; a file that another process holds cannot be opened. The descriptor is not inherited
// by programs the process starts.
class MappedFile {
public:
    enum class Access { ReadOnly, ReadWrite };

    MappedFile() = default;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    ~MappedFile();

    // An existing regular file. False when it is missing, is no regular file, or another process holds it.
    bool Open(std::string_view path, Access access);
    // Creates the file read-write (mode for a new file), or empties an existing one, but only once the
    // exclusive lock is held: a file that another process holds is left as it was.
    bool Create(std::string_view path, unsigned mode = 0600);
    void Close();

    bool IsOpen() const { return fd_ >= 0; }
    bool IsWritable() const { return fd_ >= 0 && writable_; }

    std::optional<std::uint64_t> Size() const;
    // Writes all bytes at the offset, growing the file when they reach past its end.
    bool WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes);
    bool Truncate(std::uint64_t size);

    // Maps the bytes [offset, offset + length) read-only. None for a length of 0 or a failed mapping.
    std::optional<FileView> Map(std::uint64_t offset, std::size_t length) const;
    // Maps the first length bytes read-only with address space reserved up to reserve bytes, so that Grow can
    // extend the view in place. None for a length of 0, or when the reservation or the mapping fails.
    std::optional<FileView> MapGrowable(std::size_t length, std::size_t reserve) const;
    // Extends a growable view of this file to its first length bytes at the same address. False, and the view
    // as it was, when the reservation is too small or the mapping fails.
    bool Grow(FileView& view, std::size_t length) const;

private:
    bool Adopt(int fd, bool writable, bool exclusive);

    int fd_ = -1;
    bool writable_ = false;
};

} // namespace tidewell

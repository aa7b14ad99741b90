#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tidewell {

// A file descriptor owned by one object; closed with it.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    UniqueFd(UniqueFd&& other) noexcept;
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    ~UniqueFd();

    int Get() const { return fd_; }
    bool IsOpen() const { return fd_ >= 0; }
    void Reset();

private:
    int fd_ = -1;
};

// Opens a file for reading; not open when it cannot be.
UniqueFd OpenForReading(const std::string& path);
// An unnamed file in the folder, gone when closed (O_TMPFILE, else a name removed at once).
UniqueFd CreateScratchFile(const std::string& folder);
// The size of the regular file open there; none for anything else.
std::optional<std::uint64_t> RegularFileSize(int fd);

// Bytes read into the buffer (0 at the end, -1 on an error), from the current position or from an offset.
long ReadSome(int fd, std::span<char> buffer);
long ReadAt(int fd, std::uint64_t offset, std::span<char> buffer);
// Writes all of the bytes, going on after interruptions; false on an error (EPIPE when the reader is gone).
bool WriteAll(int fd, std::string_view bytes);
// The same at an offset, leaving the descriptor's position as it is.
bool WriteAllAt(int fd, std::string_view bytes, std::uint64_t offset);
// Moves the position of the open file, which every process sharing it sees.
void SetPosition(int fd, std::uint64_t offset);

} // namespace tidewell

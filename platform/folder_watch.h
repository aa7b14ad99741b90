#pragma once

#include <string_view>

namespace tidewell {

// Tells when a file is moved into one folder (inotify). The descriptor becomes readable on
// such an event; whoever waits on it (an event loop, poll) then calls Drain. Moving only: the watch is closed
// with the object.
class FolderWatch {
public:
    FolderWatch() = default;
    explicit FolderWatch(std::string_view folder);
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;
    FolderWatch(FolderWatch&& other) noexcept;
    FolderWatch& operator=(FolderWatch&& other) noexcept;
    ~FolderWatch();

    // -1 when the watch could not be set up; the caller then relies on its timer alone.
    int Fd() const { return fd_; }
    // Reads every pending event without blocking; true when there was one.
    bool Drain();

private:
    int fd_ = -1;
};

} // namespace tidewell

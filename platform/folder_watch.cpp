/*
 * Wraps a non-blocking inotify descriptor that watches one folder for names moved into it, the
 * event a rename into place causes. The descriptor is -1 when empty, failed or moved from.
 */
#include "folder_watch.h"

#include <string>
#include <sys/inotify.h>
#include <unistd.h>
#include <utility>

namespace tidewell {

FolderWatch::FolderWatch(std::string_view folder) {
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0)
        return;
    if (::inotify_add_watch(fd_, std::string(folder).c_str(), IN_MOVED_TO | IN_ONLYDIR) < 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

FolderWatch::FolderWatch(FolderWatch&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FolderWatch& FolderWatch::operator=(FolderWatch&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

FolderWatch::~FolderWatch() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool FolderWatch::Drain() {
    if (fd_ < 0)
        return false;
    bool any = false;
    alignas(inotify_event) char buffer[4096];
    // Events are discarded unread, as only their presence counts. Once the queue is empty the
    // non-blocking read fails and ends the loop.
    while (::read(fd_, buffer, sizeof buffer) > 0)
        any = true;
    return any;
}

} // namespace tidewell

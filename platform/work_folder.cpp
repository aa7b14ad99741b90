#include "work_folder.h"

#include <QStandardPaths>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <utility>

namespace tidewell {

std::string WorkFolderPath() {
    std::string path = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString();
    if (path.empty() || path.back() != '/')
        path += '/';
    path += "Norvane Tidewell/";
    return path;
}

SingleInstanceLock::SingleInstanceLock(SingleInstanceLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)) {}

SingleInstanceLock& SingleInstanceLock::operator=(SingleInstanceLock&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

SingleInstanceLock::~SingleInstanceLock() {
    if (fd_ >= 0)
        ::close(fd_);
}

std::string SingleInstanceLock::LockFilePath() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/')
        return std::string(runtime) + "/eTidewell.lock";
    const char* temp = std::getenv("TMPDIR");
    std::string folder = (temp != nullptr && temp[0] == '/') ? temp : "/tmp";
    return folder + "/eTidewell-" + std::to_string(::getuid()) + ".lock";
}

bool SingleInstanceLock::TryAcquire() {
    if (fd_ >= 0)
        return true;
    // O_NOFOLLOW: in a shared temp folder another user could plant a link under our name.
    int fd = ::open(LockFilePath().c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

} // namespace tidewell

#pragma once

#include <string>

namespace tidewell {

// The per-user work folder: <user data folder>/Norvane Tidewell/, always ending with "/". Computed, not
// created.
std::string WorkFolderPath();

// Held for the life of the process: an exclusive lock on the per-user lock file "eTidewell.lock". The kernel
// releases it when the process ends, also after a crash.
class SingleInstanceLock {
public:
    SingleInstanceLock() = default;
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;
    SingleInstanceLock(SingleInstanceLock&& other) noexcept;
    SingleInstanceLock& operator=(SingleInstanceLock&& other) noexcept;
    ~SingleInstanceLock();

    // False when another process holds the lock (or the lock file cannot be opened at all).
    bool TryAcquire();
    bool IsHeld() const { return fd_ >= 0; }

    // The lock file: $XDG_RUNTIME_DIR/eTidewell.lock, else the temp folder with the user id in the name.
    static std::string LockFilePath();

private:
    int fd_ = -1;
};

} // namespace tidewell

#pragma once

#include "descriptors.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

    // The lock file: $XDG_RUNTIME_DIR/eTidewell.lock, else the temp folder with the user id in the name.
    static std::string LockFilePath();

private:
    int fd_ = -1;
};

// A folder that is this user's alone: owned by this user, mode 0700, opened without following a link at its
// last step. Whatever is done inside it goes relative to it, so that a link planted on the way is never
// followed and no path read from a file takes part.
class OwnFolder {
public:
    // path absolute; the folders on the way to it are followed as the user named them.
    static std::optional<OwnFolder> Open(const std::string& path);
    // An entry of this folder that is an own folder too.
    std::optional<OwnFolder> Sub(std::string_view name) const;

    int Fd() const { return fd_.Get(); }
    // The names inside, "." and ".." left out.
    std::vector<std::string> Entries() const;
    // A regular file inside (no link followed), at most maxBytes of it; none when there is no such file.
    std::optional<std::string> ReadFile(std::string_view name, std::size_t maxBytes) const;
    // When the entry was last changed; none when there is none.
    std::optional<std::chrono::system_clock::time_point> ChangedAt(std::string_view name) const;
    // Removes what is inside: files and links (never followed) and the sub-folders that are own folders,
    // with all they hold. False when something stayed.
    bool Empty() const;
    // Empties the own folder of that name and removes it. False when it is no own folder or something stayed.
    bool RemoveSub(std::string_view name) const;

private:
    explicit OwnFolder(UniqueFd fd) : fd_(std::move(fd)) {}
    static std::optional<OwnFolder> Check(UniqueFd fd);
    UniqueFd fd_;
};

// Where this user's runs of the command-line program make their work folders, without a final "/":
// $XDG_RUNTIME_DIR when it is this user's own folder, else "<cache folder>/tidewell" (then
// "<data folder>/tidewell"), made for the user alone. Never a folder that other users share. None when no
// such folder can be had.
std::optional<std::string> PrivateRunParent();

// A run's work folder "<parent>/<prefix>XXXXXX/" (mkdtemp), whose lock file "run.lock" is created and locked
// before the folder bears a name that a clean-up looks at: it is set up under a hidden name and renamed into
// place with its lock held. The lock is let go with this object, or when the process ends however it ends.
class RunFolder {
public:
    static std::optional<RunFolder> Create(const std::string& parent, std::string_view prefix);
    // With a final "/".
    const std::string& Path() const { return path_; }

private:
    RunFolder(UniqueFd lock, std::string path) : lock_(std::move(lock)), path_(std::move(path)) {}
    UniqueFd lock_;
    std::string path_;
};

// For each of this user's own folders "<prefix>..." in parent whose lock nobody holds (its run was killed):
// endJobs is given its path (with a final "/") to end what ran in it, then the folder is emptied and removed,
// its lock held all the while. A folder of another user, with another mode, behind a link or with a held lock
// is left alone; so is one still being set up, unless it has been so for over a minute. Returns how many
// folders were removed.
int ClearAbandonedRunFolders(const std::string& parent, std::string_view prefix,
                             const std::function<void(const std::string&)>& endJobs);

} // namespace tidewell

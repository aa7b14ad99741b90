/*
 * Finds the folders a user's data and runs live in, and uses flock to tell live owners from dead
 * ones. Folder work starts with an absolute path opened as an OwnFolder; from there entries are
 * reached relative to its descriptor, so the folder that was checked is the folder that is used.
 * RunFolder::Create and ClearAbandonedRunFolders are two halves of one protocol: both must agree
 * on the hidden prefix, the lock file name and the rule that a published folder already has its
 * lock held. The process-wide lock stands apart and shares no state with them.
 */
#include "work_folder.h"

#include "files.h"
#include "user_folders.h"

#include <QStandardPaths>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace tidewell {

std::string WorkFolderPath() {
    std::string path = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString();
    // The empty test has to come first, since back() on an empty string is undefined.
    if (path.empty() || path.back() != '/')
        path += '/';
    path += "Norvane Tidewell/";
    return path;
}

SingleInstanceLock::SingleInstanceLock(SingleInstanceLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)) {}

SingleInstanceLock& SingleInstanceLock::operator=(SingleInstanceLock&& other) noexcept {
    // Without this test a self-move would close the descriptor and then keep its stale number.
    if (this != &other) {
        // Closing lets go of the lock this object held until now, before it takes over the other
        // one.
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
    // The fallback folder may be shared between users, so the user id keeps their locks apart:
    // user 1000 gets "/tmp/eTidewell-1000.lock" when TMPDIR is unset or relative.
    std::string folder = (temp != nullptr && temp[0] == '/') ? temp : "/tmp";
    return folder + "/eTidewell-" + std::to_string(::getuid()) + ".lock";
}

bool SingleInstanceLock::TryAcquire() {
    // flock treats two opens of one file as rivals even within a process, so a second attempt
    // without this test would fail against our own lock.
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
    // The descriptor must stay open, as closing it drops the lock. O_CLOEXEC keeps a program
    // started from here from inheriting it and holding the lock past our end.
    fd_ = fd;
    return true;
}

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr std::string_view kRunLock = "run.lock";
// A run folder is set up under "<this><prefix>XXXXXX" before it is renamed into place.
constexpr std::string_view kSettingUp = ".new-";

bool IsOwnFolderStatus(const struct stat& status) {
    // The mask takes in the set-id and sticky bits too, so 02700 is refused just as 0755 is.
    return S_ISDIR(status.st_mode) && status.st_uid == ::getuid() && (status.st_mode & 07777) == 0700;
}

} // namespace

// Tests the open descriptor and not the path, so that nothing can be swapped in between the test
// and the use.
std::optional<OwnFolder> OwnFolder::Check(UniqueFd fd) {
    struct stat status {};
    if (!fd.IsOpen() || ::fstat(fd.Get(), &status) != 0 || !IsOwnFolderStatus(status))
        return std::nullopt;
    return OwnFolder(std::move(fd));
}

std::optional<OwnFolder> OwnFolder::Open(const std::string& path) {
    std::string trimmed = path;
    // A final slash would make the system follow a link at the last step in spite of O_NOFOLLOW,
    // so "/a/b//" becomes "/a/b"; "/" alone stays.
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    if (trimmed.empty() || trimmed.front() != '/' || trimmed.find('\0') != std::string::npos)
        return std::nullopt;
    return Check(UniqueFd(::open(trimmed.c_str(), kFolderFlags)));
}

std::optional<OwnFolder> OwnFolder::Sub(std::string_view name) const {
    std::string entry(name);
    // Only a single step down is allowed: these names would lead back to this folder, to its
    // parent or through several levels.
    if (entry.empty() || entry == "." || entry == ".." || entry.find('/') != std::string::npos)
        return std::nullopt;
    return Check(UniqueFd(::openat(fd_.Get(), entry.c_str(), kFolderFlags)));
}

std::vector<std::string> OwnFolder::Entries() const {
    // The listing gets a descriptor of its own: closing the listing must not close this folder.
    return FolderEntriesAt(::openat(fd_.Get(), ".", kFolderFlags));
}

std::optional<std::string> OwnFolder::ReadFile(std::string_view name, std::size_t maxBytes) const {
    std::string entry(name);
    // O_NONBLOCK: a FIFO under the name must not hang the open.
    UniqueFd fd(::openat(fd_.Get(), entry.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    if (!fd.IsOpen() || ::fstat(fd.Get(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    std::string text(maxBytes, '\0');
    std::size_t got = 0;
    // A read may return less than asked for, so it goes on until the limit or the end. With
    // maxBytes 10 and a file of 4 bytes, the reads give 4 and then 0, and the text is cut to 4.
    while (got < maxBytes) {
        ssize_t n = ::read(fd.Get(), text.data() + got, maxBytes - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    text.resize(got);
    return text;
}

std::optional<std::chrono::system_clock::time_point> OwnFolder::ChangedAt(std::string_view name) const {
    struct stat status {};
    if (::fstatat(fd_.Get(), std::string(name).c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return std::chrono::system_clock::from_time_t(status.st_mtim.tv_sec);
}

bool OwnFolder::Empty() const {
    bool all = true;
    for (const std::string& name : Entries()) {
        struct stat status {};
        if (::fstatat(fd_.Get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            continue; // gone meanwhile
        // In both branches the removal stands before "&& all", so one failure does not keep the
        // later entries from being tried.
        if (S_ISDIR(status.st_mode))
            all = RemoveSub(name) && all;
        else
            all = ::unlinkat(fd_.Get(), name.c_str(), 0) == 0 && all;
    }
    return all;
}

bool OwnFolder::RemoveSub(std::string_view name) const {
    std::optional<OwnFolder> sub = Sub(name);
    if (!sub)
        return false;
    bool emptied = sub->Empty();
    // The removal is tried even when emptying failed; the system refuses it for a folder that
    // still holds something.
    return ::unlinkat(fd_.Get(), std::string(name).c_str(), AT_REMOVEDIR) == 0 && emptied;
}

std::optional<std::string> PrivateRunParent() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/' && OwnFolder::Open(runtime))
        return std::string(runtime);
    for (const std::string& base : {UserCacheFolder(), UserDataFolder()}) {
        std::string folder = base + "/tidewell";
        if (!PathExists(folder))
            CreateFolderTree(folder);
        // A folder of this user's that another mode left open is made private; any other is not taken.
        UniqueFd fd(::open(folder.c_str(), kFolderFlags));
        struct stat status {};
        if (fd.IsOpen() && ::fstat(fd.Get(), &status) == 0 && S_ISDIR(status.st_mode) &&
            status.st_uid == ::getuid() && (status.st_mode & 07777) != 0700)
            ::fchmod(fd.Get(), 0700);
        // Opening again is the real test: it covers a folder that could not be made or whose mode
        // could not be changed, and the loop then tries the next base.
        if (OwnFolder::Open(folder))
            return folder;
    }
    return std::nullopt;
}

std::optional<RunFolder> RunFolder::Create(const std::string& parent, std::string_view prefix) {
    std::string base = parent;
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    std::optional<OwnFolder> parentFolder = OwnFolder::Open(base);
    if (!parentFolder)
        return std::nullopt;
    std::string hidden = std::string(kSettingUp) + std::string(prefix);
    std::string pattern = base + "/" + hidden + "XXXXXX";
    // mkdtemp writes the unique letters into the pattern itself. With prefix "job-",
    // ".new-job-XXXXXX" may become ".new-job-a1B2c3", later published as "job-a1B2c3".
    if (::mkdtemp(pattern.data()) == nullptr)
        return std::nullopt;
    std::string unique = pattern.substr(pattern.size() - 6);
    std::optional<OwnFolder> folder = parentFolder->Sub(hidden + unique);
    UniqueFd lock;
    if (folder)
        lock = UniqueFd(::openat(folder->Fd(), std::string(kRunLock).c_str(),
                                 O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    std::string published = std::string(prefix) + unique;
    // The order matters: the lock is taken before the rename, so a clean-up never finds a
    // published folder unlocked while its run lives. The lock belongs to the open file and
    // survives the rename. RENAME_NOREPLACE makes a name already in use an error, where a plain
    // rename could replace an empty folder.
    if (!lock.IsOpen() || ::flock(lock.Get(), LOCK_EX | LOCK_NB) != 0 ||
        ::renameat2(parentFolder->Fd(), (hidden + unique).c_str(), parentFolder->Fd(), published.c_str(),
                    RENAME_NOREPLACE) != 0) {
        parentFolder->RemoveSub(hidden + unique);
        return std::nullopt;
    }
    return RunFolder(std::move(lock), base + "/" + published + "/");
}

int ClearAbandonedRunFolders(const std::string& parent, std::string_view prefix,
                             const std::function<void(const std::string&)>& endJobs) {
    std::string base = parent;
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    std::optional<OwnFolder> parentFolder = OwnFolder::Open(base);
    if (!parentFolder)
        return 0;
    std::string settingUp = std::string(kSettingUp) + std::string(prefix);
    int removed = 0;
    for (const std::string& name : parentFolder->Entries()) {
        if (name.starts_with(settingUp)) {
            // A run killed in the moment between making the folder and publishing it; nothing ran in it.
            std::optional<std::chrono::system_clock::time_point> changed = parentFolder->ChangedAt(name);
            if (changed && std::chrono::system_clock::now() - *changed > std::chrono::minutes(1) &&
                parentFolder->RemoveSub(name))
                ++removed;
            continue;
        }
        if (!name.starts_with(prefix))
            continue;
        std::optional<OwnFolder> folder = parentFolder->Sub(name);
        if (!folder)
            continue;
        // Opened without O_CREAT, so a folder that has no lock file is skipped and not given one.
        UniqueFd lock(::openat(folder->Fd(), std::string(kRunLock).c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
        struct stat status {};
        // A live run holds the lock through its own open of the file, so LOCK_NB fails at once and
        // the folder is passed over.
        if (!lock.IsOpen() || ::fstat(lock.Get(), &status) != 0 || !S_ISREG(status.st_mode) ||
            status.st_uid != ::getuid() || ::flock(lock.Get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        // Jobs are ended before the removal so that they do not go on writing into a folder being
        // emptied. The lock stays held after run.lock is unlinked, because the descriptor is still
        // open.
        endJobs(base + "/" + name + "/");
        if (parentFolder->RemoveSub(name))
            ++removed;
    }
    return removed;
}

} // namespace tidewell

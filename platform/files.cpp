/*
 * Wraps POSIX file calls for paths given as string views, reporting failure through return values
 * instead of exceptions of its own. Reading, listing and deleting helpers build on one another:
 * RegularFilesIn filters FolderEntries, which opens a folder and passes the descriptor to
 * FolderEntriesAt, and the service lookup parses what ReadWholeFile returns. Whether a call uses
 * stat or lstat matters throughout: stat judges a link by its target, while lstat sees the link
 * itself, which keeps tree deletion from leaving the tree.
 */
#include "files.h"

#include "text.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace tidewell {

namespace {

// A string_view need not end in a zero byte, which the C calls require; the copy supplies one.
std::string ZeroTerminated(std::string_view path) {
    return std::string(path);
}

// A C call stops at the first NUL, so a path such as "/a", NUL, "b" would silently act on "/a".
bool HasNul(std::string_view path) {
    return path.find('\0') != std::string_view::npos;
}

// Only adds bits: a file with mode 0444 becomes 0644, a folder with 0500 becomes 0700. The mask
// 07777 drops the file type from st_mode but keeps the set-id and sticky bits. A failing chmod is
// not reported; the deletion that follows then meets the old mode.
void GiveOwnerWrite(const std::string& path, const struct stat& status) {
    mode_t wanted = S_IWUSR;
    if (S_ISDIR(status.st_mode))
        wanted |= S_IRUSR | S_IXUSR; // a folder must also be listed and entered to be emptied
    if ((status.st_mode & wanted) != wanted)
        ::chmod(path.c_str(), (status.st_mode & 07777) | wanted);
}

bool IsFolder(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

} // namespace

bool PathExists(std::string_view path) {
    if (path.empty() || HasNul(path))
        return false;
    struct stat status {};
    std::string p = ZeroTerminated(path);
    if (::stat(p.c_str(), &status) != 0)
        return false;
    return S_ISDIR(status.st_mode) || S_ISREG(status.st_mode);
}

void DeleteFileForce(std::string_view path) {
    // PathExists follows links, so a link whose target is gone counts as absent and stays.
    if (!PathExists(path))
        return;
    std::string p = ZeroTerminated(path);
    struct stat status {};
    if (::lstat(p.c_str(), &status) == 0)
        GiveOwnerWrite(p, status);
    ::unlink(p.c_str());
}

bool CreateFolderTree(std::string_view rawPath) {
    std::string_view path = TrimWhite(rawPath);
    if (path.empty() || path.front() != '/' || HasNul(path))
        return false;
    // Check every component before creating anything.
    std::string_view rest = path.substr(1);
    // "/a//b" yields an empty component and fails here, while "/a/b/" passes, since nothing is
    // left after the last slash.
    while (!rest.empty()) {
        size_t slash = rest.find('/');
        std::string_view component = rest.substr(0, slash);
        if (component.empty())
            return false;
        if (slash == std::string_view::npos)
            break;
        rest = rest.substr(slash + 1);
    }
    std::string built;
    rest = path.substr(1);
    while (!rest.empty()) {
        size_t slash = rest.find('/');
        built += '/';
        built += rest.substr(0, slash);
        // The result of mkdir is ignored on purpose: another process may create the same folder
        // between the test and the call. The check of the whole path at the end decides.
        if (!IsFolder(built))
            ::mkdir(built.c_str(), 0700);
        if (slash == std::string_view::npos)
            break;
        rest = rest.substr(slash + 1);
    }
    return IsFolder(std::string(path));
}

bool DeleteFolderTree(std::string_view rawPath, bool keepRoot) {
    std::string path(rawPath);
    // With a trailing slash lstat would follow a link to its target, and the link would pass for a
    // folder. "/" itself is kept.
    if (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (path.empty() || HasNul(path))
        return false;
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        return false;
    // Must precede opendir, since a folder without read and search permission could not be listed
    // or emptied.
    GiveOwnerWrite(path, status);
    if (DIR* folder = ::opendir(path.c_str())) {
        while (const dirent* entry = ::readdir(folder)) {
            std::string_view name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            std::string child = path + "/" + std::string(name);
            struct stat childStatus {};
            if (::lstat(child.c_str(), &childStatus) != 0)
                continue;
            if (S_ISDIR(childStatus.st_mode)) {
                DeleteFolderTree(child, false);
            } else {
                // chmod follows links, so without this test it would change the mode of a file
                // outside the tree.
                if (!S_ISLNK(childStatus.st_mode))
                    GiveOwnerWrite(child, childStatus);
                ::unlink(child.c_str());
            }
        }
        ::closedir(folder);
    }
    // Failures on single entries are not reported as such; they surface here, because rmdir
    // refuses a folder that is not empty.
    if (!keepRoot && ::rmdir(path.c_str()) != 0)
        return false;
    return true;
}

ServiceUnitSearch DefaultMySqlServiceSearch() {
    // Static, because the returned spans only point at these arrays and must stay valid after the
    // call.
    static constexpr std::array<std::string_view, 3> folders{"/etc/systemd/system", "/lib/systemd/system",
                                                             "/usr/lib/systemd/system"};
    static constexpr std::array<std::string_view, 3> names{"mysql.service", "mysqld.service",
                                                           "mariadb.service"};
    return ServiceUnitSearch{folders, names};
}

// Takes the first readable unit file and scans it for lines starting with the key. text is written
// only when kRegistryFound is returned.
int ReadMachineRegistryText(const ServiceUnitSearch& search, std::string_view valueName, std::string& text) {
    std::string unit;
    bool found = false;
    // Names are the outer loop, so an earlier name in any folder wins over a later name in the
    // first folder.
    for (std::string_view name : search.unitNames) {
        for (std::string_view folder : search.folders) {
            std::string candidate = std::string(folder) + "/" + std::string(name);
            if (ReadWholeFile(candidate, unit)) {
                found = true;
                break;
            }
        }
        if (found)
            break;
    }
    if (!found)
        return kRegistryNoKey;

    // The "=" belongs to the key, so that looking for ExecStart does not match an ExecStartPre=
    // line.
    std::string key = std::string(valueName) + "=";
    bool sawKey = false;
    std::istringstream lines(unit);
    std::string line;
    while (std::getline(lines, line)) {
        std::string_view trimmed = TrimWhite(line);
        if (!trimmed.starts_with(key))
            continue;
        sawKey = true;
        std::string_view value = TrimWhite(trimmed.substr(key.size()));
        // Prefixes of an ExecStart= command: "-" ignore failure, "@" argv0, "+" "!" ":" privileges.
        while (!value.empty() && std::string_view("-@+!:").find(value.front()) != std::string_view::npos)
            value.remove_prefix(1);
        // "-/usr/sbin/mysqld --user=x" has lost its "-" above and is cut at the blank, leaving
        // "/usr/sbin/mysqld". A line without a program does not end the search, as a later one may
        // name it.
        std::string_view program = value.substr(0, value.find_first_of(" \t"));
        if (!program.empty()) {
            text = std::string(program);
            return kRegistryFound;
        }
    }
    return sawKey ? kRegistryEmpty : kRegistryNoValue;
}

bool ReadWholeFile(std::string_view path, std::string& contents) {
    struct stat status {};
    std::string p(path);
    // Only regular files are opened, as opening a pipe could block. contents keeps its old value
    // on every failure.
    if (HasNul(path) || ::stat(p.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    std::ifstream in{p, std::ios::binary};
    if (!in)
        return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    // Tests the input stream only: inserting an empty file sets the fail bit on buffer, yet that
    // is a successful read of nothing.
    if (in.bad())
        return false;
    contents = std::move(buffer).str();
    return true;
}

std::vector<std::string> FolderEntries(std::string_view folder) {
    if (HasNul(folder))
        return {};
    // A failed open passes -1 on, which FolderEntriesAt answers with an empty list.
    return FolderEntriesAt(::open(std::string(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

std::vector<std::string> FolderEntriesAt(int fd) {
    std::vector<std::string> names;
    if (fd < 0)
        return names;
    // On success the descriptor belongs to dir and closedir closes it; only when this fails must
    // it be closed by hand.
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return names;
    }
    while (dirent* entry = ::readdir(dir)) {
        std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    ::closedir(dir);
    return names;
}

std::optional<std::uint64_t> FileSize(std::string_view path) {
    struct stat status {};
    if (HasNul(path) || ::stat(std::string(path).c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return static_cast<std::uint64_t>(status.st_size);
}

bool ReadFilePart(std::string_view path, std::uint64_t offset, std::size_t maxBytes, std::string& out) {
    if (HasNul(path))
        return false;
    int fd = ::open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    size_t start = out.size();
    // Grows out for the largest possible read and trims it afterwards: with 10 bytes in out,
    // maxBytes 100 and 30 bytes left in the file, it goes to 110 and ends at 40.
    out.resize(start + maxBytes);
    size_t got = 0;
    bool ok = true;
    while (got < maxBytes) {
        ssize_t n = ::pread(fd, out.data() + start + got, maxBytes - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ok = false;
        // Zero is the end of the file, so a short or empty result still returns true. After an
        // error the bytes already read stay in out.
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    out.resize(start + got);
    return ok;
}

bool WriteFileAtomically(std::string_view path, std::string_view contents, unsigned mode) {
    std::string target(path);
    // Being in the target's folder keeps both names on one file system, which rename needs.
    std::string temporary = target + ".tmp-XXXXXX";
    int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return false;
    // mkstemp creates the file with mode 0600; fchmod sets the wanted mode exactly, unaffected by
    // the umask.
    bool ok = ::fchmod(fd, static_cast<mode_t>(mode)) == 0;
    size_t written = 0;
    while (ok && written < contents.size()) {
        ssize_t n = ::write(fd, contents.data() + written, contents.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            written += static_cast<size_t>(n);
    }
    // The data is flushed before the rename, so that the final name is not given to contents that
    // failed to reach the disk.
    ok = ok && ::fsync(fd) == 0;
    // close stands on the left so that it runs even after an earlier failure.
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok)
        ::unlink(temporary.c_str());
    return ok;
}

std::vector<std::string> RegularFilesIn(std::string_view folder) {
    std::vector<std::string> names = FolderEntries(folder);
    std::string base(folder);
    std::erase_if(names, [&base](const std::string& name) {
        struct stat info {};
        // lstat leaves out links, even those that point at regular files.
        return ::lstat((base + "/" + name).c_str(), &info) != 0 || !S_ISREG(info.st_mode);
    });
    return names;
}

// With base "/srv/", both "a" and ".//a" give "/srv/a", and "." gives "/srv". ".." is not
// resolved: "../a" becomes "/srv/../a".
std::string WholePath(std::string_view typed, std::string_view base) {
    if (typed.empty() || typed.front() == '/')
        return std::string(typed);
    // "./a", ".//a" and "." name what lies in base itself.
    while (typed == "." || typed.starts_with("./")) {
        typed.remove_prefix(1);
        while (typed.starts_with('/'))
            typed.remove_prefix(1);
    }
    std::string whole(base);
    while (whole.size() > 1 && whole.back() == '/')
        whole.pop_back();
    if (typed.empty())
        return whole;
    return (whole == "/" ? whole : whole + "/") + std::string(typed);
}

std::optional<FileStamp> FileStampOf(std::string_view path) {
    struct stat status {};
    if (path.find('\0') != std::string_view::npos || ::stat(std::string(path).c_str(), &status) != 0)
        return std::nullopt;
    // Seconds and nanoseconds become one number: 2 s and 5 ns give 2000000005. The inode tells a
    // file renamed into place from its predecessor even when size and time agree.
    return FileStamp{static_cast<std::uint64_t>(status.st_size),
                     static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec,
                     static_cast<std::uint64_t>(status.st_ino)};
}

FolderRefusal WhyFolderRefusesNewFiles(std::string_view folder) {
    std::string path(folder.empty() ? std::string_view("/") : folder);
    struct stat status {};
    if (path.find('\0') != std::string::npos || ::stat(path.c_str(), &status) != 0 ||
        !S_ISDIR(status.st_mode))
        return FolderRefusal::Missing;
    if (::access(path.c_str(), W_OK | X_OK) != 0)
        return FolderRefusal::NotWritable;
    struct statvfs space {};
    // A file system that reports no inode total (f_files is 0) is judged by free blocks alone.
    // When statvfs itself fails, no refusal is claimed.
    if (::statvfs(path.c_str(), &space) == 0 &&
        (space.f_bavail == 0 || (space.f_files > 0 && space.f_favail == 0)))
        return FolderRefusal::Full;
    return FolderRefusal::None;
}

} // namespace tidewell

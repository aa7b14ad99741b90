/*
 * Creates files and folders under random names that did not exist before. The random suffix only
 * makes a clash unlikely; the exclusive open and mkdir are what refuse an existing name, and a
 * clash leads to another try, up to 100. Other errors end the call at once.
 */
#include "job_files.h"

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace tidewell {

namespace {

std::string RandomSuffix() {
    static constexpr std::string_view letters =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // One generator per thread, so concurrent calls need no lock.
    thread_local std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<size_t> pick(0, letters.size() - 1);
    std::string suffix(6, '0');
    for (char& c : suffix)
        c = letters[pick(generator)];
    return suffix;
}

bool WriteAll(int fd, std::string_view contents) {
    size_t written = 0;
    while (written < contents.size()) {
        // write may take only part of the data, so the loop goes on from what was written. A
        // result of zero counts as failure, which keeps the loop from spinning.
        ssize_t n = ::write(fd, contents.data() + written, contents.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

std::optional<std::string> CreateUniqueFile(std::string_view stem, std::string_view contents, unsigned mode) {
    // A NUL would cut the path short at c_str, and the file would be created under another name
    // than the one returned.
    if (stem.empty() || stem.find('\0') != std::string_view::npos)
        return std::nullopt;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string path = std::string(stem) + RandomSuffix();
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                        static_cast<mode_t>(mode));
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return std::nullopt;
        }
        bool ok = WriteAll(fd, contents);
        // close comes first in the expression so that the descriptor is released even after a
        // failed write. Its own result counts too, as some file systems report write errors only
        // then.
        ok = (::close(fd) == 0) && ok;
        if (!ok) {
            ::unlink(path.c_str());
            return std::nullopt;
        }
        return path;
    }
    return std::nullopt;
}

std::optional<std::string> CreatePrivateFolder(std::string_view parent, std::string_view prefix) {
    std::string base(parent);
    // An empty parent is refused; adding the slash would otherwise turn it into the root folder.
    if (base.empty() || base.find('\0') != std::string::npos)
        return std::nullopt;
    if (base.back() != '/')
        base += '/';
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string path = base + std::string(prefix) + RandomSuffix();
        if (::mkdir(path.c_str(), 0700) == 0)
            return path + "/";
        if (errno != EEXIST)
            return std::nullopt;
    }
    return std::nullopt;
}

} // namespace tidewell

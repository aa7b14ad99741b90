#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tidewell {

// A small file that says "this is going on" for as long as its process lives: published whole under its name
// and held under an exclusive lock, removed when the object goes. The kernel lets go of the lock however the
// process ends, so a file that anyone can lock was left by a process that is gone. The descriptor is not
// inherited by programs the process starts.
class HeldFile {
public:
    // Writes the contents into a new file beside path, locks it, and renames it to path, so that the name
    // never shows a file that is unlocked or half written. None when that fails, with nothing left behind.
    static std::optional<HeldFile> Publish(std::string path, std::string_view contents, unsigned mode = 0600);

    HeldFile(HeldFile&& other) noexcept;
    HeldFile& operator=(HeldFile&& other) noexcept;
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    ~HeldFile();

    const std::string& Path() const { return path_; }

private:
    HeldFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
    void Release();

    std::string path_;
    int fd_ = -1;
};

// A file published by a HeldFile whose process has gone, taken over: locked here, so that no second process
// takes it too, until it is removed or the object goes.
class AbandonedFile {
public:
    // None when the path is missing, is no regular file of its own (a link is not followed), another process
    // holds it (its own is still running), or it was removed while it was being locked.
    static std::optional<AbandonedFile> Claim(const std::string& path);

    AbandonedFile(AbandonedFile&& other) noexcept;
    AbandonedFile& operator=(AbandonedFile&& other) noexcept;
    AbandonedFile(const AbandonedFile&) = delete;
    AbandonedFile& operator=(const AbandonedFile&) = delete;
    ~AbandonedFile();

    const std::string& Contents() const { return contents_; }
    // Unlinks the file, once it has been dealt with.
    void Remove();

private:
    AbandonedFile(std::string path, int fd, std::string contents)
        : path_(std::move(path)), fd_(fd), contents_(std::move(contents)) {}
    void Release();

    std::string path_;
    int fd_ = -1;
    std::string contents_;
};

} // namespace tidewell

#include "user_folders.h"

#include <cstdlib>
#include <ctime>
#include <pwd.h>
#include <string_view>
#include <unistd.h>

namespace tidewell {

namespace {

std::string Folder(const char* variable, std::string_view underHome) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] == '/')
        return value;
    std::string home = UserHomeFolder();
    return (home == "/" ? std::string() : home) + "/" + std::string(underHome);
}

} // namespace

std::string UserHomeFolder() {
    // Without HOME (a service started bare) the account's own home folder stands in.
    const char* home = std::getenv("HOME");
    std::string folder;
    if (home != nullptr && home[0] == '/')
        folder = home;
    else if (const passwd* user = ::getpwuid(::getuid()); user != nullptr && user->pw_dir != nullptr)
        folder = user->pw_dir;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

std::string UserConfigFolder() {
    return Folder("XDG_CONFIG_HOME", ".config");
}

std::string UserStateFolder() {
    return Folder("XDG_STATE_HOME", ".local/state");
}

LocalTime LocalTimeOf(std::int64_t unixSeconds) {
    std::time_t time = static_cast<std::time_t>(unixSeconds);
    std::tm fields{};
    ::localtime_r(&time, &fields);
    return {fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday,  fields.tm_hour,
            fields.tm_min,         fields.tm_sec,     fields.tm_gmtoff};
}

std::int64_t UnixSecondsNow() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

} // namespace tidewell

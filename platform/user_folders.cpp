/*
 * Finds the user's folders from the environment or the password database, and turns moments into
 * calendar fields, and fields into 14-digit stamps and back. The folders are worked out anew at
 * each call and are not created here; the XDG ones share a helper that falls back on
 * UserHomeFolder.
 */
#include "user_folders.h"

#include <cstdio>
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
    // A home of "/" is dropped here, so that the result is "/.config" and not "//.config".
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
    // Final slashes go, but a lone "/" stays.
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

std::string UserCacheFolder() {
    return Folder("XDG_CACHE_HOME", ".cache");
}

std::string UserDataFolder() {
    return Folder("XDG_DATA_HOME", ".local/share");
}

LocalTime LocalTimeOf(std::int64_t unixSeconds) {
    std::time_t time = static_cast<std::time_t>(unixSeconds);
    std::tm fields{};
    ::localtime_r(&time, &fields);
    // tm counts years from 1900 and months from 0: March 2024 comes as 124 and 2.
    return {fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday,  fields.tm_hour,
            fields.tm_min,         fields.tm_sec,     fields.tm_gmtoff};
}

std::int64_t UnixSecondsNow() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

std::string CompactStamp(const LocalTime& t) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return text;
}

std::optional<LocalTime> ParseCompactStamp(std::string_view digits) {
    // With exactly 14 digits, each field below lies inside the text and holds digits only.
    if (digits.size() != 14 || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    auto field = [&](size_t from, size_t count) {
        int value = 0;
        for (char c : digits.substr(from, count))
            value = value * 10 + (c - '0');
        return value;
    };
    // A stamp carries no time zone, so the offset stays 0.
    LocalTime t{field(0, 4), field(4, 2), field(6, 2), field(8, 2), field(10, 2), field(12, 2), 0};
    constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be checked before it picks an entry of kDays.
    if (t.year < 1 || t.month < 1 || t.month > 12 || t.day < 1)
        return std::nullopt;
    // 2000 is a leap year and 1900 is not: 20000229120000 is taken, 19000229120000 gives none.
    bool leap = (t.year % 4 == 0 && t.year % 100 != 0) || t.year % 400 == 0;
    if (t.day > kDays[t.month - 1] + (t.month == 2 && leap ? 1 : 0) || t.hour > 23 || t.minute > 59 ||
        t.second > 59)
        return std::nullopt;
    return t;
}

} // namespace tidewell

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tidewell {

// The per-user folders of the XDG base directory rules, without a final "/". A variable that is unset or
// not an absolute path counts as unset, and the rule's default under $HOME is taken.
std::string UserHomeFolder();   // $HOME, else the account's home folder
std::string UserConfigFolder(); // $XDG_CONFIG_HOME, else ~/.config
std::string UserStateFolder();  // $XDG_STATE_HOME, else ~/.local/state
std::string UserCacheFolder();  // $XDG_CACHE_HOME, else ~/.cache
std::string UserDataFolder();   // $XDG_DATA_HOME, else ~/.local/share

// The calendar fields of a moment in the machine's local time zone.
struct LocalTime {
    int year = 1970;
    int month = 1; // 1 to 12
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    long utcOffsetSeconds = 0;
};
LocalTime LocalTimeOf(std::int64_t unixSeconds);
// Seconds since 1970 (UTC) now.
std::int64_t UnixSecondsNow();

// "YYYYMMDDHHMMSS" of a moment, the stamp that backup names carry, which sorts as the moments do.
std::string CompactStamp(const LocalTime& time);
// The moment a stamp names; none unless it is 14 digits of a real date and time (a month of 1 to 12, a day
// that month has, leap years counted, an hour below 24, a minute and a second below 60).
std::optional<LocalTime> ParseCompactStamp(std::string_view digits);

} // namespace tidewell

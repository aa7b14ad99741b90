#pragma once

#include "backup_selection.h"
#include "remote_settings.h"
#include "user_folders.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tidewell {

enum class ScheduleRepeat { Daily, EveryHours };

// One timed backup: which database of which server goes into which folder, when, and how many copies stay.
// The password is no part of it; it lives in the schedule's own 0600 file.
struct Schedule {
    std::string id; // lower-case letters and digits, made by NewScheduleId
    std::string host = "Localhost";
    int port = 3306;
    std::string user = "root";
    std::string dumpProgram; // empty: found at run time as the command line finds it
    std::string database;
    std::string folder; // absolute
    ScheduleRepeat repeat = ScheduleRepeat::Daily;
    int hour = 2; // the time of day; every N hours: one of the runs
    int minute = 0;
    int everyHours = 6;        // every N hours of a chosen day through the hour, at the minute
    unsigned weekdays = 0x7Fu; // bit 0 Monday ... bit 6 Sunday
    int keep = 7;              // the newest copies that stay; 0 keeps every copy
    bool compressed = false;   // written through zstd as "<name>.mysql.zst"
    BackupSelection selection; // what of the database each run backs up
    RemoteSettings remote{};   // the connection's TLS and SSH settings, which its runs use

    bool operator==(const Schedule&) const = default;
};

inline constexpr unsigned kEveryDay = 0x7Fu;
inline constexpr unsigned kMondayToFriday = 0x1Fu;

// The first thing wrong with the schedule, as the page tells it; none when it can be installed.
std::optional<std::u16string> ScheduleError(const Schedule& schedule);
// A password a schedule can keep: its file holds one line.
bool UsableSchedulePassword(std::string_view password);

std::string NewScheduleId();
bool IsScheduleId(std::string_view id);

// The settings file of a schedule: "key=value" lines, values with "\\" and line breaks escaped.
std::string ScheduleSettingsText(const Schedule& schedule);
std::optional<Schedule> ParseScheduleSettings(std::string_view text);

// The hours of a chosen day at which it runs, at its minute: the hour alone once a day; every N hours the
// hour and each N hours before and after it within the day (03 every 6 hours: 3, 9, 15, 21).
std::vector<int> RunHours(const Schedule& schedule);

// When it runs, as people read it ("每天 02:30", "周一至周五 02:30", "每天 每6小时 (03:15 起)").
std::u16string DescribeWhen(const Schedule& schedule);

// Backup file names of scheduled runs: "<db>-YYYYMMDD-HHMMSS.mysql", a "/" of the name taken as "_"; a
// compressed run adds ".zst".
std::string ScheduledBackupName(std::string_view database, const LocalTime& time);
// True when the file name is one that ScheduledBackupName makes for this database at some moment, plain or
// compressed.
bool IsScheduledBackupName(std::string_view fileName, std::string_view database);
// What retention makes of a folder's names: this database's scheduled backups beyond the newest keep ones,
// plain and compressed copies counted together, and the names of that pattern it leaves alone, with why. Only
// a name whose stamp is a real date and time no later than latest counts (a clock once set ahead must not
// make every new backup the oldest), and the file the run wrote is never beyond the keep.
struct Retention {
    struct Ignored {
        std::string name;
        std::string reason;
        bool operator==(const Ignored&) const = default;
    };
    std::vector<std::string> beyondKeep;
    std::vector<Ignored> ignored;
};
Retention BackupsBeyondKeep(std::vector<std::string> fileNames, std::string_view database, int keep,
                            const LocalTime& latest, std::string_view written = {});

// True when the two schedules' retention reaches each other's copies: both write this database's timed
// names into the same folder and one of them keeps only its newest copies, so its runs remove the other's.
bool RetentionOverlaps(const Schedule& a, const Schedule& b);

// After a successful backup of the file written into its folder: removes this database's scheduled backups
// beyond the newest keep ones (see BackupsBeyondKeep, stamps up to a minute after nowSeconds), each with its
// sidecar, and nothing else. Returns what it removed and what it ignored.
Retention RemoveBackupsBeyondKeep(std::string_view folder, std::string_view database, int keep,
                                  std::int64_t nowSeconds, std::string_view written);

// The program and arguments a run of the schedule is: tidewell-cli backup with the schedule's settings.
// historyFile: where the run's record goes, the same file the window reads whatever the scheduler's
// environment says.
std::vector<std::string> ScheduleCommand(const Schedule& schedule, std::string_view cliProgram,
                                         std::string_view passwordFile, std::string_view historyFile = {});

// The systemd user units "tidewell-backup-<id>.timer" and ".service".
std::string TimerUnitName(std::string_view id);
std::string ServiceUnitName(std::string_view id);
std::string CalendarSpec(const Schedule& schedule); // the timer's OnCalendar= value
std::string TimerUnitText(const Schedule& schedule);
std::string ServiceUnitText(const Schedule& schedule, const std::vector<std::string>& command);
// One word of an ExecStart= line: double-quoted, C escapes for "\\", '"' and control characters, "%%" and
// "$$" so that neither specifiers nor variables are expanded.
std::string SystemdQuote(std::string_view value);

// The crontab line of a schedule: time fields, the command quoted for /bin/sh with "%" escaped for cron, and
// the marker " # tidewell-backup-<id>" that alone tells Tidewell's own lines from the user's.
std::string CrontabLine(const Schedule& schedule, const std::vector<std::string>& command);
// The crontab with the schedule's line replaced (or removed, when line is none); every other line stays as
// it was.
std::string ReplaceCrontabLine(std::string_view crontab, std::string_view id,
                               const std::optional<std::string>& line);
// The ids of Tidewell's lines in a crontab.
std::vector<std::string> CrontabScheduleIds(std::string_view crontab);

} // namespace tidewell

/*
 * Turns a Schedule into the text that makes it run, and handles the files those runs leave behind.
 * A schedule is checked by ScheduleError, saved and read back as setting lines, and expanded into
 * command words that become either a systemd timer and service pair or a crontab line. Both
 * schedulers take their hours from RunHours, so they agree on when a run is due. Backup names
 * carry their time stamp in a fixed form, which retention later relies on to recognise, order and
 * delete old copies. The id ties it together: it names the units, marks the crontab line and is
 * the key for replacing that line.
 */
#include "schedule.h"
#include "mysql_programs.h"

#include "backup_file.h"
#include "files.h"
#include "job_inputs.h"
#include "job_scripts.h"
#include "process.h"
#include "remote_setting_lines.h"
#include "text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <random>

namespace tidewell {

namespace {

constexpr std::string_view kUnitPrefix = "tidewell-backup-";
// The leading " #" matters twice: the shell takes the rest of the line as a comment, so the marker
// never reaches the program as arguments, and the space keeps it apart from the last word.
constexpr std::string_view kCrontabMarker = " # tidewell-backup-";
constexpr int kMaxKeep = 9999;
constexpr std::array<std::string_view, 7> kSystemdDays{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
constexpr std::array<std::u16string_view, 7> kChineseDays{u"周一", u"周二", u"周三", u"周四",
                                                          u"周五", u"周六", u"周日"};

// The length 3 is given explicitly because a view built from the bare literal would stop at the
// "\0" and miss that character.
bool HoldsLineBreak(std::string_view value) {
    return value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// Pads but never cuts: 7 becomes "07", while a value that already has two or more characters stays
// as it is.
std::string TwoDigits(int value) {
    std::string text = std::to_string(value);
    return text.size() < 2 ? "0" + text : text;
}

// Accepts a number only when it fills the whole text: "7x", " 7", "+7", the empty text and a value
// too large for int give none. "-1" is read, so callers check the range themselves.
std::optional<int> Number(std::string_view text) {
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

// The length is tested first, so a short text gives false instead of being read past its end.
bool DigitsAt(std::string_view text, size_t from, size_t count) {
    if (text.size() < from + count)
        return false;
    for (size_t i = from; i < from + count; ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    return true;
}

// A "/" would split the file name into a folder and a name. Two databases that differ only there
// share a stem ("a/b" and "a_b" both give "a_b"), so comparisons between schedules go by the stem,
// not by the database name.
std::string FileStem(std::string_view database) {
    std::string stem(database);
    std::replace(stem.begin(), stem.end(), '/', '_');
    return stem;
}

// A /bin/sh word that cron hands over unchanged: cron ends the command at a bare "%" and turns "\%" into
// "%", so each "%" leaves the single quotes as an escaped "\%" of its own.
std::string CronShellWord(std::string_view value) {
    std::string quoted;
    // Quoting comes first, so a "%" of the value is already inside single quotes here. The
    // replacement closes them, writes \% and opens them again: 'a%b' becomes 'a'\%'b', which the
    // shell joins back into one word, a%b.
    for (char c : ShellQuote(value)) {
        if (c == '%')
            quoted += "'\\%'";
        else
            quoted += c;
    }
    return quoted;
}

// Works on bit 0 as Monday and moves to cron's count: Saturday and Sunday, bits 5 and 6, give
// "6,0". With no day set the result is empty and the crontab line would lack a field;
// ScheduleError refuses such a schedule beforehand.
std::string CronWeekdays(unsigned weekdays) {
    if ((weekdays & kEveryDay) == kEveryDay)
        return "*";
    std::string list;
    for (int day = 0; day < 7; ++day) {
        if ((weekdays & (1u << day)) == 0)
            continue;
        if (!list.empty())
            list += ',';
        list += std::to_string((day + 1) % 7); // cron counts from Sunday, 0
    }
    return list;
}

} // namespace

// Stops at the first fault, so the order of the checks decides which message the user sees. Line
// breaks are looked for first, over the free-text fields together, because these values end up in
// line-based files.
std::optional<std::u16string> ScheduleError(const Schedule& s) {
    for (const std::string* value :
         {&s.host, &s.user, &s.dumpProgram, &s.database, &s.folder, &s.remote.tls.ca, &s.remote.tls.cert,
          &s.remote.tls.key, &s.remote.ssh.host, &s.remote.ssh.user, &s.remote.ssh.key})
        if (HoldsLineBreak(*value))
            return u"设置中不能含有换行符, 请更正!";
    if (TrimWhite(s.host).empty())
        return u"请输入目标计算机名!";
    if (s.port < 1 || s.port > 65535)
        return u"数据库端口无效, 请更正!";
    if (TrimWhite(s.user).empty())
        return u"请输入连接数据库所使用的用户名!";
    // An empty path passes, as it means that the program is looked up when the run starts.
    if (!s.dumpProgram.empty() && !IsDumpProgramPath(s.dumpProgram))
        return u"无效的本地数据库备份程序\"MysqlDump.exe\"，请重新指定!";
    // A run's file name always keeps the backup name rule; the database is checked as the backup page checks
    // it.
    if (std::u16string wrong =
            JobInputError(JobKind::Backup, s.database, ScheduledBackupName(s.database, {}));
        !wrong.empty())
        return wrong;
    if (TrimWhite(s.folder).empty())
        return u"请选择备份文件夹!";
    // Reading the first character needs a folder that is not empty, which the check just before
    // guarantees. A path with a leading space is refused here, since its first character is not
    // "/".
    if (s.folder.front() != '/')
        return u"备份文件夹无效, 请更正!";
    if ((s.weekdays & kEveryDay) == 0)
        return u"请至少选择一天!";
    if (s.repeat == ScheduleRepeat::Daily && (s.hour < 0 || s.hour > 23))
        return u"备份时间无效, 请更正!";
    if (s.minute < 0 || s.minute > 59)
        return u"备份时间无效, 请更正!";
    if (s.repeat == ScheduleRepeat::EveryHours && (s.everyHours < 1 || s.everyHours > 24))
        return u"间隔小时数无效, 请更正!";
    if (s.keep < 0 || s.keep > kMaxKeep)
        return u"保留份数无效, 请更正!";
    // The id becomes part of unit file names and of the crontab marker, so it is held to the
    // narrow alphabet of IsScheduleId.
    if (!IsScheduleId(s.id))
        return u"定时备份的编号无效!";
    if (std::optional<std::u16string> remote = RemoteSettingsError(s.remote))
        return remote;
    return std::nullopt;
}

bool UsableSchedulePassword(std::string_view password) {
    return !HoldsLineBreak(password);
}

// Draws ten characters from the alphabet that IsScheduleId accepts; the two must change together.
// The distribution includes its upper bound, hence size() - 1.
std::string NewScheduleId() {
    static constexpr std::string_view letters = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;
    std::mt19937 generator{device()};
    std::uniform_int_distribution<size_t> pick(0, letters.size() - 1);
    std::string id(10, 'a');
    for (char& c : id)
        c = letters[pick(generator)];
    return id;
}

bool IsScheduleId(std::string_view id) {
    return !id.empty() && id.size() <= 32 &&
           id.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789") == std::string_view::npos;
}

// Writes what ParseScheduleSettings reads, so a key added here needs its branch there. Days are
// stored as 1 for Monday to 7 for Sunday, one more than their bit: bits 0 and 2 become "1,3".
std::string ScheduleSettingsText(const Schedule& s) {
    std::string days;
    for (int day = 0; day < 7; ++day)
        if (s.weekdays & (1u << day))
            days += (days.empty() ? "" : ",") + std::to_string(day + 1);
    std::string text;
    auto line = [&text](std::string_view key, std::string_view value) { text += SettingLine(key, value); };
    line("id", s.id);
    line("host", s.host);
    line("port", std::to_string(s.port));
    line("user", s.user);
    line("dump-program", s.dumpProgram);
    line("database", s.database);
    line("folder", s.folder);
    line("repeat", s.repeat == ScheduleRepeat::Daily ? "daily" : "hours");
    line("time", TwoDigits(s.hour) + ":" + TwoDigits(s.minute));
    line("every-hours", std::to_string(s.everyHours));
    line("weekdays", days);
    line("keep", std::to_string(s.keep));
    line("compressed", s.compressed ? "yes" : "no");
    // Written only for a part, so that a schedule of the whole database reads as it always did.
    if (!s.selection.WholeDatabase()) {
        line("tables", PatternListText(s.selection.tables));
        line("exclude-tables", PatternListText(s.selection.excluded));
        line("parts", DumpPartsName(s.selection.parts));
        line("routines", s.selection.routines ? "yes" : "no");
        line("events", s.selection.events ? "yes" : "no");
        line("triggers", s.selection.triggers ? "yes" : "no");
    }
    text += RemoteSettingLines(s.remote);
    return text;
}

std::optional<Schedule> ParseScheduleSettings(std::string_view text) {
    Schedule s;
    // The default of every day has to be cleared because the weekdays line adds bits one by one.
    // Other fields keep their defaults when their line is absent; without a weekdays line no day
    // is set, which ScheduleError reports.
    s.weekdays = 0;
    bool hasId = false, hasDatabase = false, hasFolder = false;
    bool unreadable = false;
    // A numeric key whose value does not parse matches no branch of its own: "port=abc" falls
    // through to ReadRemoteSettingLine at the end, and the port keeps its default.
    ReadSettingLines(text, [&](std::string_view key, std::string value) {
        std::optional<int> number = Number(value);
        if (key == "id")
            hasId = true, s.id = value;
        else if (key == "host")
            s.host = value;
        else if (key == "port" && number)
            s.port = *number;
        else if (key == "user")
            s.user = value;
        else if (key == "dump-program")
            s.dumpProgram = value;
        else if (key == "database")
            hasDatabase = true, s.database = value;
        else if (key == "folder")
            hasFolder = true, s.folder = value;
        else if (key == "repeat")
            s.repeat = value == "hours" ? ScheduleRepeat::EveryHours : ScheduleRepeat::Daily;
        else if (key == "time" && value.size() == 5 && value[2] == ':') {
            // "02:30" gives 2 and 30. Parts that are not numbers become -1 instead of the default,
            // so that ScheduleError can refuse the time rather than a run quietly happening at
            // another one.
            s.hour = Number(std::string_view(value).substr(0, 2)).value_or(-1);
            s.minute = Number(std::string_view(value).substr(3)).value_or(-1);
        } else if (key == "every-hours" && number)
            s.everyHours = *number;
        else if (key == "keep" && number)
            s.keep = *number;
        else if (key == "compressed")
            s.compressed = value == "yes";
        else if ((key == "tables" || key == "exclude-tables") && !value.empty()) {
            std::string error;
            std::optional<std::vector<TableNamePattern>> list = ParseTableList(value, error);
            // A list that does not read must never widen into the whole database.
            if (!list)
                unreadable = true;
            else
                (key == "tables" ? s.selection.tables : s.selection.excluded) = std::move(*list);
        } else if (key == "parts") {
            // An unknown name makes the whole parse fail below; the fallback value only keeps the
            // field defined until then.
            std::optional<DumpParts> parts = DumpPartsNamed(value);
            unreadable |= !parts;
            s.selection.parts = parts.value_or(DumpParts::StructureAndData);
        } else if (key == "routines" || key == "events" || key == "triggers")
            (key == "routines" ? s.selection.routines
             : key == "events" ? s.selection.events
                               : s.selection.triggers) = value != "no";
        else if (key == "weekdays") {
            // Takes one piece up to each comma and skips pieces that are not a number from 1 to 7.
            // "1,3,5" sets bits 0, 2 and 4, which is 0x15; repeated days change nothing because
            // the bits are ORed in.
            std::string_view days = value;
            while (!days.empty()) {
                size_t comma = days.find(',');
                std::optional<int> day = Number(days.substr(0, comma));
                if (day && *day >= 1 && *day <= 7)
                    s.weekdays |= 1u << (*day - 1);
                days = comma == std::string_view::npos ? std::string_view() : days.substr(comma + 1);
            }
        } else
            ReadRemoteSettingLine(key, value, s.remote);
    });
    // Without an id, a database and a folder there is nothing to run, so these have no usable
    // default. Ranges are not judged here; that is left to ScheduleError.
    if (!hasId || !hasDatabase || !hasFolder || !IsScheduleId(s.id) || unreadable)
        return std::nullopt;
    return s;
}

std::vector<int> RunHours(const Schedule& s) {
    // An interval of 24 hours or more leaves one run a day. Testing for less than 1 also keeps a
    // zero out of the remainder below and a step that never advances out of the loop.
    if (s.repeat == ScheduleRepeat::Daily || s.everyHours >= 24 || s.everyHours < 1)
        return {s.hour};
    std::vector<int> hours;
    // The remainder is the earliest run of the day. Hour 10 every 9 hours starts at 1 and gives 1,
    // 10, 19; the count begins anew each day, so the gap from 19 to the next 1 is 6 hours, not 9.
    for (int hour = s.hour % s.everyHours; hour < 24; hour += s.everyHours)
        hours.push_back(hour);
    return hours;
}

std::u16string DescribeWhen(const Schedule& s) {
    std::u16string days;
    // Bits above Sunday are masked off first, otherwise a stray one would defeat the comparisons
    // with the named sets.
    unsigned weekdays = s.weekdays & kEveryDay;
    if (weekdays == kEveryDay)
        days = u"每天";
    else if (weekdays == kMondayToFriday)
        days = u"周一至周五";
    else
        for (int day = 0; day < 7; ++day)
            if (weekdays & (1u << day))
                days += (days.empty() ? u"" : u"、") + std::u16string(kChineseDays[day]);
    if (s.repeat == ScheduleRepeat::Daily)
        return days + u" " + FromUtf8(TwoDigits(s.hour) + ":" + TwoDigits(s.minute));
    return days + u" 每" + FromUtf8(std::to_string(s.everyHours)) + u"小时 (" +
           FromUtf8(TwoDigits(s.hour) + ":" + TwoDigits(s.minute)) + u" 起)";
}

// Every part after the year is padded, so the stamp has a fixed width for years of four digits:
// "shop" on 7 March 2026 at 02:05:09 gives the stem "shop-20260307-020509".
std::string ScheduledBackupName(std::string_view database, const LocalTime& t) {
    return FileStem(database) + "-" + std::to_string(t.year) + TwoDigits(t.month) + TwoDigits(t.day) + "-" +
           TwoDigits(t.hour) + TwoDigits(t.minute) + TwoDigits(t.second) + std::string(kBackupSuffix);
}

bool IsScheduledBackupName(std::string_view name, std::string_view database) {
    std::string stem = FileStem(database) + "-";
    // The 15 is the stamp's length: 8 date digits, a dash and 6 time digits. This check must
    // precede the substr below, which throws when its start lies past the end.
    if (!name.starts_with(stem) || name.size() < stem.size() + 15)
        return false;
    std::string_view suffix = name.substr(stem.size() + 15);
    // Digits are demanded straight after the stem, so "shop-eu-20260307-020509" with its ending
    // does not count as a backup of "shop". Whether the digits form a real date is not decided
    // here.
    return DigitsAt(name, stem.size(), 8) && name[stem.size() + 8] == '-' &&
           DigitsAt(name, stem.size() + 9, 6) &&
           (suffix == kBackupSuffix || suffix == kCompressedBackupSuffix);
}

Retention BackupsBeyondKeep(std::vector<std::string> names, std::string_view database, int keep,
                            const LocalTime& latest, std::string_view written) {
    Retention retention;
    // Zero means keep everything, so no name is judged and the ignored list stays empty too.
    if (keep <= 0)
        return retention;
    std::string stem = FileStem(database) + "-";
    std::string latestDigits = CompactStamp(latest);
    std::erase_if(names, [&](const std::string& name) {
        if (!IsScheduledBackupName(name, database))
            return true;
        // Joins the date and time without their dash into 14 digits. With the largest unit first
        // and a fixed width, comparing such texts is comparing times.
        std::string digits = name.substr(stem.size(), 8) + name.substr(stem.size() + 9, 6);
        if (!ParseCompactStamp(digits)) {
            retention.ignored.push_back({name, "its name holds no real date and time"});
            return true;
        }
        if (digits > latestDigits) {
            retention.ignored.push_back({name, "its date lies in the future"});
            return true;
        }
        return false;
    });
    // The time stamp sits at a fixed place after the same stem, ahead of either ending: names sort by time.
    std::sort(names.begin(), names.end(), std::greater<>());
    // After the newest-first sort, the first keep names stay and the rest are due for removal: of
    // five copies with keep 2, the three oldest. When a plain and a compressed copy share a stamp,
    // the longer compressed name sorts as the newer.
    if (names.size() > static_cast<size_t>(keep))
        retention.beyondKeep.assign(names.begin() + keep, names.end());
    // Taken out after the cut, so sparing the run's own file does not push another copy out. If
    // the clock was set back and that file is older than the keep newest, one more than keep
    // remains.
    std::erase(retention.beyondKeep, std::string(written));
    std::sort(retention.ignored.begin(), retention.ignored.end(),
              [](const Retention::Ignored& a, const Retention::Ignored& b) { return a.name < b.name; });
    return retention;
}

// Servers are not compared because file names do not carry them: two schedules for equally named
// databases on different hosts still overlap. Folders are compared as text after dropping final
// slashes, with "/" itself kept.
bool RetentionOverlaps(const Schedule& a, const Schedule& b) {
    auto folder = [](std::string_view path) {
        while (path.size() > 1 && path.back() == '/')
            path.remove_suffix(1);
        return path;
    };
    return a.id != b.id && (a.keep > 0 || b.keep > 0) && folder(a.folder) == folder(b.folder) &&
           FileStem(TrimWhite(a.database)) == FileStem(TrimWhite(b.database));
}

Retention RemoveBackupsBeyondKeep(std::string_view folder, std::string_view database, int keep,
                                  std::int64_t nowSeconds, std::string_view written) {
    std::string base(folder);
    // An empty folder stays empty; adding the slash to it would turn it into the root directory.
    if (!base.empty() && base.back() != '/')
        base += '/';
    // The list is complete before the first deletion, so removing files cannot disturb the choice
    // of which ones go.
    Retention retention =
        BackupsBeyondKeep(RegularFilesIn(folder), database, keep, LocalTimeOf(nowSeconds + 60), written);
    for (const std::string& name : retention.beyondKeep) {
        DeleteFileForce(base + name);
        if (FileSize(base + name + ".info"))
            DeleteFileForce(base + name + ".info");
    }
    return retention;
}

// Gives plain, unquoted words; SystemdQuote and CronShellWord each add the quoting their scheduler
// needs, and quoting here would apply it twice. The password itself never appears, just the path
// of its file, because these words are written into unit files and crontabs.
std::vector<std::string> ScheduleCommand(const Schedule& s, std::string_view cliProgram,
                                         std::string_view passwordFile, std::string_view historyFile) {
    std::vector<std::string> words{std::string(cliProgram),
                                   "backup",
                                   "--schedule",
                                   s.id,
                                   "--host",
                                   s.host,
                                   "--port",
                                   std::to_string(s.port),
                                   "--user",
                                   s.user,
                                   "--password-file",
                                   std::string(passwordFile)};
    if (!s.dumpProgram.empty())
        words.insert(words.end(), {"--dump-program", s.dumpProgram});
    words.insert(words.end(), {"--database", s.database, "--output-folder", s.folder});
    // Left out for 0, which means that every copy stays.
    if (s.keep > 0)
        words.insert(words.end(), {"--keep", std::to_string(s.keep)});
    if (s.compressed)
        words.emplace_back("--compress");
    for (std::string& word : SelectionArguments(s.selection))
        words.push_back(std::move(word));
    const TlsSettings& tls = s.remote.tls;
    if (tls.mode != TlsMode::Preferred)
        words.insert(words.end(), {"--ssl-mode", std::string(TlsModeName(tls.mode))});
    // The first entry spells out std::pair so that the element type can be deduced; the braced
    // others convert to it. The pairs point into the schedule's strings, so nothing is copied
    // until a value that is not empty is added.
    for (auto [option, value] : {std::pair{"--ssl-ca", &tls.ca},
                                 {"--ssl-cert", &tls.cert},
                                 {"--ssl-key", &tls.key},
                                 {"--ssh-key", &s.remote.ssh.key}})
        if (!value->empty())
            words.insert(words.end(), {option, *value});
    if (s.remote.ssh.Enabled())
        words.insert(words.end(), {"--ssh", SshTargetText(s.remote.ssh)});
    if (!historyFile.empty())
        words.insert(words.end(), {"--history", std::string(historyFile)});
    return words;
}

// Must differ from ServiceUnitName in its ending alone: the timer text names no unit to start, and
// systemd then starts the service of the same name.
std::string TimerUnitName(std::string_view id) {
    return std::string(kUnitPrefix) + std::string(id) + ".timer";
}

std::string ServiceUnitName(std::string_view id) {
    return std::string(kUnitPrefix) + std::string(id) + ".service";
}

// Monday to Friday at 02:30 gives "Mon,Tue,Wed,Thu,Fri *-*-* 02:30:00"; all days every 6 hours
// from 03:15 gives "*-*-* 03,09,15,21:15:00". The day part is left out for a full week, which
// systemd reads as any day.
std::string CalendarSpec(const Schedule& s) {
    std::string days;
    if ((s.weekdays & kEveryDay) != kEveryDay) {
        for (int day = 0; day < 7; ++day)
            if (s.weekdays & (1u << day))
                days += (days.empty() ? "" : ",") + std::string(kSystemdDays[day]);
        days += " ";
    }
    std::string hours;
    for (int hour : RunHours(s))
        hours += (hours.empty() ? "" : ",") + TwoDigits(hour);
    return days + "*-*-* " + hours + ":" + TwoDigits(s.minute) + ":00";
}

std::string TimerUnitText(const Schedule& s) {
    return "[Unit]\nDescription=Tidewell scheduled backup " + s.id +
           "\n\n[Timer]\nOnCalendar=" + CalendarSpec(s) +
           "\n# A run missed while the machine was off happens at the next start.\nPersistent=true\n\n"
           "[Install]\nWantedBy=timers.target\n";
}

std::string SystemdQuote(std::string_view value) {
    static constexpr std::string_view hex = "0123456789abcdef";
    std::string quoted = "\"";
    for (char c : value) {
        // Where char is signed, the bytes of UTF-8 text are negative; without the cast they would
        // count as control characters and index the hex table below its start. As unsigned they
        // pass through unchanged, while a tab becomes \x09.
        auto byte = static_cast<unsigned char>(c);
        if (c == '\\' || c == '"')
            quoted += {'\\', c};
        else if (c == '%' || c == '$')
            quoted += {c, c};
        else if (byte < 0x20 || byte == 0x7F)
            quoted += {'\\', 'x', hex[byte >> 4], hex[byte & 15]};
        else
            quoted += c;
    }
    quoted += '"';
    return quoted;
}

// Has no [Install] section because the timer starts the service. With the oneshot type the unit
// counts as starting until the command ends.
std::string ServiceUnitText(const Schedule& s, const std::vector<std::string>& command) {
    std::string line;
    for (const std::string& word : command)
        line += (line.empty() ? "" : " ") + SystemdQuote(word);
    return "[Unit]\nDescription=Tidewell scheduled backup " + s.id +
           "\n\n[Service]\nType=oneshot\nExecStart=" + line + "\n";
}

// Monday to Friday at 02:30 starts with "30 2 * * 1,2,3,4,5", followed by the quoted command. The
// marker and id must stay last, since ReplaceCrontabLine recognises the line by its end. No
// newline is added here; ReplaceCrontabLine supplies it.
std::string CrontabLine(const Schedule& s, const std::vector<std::string>& command) {
    std::string hours;
    for (int hour : RunHours(s))
        hours += (hours.empty() ? "" : ",") + std::to_string(hour);
    std::string line = std::to_string(s.minute) + " " + hours + " * * " + CronWeekdays(s.weekdays);
    for (const std::string& word : command)
        line += " " + CronShellWord(word);
    return line + std::string(kCrontabMarker) + s.id;
}

std::vector<std::string> CrontabScheduleIds(std::string_view crontab) {
    std::vector<std::string> ids;
    while (!crontab.empty()) {
        size_t end = crontab.find('\n');
        std::string_view line = crontab.substr(0, end);
        crontab = end == std::string_view::npos ? std::string_view() : crontab.substr(end + 1);
        // Searches from the right because an argument of the command could contain the same text;
        // the real marker is the last one. Anything after the id, even a space, makes IsScheduleId
        // fail and the line is passed over.
        size_t marker = line.rfind(kCrontabMarker);
        if (marker == std::string_view::npos || line.starts_with("#"))
            continue;
        std::string_view id = line.substr(marker + kCrontabMarker.size());
        if (IsScheduleId(id))
            ids.emplace_back(id);
    }
    return ids;
}

std::string ReplaceCrontabLine(std::string_view crontab, std::string_view id,
                               const std::optional<std::string>& replacement) {
    std::string out;
    // The marker text in front of the id makes the match exact: the line of id "ab" does not end
    // with the marker followed by "b".
    std::string own = std::string(kCrontabMarker) + std::string(id);
    while (!crontab.empty()) {
        size_t end = crontab.find('\n');
        std::string_view line = crontab.substr(0, end);
        crontab = end == std::string_view::npos ? std::string_view() : crontab.substr(end + 1);
        // Drops every active line of this id, so duplicates go as well. A line the user has
        // commented out is kept, just as CrontabScheduleIds does not report it.
        if (line.ends_with(own) && !line.starts_with("#"))
            continue;
        out += std::string(line) + "\n";
    }
    // The new line goes to the end, not to the place of the old one. Each line is written with a
    // newline, including a last one that had none, so the new entry cannot run into it.
    if (replacement)
        out += *replacement + "\n";
    return out;
}

} // namespace tidewell

/*
 * Checks how a Schedule becomes the texts that run it and how old backup files are chosen for
 * removal. Daily() gives a valid schedule, and TimingRows() varies its times and pairs each
 * variant with the expected calendar, cron fields and description. From there a schedule goes
 * through ScheduleCommand into a list of words, which ServiceUnitText and CrontabLine quote in
 * their own ways, or through the settings text and back. Where it can, a test hands the result to
 * systemd-analyze or a shell instead of only comparing strings. The retention tests work on lists
 * of file names and touch no files.
 */
#include "cron_line.h"
#include "schedule.h"
#include "test_support.h"
#include "text.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace tidewell {
namespace {

using test::CommandLine;
using test::RunCommand;
using test::TempFolder;
using test::WriteFile;

// Holds both kinds of quote, a percent sign, non-ASCII letters, a variable and a backslash
// followed by the letter n. That last pair is two characters and not a line break, which
// ScheduleError would refuse.
constexpr std::string_view kAwkwardDatabase = "it's \"50%\" 备份 $HOME \\n";

// The refusal rows further down change one thing in this schedule and expect the message for just
// that change, so it has to stay valid in every other respect.
Schedule Daily() {
    Schedule s;
    s.id = "daily1";
    s.database = "shop";
    s.folder = "/var/backups/shop";
    s.hour = 2;
    s.minute = 30;
    return s;
}

// The expected texts for one schedule: calendar is the whole value of OnCalendar=, cronFields the
// five fields that open the crontab line, and described the UTF-8 form of DescribeWhen.
struct TimingRow {
    const char* name;
    Schedule schedule;
    const char* calendar;
    const char* cronFields;
    const char* described;
};

// The settings tests pick rows by index, [0] for the plain daily schedule and [2] for the one
// repeating every 6 hours, so new rows belong at the end.
std::vector<TimingRow> TimingRows() {
    Schedule weekdays = Daily();
    weekdays.weekdays = kMondayToFriday;
    weekdays.hour = 23;
    weekdays.minute = 5;
    Schedule sixHours = Daily();
    sixHours.repeat = ScheduleRepeat::EveryHours;
    sixHours.everyHours = 6;
    sixHours.minute = 15;
    // The start hour fixes the whole series: 3, 9, 15 and 21, after which 27 wraps round to 3
    // again.
    sixHours.hour = 3;
    Schedule weekend = sixHours;
    // Bits 5 and 6 are set. Cron numbers these days 6 and 0, hence the "6,0" in the expected
    // fields, where the systemd calendar has "Sat,Sun".
    weekend.weekdays = 0x60; // Saturday, Sunday
    // A step of 24 from 04:00 lands on the same hour the next day, so just one hour appears in the
    // expected texts.
    weekend.everyHours = 24;
    weekend.hour = 4;
    weekend.minute = 0;
    Schedule fiveHours = sixHours;
    fiveHours.everyHours = 5;
    // Counting back from 12 in fives gives 7 and 2, and counting on gives 17 and 22. The next
    // step, 27, is not carried over as 03:15, so the gap across midnight is four hours.
    fiveHours.hour = 12; // 24 is no multiple of 5: the day starts again at 02:15
    Schedule fromLate = sixHours;
    // A late start still fills the day: going back from 22 by sixes gives 16, 10 and 4. The hours
    // are listed in ascending order, while the description keeps 22:15 as the start.
    fromLate.hour = 22;
    return {
        {"daily", Daily(), "*-*-* 02:30:00", "30 2 * * *", "每天 02:30"},
        {"weekdays only", weekdays, "Mon,Tue,Wed,Thu,Fri *-*-* 23:05:00", "5 23 * * 1,2,3,4,5",
         "周一至周五 23:05"},
        {"every 6 hours from 03:15", sixHours, "*-*-* 03,09,15,21:15:00", "15 3,9,15,21 * * *",
         "每天 每6小时 (03:15 起)"},
        {"every 6 hours from 22:15", fromLate, "*-*-* 04,10,16,22:15:00", "15 4,10,16,22 * * *",
         "每天 每6小时 (22:15 起)"},
        {"every 5 hours through 12:15", fiveHours, "*-*-* 02,07,12,17,22:15:00", "15 2,7,12,17,22 * * *",
         "每天 每5小时 (12:15 起)"},
        {"weekend, every 24 hours is once at the hour", weekend, "Sat,Sun *-*-* 04:00:00", "0 4 * * 6,0",
         "周六、周日 每24小时 (04:00 起)"},
    };
}

TEST(ScheduleText, TimingOfTimerAndCrontabLine) {
    for (const TimingRow& row : TimingRows()) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ScheduleError(row.schedule), std::nullopt);
        EXPECT_EQ(CalendarSpec(row.schedule), row.calendar);
        std::string line = CrontabLine(row.schedule, {"/usr/bin/tidewell-cli"});
        EXPECT_TRUE(line.starts_with(std::string(row.cronFields) + " '/usr/bin/tidewell-cli'")) << line;
        // The marker with the schedule's id must end the line, because CrontabScheduleIds and
        // ReplaceCrontabLine have only the crontab's text from which to tell whose line it is.
        EXPECT_TRUE(line.ends_with(" # tidewell-backup-daily1")) << line;
        EXPECT_EQ(ToUtf8(DescribeWhen(row.schedule)), row.described);
        std::string timer = TimerUnitText(row.schedule);
        // The line breaks on both sides pin the whole line, so a longer value or a key with a
        // prefix would not match.
        EXPECT_NE(timer.find("\nOnCalendar=" + std::string(row.calendar) + "\n"), std::string::npos) << timer;
        // With Persistent=true systemd makes up for a run that was missed while the timer was
        // inactive, for example because the machine was off.
        EXPECT_NE(timer.find("\nPersistent=true\n"), std::string::npos);
        // The string comparisons above run everywhere. Only this cross-check, in which systemd
        // itself parses the expected calendar, depends on the tool being installed.
        if (::access("/usr/bin/systemd-analyze", X_OK) == 0) {
            test::CommandOutput next = RunCommand("systemd-analyze calendar " + CommandLine({row.calendar}));
            EXPECT_EQ(next.code, 0) << next.out;
        }
    }
}

// The units of awkward schedules as systemd reads them: no warning, no error, the program found by its
// quoted path.
TEST(ScheduleText, UnitsPassSystemdVerification) {
    if (::access("/usr/bin/systemd-analyze", X_OK) != 0)
        GTEST_SKIP() << "systemd-analyze is not installed";
    TempFolder temp;
    std::string programFolder = temp / "程序 folder";
    std::filesystem::create_directories(programFolder);
    std::string program = programFolder + "/tidewell-cli";
    // The verification wants an executable at the path in ExecStart, so a harmless one is copied
    // to a path with a space and non-ASCII letters.
    std::filesystem::copy_file("/bin/true", program);
    for (const TimingRow& row : TimingRows()) {
        SCOPED_TRACE(row.name);
        Schedule s = row.schedule;
        s.database = kAwkwardDatabase;
        // systemd would replace a bare %h with the home folder. The folder name therefore tests
        // the doubling of percent signs along with the spaces and quotes.
        s.folder = temp / "back ups/'备份' \"%h\"";
        s.user = "o'neil $USER";
        s.dumpProgram = "/opt/my sql/bin/mysqldump";
        s.compressed = true;
        std::vector<std::string> command =
            ScheduleCommand(s, program, temp / "pass word%n", temp / "state $dir/history");
        std::string units = temp / "units";
        std::filesystem::create_directories(units);
        // The rows share the id "daily1", so each pass overwrites the two unit files of the pass
        // before.
        WriteFile(units + "/" + TimerUnitName(s.id), TimerUnitText(s));
        WriteFile(units + "/" + ServiceUnitName(s.id), ServiceUnitText(s, command));
        // Standard error is joined to the output because warnings may leave the exit code at 0.
        // The empty output expected below is what rules them out.
        test::CommandOutput verified =
            RunCommand("systemd-analyze --user verify " + CommandLine({units + "/" + TimerUnitName(s.id)}) +
                       " " + CommandLine({units + "/" + ServiceUnitName(s.id)}) + " 2>&1");
        EXPECT_EQ(verified.code, 0) << verified.out;
        EXPECT_EQ(verified.out, "");
        // The counter-check: with the program gone, the complaint must name its full path. This
        // shows that systemd unquoted the path to exactly this string, and that the silence before
        // was not due to the path being passed over.
        std::filesystem::remove(program);
        verified = RunCommand("systemd-analyze --user verify " +
                              CommandLine({units + "/" + ServiceUnitName(s.id)}) + " 2>&1");
        // The next row's first verification needs the program in place again.
        std::filesystem::copy_file("/bin/true", program);
        EXPECT_NE(verified.out.find("Command " + program + " is not executable"), std::string::npos)
            << verified.out;
    }
}

// A compressed schedule's run asks for a compressed backup, on either scheduler; a plain one does not.
TEST(ScheduleText, OnlyACompressedScheduleRunsWithCompress) {
    for (bool compressed : {false, true}) {
        SCOPED_TRACE(compressed);
        Schedule s = Daily();
        s.compressed = compressed;
        std::vector<std::string> command = ScheduleCommand(s, "/usr/bin/tidewell-cli", "/p", "/h");
        // Counting whole words, not searching joined text, also catches the switch being added
        // twice.
        EXPECT_EQ(std::count(command.begin(), command.end(), "--compress"), compressed ? 1 : 0);
        std::string unit = ServiceUnitText(s, command);
        std::string line = CrontabLine(s, command);
        // The unit wraps words in double quotes and the crontab line in single quotes, so the two
        // searches differ. The leading space and the quotes make sure that a whole word is
        // matched.
        EXPECT_EQ(unit.find(" \"--compress\"") != std::string::npos, compressed) << unit;
        EXPECT_EQ(line.find(" '--compress'") != std::string::npos, compressed) << line;
    }
}

// Within the double quotes systemd still expands % and $, so both are doubled, while a quote or
// backslash gets a backslash. Control characters become hex escapes, a tab turning into \x09.
// Non-ASCII letters and single quotes pass through unchanged.
TEST(ScheduleText, ExecStartWordsKeepSpecifiersVariablesAndQuotesLiteral) {
    EXPECT_EQ(SystemdQuote("plain"), "\"plain\"");
    EXPECT_EQ(SystemdQuote("a \"b\" \\ c"), "\"a \\\"b\\\" \\\\ c\"");
    EXPECT_EQ(SystemdQuote("50% $HOME ${X}"), "\"50%% $$HOME $${X}\"");
    EXPECT_EQ(SystemdQuote("tab\there\x7f"), "\"tab\\x09here\\x7f\"");
    EXPECT_EQ(SystemdQuote("备份 it's"), "\"备份 it's\"");
}

// The crontab line's command, as cron hands it to /bin/sh, gives back every word exactly.
TEST(ScheduleText, CrontabCommandKeepsEveryWord) {
    Schedule s = Daily();
    s.database = kAwkwardDatabase;
    // The backslash directly before the percent sign is the hard case. Cron takes an unescaped %
    // as a line break and uses a backslash to escape it, so the pair must not be mistaken for an
    // escape already made.
    s.folder = "/srv/back ups/'x'\\%y";
    s.compressed = true;
    std::vector<std::string> command = ScheduleCommand(s, "/usr/bin/printf", "/home/a b/%p", "/home/a b/$x");
    // printf repeats its format for every further argument: one line per word.
    command.insert(command.begin() + 1, "%s\\n");
    std::string line = CrontabLine(s, command);
    // A crontab entry ends at the line break, so one inside a word would cut the command in two.
    EXPECT_EQ(line.find('\n'), std::string::npos);
    test::CommandOutput ran = RunCommand(test::CronShellCommand(line));
    ASSERT_EQ(ran.code, 0) << line;
    std::string expected;
    // Word 0 is printf itself and word 1 its format, so the printed words start at index 2.
    for (size_t i = 2; i < command.size(); ++i)
        expected += command[i] + "\n";
    EXPECT_EQ(ran.out, expected) << line;
}

TEST(ScheduleText, OnlyTidewellsOwnCrontabLinesAreTouched) {
    Schedule s = Daily();
    std::string mine = CrontabLine(s, {"/usr/bin/tidewell-cli", "backup"});
    // Two lines here are easily mistaken for the schedule's own: one that is commented out but
    // carries the same marker, and one whose id, daily1x, merely begins with daily1.
    std::string crontab = "MAILTO=admin\n"
                          "# 0 1 * * * old # tidewell-backup-daily1\n"
                          "0 3 * * * /usr/local/bin/rotate # tidewell-backup-daily1x\n" +
                          mine + "\n" + "5 4 * * * tidewell-cli backup # tidewell-backup-other2\n";
    // The ids come in the order of the lines, and the commented-out entry yields none.
    EXPECT_EQ(CrontabScheduleIds(crontab), (std::vector<std::string>{"daily1x", "daily1", "other2"}));

    s.hour = 5;
    std::string changed = CrontabLine(s, {"/usr/bin/tidewell-cli", "backup"});
    // The old line is taken out and the new one goes to the end, so it now follows other2 instead
    // of standing before it.
    std::string replaced = ReplaceCrontabLine(crontab, "daily1", changed);
    EXPECT_EQ(replaced, "MAILTO=admin\n"
                        "# 0 1 * * * old # tidewell-backup-daily1\n"
                        "0 3 * * * /usr/local/bin/rotate # tidewell-backup-daily1x\n"
                        "5 4 * * * tidewell-cli backup # tidewell-backup-other2\n" +
                            changed + "\n");
    // Without a new line the call only removes, and the foreign lines stay byte for byte.
    std::string removed = ReplaceCrontabLine(replaced, "daily1", std::nullopt);
    EXPECT_EQ(removed, "MAILTO=admin\n"
                       "# 0 1 * * * old # tidewell-backup-daily1\n"
                       "0 3 * * * /usr/local/bin/rotate # tidewell-backup-daily1x\n"
                       "5 4 * * * tidewell-cli backup # tidewell-backup-other2\n");
    EXPECT_EQ(ReplaceCrontabLine("", "daily1", std::nullopt), "");
    // The missing final line break is added first; otherwise the new entry would run on from the
    // last line and spoil both.
    EXPECT_EQ(ReplaceCrontabLine("no final break", "daily1", mine), "no final break\n" + mine + "\n");
}

TEST(ScheduleSettings, KeepTheSelection) {
    Schedule s = TimingRows()[0].schedule;
    std::string whole = ScheduleSettingsText(s);
    EXPECT_EQ(whole.find("tables"), std::string::npos) << "a whole database's file stays as it was";
    std::string error;
    // Inside backquotes a comma belongs to the name and a doubled backquote means one, so this
    // list has three entries: a,b, then the pattern log_*, then x`y.
    s.selection.tables = *ParseTableList("`a,b`,log_*,`x``y`", error);
    s.selection.excluded = *ParseTableList("log_old", error);
    s.selection.parts = DumpParts::StructureOnly;
    s.selection.triggers = false;
    EXPECT_EQ(ParseScheduleSettings(ScheduleSettingsText(s)), s);
    std::vector<std::string> command = ScheduleCommand(s, "/usr/bin/tidewell-cli", "/p");
    // The selection's words come last: two switches with a value each and two without make six.
    // Note that log_old went in bare and comes out in backquotes, while the pattern stays bare.
    std::vector<std::string> tail(command.end() - 6, command.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"--tables", "`a,b`,log_*,`x``y`", "--exclude-tables",
                                              "`log_old`", "--no-data", "--skip-triggers"}));
    // What the command line makes of its words is the same selection.
    std::vector<std::string> switches{"--no-data", "--skip-triggers"};
    EXPECT_EQ(SelectionFromArguments(tail[1], tail[3], switches, error), s.selection) << error;

    // A list that no longer reads is never taken for the whole database.
    std::string text = ScheduleSettingsText(s);
    // Five characters are replaced by four, which drops the closing backquote and leaves the list
    // unbalanced.
    text.replace(text.find("`a,b`"), 5, "`a,b");
    EXPECT_EQ(ParseScheduleSettings(text), std::nullopt);
}

TEST(ScheduleSettings, RoundTripAndRefusals) {
    Schedule s = TimingRows()[2].schedule;
    s.database = kAwkwardDatabase;
    // Settings are key=value lines, so an equals sign in the value must not be taken for the
    // separator, nor the backslash for an escape.
    s.folder = "/srv/a=b\\c";
    s.dumpProgram = "/usr/bin/mariadb-dump";
    s.keep = 0;
    s.compressed = true;
    EXPECT_EQ(ParseScheduleSettings(ScheduleSettingsText(s)), s);
    // A file written before schedules could be compressed holds no such line: a plain schedule.
    std::string older = ScheduleSettingsText(s);
    size_t compressedLine = older.find("compressed=yes\n");
    ASSERT_NE(compressedLine, std::string::npos) << older;
    older.erase(compressedLine, std::string_view("compressed=yes\n").size());
    std::optional<Schedule> plain = ParseScheduleSettings(older);
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->compressed);
    s.compressed = false;
    EXPECT_EQ(plain, s);
    EXPECT_EQ(ParseScheduleSettings("host=x\n"), std::nullopt);
    // The three keys are present here, so it is the id that causes the refusal. It becomes part of
    // unit file names and must not carry path characters.
    EXPECT_EQ(ParseScheduleSettings("id=../x\ndatabase=d\nfolder=/f\n"), std::nullopt);

    struct Row {
        const char* name;
        void (*change)(Schedule&);
        const char16_t* message;
    };
    const Row rows[] = {
        {"line break", [](Schedule& x) { x.database = "a\nb"; }, u"设置中不能含有换行符, 请更正!"},
        {"no host", [](Schedule& x) { x.host = " "; }, u"请输入目标计算机名!"},
        {"port", [](Schedule& x) { x.port = 70000; }, u"数据库端口无效, 请更正!"},
        {"dump program", [](Schedule& x) { x.dumpProgram = "/bin/sh"; },
         u"无效的本地数据库备份程序\"MysqlDump.exe\"，请重新指定!"},
        {"no database", [](Schedule& x) { x.database = ""; }, u"请输入要备份的数据库名!"},
        {"no folder", [](Schedule& x) { x.folder = ""; }, u"请选择备份文件夹!"},
        {"relative folder", [](Schedule& x) { x.folder = "backups"; }, u"备份文件夹无效, 请更正!"},
        {"no day", [](Schedule& x) { x.weekdays = 0; }, u"请至少选择一天!"},
        {"hour", [](Schedule& x) { x.hour = 24; }, u"备份时间无效, 请更正!"},
        {"minute", [](Schedule& x) { x.minute = -1; }, u"备份时间无效, 请更正!"},
        {"every 0 hours",
         [](Schedule& x) {
             // The interval belongs to the repeating mode, so the row switches to that mode as
             // well.
             x.repeat = ScheduleRepeat::EveryHours;
             x.everyHours = 0;
         },
         u"间隔小时数无效, 请更正!"},
        {"keep", [](Schedule& x) { x.keep = -1; }, u"保留份数无效, 请更正!"},
        {"id", [](Schedule& x) { x.id = "A/1"; }, u"定时备份的编号无效!"},
    };
    for (const Row& row : rows) {
        // A fresh copy for each row keeps one row's fault from hiding the next one's message.
        Schedule bad = Daily();
        row.change(bad);
        EXPECT_EQ(ScheduleError(bad), std::optional<std::u16string>(row.message)) << row.name;
    }
    EXPECT_TRUE(IsScheduleId(NewScheduleId()));
    EXPECT_NE(NewScheduleId(), NewScheduleId());
    EXPECT_FALSE(UsableSchedulePassword("a\rb"));
    EXPECT_TRUE(UsableSchedulePassword("p a's\"s"));
}

TEST(Retention, OnlyThisDatabasesTimedNamesBeyondKeep) {
    // The slash cannot stand in a file name and becomes an underscore, while the space stays. Date
    // and time are padded with zeros to a fixed width.
    EXPECT_EQ(ScheduledBackupName("a/b c", LocalTime{2026, 3, 4, 5, 6, 7, 0}), "a_b c-20260304-050607.mysql");
    // Plain and compressed copies of the same schedule count as one series, ordered by their time.
    std::vector<std::string> names{"shop-20260101-010101.mysql",
                                   "shop-20260103-010101.mysql",
                                   "shop-20260102-010101.mysql",
                                   "shop-20260104-010101.mysql",
                                   "shop-20260104-010101.mysql.info",
                                   "shop-20260105-010101.mysql.zst",
                                   "shop-20260105-010101.mysql.zst.info",
                                   "shop-20260102-020202.mysql.zst",
                                   "shop-20260106-010101.mysql.zst.part-abc123",
                                   "shop-20260101-010101.mysql.gz",
                                   "shop-20260101-010101.mysql.zstd",
                                   "shop-20260101-010101.zst",
                                   "shop-2-20260101-010101.mysql",
                                   "shop-20260101-01010.mysql",
                                   "shop-20260101-010101.mysql.part-abc123",
                                   "shop.mysql",
                                   "Shop-20260101-010101.mysql",
                                   "shop-2026010a-010101.mysql"};
    const LocalTime now{2026, 6, 1, 12, 0, 0, 0};
    // Six names count as copies of shop. Keeping 2 spares those of the 5th and the 4th of January
    // and returns the other four, newest first, whether compressed or not.
    EXPECT_EQ(BackupsBeyondKeep(names, "shop", 2, now).beyondKeep,
              (std::vector<std::string>{"shop-20260103-010101.mysql", "shop-20260102-020202.mysql.zst",
                                        "shop-20260102-010101.mysql", "shop-20260101-010101.mysql"}));
    EXPECT_EQ(BackupsBeyondKeep(names, "shop", 4, now).beyondKeep,
              (std::vector<std::string>{"shop-20260102-010101.mysql", "shop-20260101-010101.mysql"}));
    EXPECT_TRUE(BackupsBeyondKeep(names, "shop", 6, now).beyondKeep.empty());
    // A keep of 0 means that nothing is pruned, not that nothing is kept.
    EXPECT_TRUE(BackupsBeyondKeep(names, "shop", 0, now).beyondKeep.empty());
    // The same name was passed over for shop above, since what follows "shop-" there is not a bare
    // stamp. For the database shop-2 it is one.
    EXPECT_TRUE(IsScheduledBackupName("shop-2-20260101-010101.mysql", "shop-2"));
}

// A clock once set ahead, or a name that only looks like a stamp, must not make the new backup the oldest.
TEST(Retention, CountsOnlyRealStampsUpToNowAndNeverTheFileJustWritten) {
    // The run wrote its backup at 23:59:00; a minute later is the latest stamp that counts.
    const LocalTime latest{2028, 2, 29, 23, 59, 59, 0};
    std::vector<std::string> names{
        "shop-20280229-235900.mysql", // the run's own
        "shop-20280229-235959.mysql", // within the minute
        "shop-20280301-000000.mysql", // tomorrow
        "shop-29990101-000000.mysql.zst", "shop-99999999-999999.mysql",
        "shop-20270229-120000.mysql", // no leap year
        "shop-20280230-120000.mysql",     "shop-20280100-120000.mysql", "shop-20281301-120000.mysql",
        "shop-20280101-240000.mysql",     "shop-20280101-236000.mysql", "shop-20280101-235960.mysql",
        "shop-20280229-120000.mysql",     "shop-20000229-120000.mysql", "shop-19991231-235959.mysql"};
    // Five stamps count. The one place goes to 23:59:59, and the run's own file at 23:59:00,
    // though second, is spared because it is passed by name. That leaves three to remove.
    Retention kept = BackupsBeyondKeep(names, "shop", 1, latest, "shop-20280229-235900.mysql");
    EXPECT_EQ(kept.beyondKeep,
              (std::vector<std::string>{"shop-20280229-120000.mysql", "shop-20000229-120000.mysql",
                                        "shop-19991231-235959.mysql"}))
        << "the newest is the one within the minute; the run's own file stays all the same";
    const std::string noDate = "its name holds no real date and time";
    const std::string future = "its date lies in the future";
    // Ignored names are neither counted nor removed, and come sorted by name. Whether the date is
    // real is decided first: month 13 of 2028 also lies after the latest stamp, yet is reported as
    // no real date.
    EXPECT_EQ(kept.ignored, (std::vector<Retention::Ignored>{{"shop-20270229-120000.mysql", noDate},
                                                             {"shop-20280100-120000.mysql", noDate},
                                                             {"shop-20280101-235960.mysql", noDate},
                                                             {"shop-20280101-236000.mysql", noDate},
                                                             {"shop-20280101-240000.mysql", noDate},
                                                             {"shop-20280230-120000.mysql", noDate},
                                                             {"shop-20280301-000000.mysql", future},
                                                             {"shop-20281301-120000.mysql", noDate},
                                                             {"shop-29990101-000000.mysql.zst", future},
                                                             {"shop-99999999-999999.mysql", noDate}}));
}

// Two schedules whose timed names share a folder prune each other's copies with --keep.
TEST(Retention, SchedulesWhoseKeepReachesTheOthersCopiesOverlap) {
    struct Row {
        const char* name;
        void (*change)(Schedule&);
        bool overlaps;
    };
    const Row rows[] = {
        {"same database and folder, one keeps 2", [](Schedule&) {}, true},
        {"the folder written with a trailing slash", [](Schedule& b) { b.folder += "/"; }, true},
        {"a database whose name makes the same file names", [](Schedule& b) { b.database = "a_b"; }, true},
        {"both keep every copy", [](Schedule& b) { b.keep = 0; }, false},
        {"another folder", [](Schedule& b) { b.folder = "/var/backups/other"; }, false},
        {"another database", [](Schedule& b) { b.database = "crm"; }, false},
        {"the schedule itself, being changed", [](Schedule& b) { b.id = "daily1"; }, false},
    };
    Schedule a = Daily();
    a.database = "a/b";
    // This schedule never prunes, so an overlap in the rows below comes from the other one's keep
    // of 2. One pruning schedule is enough.
    a.keep = 0;
    for (const Row& row : rows) {
        Schedule b = Daily();
        b.id = "hourly2";
        b.database = "a/b";
        b.keep = 2;
        row.change(b);
        EXPECT_EQ(RetentionOverlaps(a, b), row.overlaps) << row.name;
        // The answer must not depend on which schedule is being edited, so both orders are asked.
        EXPECT_EQ(RetentionOverlaps(b, a), row.overlaps) << row.name;
    }
}

} // namespace
} // namespace tidewell

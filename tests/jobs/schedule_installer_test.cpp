/*
 * Runs the schedule installer against a fake systemctl and crontab, and the schedule store against
 * a temporary folder. The flags set on the fake before an installer is built decide whether it
 * works through systemd user timers or the crontab, and whether the commands fail. Tests then
 * compare the crontab text, unit files and command log left behind with what was expected. The
 * store tests cover settings and passwords on disk, without any scheduler.
 */
#include "fake_scheduler.h"
#include "schedule_installer.h"
#include "schedule_store.h"
#include "test_support.h"
#include "text.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace tidewell {
namespace {

using test::ReadFile;
using test::TempFolder;
using test::WriteFile;

// The fake scheduler with the places of a user's setup.
class Scheduler : public test::FakeScheduler {
public:
    // An empty program path means the program is not installed. The space in the cliProgram path
    // makes quoting matter in the commands built from it. Repeated calls give the same paths, so
    // tests call it again to work out expected values.
    SchedulerSetup Setup(bool withSystemctl = true, bool withCrontab = true) const {
        SchedulerSetup setup;
        setup.systemctl = withSystemctl ? Bin() + "/systemctl" : "";
        setup.crontab = withCrontab ? Bin() + "/crontab" : "";
        setup.cliProgram = "/opt/tide well/tidewell-cli";
        setup.unitFolder = temp / "config/systemd/user";
        setup.historyFile = temp / "state/history";
        return setup;
    }
};

Schedule Make(const std::string& id, const std::string& database) {
    Schedule s;
    s.id = id;
    s.database = database;
    // The space checks that the folder stays one argument in the generated command.
    s.folder = "/srv/back ups";
    return s;
}

TEST(ScheduleInstaller, CrontabWithoutAUserManagerTouchesOnlyItsOwnLines) {
    Scheduler scheduler;
    ScheduleInstaller installer(scheduler.Setup());
    // A systemctl path is set here, but without the "manager" flag the installer must still fall
    // back to crontab.
    ASSERT_EQ(installer.Kind(), SchedulerKind::Crontab);

    Schedule a = Make("aaa1", "shop 备份");
    Schedule b = Make("bbb2", "crm");
    EXPECT_EQ(installer.Install(a, "/home/u/a.password"), std::nullopt) << "from no crontab at all";
    std::string users = "MAILTO=me\n0 1 * * * /usr/local/bin/rotate\n";
    // Puts foreign lines ahead of the installed one, so the later installs and removals have
    // something they must leave untouched.
    WriteFile(scheduler.temp / "crontab.txt", users + scheduler.Crontab());
    EXPECT_EQ(installer.Install(b, "/home/u/b.password"), std::nullopt);
    a.hour = 4;
    EXPECT_EQ(installer.Install(a, "/home/u/a.password"), std::nullopt);

    std::string setup = scheduler.Setup().historyFile;
    // Built after the hour became 4, so this is the replacement line. The expected text comes from
    // the same functions the installer's callers can use, which leaves this test to check
    // placement rather than cron syntax.
    std::string lineA =
        CrontabLine(a, ScheduleCommand(a, "/opt/tide well/tidewell-cli", "/home/u/a.password", setup));
    std::string lineB =
        CrontabLine(b, ScheduleCommand(b, "/opt/tide well/tidewell-cli", "/home/u/b.password", setup));
    // Reinstalling "aaa1" drops its old line and appends the new one, so it now follows "bbb2".
    // Its old line, with the earlier hour, must be gone.
    EXPECT_EQ(scheduler.Crontab(), users + lineB + "\n" + lineA + "\n");
    EXPECT_NE(lineA.find(" '--history' '" + setup + "'"), std::string::npos) << lineA;

    EXPECT_EQ(installer.Uninstall("bbb2"), std::nullopt);
    EXPECT_EQ(installer.Uninstall("zzz9"), std::nullopt) << "nothing to remove is no failure";
    EXPECT_EQ(scheduler.Crontab(), users + lineA + "\n");
    EXPECT_FALSE(std::filesystem::exists(scheduler.Setup().unitFolder));
}

TEST(ScheduleInstaller, SystemdUserTimersAreWrittenEnabledAndRemoved) {
    Scheduler scheduler;
    scheduler.Flag("manager");
    ScheduleInstaller installer(scheduler.Setup());
    ASSERT_EQ(installer.Kind(), SchedulerKind::SystemdUser);
    Schedule s = Make("sys1", "shop");
    ASSERT_EQ(installer.Install(s, "/home/u/p"), std::nullopt);
    std::string units = scheduler.Setup().unitFolder;
    std::vector<std::string> command =
        ScheduleCommand(s, "/opt/tide well/tidewell-cli", "/home/u/p", scheduler.Setup().historyFile);
    EXPECT_EQ(ReadFile(units + "/tidewell-backup-sys1.timer"), TimerUnitText(s));
    EXPECT_EQ(ReadFile(units + "/tidewell-backup-sys1.service"), ServiceUnitText(s, command));
    // The exact match also shows that the manager is queried only once across construction, Kind
    // and Install. The reload comes before enable so that systemd knows the new unit files, and
    // restart makes a timer that is already running take up a changed time.
    EXPECT_EQ(scheduler.Log(), "--user show-environment\n"
                               "--user daemon-reload\n"
                               "--user enable tidewell-backup-sys1.timer\n"
                               "--user restart tidewell-backup-sys1.timer\n");
    EXPECT_FALSE(std::filesystem::exists(scheduler.temp / "crontab.txt"));

    ASSERT_EQ(installer.Uninstall("sys1"), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(units + "/tidewell-backup-sys1.timer"));
    EXPECT_FALSE(std::filesystem::exists(units + "/tidewell-backup-sys1.service"));
    // Disabling with --now also stops the running timer, and the final reload lets systemd forget
    // the deleted units.
    EXPECT_TRUE(scheduler.Log().ends_with("--user disable --now tidewell-backup-sys1.timer\n"
                                          "--user daemon-reload\n"))
        << scheduler.Log();
}

TEST(ScheduleInstaller, FailuresAreToldWithTheSchedulersOwnWords) {
    Scheduler scheduler;
    scheduler.Flag("manager");
    scheduler.Flag("refuse");
    ScheduleInstaller refusing(scheduler.Setup());
    EXPECT_EQ(refusing.Install(Make("bad1", "shop"), "/p"),
              std::u16string(u"无法设置定时备份!\r\nFailed to connect to bus: No medium found"));
    Schedule invalid = Make("bad2", "");
    // The "refuse" flag is still set, yet the message is about the empty database name, so
    // validation takes precedence over the scheduler's error.
    EXPECT_EQ(refusing.Install(invalid, "/p"), std::u16string(u"请输入要备份的数据库名!"));

    ScheduleInstaller none(scheduler.Setup(false, false));
    EXPECT_EQ(none.Kind(), SchedulerKind::None);
    EXPECT_EQ(none.Install(Make("none1", "shop"), "/p"),
              std::u16string(u"本机没有可用的定时程序(systemd或cron), 无法设置定时备份!"));
}

TEST(ScheduleStore, KeepsSettingsAndPasswordPrivateAndApart) {
    TempFolder temp;
    ScheduleStore store(temp / "config/tidewell/schedules");
    EXPECT_TRUE(store.Load().empty());
    Schedule b = Make("bbb2", "crm");
    Schedule a = Make("aaa1", "it's \"备份\"");
    a.keep = 3;
    ASSERT_TRUE(store.Save(b, "s3cret 'x'"));
    ASSERT_TRUE(store.Save(a, ""));
    // The password file holds one line ended by a newline, so a password with a line break is
    // refused.
    EXPECT_FALSE(store.Save(Make("ccc3", "x"), "two\nlines"));
    EXPECT_FALSE(store.Save(Make("ddd4", ""), "p"));
    // The result is ordered aaa1, bbb2 although bbb2 was saved first, and neither refused save
    // left a schedule behind.
    EXPECT_EQ(store.Load(), (std::vector<Schedule>{a, b}));
    EXPECT_EQ(ReadFile(store.PasswordFile("bbb2")), "s3cret 'x'\n");
    EXPECT_EQ(ReadFile(store.SettingsFile("bbb2")).find("s3cret"), std::string::npos);
    for (const std::string& path : {store.PasswordFile("bbb2"), store.SettingsFile("bbb2"), store.Folder()}) {
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        // Only group and other bits are tested, so one check fits both the files and the folder,
        // which needs the owner's execute bit.
        EXPECT_EQ(info.st_mode & 0077, 0u) << path;
    }
    // A settings file copied under another name is not a schedule.
    std::filesystem::copy_file(store.SettingsFile("aaa1"), store.Folder() + "/eee5.conf");
    EXPECT_EQ(store.Load().size(), 2u);
    store.Remove("bbb2");
    // The stray eee5.conf is still in the folder and must go on being ignored.
    EXPECT_EQ(store.Load(), std::vector<Schedule>{a});
    EXPECT_FALSE(std::filesystem::exists(store.PasswordFile("bbb2")));
}

} // namespace
} // namespace tidewell

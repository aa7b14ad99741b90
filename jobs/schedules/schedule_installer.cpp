/*
 * Puts a backup schedule on the machine's scheduler, and takes it off again, by writing unit files
 * and running systemctl or crontab. Install checks the schedule, builds one command and passes it
 * to InstallUnits or ChangeCrontab as Kind decides, while Uninstall looks in both places. An empty
 * optional means success throughout, and a text is the failure to show. The methods share the
 * setup and the scheduler kind, which is found on first use and then kept.
 */
#include "schedule_installer.h"
#include "error_output.h"

#include "files.h"
#include "job_history.h"
#include "program_run.h"
#include "text.h"
#include "user_folders.h"

namespace tidewell {

namespace {

// Adds the first error line of the program's errors, or failing that of its output, below the
// fixed text. A program that did not run, or gave no such line, leaves the fixed text alone.
std::u16string Failure(std::u16string_view what, const std::optional<ProgramOutput>& ran) {
    std::u16string text(what);
    if (!ran)
        return text;
    std::string line = FirstErrorLine(ran->errors);
    if (line.empty())
        line = FirstErrorLine(ran->output);
    return line.empty() ? text : text + u"\r\n" + FromUtf8(line);
}

} // namespace

SchedulerSetup SchedulerSetup::FromMachine(std::string cliProgram) {
    SchedulerSetup setup;
    setup.systemctl = FindProgramOnPath("systemctl");
    setup.crontab = FindProgramOnPath("crontab");
    setup.cliProgram = std::move(cliProgram);
    setup.unitFolder = UserConfigFolder() + "/systemd/user";
    setup.historyFile = JobHistory::DefaultPath();
    return setup;
}

SchedulerKind ScheduleInstaller::Kind() {
    if (!kind_) {
        // Stored before the probe, so that a failed probe also counts as an answer and later calls
        // on this object do not run systemctl for it again.
        kind_ = SchedulerKind::None;
        if (!setup_.systemctl.empty()) {
            // The command succeeds only when the user's manager answers; an installed systemctl
            // alone does not decide for systemd.
            std::optional<ProgramOutput> ran = RunProgram({setup_.systemctl, "--user", "show-environment"});
            if (ran && ran->status == 0)
                kind_ = SchedulerKind::SystemdUser;
        }
        if (*kind_ == SchedulerKind::None && !setup_.crontab.empty())
            kind_ = SchedulerKind::Crontab;
    }
    return *kind_;
}

std::optional<std::u16string> ScheduleInstaller::Systemctl(std::vector<std::string> arguments) {
    // {"daemon-reload"} becomes the systemctl path, "--user", "daemon-reload".
    arguments.insert(arguments.begin(), {setup_.systemctl, "--user"});
    std::optional<ProgramOutput> ran = RunProgram(arguments);
    if (ran && ran->status == 0)
        return std::nullopt;
    return Failure(u"无法设置定时备份!", ran);
}

std::optional<std::u16string> ScheduleInstaller::InstallUnits(const Schedule& schedule,
                                                              const std::vector<std::string>& command) {
    std::string timer = setup_.unitFolder + "/" + TimerUnitName(schedule.id);
    std::string service = setup_.unitFolder + "/" + ServiceUnitName(schedule.id);
    // The timer is written last, so it is not put in place when writing the service it starts has
    // failed.
    if (!CreateFolderTree(setup_.unitFolder) ||
        !WriteFileAtomically(service, ServiceUnitText(schedule, command), 0600) ||
        !WriteFileAtomically(timer, TimerUnitText(schedule), 0600))
        return u"无法创建或读写文件\"" + FromUtf8(timer) + u"\", 操作取消!";
    // The manager works from the unit definitions it has loaded, so it must read the new files
    // before the timer is restarted.
    if (auto failed = Systemctl({"daemon-reload"}))
        return failed;
    if (auto failed = Systemctl({"enable", TimerUnitName(schedule.id)}))
        return failed;
    // A timer that ran before picks up its new time only when started again.
    return Systemctl({"restart", TimerUnitName(schedule.id)});
}

std::optional<std::u16string> ScheduleInstaller::ChangeCrontab(std::string_view id,
                                                               const std::optional<std::string>& line) {
    // crontab replaces the whole table, so the present one is read first and only the line for
    // this id is changed. Without a line, the one for the id is removed.
    std::optional<ProgramOutput> listed = RunProgram({setup_.crontab, "-l"});
    if (!listed)
        return line ? std::optional(Failure(u"无法设置定时备份!", listed)) : std::nullopt;
    std::string current;
    if (listed->status == 0)
        current = listed->output;
    else if (!line) // a crontab that cannot be read holds none of our lines to remove
        return std::nullopt;
    else if (listed->errors.find("no crontab for") == std::string::npos)
        return Failure(u"无法设置定时备份!", listed);
    // For a user without a crontab, current is still empty here and the new line starts the table.
    std::string changed = ReplaceCrontabLine(current, id, line);
    // An unchanged table counts as success and is not written again.
    if (changed == current)
        return std::nullopt;
    std::optional<ProgramOutput> stored = RunProgram({setup_.crontab, "-"}, changed);
    if (stored && stored->status == 0)
        return std::nullopt;
    return Failure(u"无法设置定时备份!", stored);
}

std::optional<std::u16string> ScheduleInstaller::Install(const Schedule& schedule,
                                                         std::string_view passwordFile) {
    if (std::optional<std::u16string> error = ScheduleError(schedule))
        return error;
    std::vector<std::string> command =
        ScheduleCommand(schedule, setup_.cliProgram, passwordFile, setup_.historyFile);
    switch (Kind()) {
    case SchedulerKind::SystemdUser:
        return InstallUnits(schedule, command);
    case SchedulerKind::Crontab:
        return ChangeCrontab(schedule.id, CrontabLine(schedule, command));
    case SchedulerKind::None:
        break;
    }
    return u"本机没有可用的定时程序(systemd或cron), 无法设置定时备份!";
}

std::optional<std::u16string> ScheduleInstaller::Uninstall(std::string_view id) {
    // The id becomes part of file names below, so it is checked before any path is built.
    if (!IsScheduleId(id))
        return u"定时备份的编号无效!";
    std::string timer = setup_.unitFolder + "/" + TimerUnitName(id);
    std::string service = setup_.unitFolder + "/" + ServiceUnitName(id);
    if (FileSize(timer) || FileSize(service)) {
        // The timer is stopped and disabled while its unit file still exists. If that fails, both
        // files stay and the call can be repeated.
        if (Kind() == SchedulerKind::SystemdUser) {
            if (auto failed = Systemctl({"disable", "--now", TimerUnitName(id)}))
                return failed;
        }
        for (const std::string& path : {timer, service})
            if (FileSize(path))
                DeleteFileForce(path);
        if (Kind() == SchedulerKind::SystemdUser)
            Systemctl({"daemon-reload"});
    }
    // Tried whatever Kind says, since the schedule may have been installed as a crontab line
    // before the user had a systemd manager.
    if (!setup_.crontab.empty())
        return ChangeCrontab(id, std::nullopt);
    return std::nullopt;
}

} // namespace tidewell

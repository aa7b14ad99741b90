#pragma once

#include "schedule.h"

#include <optional>
#include <string>
#include <string_view>

namespace tidewell {

// The programs and places that put a schedule on the machine's own scheduler.
struct SchedulerSetup {
    std::string systemctl;   // empty when there is none
    std::string crontab;     // empty when there is none
    std::string cliProgram;  // the tidewell-cli a run starts
    std::string unitFolder;  // the user's systemd units
    std::string historyFile; // where the runs' records go
    // systemctl and crontab from PATH, the units in $XDG_CONFIG_HOME/systemd/user, the user's history.
    static SchedulerSetup FromMachine(std::string cliProgram);
};

enum class SchedulerKind { SystemdUser, Crontab, None };

// Installs, replaces and removes schedules as systemd user timers, or as marked crontab lines where the user
// has no systemd user manager. Every failure comes back as the text the page shows.
class ScheduleInstaller {
public:
    explicit ScheduleInstaller(SchedulerSetup setup) : setup_(std::move(setup)) {}

    // Asks systemctl once whether the user's manager answers.
    SchedulerKind Kind();
    std::optional<std::u16string> Install(const Schedule& schedule, std::string_view passwordFile);
    // Removes both forms, whichever the schedule was installed as.
    std::optional<std::u16string> Uninstall(std::string_view id);

private:
    std::optional<std::u16string> InstallUnits(const Schedule& schedule,
                                               const std::vector<std::string>& command);
    std::optional<std::u16string> ChangeCrontab(std::string_view id, const std::optional<std::string>& line);
    std::optional<std::u16string> Systemctl(std::vector<std::string> arguments);

    SchedulerSetup setup_;
    std::optional<SchedulerKind> kind_;
};

} // namespace tidewell

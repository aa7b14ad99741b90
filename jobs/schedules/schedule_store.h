#pragma once

#include "schedule.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tidewell {

// The user's schedules, one settings file "<id>.conf" each, with the password beside it in "<id>.password"
// (both 0600, the folder 0700). Nothing else of the user's settings is kept here.
class ScheduleStore {
public:
    explicit ScheduleStore(std::string folder) : folder_(std::move(folder)) {}
    // $XDG_CONFIG_HOME/tidewell/schedules.
    static std::string DefaultFolder();

    const std::string& Folder() const { return folder_; }
    std::string SettingsFile(std::string_view id) const;
    std::string PasswordFile(std::string_view id) const;

    // Every schedule whose settings can be read, ordered by id.
    std::vector<Schedule> Load() const;
    // False when the schedule or the password cannot be kept, or a file cannot be written.
    bool Save(const Schedule& schedule, std::string_view password) const;
    void Remove(std::string_view id) const;
    // The password kept for the schedule; none when its file cannot be read.
    std::optional<std::string> Password(std::string_view id) const;

private:
    std::string folder_;
};

} // namespace tidewell

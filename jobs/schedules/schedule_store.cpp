/*
 * Keeps each schedule as a settings file and a password file, both named by its id, in one folder.
 * The object holds nothing but the folder's path, so each call works on what is on disk at that
 * moment. Load goes by the settings files alone, which is why Save writes them last and Remove
 * deletes them first.
 */
#include "schedule_store.h"

#include "files.h"
#include "user_folders.h"

#include <algorithm>

namespace tidewell {

std::string ScheduleStore::DefaultFolder() {
    return UserConfigFolder() + "/tidewell/schedules";
}

std::string ScheduleStore::SettingsFile(std::string_view id) const {
    return folder_ + "/" + std::string(id) + ".conf";
}

std::string ScheduleStore::PasswordFile(std::string_view id) const {
    return folder_ + "/" + std::string(id) + ".password";
}

std::vector<Schedule> ScheduleStore::Load() const {
    std::vector<Schedule> schedules;
    for (const std::string& name : RegularFilesIn(folder_)) {
        if (!name.ends_with(".conf"))
            continue;
        std::string text;
        if (!ReadWholeFile(folder_ + "/" + name, text))
            continue;
        std::optional<Schedule> schedule = ParseScheduleSettings(text);
        // A file renamed by hand is not the schedule its units were made for.
        if (schedule && name == schedule->id + ".conf")
            schedules.push_back(std::move(*schedule));
    }
    std::sort(schedules.begin(), schedules.end(),
              [](const Schedule& a, const Schedule& b) { return a.id < b.id; });
    return schedules;
}

bool ScheduleStore::Save(const Schedule& schedule, std::string_view password) const {
    if (ScheduleError(schedule) || !UsableSchedulePassword(password) || !CreateFolderTree(folder_))
        return false;
    // If the password cannot be written, the settings are not touched, so a new schedule does not
    // show up in Load without its password.
    return WriteFileAtomically(PasswordFile(schedule.id), std::string(password) + "\n", 0600) &&
           WriteFileAtomically(SettingsFile(schedule.id), ScheduleSettingsText(schedule), 0600);
}

std::optional<std::string> ScheduleStore::Password(std::string_view id) const {
    std::string text;
    if (!IsScheduleId(id) || !ReadWholeFile(PasswordFile(id), text))
        return std::nullopt;
    // Cuts off the line break that Save added: "abc\n" gives "abc". Text without a line break is
    // returned whole.
    if (size_t end = text.find('\n'); end != std::string::npos)
        text.resize(end);
    return text;
}

void ScheduleStore::Remove(std::string_view id) const {
    if (!IsScheduleId(id))
        return;
    for (const std::string& path : {SettingsFile(id), PasswordFile(id)})
        if (FileSize(path))
            DeleteFileForce(path);
}

} // namespace tidewell

#pragma once

#include "backup_job.h"

#include <string_view>

namespace tidewell {

// Starts one restore of a backup file into a named database, created with the sidecar's character set and
// collation when it does not exist; asks before writing into one that does.
class RestoreJob {
public:
    static JobStart Start(JobController& controller, std::u16string_view database,
                          std::u16string_view backupFile);
};

} // namespace tidewell

#pragma once

#include "database_connection.h"
#include "job_folder.h"
#include "job_progress.h"
#include "job_scripts.h"

#include <optional>
#include <string>
#include <string_view>

namespace tidewell {

// The files a dump (a backup, or a restore's safety copy) makes beside its final places.

// Why a file cannot be made where it is to go, for the user: its folder "不存在", "没有写入权限" or
// "磁盘已满"; empty when the folder tells nothing against it.
std::u16string WhyFileCannotBeMade(const std::string& path);

// Makes the dump's and the sidecar's files beside their final places: unnamed files in files.unnamedDump and
// files.unnamedSidecar with the names they get just before their rename, where the file system allows it,
// else named temporaries ("<path>.part-XXXXXX", mode 0600, or the mode and group of the file already there).
// Puts all of it into the values and the temporary names into the job's files. On failure the path that
// could not be made, with nothing left behind.
std::optional<std::string> PrepareDumpFiles(ScriptValues& values, JobFiles& files, const std::string& backup,
                                            const std::string& sidecar, std::string_view sidecarText);

// Where a dump's progress is read: the temporary dump against DumpEstimate, and how many tables (views
// included) the dump program will name. resultFile is what the completion names.
ProgressPlan DumpProgress(DatabaseConnection& connection, const std::string& database,
                          const ScriptValues& values, const std::string& resultFile);

} // namespace tidewell

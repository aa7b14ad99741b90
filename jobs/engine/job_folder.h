#pragma once

#include "job_controller.h"

#include <optional>
#include <string>
#include <string_view>

namespace tidewell {

// Every job keeps its script, option file, markers and error file in a folder of its own inside the work
// folder, so that nothing one job leaves is ever read as another's.

// A new private folder "job-XXXXXX/" in the work folder, with the stem's file names inside it ("Backup.sh",
// "Backup.cnf", "Backup.err", the two markers). None when the folder cannot be made.
std::optional<JobFiles> CreateJobFolder(const std::string& workFolder, std::string_view stem,
                                        std::string_view running, std::string_view finished);

// Notes the script's process id (the leader of the job's process group) and the temporaries beside the
// target in the job folder, for a later run that finds the folder left behind.
bool NoteJobProcess(const JobFiles& files, int scriptPid);

// Removes the option file first, then the temporaries, then the job folder with all it holds.
void RemoveJobFolder(const JobFiles& files);

// For each job folder that a killed run left in the work folder: ends the job's process group when it still
// runs (TERM, then KILL when it has not ended within a second), then removes the folder, the option file
// first, and the job's temporaries. Returns how many folders were found.
int EndLeftoverJobs(const std::string& workFolder);

} // namespace tidewell

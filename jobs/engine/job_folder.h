#pragma once

#include "descriptors.h"
#include "job_host.h"
#include "job_progress.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tidewell {

struct JobConnection;

// Every job keeps its script, markers, error file and whatever else it writes in a folder of its own inside
// the work folder, so that nothing one job leaves is ever read as another's, and removing the folder removes
// all of it.

// The work-folder files of one launched job, handed from the job to the controller.
struct JobFiles {
    std::string folder; // the job's own folder, ending with "/"; everything below lies inside it
    std::string script;
    std::string runningMarker;
    std::string finishedMarker;
    // The MySQL programs' option text (the password), handed to each program through a pipe of its own and
    // never written to a file; empty when there is no password.
    std::string optionText;
    // The SSH tunnel that the job's programs go through, if any: it closes when the job's files go.
    std::shared_ptr<const void> tunnel;
    std::string errorFile;
    std::string programPidFile; // the script notes the MySQL program's process id there
    // A backup: where a compressed dump's program leaves its exit status (the shell gives only the packer's).
    std::string dumpStatus;
    // A restore: the scan's result, and the ranges of a chosen part that are left out.
    std::string layoutFile;
    std::string leaveOutFile;
    ProgressPlan progress;
    // Files beside the backup that the script moves into place on success; removed when still there.
    std::vector<std::string> temporaries;
    // A dump's file and its sidecar while they have no name yet (see CreateUnnamedFile): handed to the
    // script, which links them into place when the dump succeeded. Not open where the file system has no
    // unnamed files; the temporaries are named files then.
    UniqueFd unnamedDump;
    UniqueFd unnamedSidecar;
    // What the history records of the job: the database and the backup file written or read.
    std::string database;
    std::string backupFile;
    // A restore over an existing database: the copy made of it first; empty when none was made.
    std::string safetyCopy;
};

// A new private folder "job-XXXXXX/" in the work folder, with the kind's file names inside it ("Backup.sh",
// "Backup.err", "Backup.pid", the two markers, and the files of that kind alone). None when the folder
// cannot be made.
std::optional<JobFiles> CreateJobFolder(const std::string& workFolder, JobKind kind);

// Keeps the option text (when there is a password) in the job's files, for the launcher to hand each script
// through a pipe, and writes the script and the running marker, both 0600, into the job's folder. False after
// reporting the file that failed, with the job folder and the temporaries removed again.
bool WriteWorkFiles(JobHost& host, JobFiles& files, const JobConnection& connection,
                    const std::string& script);

// Notes the script's process id (the leader of the job's process group) and the temporaries beside the
// target in the job folder, for a later run that finds the folder left behind.
bool NoteJobProcess(const JobFiles& files, int scriptPid);

// Removes the temporaries, then the job folder with all it holds.
void RemoveJobFolder(const JobFiles& files);

// For each job folder that a killed run left in the work folder: ends the job's process group when it still
// runs (TERM, then KILL when it has not ended within a second), then removes the folder and the job's
// temporaries. Returns how many folders were found.
int EndLeftoverJobs(const std::string& workFolder);

} // namespace tidewell

#pragma once

#include "job_controller.h"
#include "job_scripts.h"
#include "job_support.h"

#include "database_connection.h"

#include <optional>
#include <string>

namespace tidewell {

// What a restore does to its database, decided before it starts.
struct RestorePlan {
    enum class Target {
        Created,     // the job created the database; a failed restore drops it again
        Replaced,    // a safety copy first; emptied, restored, and put back from the copy on failure
        ReplacedRisk // emptied and restored without a safety copy (the user accepted the risk)
    };
    Target target = Target::Created;
    JobConnection login;
    std::string database;
    std::string backupFile;
    std::string client;
    std::string sandbox;
    std::string dumpProgram; // Replaced: makes the safety copy
    // Created: the backup's character set and collation; Replaced, ReplacedRisk: the database's own, kept
    // when it is made again.
    CharacterSetNames names;
    std::string safetyFolder; // Replaced: the safety copies' folder, with a final "/"
    std::string safetyCopy;   // Replaced: this restore's copy
    // The program that feeds parallel clients and reads compressed backups; empty: one client reads the
    // file as it is.
    std::string feeder;
    int jobs = 1;
    std::string scratchFolder; // where the feeder uncompresses a compressed backup
};

// The steps of one restore: the safety copy, emptying the database, the restore, and putting the database
// back (or dropping the one the job created) when the restore failed or was cancelled.
class RestoreSteps : public JobSteps {
public:
    explicit RestoreSteps(RestorePlan plan);

    // The first script to run, the safety copy's dump or the restore, with where its progress is read. None,
    // after telling the host, when a file it needs cannot be made. connection has the database selected when
    // it exists.
    std::optional<std::string> FirstScript(JobHost& host, JobFiles& files, DatabaseConnection& connection);
    // The last step before the first script runs, once every file is in place: creates the new database, or
    // empties the one to be replaced without a copy. False after telling the host.
    bool BeforeLaunch(JobHost& host);

    std::variant<Next, End> StepEnded(JobOutcome outcome, std::string_view errorOutput,
                                      JobFiles& files) override;

private:
    enum class Stage { SafetyCopy, Restore, PutBack };

    std::string ClientScript(const JobFiles& files, const std::string& input) const;
    Next NextScript(const JobFiles& files, const std::string& input, bool cancellable) const;
    // Drops the database and creates it again, empty, with its former defaults. When that failed: the
    // server's reason, and whether the database was dropped all the same.
    struct EmptyFailure {
        std::string reason;
        bool dropped = false;
    };
    std::optional<EmptyFailure> EmptyDatabase() const;
    std::optional<std::string> DropDatabase() const;
    std::optional<std::string> CreateDatabase() const;
    std::variant<Next, End> RestoreEnded(JobOutcome outcome, std::string_view errorOutput, JobFiles& files);
    std::u16string SafetyCopyNote(bool putBack) const;

    RestorePlan plan_;
    Stage stage_ = Stage::Restore;
    // How the restore of the backup itself ended, reported once the database is back.
    JobOutcome restoreOutcome_ = JobOutcome::Failed;
    std::string restoreErrors_;
};

} // namespace tidewell

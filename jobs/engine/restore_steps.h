#pragma once

#include "backup_file.h"
#include "job_connection.h"
#include "job_controller.h"
#include "job_scripts.h"

#include "database_connection.h"
#include "dump_layout.h"
#include "restore_feed.h"
#include "restore_selection.h"

#include <optional>
#include <string>
#include <string_view>

namespace tidewell {

// What a restore into a chosen database makes of the databases a backup file names. A file that names one
// database of its own, only at its head, is restored into the chosen one with those statements left out
// (after a question when the names differ); a file that uses any other database, or several, is refused, so
// that nothing outside the chosen database is ever created, changed or dropped.
struct DatabaseUse {
    enum class Kind { None, Own, Refused };
    Kind kind = Kind::None;
    std::string own;        // Own: the database the file names
    std::u16string refusal; // Refused: why, for the user
    friend bool operator==(const DatabaseUse&, const DatabaseUse&) = default;
};
DatabaseUse JudgeDatabases(const DumpLayout& layout, std::string_view target);
// The question before a file of another database is restored into the chosen one.
std::u16string OtherDatabaseQuestion(std::string_view own, std::string_view target);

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
    // The program that scans the file, reads compressed backups and feeds the clients.
    std::string feeder;
    int jobs = 1;
    // What the file's head said of the databases it names, which the user has agreed to; the scan of the
    // whole file must say the same.
    DatabaseUse databases;
    // Not whole: only the chosen tables and views are restored, and a database that exists is not emptied:
    // the dump's own DROP TABLE IF EXISTS replaces each chosen one, the safety copy holds only the chosen
    // ones it had, and only they are put back on failure. Every other table stays as it was.
    RestoreSelection selection{};
    // The backup holds rows only (its sidecar says so), for tables the database has already: a database that
    // exists is not emptied; the rows of the file's tables are replaced, and the safety copy of the whole
    // database puts it back on failure.
    bool dataOnly = false;
};

// The steps of one restore: the scan of the whole file (nothing on the server is touched before it has found
// the file sound), the safety copy, creating or emptying the database, the restore, and putting the
// database back (or dropping the one the job created) when the restore failed or was cancelled.
class RestoreSteps : public JobSteps {
public:
    explicit RestoreSteps(RestorePlan plan);

    // The first script to run, the scan, with where its progress is read; a replaced database's safety copy
    // is prepared here, to be made once the scan has ended well. None, after telling the host, when a file
    // it needs cannot be made. connection has the database selected when it exists.
    std::optional<std::string> FirstScript(JobHost& host, JobFiles& files, DatabaseConnection& connection);

    std::variant<Next, End> StepEnded(JobOutcome outcome, std::string_view errorOutput,
                                      JobFiles& files) override;

private:
    enum class Stage { Scan, SafetyCopy, Restore, PutBack };

    bool Partial() const { return !plan_.selection.Whole(); }
    // The chosen part applied to the scanned file: the ranges to leave out written for the feeder and, into
    // a database that exists, the safety copy of the chosen objects it has prepared. A message when the
    // part cannot be restored.
    std::optional<std::u16string> ChoosePart(const StoredScan& scan, JobFiles& files);
    std::optional<std::u16string> PrepareSafetyCopy(JobFiles& files, DatabaseConnection& connection,
                                                    const std::vector<std::string>& ignored);
    // Drops the chosen tables and views, before the safety copy of those it had is put back.
    std::optional<std::string> DropChosen() const;
    std::variant<Next, End> ScanEnded(JobOutcome outcome, std::string_view errorOutput, JobFiles& files);
    std::u16string Untouched() const;
    std::string ClientScript(const JobFiles& files, const std::string& input) const;
    Next NextScript(const JobFiles& files, const std::string& input, bool cancellable) const;
    // Drops the database and creates it again, empty, with its former defaults. When that failed: the
    // server's reason, and whether the database was dropped all the same.
    struct EmptyFailure {
        std::string reason;
        bool dropped = false;
    };
    std::optional<EmptyFailure> EmptyDatabase() const;
    // A data-only backup: the tables its rows go into, each of which the database must have; a message for
    // the user when it does not, or when the file does not say which tables its rows are for.
    std::optional<std::u16string> FindDataTables(const StoredScan& scan);
    // Empties those tables (and drops their triggers when the file brings its own), in place of emptying the
    // whole database: the server's reason when that failed.
    std::optional<std::string> EmptyDataTables() const;
    std::optional<std::string> DropDatabase() const;
    std::optional<std::string> CreateDatabase() const;
    std::variant<Next, End> RestoreEnded(JobOutcome outcome, std::string_view errorOutput, JobFiles& files);
    std::u16string SafetyCopyNote(bool putBack) const;

    RestorePlan plan_;
    Stage stage_ = Stage::Scan;
    // Replaced: the safety copy's script and progress, run after the scan.
    std::string safetyScript_;
    ProgressPlan safetyProgress_;
    // How the restore of the backup itself ended, reported once the database is back.
    JobOutcome restoreOutcome_ = JobOutcome::Failed;
    std::string restoreErrors_;
    // A part: what was chosen, and whether the database had any of it (else there is no copy to put back).
    std::optional<ChosenObjects> chosen_;
    bool copyNeeded_ = true;
    // A data-only backup: the tables of its rows, and whether it recreates their triggers.
    std::vector<std::string> dataTables_;
    bool dataTriggers_ = false;
};

} // namespace tidewell

#pragma once

#include "backup_job.h"

#include "piped_process.h"
#include "program_run.h"
#include "restore_selection.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace tidewell {

// As many clients as the server restores well at the same time, and never more than the processors.
inline int DefaultRestoreJobs() {
    return std::min(4, ProcessorCount());
}

// How a restore treats what it cannot be sure of.
struct RestoreOptions {
    // A backup file without the dump's completion line at its end: cut off or damaged, or a plain dump made
    // without comments.
    enum class Unfinished { Ask, Refuse, Restore };
    Unfinished unfinished = Unfinished::Ask;
    // Replacing a database dumps it first, so that a failed restore can put it back. Off only for users who
    // accept the risk on very large databases.
    bool safetyCopy = true;
    // Clients that restore at the same time, where the file's layout allows it; 1 feeds the file to one
    // client as it is.
    int jobs = DefaultRestoreJobs();
    // A file that names a database of its own, other than the chosen one, is restored into the chosen one
    // after a question (Ask), or without one (Accept: a scratch database of the restore test).
    enum class OtherDatabase { Ask, Accept };
    OtherDatabase otherDatabase = OtherDatabase::Ask;
    // The tables and views to restore; the whole file by default.
    RestoreSelection selection{};
    // The program that scans the file, reads compressed backups and feeds the clients; every restore needs
    // it.
    std::string feeder = ProgramLayout::OfThisProgram().InternalProgram("tidewell-feed");
};

// Starts one restore of a backup file into a named database, created with the sidecar's character set and
// collation when it does not exist, and dropped again when the restore fails. One that exists is replaced
// after a question: a safety copy first, then emptied and restored, and put back from the copy when the
// restore fails or is cancelled. The file is checked, scanned whole and the client made to refuse shell and
// file commands before the server is touched; a file that would write into any other database is refused.
// A data-only backup goes only into a database that has its tables, which is not emptied: their rows are
// replaced, with the safety copy of the whole database to put it back.
class RestoreJob {
public:
    static JobStart Start(JobController& controller, std::u16string_view database,
                          std::u16string_view backupFile, const RestoreOptions& options = {});
};

} // namespace tidewell

#pragma once

#include <string>
#include <vector>

namespace tidewell {

struct ParallelDumpOptions {
    int jobs = 4;
    // Where the one dump goes: a file that exists (the backup's temporary file), or "-" for standard output.
    std::string output;
    // Where each program's output waits until its sections are appended (beside the backup); on the output's
    // file system the appending copies within it, elsewhere it reads and writes.
    std::string spoolFolder;
    // The one-program dump command: the program, its options (a login's --defaults-extra-file first), "--"
    // and the database.
    std::vector<std::string> dump;
    // How long every program may take to open its snapshot while commits are blocked.
    int snapshotSeconds = 30;
    // Above 0: the dump is written packed as the backup's compressor packs it, at this zstd level, on as
    // many threads as there are programs.
    int packLevel = 0;
};

// One consistent dump by several dump programs into one plain dump: a control connection blocks commits
// (BACKUP STAGE BLOCK_COMMIT, else the global read lock), the programs open their single-transaction
// snapshots on their shares (see PlanShares), the block is lifted once each has said so, and each share's
// sections are appended to the output as they complete: the first share's prologue first, its tail last.
// Runs the one-program command as it is when the database has nothing to share. A TERM, INT or HUP ends
// every program. Returns the exit status: 0, the first failing program's status, 1 for a failure of its
// own (told on standard error, with the programs' lines), 143 when cancelled.
int RunParallelDump(const ParallelDumpOptions& options);

} // namespace tidewell

#pragma once

#include "dump_layout.h"
#include "job_progress.h"

#include <chrono>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tidewell {

// The table that a dump program's --verbose line names ("-- Retrieving table structure for table t..."), or
// empty.
std::string VerboseTableName(std::string_view line);

// Reads a running job's progress from what it leaves behind: the temporary dump's size and the dump
// program's --verbose lines (backup), the feeder's read position in the backup file and the file's tables
// as the restore's scan found them (restore).
class ProgressProbe {
public:
    ProgressProbe(ProgressPlan plan, std::string errorFile, std::string programPidFile);
    ProgressProbe(const ProgressProbe&) = delete;
    ProgressProbe& operator=(const ProgressProbe&) = delete;
    ~ProgressProbe();

    ProgressSample Sample(std::chrono::milliseconds elapsed);
    // The tables a finished job went through: those the dump program named, or the tables (not views or
    // sequences) of the restored file; -1 for a file whose layout the scan did not recognise.
    int TablesSeen() const { return plan_.backup ? tableIndex_ : recognised_ ? plan_.tableCount : -1; }

private:
    void ReadVerboseLines();
    void LocateSection(std::uint64_t position);

    ProgressPlan plan_;
    std::string errorFile_;
    std::string programPidFile_;
    int programPid_ = -1;
    std::uint64_t errorOffset_ = 0;
    std::string partialLine_;
    std::uint64_t done_ = 0; // the most seen: the dump is moved away and the client ends at the very end
    std::string table_;
    int tableIndex_ = 0;
    // Several programs of a parallel backup each name the tables they cut by one key: counted once.
    std::set<std::string> namedTables_;
    // Restore: the file's tables, and the size of the dump they lie in (the file's own, or uncompressed).
    bool recognised_ = false;
    std::vector<DumpSection> tables_;
    std::uint64_t dumpSize_ = 0;
};

} // namespace tidewell

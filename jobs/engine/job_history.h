#pragma once

#include "job_host.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tidewell {

// One job as the history keeps it. Never holds a password: the error line comes from the program's error
// output, which never sees one.
struct JobRecord {
    std::string start;    // local time, "2026-12-24T08:20:53+01:00"
    std::string kind;     // "backup" or "restore"
    std::string origin;   // "window", "cli" or "schedule"
    std::string schedule; // the schedule's id when a schedule ran it
    std::string server;   // "host:port"
    std::string user;
    std::string database;
    std::string file;
    std::int64_t size = -1; // bytes of the backup written or read; -1 when there is none
    std::int64_t durationMs = 0;
    JobOutcome outcome = JobOutcome::Failed;
    std::string error; // the first line of the error output of a job that failed

    bool operator==(const JobRecord&) const = default;
};

std::string_view JobKindName(JobKind kind);
std::string_view OutcomeName(JobOutcome outcome);
// "2026-12-24T08:20:53+01:00" of a moment.
std::string LocalTimeText(std::int64_t unixSeconds);

// Text for a terminal, every character that it could take as a command shown instead: C0 controls and DEL as
// "\x1b", C1 controls as "\u009b", a byte that is no UTF-8 as "\xff", and so a backslash as "\\".
std::string TerminalText(std::string_view text);

// A record as one line of JSON (an object of strings and numbers) ending in "\n", and back; a line that is
// not a whole record (torn by a crash, or not ours) gives none.
std::string HistoryLine(const JobRecord& record);
std::optional<JobRecord> ParseHistoryLine(std::string_view line);

// The history file: one line per job, appended under a lock by every program that runs jobs.
class JobHistory {
public:
    explicit JobHistory(std::string path) : path_(std::move(path)) {}
    // $XDG_STATE_HOME/tidewell/history.
    static std::string DefaultPath();

    const std::string& Path() const { return path_; }
    // Creates the folder (0700) and the file (0600) when missing. False when the record could not be written.
    bool Append(const JobRecord& record) const;
    // Every whole record, oldest first; only the newest `last` when given.
    std::vector<JobRecord> Read(std::optional<size_t> last = std::nullopt) const;

private:
    std::string path_;
};

} // namespace tidewell

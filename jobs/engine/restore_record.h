#pragma once

#include "held_file.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tidewell {

// What a restore leaves in the state folder from before it changes the server until it ends: enough for a
// later start, should the program be killed halfway, to say what happened and how to put the database back.
// Never holds a password.
struct RestoreRecord {
    std::string database;
    std::string backupFile;
    std::string safetyCopy; // empty: none is made (a new database, or one replaced without a copy)
    bool created = false;   // the restore creates the database
    std::int64_t startSeconds = 0;
    std::string host;
    int port = 0;
    std::string user;
    std::string dumpProgram;
    // Where the job's own record would have gone, and who ran it.
    std::string history;
    std::string origin;
    std::string schedule;

    bool operator==(const RestoreRecord&) const = default;
};

std::string RestoreRecordText(const RestoreRecord& record);
std::optional<RestoreRecord> ParseRestoreRecord(std::string_view text);

// "$XDG_STATE_HOME/tidewell/running-restores".
std::string RunningRestoresFolder();

// The record of a restore that runs now, published in the folder (created 0700) and held until the object
// goes. None when it cannot be written.
std::optional<HeldFile> PublishRestoreRecord(const RestoreRecord& record,
                                             const std::string& folder = RunningRestoresFolder());

// What a killed restore left of its database.
enum class InterruptedState {
    PutBack,   // it may be half restored; its safety copy puts it back as it was
    Untouched, // the restore was killed while it made the safety copy: the database is as it was
    NoCopy,    // it may be half restored, and no copy was made
    Created,   // the restore had created it: it may be half restored, and was new
};
InterruptedState StateOf(const RestoreRecord& record);

// The records of restores whose program has gone, taken from the folder: each is written into its history
// as "interrupted" (naming the safety copy) and removed. A restore that still runs, in this process or
// another, is not one of them. Oldest first.
std::vector<RestoreRecord> TakeInterruptedRestores(const std::string& folder = RunningRestoresFolder());

// The command that puts the database back from its safety copy, every word quoted for a POSIX shell (with
// $'...' where a word holds control characters, which no terminal should be sent raw).
std::string PutBackCommand(const RestoreRecord& record);
// What the command line tells of it on standard error, ending with a line break.
std::string InterruptedConsoleText(const RestoreRecord& record);
// What the window tells of it; for PutBack a question whether to put the copy back now.
std::u16string InterruptedMessage(const RestoreRecord& record);

} // namespace tidewell

#pragma once

#include "script_values.h"

#include <string>

namespace tidewell {

// The POSIX scripts, run by /bin/sh. Each opens with one block that assigns every value the script needs to
// a shell variable, single-quoted, one per line; the rest is fixed text that only ever uses "$name", so no
// value can change a command. Options end with "--" before the database name. Whatever the script creates is
// for the user alone (umask 077). The MySQL program runs in the background and the script waits for it, so
// that a TERM, INT or HUP is handled at once: the trap ends the program, removes the temporaries and reports
// status 143 (kCancelledStatus). The password never lies in a file: the program reads it from the pipe that
// the launcher hands the script. The script writes the status into the running marker and then renames it to
// the finished marker, always as its last step.
inline constexpr int kCancelledStatus = 143;
std::string PosixBackupScript(const ScriptValues& values);
std::string PosixRestoreScript(const ScriptValues& values);
// The scan before a restore: the feeder reads the backup once and writes what it found to the layout file;
// no server is reached.
std::string PosixScanScript(const ScriptValues& values);

} // namespace tidewell

#pragma once

#include <string>
#include <string_view>

namespace tidewell {

// The values a job script is made of, narrow text as it goes on the command line.
struct ScriptValues {
    std::string program; // the dump program (backup) or the command-line client (restore)
    // Where the program reads its option text (the password): in the POSIX scripts the pipe handed to the
    // script at kOptionTextFd ("/dev/fd/3"), in the Windows form a file. Empty when there is none.
    std::string optionFile;
    std::string host; // empty: left out
    std::string port;
    std::string user; // empty: left out
    // A local socket that leads to the server (an SSH tunnel's) in place of the host and port; empty: none.
    std::string socket;
    std::string database;
    std::string backupFile;       // a backup's final file, a restore's input
    std::string temporaryBackup;  // backup: where the dump goes until it has succeeded
    std::string sidecar;          // backup: the final sidecar
    std::string temporarySidecar; // backup: the sidecar until the dump has succeeded
    // backup: where the script finds the dump's and the sidecar's files while they have no name (the POSIX
    // scripts link them to the temporary names once the dump has succeeded); -1: the temporaries are named
    // files from the start.
    int temporaryBackupFd = -1;
    int temporarySidecarFd = -1;
    std::string growingDump;        // backup: where the launcher reads the size of the dump while it grows
    std::string sandbox;            // restore: the client option that refuses shell and file commands
    bool singleTransaction = false; // backup: one consistent snapshot instead of locking the tables
    // backup: the dump program's options for what it dumps, words apart by spaces
    std::string dumpContents = "--routines --events";
    std::string packer;     // backup: the compressing program when the backup is compressed, else empty
    std::string dumpStatus; // backup, compressed: where the dump program's exit status is kept
    std::string dumpFeeder; // backup: the program that runs several dump programs on one snapshot
    int dumpJobs = 1;       // backup through the dump feeder: dump programs at the same time
    int dumpPackLevel = 0;  // backup through the dump feeder: above 0 it packs the dump itself, at this level
    std::string spoolFolder;    // backup through the dump feeder: where the programs' shares wait
    std::string feeder;         // restore: the program that scans the file and feeds the clients
    int jobs = 1;               // restore through the feeder: clients at the same time
    bool compressed = false;    // restore through the feeder: the backup is compressed
    std::string layoutFile;     // restore through the feeder: the scan's result; empty: none
    std::string leaveOutFile;   // restore through the feeder: the ranges of a part not chosen; empty: none
    std::string errorFile;      // the program's error output
    std::string programPidFile; // where the script notes the MySQL program's process id
    std::string runningMarker;
    std::string finishedMarker;
};

// The numbers under which the launcher hands a backup script its unnamed dump and sidecar.
inline constexpr int kUnnamedDumpFd = 4;
inline constexpr int kUnnamedSidecarFd = 5;

// Both dialects give the MySQL programs room for long rows.
inline constexpr std::string_view kPacketOptions =
    "--max_allowed_packet=10485760 --net_buffer_length=1048576";

// Writers wait for the whole dump under --lock-tables; a single transaction's snapshot blocks nobody, but
// only transactional tables keep still in it.
constexpr std::string_view DumpConsistencyOption(bool singleTransaction) {
    return singleTransaction ? "--single-transaction" : "--lock-tables";
}

} // namespace tidewell

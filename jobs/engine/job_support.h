#pragma once

#include "backup_file.h"
#include "backup_job.h"
#include "database_connection.h"
#include "job_controller.h"
#include "job_scripts.h"
#include "remote_settings.h"
#include "ssh_tunnel.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tidewell {

// What both jobs share: the connection values as narrow text and the work-folder files of one job kind.
struct JobConnection {
    std::string host;
    std::string user;
    std::string password;
    int port = 0;
    RemoteSettings remote{};
    // How the job's MySQL programs spell the TLS settings, found by asking them (see OpenJobRoute).
    TlsDialect dialect = TlsDialect::MariaDb;
    // The SSH tunnel the job's connections go through, once it is open: it stays open while a copy of the
    // login lives (the job's steps and files keep one).
    std::shared_ptr<const SshTunnel> tunnel{};
    ConnectionRoute Route() const;
};
JobConnection NarrowConnection(const ConnectionSettings& settings);

// True when no value holds a NUL, which no command line can carry; otherwise tells the user so.
bool UsableNames(JobHost& host, std::string_view database, std::string_view file,
                 const JobConnection& connection);

// The database's default character set and collation; "utf8" and "utf8_bin" when the look-up finds nothing.
CharacterSetNames DatabaseCharacterSet(DatabaseConnection& connection, const std::string& database);

// "无法与MySQL建立连接...." with the server's place and the client library's reason; shown when a job cannot
// reach the server.
void ShowConnectFailure(JobHost& host, const JobConnection& login, std::string_view reason);

// The option that keeps the command-line client from running the shell and file commands a backup file may
// hold: MariaDB's "--sandbox", else MySQL's "--commands=OFF" (from 8.4). Asked of the client itself, which
// fails to connect to a socket that does not exist in the work folder once it has accepted its options; the
// client gets the controller's helper time limit for each question, and a termination signal waiting for
// this process ends the question at once. When no option comes, the host has been told why (the client knows
// neither, did not answer in time, or the job was cancelled) and refusal says how the start ends.
struct SandboxCheck {
    std::optional<std::string> option;
    JobStart refusal = JobStart::Refused;
};
SandboxCheck CheckClientSandbox(JobController& controller, const std::string& client);

// A connection to the login's server, through its tunnel and with its TLS settings.
DatabaseConnection ConnectTo(const JobConnection& login);

// What the MySQL programs read from their option pipe: the password and the TLS settings in the programs'
// dialect. Empty when there is nothing to say.
std::string ProgramOptionText(const JobConnection& login);

// The values every job script has: the program, the login (the option text's pipe only when there is
// option text), the database and the job's own files; through a tunnel, its socket in place of the host and
// port.
ScriptValues JobScriptValues(const JobConnection& login, const JobFiles& files, std::string program,
                             std::string database);

// Why a file cannot be made where it is to go, for the user: its folder "不存在", "没有写入权限" or
// "磁盘已满"; empty when the folder tells nothing against it.
std::u16string WhyFileCannotBeMade(const std::string& path);

// A new file beside the one it is to replace ("<path>.part-XXXXXX"), mode 0600, or the mode and group of the
// file already there. None when it cannot be made.
std::optional<std::string> PrivateFileReplacing(const std::string& path, std::string_view contents);

// Makes the dump's and the sidecar's files beside their final places: unnamed files in files.unnamedDump and
// files.unnamedSidecar with the names they get just before their rename, where the file system allows it,
// else named temporaries (see PrivateFileReplacing). Puts all of it into the values and the temporary names
// into the job's files. On failure the path that could not be made, with nothing left behind.
std::optional<std::string> PrepareDumpFiles(ScriptValues& values, JobFiles& files, const std::string& backup,
                                            const std::string& sidecar, std::string_view sidecarText);

// True when every base table of the database keeps still inside one transaction's snapshot, so that a dump
// can run as one consistent read that blocks no writer. Any doubt (the look-up failing) says no.
bool AllTablesTransactional(DatabaseConnection& connection, const std::string& database);

// What a dump's text is expected to come to: the size of the plain backup it replaces, which was made the
// same way and is the best guess there is; else (and for a compressed dump, counted before it is packed) the
// server's figure for the data. 0: no guess.
std::uint64_t DumpEstimate(std::optional<std::uint64_t> earlierBackup, std::uint64_t dataBytes,
                           bool compressed);

// Where a dump's progress is read: the temporary dump against DumpEstimate, and how many tables (views
// included) the dump program will name. resultFile is what the completion names.
ProgressPlan DumpProgress(DatabaseConnection& connection, const std::string& database,
                          const ScriptValues& values, const std::string& resultFile);
// Where a restore's progress is read: the feeder's position in the file it reads, and the tables of the
// file as its scan found them (layoutFile; empty: none, as before the scan or for a safety copy).
ProgressPlan RestoreProgress(const std::string& input, const std::string& layoutFile);

// Keeps the option text (when there is a password) in the job's files, for the launcher to hand each script
// through a pipe, and writes the script and the running marker, both 0600, into the job's folder. False after
// reporting the file that failed, with the job folder and the temporaries removed again.
bool WriteWorkFiles(JobHost& host, JobFiles& files, const JobConnection& connection,
                    const std::string& script);

} // namespace tidewell

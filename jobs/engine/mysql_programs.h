#pragma once

#include "backup_job.h"

#include <optional>
#include <string>
#include <string_view>

namespace tidewell {

struct JobConnection;
struct JobFiles;
struct ScriptValues;

// The MySQL programs a job runs.

// The accepted dump programs are "mysqldump" and "mariadb-dump", named with their folder.
bool IsDumpProgramPath(std::string_view path);
// The command-line client beside the dump program: "mysql" beside "mysqldump", "mariadb" beside
// "mariadb-dump".
std::string ClientProgramPath(std::string_view dumpProgram);

// What the MySQL programs read from their option pipe: the password and the TLS settings in the programs'
// dialect. Empty when there is nothing to say.
std::string ProgramOptionText(const JobConnection& login);

// The values every job script has: the program, the login (the option text's pipe only when there is
// option text), the database and the job's own files; through a tunnel, its socket in place of the host and
// port.
ScriptValues JobScriptValues(const JobConnection& login, const JobFiles& files, std::string program,
                             std::string database);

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

} // namespace tidewell

#pragma once

#include <string>
#include <string_view>

namespace tidewell {

// The MySQL programs a job runs.

// The accepted dump programs are "mysqldump" and "mariadb-dump", named with their folder.
bool IsDumpProgramPath(std::string_view path);
// The command-line client beside the dump program: "mysql" beside "mysqldump", "mariadb" beside
// "mariadb-dump".
std::string ClientProgramPath(std::string_view dumpProgram);

} // namespace tidewell

#pragma once

#include "job_controller.h"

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
};
JobConnection NarrowConnection(const ConnectionSettings& settings);

// True when no value holds a NUL, which no command line can carry; otherwise tells the user so.
bool UsableNames(JobHost& host, std::string_view database, std::string_view file,
                 const JobConnection& connection);

// "无法与MySQL建立连接...." with the client library's reason; shown when a job cannot reach the server.
void ShowConnectFailure(JobHost& host, std::string_view reason);

// The option that keeps the command-line client from running the shell and file commands a backup file may
// hold: MariaDB's "--sandbox", else MySQL's "--commands=OFF" (from 8.4). Asked of the client itself, which
// fails to connect to a socket that does not exist in the work folder once it has accepted its options.
// None when it knows neither.
std::optional<std::string> ClientSandboxOption(const std::string& client, const std::string& workFolder);

// The script, markers, option file and error file of "Backup" or "Restore" in the work folder; a finished
// marker or error file left from before is removed.
JobFiles PrepareWorkFiles(const std::string& workFolder, std::string_view stem, std::string_view running,
                          std::string_view finished);

// Writes the option file (when there is a password), the script and the running marker, all 0600. False after
// reporting the file that failed, with every file of this start removed again.
bool WriteWorkFiles(JobHost& host, JobFiles& files, const JobConnection& connection,
                    const std::string& script);

} // namespace tidewell

#pragma once

#include "job_controller.h"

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

// Writes the option file (when there is a password), the script and the running marker, all 0600, into the
// job's folder. False after reporting the file that failed, with the job folder and the temporaries removed
// again.
bool WriteWorkFiles(JobHost& host, JobFiles& files, const JobConnection& connection,
                    const std::string& script);

} // namespace tidewell

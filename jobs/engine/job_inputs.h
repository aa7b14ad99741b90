#pragma once

#include "job_host.h"

#include <string>
#include <string_view>

namespace tidewell {

// What is wrong with a backup's or a restore's two inputs before anything runs, as the message the user
// sees; empty when they may go to the job. database is the database backed up or restored into, file the
// backup written or read (UTF-8, as typed; a restore's file must exist). The checks run in the order the
// pages show their boxes, so the first box left wrong is the one named.
std::u16string JobInputError(JobKind kind, std::string_view database, std::string_view file);
// The file's part of those checks alone, for what reads a backup before its job is set up.
std::u16string JobFileError(JobKind kind, std::string_view file);

} // namespace tidewell

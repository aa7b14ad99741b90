#pragma once

#include "cli_arguments.h"
#include "connection_settings.h"

#include <optional>
#include <string>

namespace tidewell {

// The connection page's input as the command line gives it: the option file (--defaults-file, else
// ~/.my.cnf when there is one), then the saved connection of --connection, then the options themselves, the
// password from --password-file or TIDEWELL_PASSWORD over the others'. The dump program is looked for when
// none is named. None, with the reason, for what does not read.
std::optional<ConnectionInput> ReadCliConnection(const Arguments& args, ConnectionSettings& settings,
                                                 std::string& error);

} // namespace tidewell

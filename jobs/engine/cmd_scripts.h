#pragma once

#include "script_values.h"

#include <optional>
#include <string>

namespace tidewell {

// The Windows command interpreter's form of the job scripts: CR LF lines, the fixed echo lines in code page
// 936, every value in double quotes with "%" doubled. None when the database name, the host or the user holds
// a double quote, a CR or a LF, which that form cannot carry.
std::optional<std::string> CmdBackupScript(const ScriptValues& values);
std::optional<std::string> CmdRestoreScript(const ScriptValues& values);

} // namespace tidewell

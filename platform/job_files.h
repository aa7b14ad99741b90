#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tidewell {

// Files that the backup and restore jobs leave beside a target or in a folder of their own.

// Creates a new file "<stem><six random characters>" that did not exist before, writes contents into it and
// returns its path. mode is filtered by the umask, as a shell redirection would be. None on any failure, and
// then nothing is left behind.
std::optional<std::string> CreateUniqueFile(std::string_view stem, std::string_view contents, unsigned mode);

// Creates a new folder "<parent>/<prefix><six random characters>" with mode 0700 and returns its path with a
// final "/". None on failure.
std::optional<std::string> CreatePrivateFolder(std::string_view parent, std::string_view prefix);

} // namespace tidewell

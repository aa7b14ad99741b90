#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace tidewell {

// The dumps of databases taken just before a restore replaced them, so that a failed restore can put the
// old database back and a user can still reach it afterwards. They live in the user's state folder, not in
// the work folder, which goes at exit.

// "<state folder>/tidewell/before-restore/", created for the user alone (0700); none when it cannot be.
std::optional<std::string> PrepareSafetyCopyFolder();

// "<database>-<YYYYMMDD-HHMMSS-mmm, local time>.mysql". Characters that a file name cannot carry or that
// would blur where the name ends ('/', '-', '%', control characters and other ASCII punctuation) appear as
// %XX, so the copies of one database are told apart from those of another.
std::string SafetyCopyName(std::string_view database, std::chrono::system_clock::time_point when);

// Removes the older copies of the database (with their sidecars) until the newest keep remain. The copy that
// is spared (the file being restored, when a user restores one of the copies) stays whatever its age. A copy
// whose stamp is no real time or lies more than a minute ahead is neither counted nor removed.
void KeepNewestSafetyCopies(const std::string& folder, std::string_view database, std::size_t keep,
                            std::string_view spared = {});

inline constexpr std::size_t kSafetyCopiesKept = 3;

} // namespace tidewell

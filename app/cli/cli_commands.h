#pragma once

#include "cli_arguments.h"

#include <chrono>
#include <cstdint>
#include <optional>

namespace tidewell {

// A command line read and found fitting, with when it started.
struct Invocation {
    Command command = Command::Check;
    Arguments args;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    std::int64_t startSeconds = 0;
    std::optional<std::chrono::seconds> limit; // --timeout
};

// One function for each command; each returns the exit status.
int RunHistory(const Invocation& run);
int RunCheck(const Invocation& run);
int RunVerify(const Invocation& run);
int RunBackup(const Invocation& run);
int RunRestore(const Invocation& run);

} // namespace tidewell

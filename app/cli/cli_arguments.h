#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tidewell {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitRefused = 2;

enum class Command { Backup, Restore, Check, History, Verify };
std::optional<Command> CommandNamed(std::string_view name);

struct Arguments {
    std::string command;
    std::map<std::string, std::string> values;
    bool yes = false;
    bool json = false;
    bool force = false;
    bool compress = false;
    bool restoreTest = false;
    bool list = false;   // verify: list the objects
    std::string operand; // verify: the file
    bool noSafetyCopy = false;
    bool help = false;
    bool quiet = false;
    bool progress = false;
    std::vector<std::string> selectionSwitches; // backup: --no-data, --skip-routines, ...

    bool Has(const std::string& option) const { return values.contains(option); }
    std::string Value(const std::string& option, std::string fallback = {}) const;
};

// The words of the command line, read against the table of options; none, with the reason, for an option that
// is not known, lacks its value or is never taken (a password).
std::optional<Arguments> Parse(int argc, char** argv, std::string& error);

// Why the options do not fit the command: one it does not take (as the table of options says), or a value
// that does not read; none when they fit.
std::optional<std::string> MisplacedOption(Command command, const Arguments& args);

// Tells the usage error and returns its exit status.
int UsageError(std::string_view message);

// A relative path on a command line means the working folder, as for every other program.
std::string Absolute(const std::string& path);

} // namespace tidewell

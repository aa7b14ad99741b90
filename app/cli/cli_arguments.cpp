/*
 * Turns the words of the command line into an Arguments and finds out whether they fit the chosen
 * command. One constant table of option rules drives both steps: Parse reads from it whether an
 * option takes a value and where to store it, and MisplacedOption walks it again to find given
 * options that the command does not take. Parse does not check the command word itself, so
 * CommandNamed has to turn it into a Command before MisplacedOption can be asked. Both hand their
 * reason back as text; UsageError is what prints one and supplies the exit status.
 */
#include "cli_arguments.h"

#include "backup_selection.h"
#include "files.h"
#include "schedule.h"

#include <algorithm>
#include <array>
#include <iostream>
#include <unistd.h>

namespace tidewell {

namespace {

// The enum's position becomes the bit: Backup is 1, Restore 2, Check 4, History 8 and Verify 16,
// so a rule can hold a set of commands in one unsigned.
constexpr unsigned Bit(Command command) {
    return 1u << static_cast<unsigned>(command);
}
constexpr unsigned kBackup = Bit(Command::Backup);
constexpr unsigned kRestore = Bit(Command::Restore);
constexpr unsigned kCheck = Bit(Command::Check);
constexpr unsigned kHistory = Bit(Command::History);
constexpr unsigned kVerify = Bit(Command::Verify);
// Works out to 1 + 2 + 4 + 16 = 23; history is left out, which is why connection options are
// refused for it.
constexpr unsigned kReachServer = kBackup | kRestore | kCheck | kVerify;
constexpr unsigned kAll = kReachServer | kHistory;

constexpr std::array<std::pair<std::string_view, Command>, 5> kCommands{{{"backup", Command::Backup},
                                                                         {"restore", Command::Restore},
                                                                         {"check", Command::Check},
                                                                         {"history", Command::History},
                                                                         {"verify", Command::Verify}}};

// Decides where Parse stores an option and where Given looks for it: Value in the values map,
// Switch in a bool of Arguments, SelectionSwitch in the selectionSwitches list.
enum class Takes { Value, Switch, SelectionSwitch };

// Which command takes which option. The message tells a command that does not take it where it belongs;
// empty: "<option> does not belong to <command>", as history says of every option with a value.
struct OptionRule {
    std::string_view name;
    Takes takes;
    unsigned commands;
    std::string_view misplaced;
    // Parse and Given follow this pointer for a Switch row without a null check, so each such row
    // has to name its field.
    bool Arguments::*flag = nullptr; // a switch: the field it sets
};

// Options of one group share a sentence, so the answer is the same whichever of them is met first.
constexpr std::string_view kBackupPlace = "--output-folder, --keep and --schedule belong to backup";
constexpr std::string_view kRestorePlace = "--input, --yes, --force and --no-safety-copy belong to restore";
constexpr std::string_view kTablesPlace = "--tables and --exclude-tables belong to backup and restore";
constexpr std::string_view kSelectionPlace =
    "--no-data, --no-create-info and the --skip options belong to backup";

// In the order in which a command line with several misplaced options is told of them.
const OptionRule kOptions[] = {
    {"--host", Takes::Value, kReachServer, {}},
    {"--port", Takes::Value, kReachServer, {}},
    {"--user", Takes::Value, kReachServer, {}},
    {"--password-file", Takes::Value, kReachServer, {}},
    {"--dump-program", Takes::Value, kReachServer, {}},
    {"--ssl-mode", Takes::Value, kReachServer, {}},
    {"--ssl-ca", Takes::Value, kReachServer, {}},
    {"--ssl-cert", Takes::Value, kReachServer, {}},
    {"--ssl-key", Takes::Value, kReachServer, {}},
    {"--ssh", Takes::Value, kReachServer, {}},
    {"--ssh-key", Takes::Value, kReachServer, {}},
    {"--connection", Takes::Value, kReachServer, {}},
    {"--defaults-file", Takes::Value, kReachServer, {}},
    {"--history", Takes::Value, kAll, {}},
    {"--json", Takes::Switch, kHistory, "--json belongs to history", &Arguments::json},
    {"--output", Takes::Value, kBackup, "--output belongs to backup"},
    {"--output-folder", Takes::Value, kBackup, kBackupPlace},
    {"--keep", Takes::Value, kBackup, kBackupPlace},
    {"--schedule", Takes::Value, kBackup, kBackupPlace},
    {"--tables", Takes::Value, kBackup | kRestore, kTablesPlace},
    {"--exclude-tables", Takes::Value, kBackup | kRestore, kTablesPlace},
    {"--no-data", Takes::SelectionSwitch, kBackup, kSelectionPlace},
    {"--no-create-info", Takes::SelectionSwitch, kBackup, kSelectionPlace},
    {"--skip-routines", Takes::SelectionSwitch, kBackup, kSelectionPlace},
    {"--skip-events", Takes::SelectionSwitch, kBackup, kSelectionPlace},
    {"--skip-triggers", Takes::SelectionSwitch, kBackup, kSelectionPlace},
    {"--list", Takes::Switch, kVerify, "--list belongs to verify", &Arguments::list},
    {"--input", Takes::Value, kRestore, kRestorePlace},
    {"--yes", Takes::Switch, kRestore, kRestorePlace, &Arguments::yes},
    {"--force", Takes::Switch, kRestore, kRestorePlace, &Arguments::force},
    {"--no-safety-copy", Takes::Switch, kRestore, kRestorePlace, &Arguments::noSafetyCopy},
    {"--database", Takes::Value, kBackup | kRestore | kCheck, {}},
    {"--restore-test", Takes::Switch, kVerify, "--restore-test belongs to verify", &Arguments::restoreTest},
    {"--compress", Takes::Switch, kBackup, "--compress belongs to backup", &Arguments::compress},
    {"--jobs", Takes::Value, kBackup | kRestore, "--jobs belongs to backup and restore"},
    {"--timeout", Takes::Value, kBackup | kRestore | kVerify, "--timeout belongs to backup and restore"},
    {"--quiet", Takes::Switch, kAll, {}, &Arguments::quiet},
    {"--progress", Takes::Switch, kAll, {}, &Arguments::progress},
};

// Compares whole names, so "--output" does not find "--output-folder". The pointer refers to the
// constant table and stays valid; null means no such option.
const OptionRule* RuleFor(std::string_view name) {
    for (const OptionRule& rule : kOptions)
        if (rule.name == name)
            return &rule;
    return nullptr;
}

// An option given with an empty value still counts as given, because only the key is looked up.
bool Given(const Arguments& args, const OptionRule& rule) {
    switch (rule.takes) {
    case Takes::Value:
        return args.values.contains(std::string(rule.name));
    case Takes::Switch:
        return args.*rule.flag;
    case Takes::SelectionSwitch:
        return std::find(args.selectionSwitches.begin(), args.selectionSwitches.end(), rule.name) !=
               args.selectionSwitches.end();
    }
    return false;
}

// Digits only, with no sign or blanks. The length limit lets callers use std::stoi without it
// throwing: the longest allowed here, seven digits, is at most 9999999 and fits an int.
bool IsNumber(const std::string& text, size_t digits) {
    return !text.empty() && text.size() <= digits &&
           text.find_first_not_of("0123456789") == std::string::npos;
}

} // namespace

std::optional<Command> CommandNamed(std::string_view name) {
    for (auto [word, command] : kCommands)
        if (word == name)
            return command;
    return std::nullopt;
}

// The fallback stands in only for an absent option; "--history=" yields the empty string, not the
// fallback.
std::string Arguments::Value(const std::string& option, std::string fallback) const {
    auto found = values.find(option);
    return found == values.end() ? fallback : found->second;
}

std::optional<Arguments> Parse(int argc, char** argv, std::string& error) {
    // Compares the count only: a sixth selection switch stops the build here until its row is
    // added to kOptions and the number raised.
    static_assert(std::size(kSelectionSwitches) == 5, "each selection switch has its rule");
    Arguments args;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Reading goes on after a request for help, so a later bad word still makes Parse fail.
        if (arg == "--help" || arg == "-h") {
            args.help = true;
            continue;
        }
        // Matches the bare word only. "--password=x" goes on to the unknown-option error, which
        // names "--password" and leaves out the value.
        if (arg == "--password") {
            error =
                "a password is never taken from the command line; use --password-file or TIDEWELL_PASSWORD";
            return std::nullopt;
        }
        // The first bare word is the command; a second is accepted only after verify, as its file.
        // Words with a single dash, other than -h, count as bare words too.
        if (!arg.starts_with("--")) {
            if (args.command.empty()) {
                args.command = arg;
            } else if (args.command == "verify" && args.operand.empty()) {
                args.operand = arg;
            } else {
                error = "unexpected argument '" + arg + "'";
                return std::nullopt;
            }
            continue;
        }
        std::string name = arg;
        std::optional<std::string> value;
        // Looked up before any split at '=', so "--yes=1" is not taken as the switch and ends
        // below as an unknown option.
        if (const OptionRule* rule = RuleFor(arg); rule && rule->takes != Takes::Value) {
            if (rule->takes == Takes::Switch)
                args.*rule->flag = true;
            else
                args.selectionSwitches.push_back(arg);
            continue;
        }
        // Splits at the first '=' only: "--output=/a=b" gives the value "/a=b", and "--output="
        // gives an empty one.
        if (size_t equals = arg.find('='); equals != std::string::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
        }
        const OptionRule* rule = RuleFor(name);
        if (!rule || rule->takes != Takes::Value) {
            error = "unknown option '" + name + "'";
            return std::nullopt;
        }
        // The following word is taken whatever it looks like: in "--output --yes" the value is
        // "--yes" and the switch stays unset.
        if (!value) {
            if (i + 1 >= argc) {
                error = "option '" + name + "' needs a value";
                return std::nullopt;
            }
            value = argv[++i];
        }
        // A repeated option keeps its last value.
        args.values[name] = *value;
    }
    return args;
}

// Placement comes first, then values and combinations, and the first problem found is the one
// told. JobsWanted and RunBackup later pass --jobs and --keep to std::stoi unchecked, so they rely
// on this having returned none.
std::optional<std::string> MisplacedOption(Command command, const Arguments& args) {
    for (const OptionRule& rule : kOptions) {
        if ((rule.commands & Bit(command)) != 0 || !Given(args, rule))
            continue;
        // For history, a given --jobs yields "--jobs does not belong to history", while the switch
        // --yes still gets the restore sentence.
        bool generic = rule.misplaced.empty() || (command == Command::History && rule.takes == Takes::Value);
        if (!generic)
            return std::string(rule.misplaced);
        return std::string(rule.name) + " does not belong to " + args.command;
    }
    if (args.Has("--output") && args.Has("--output-folder"))
        return std::string("--output and --output-folder exclude each other");
    // IsNumber has to stand first, since std::stoi throws on text without a number. "0000" passes
    // it and is refused by the comparison.
    if (args.Has("--keep") && (!IsNumber(args.Value("--keep"), 4) || std::stoi(args.Value("--keep")) < 1))
        return std::string("--keep needs a number from 1 to 9999");
    if (args.Has("--schedule") && !IsScheduleId(args.Value("--schedule")))
        return std::string("--schedule needs a schedule's id (lower-case letters and digits)");
    if (args.quiet && args.progress)
        return std::string("--quiet and --progress exclude each other");
    // Parse cannot refuse this itself while reading, as the file may follow later options.
    if (command == Command::Verify && args.operand.empty())
        return std::string("verify needs the backup file");
    // Two digits allow up to 99, hence the separate upper bound.
    if (args.Has("--jobs") && (!IsNumber(args.Value("--jobs"), 2) || std::stoi(args.Value("--jobs")) < 1 ||
                               std::stoi(args.Value("--jobs")) > 64))
        return std::string("--jobs takes a number from 1 to 64");
    if (args.Has("--timeout") &&
        (!IsNumber(args.Value("--timeout"), 7) || std::stoi(args.Value("--timeout")) == 0))
        return std::string("--timeout needs a whole number of seconds, at least 1");
    return std::nullopt;
}

// Returns the status so that a caller can print and leave in one statement.
int UsageError(std::string_view message) {
    std::cerr << "tidewell-cli: " << message << "\nTry 'tidewell-cli --help'.\n";
    return kExitRefused;
}

// An empty path stays empty, so an absent --output does not turn into the working folder in
// ReadJobInputs. When the working folder cannot be read, the path comes back relative.
std::string Absolute(const std::string& path) {
    if (path.empty() || path.front() == '/')
        return path;
    std::vector<char> folder(4096);
    if (::getcwd(folder.data(), folder.size()) == nullptr)
        return path;
    return WholePath(path, folder.data());
}

} // namespace tidewell

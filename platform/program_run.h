#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tidewell {

// What a program gave back. A program stopped before its end (its time ran out, or this process was asked to
// end) has the status of the signal that ended it.
struct ProgramOutput {
    enum class End { Ran, TimedOut, Interrupted };
    int status = 255; // the exit code, or 128 + signal number
    std::string output;
    std::string errors;
    End end = End::Ran;
};

// How long a short-lived helper program may take: a hung one must not hold up a job (or a deadline).
inline constexpr std::chrono::milliseconds kHelperTimeLimit{10000};

// Runs a program (argv[0] an absolute path; no shell, no PATH search) with the input on its standard input,
// waits for it and collects its standard output and error. The program leads a process group of its own;
// when it has not ended within the limit, or a termination signal (TERM, INT, HUP) waits for this process
// while it runs, the group is sent TERM, and KILL a second later. None when it could not be started.
std::optional<ProgramOutput> RunProgram(const std::vector<std::string>& argv, std::string_view input = {},
                                        std::chrono::milliseconds limit = kHelperTimeLimit);

// True when a termination signal (TERM, INT, HUP) waits for this process: blocked while a job starts (the
// command line), or handed to the window's user-interface thread (see OnTerminationRequest); either way it is
// to end whatever the start is waiting for.
bool TerminationPending();

// The absolute path of the first file of that name in the PATH folders that the user may run; empty when
// there is none.
std::string FindProgramOnPath(std::string_view name);

// The path of a program installed in the same folder as the running one.
std::string ProgramBeside(std::string_view name);

// Where the programs of this system lie, told from the path of one of them. Installed, the public programs
// share <prefix>/bin and the internal ones, which only the programs run, lie in <prefix>/libexec/tidewell;
// in a build tree every program lies beside the others.
class ProgramLayout {
public:
    explicit ProgramLayout(std::string_view programPath);
    // The layout of the running program.
    static ProgramLayout OfThisProgram();

    // True when the program lies where installation puts it, not in a build tree.
    bool Installed() const { return installed_; }
    // The path of an internal program (the compressor and restore feeder, "tidewell-feed").
    std::string InternalProgram(std::string_view name) const;

private:
    std::string folder_; // with its final "/"
    bool installed_ = false;
};

} // namespace tidewell

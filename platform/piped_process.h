#pragma once

#include "descriptors.h"

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tidewell {

// How one standard stream of a helper program is connected: inherited from this process, a pipe whose other
// end this object holds, /dev/null, or a descriptor given by the caller.
struct ChildStream {
    enum class Kind { Inherit, Pipe, Null, Descriptor };
    Kind kind = Kind::Inherit;
    int fd = -1;
    static ChildStream Inherit() { return {}; }
    static ChildStream Pipe() { return {Kind::Pipe, -1}; }
    static ChildStream Null() { return {Kind::Null, -1}; }
    static ChildStream From(int fd) { return {Kind::Descriptor, fd}; }
};

// A descriptor of this process handed to a child under a number of the child's own (past the three standard
// streams): the child finds at target what fd is here.
struct HandedDescriptor {
    int fd = -1;
    int target = -1;
};

// The read end of a new pipe that already holds all of the text, its write end closed: a reader gets the text
// and then the end. Nothing of it ever lies in a file. Not open when the text does not fit the pipe.
UniqueFd PipeHolding(std::string_view text);

// Where a MySQL program finds its option text (the password): a pipe of its own handed to it at this number,
// named on its command line as "--defaults-extra-file=/dev/fd/3".
inline constexpr int kOptionTextFd = 3;
inline constexpr std::string_view kOptionTextPath = "/dev/fd/3";

// How a helper is started beyond its standard streams: descriptors handed to it, and whether it leads a
// process group of its own (so that a deadline can end it with everything it started; a signal to this
// process's group then no longer reaches it).
struct SpawnExtras {
    std::span<const HandedDescriptor> handed;
    bool ownGroup = false;
};

// A helper program (a decompressor, a command-line client) that this process feeds or reads through pipes.
// Unlike a job's script it stays in this process group, so a signal to the group reaches it as well. The
// destructor ends a helper that still runs: nothing outlives the one who drives it.
class PipedProcess {
public:
    PipedProcess(const PipedProcess&) = delete;
    PipedProcess& operator=(const PipedProcess&) = delete;
    PipedProcess(PipedProcess&& other) noexcept;
    PipedProcess& operator=(PipedProcess&& other) noexcept;
    ~PipedProcess();

    // argv[0] must be an absolute path. None when the program could not be started.
    static std::optional<PipedProcess> Start(const std::vector<std::string>& argv, ChildStream input,
                                             ChildStream output, ChildStream errors = ChildStream::Inherit(),
                                             SpawnExtras extras = SpawnExtras());

    int Pid() const { return pid_; }
    // This side of the pipes; -1 for a stream that is no pipe.
    int Input() const { return input_.Get(); }
    int Output() const { return output_.Get(); }
    int Errors() const { return errors_.Get(); }
    void CloseInput() { input_.Reset(); }
    void CloseOutput() { output_.Reset(); }
    void CloseErrors() { errors_.Reset(); }
    // To the program, or to its whole group when it leads one of its own.
    void Signal(int signal) const;
    // Blocks until the program ends: its exit code, or 128 + the signal that ended it.
    int Wait();
    // The same without blocking: none while it runs.
    std::optional<int> Poll();

private:
    PipedProcess() = default;

    int pid_ = -1;
    bool ownGroup_ = false;
    std::optional<int> status_;
    UniqueFd input_;
    UniqueFd output_;
    UniqueFd errors_;
};

// Starts a MySQL program whose command line names its option text "--defaults-extra-file=/dev/fd/N", as a
// launcher handed it to this process at N, with a pipe of its own at N holding that text: a pipe can be read
// once, and each of several programs must find the whole text. The text is taken from N at the first such
// start (N then holds /dev/null) and kept for the later ones. Any other command line starts as Start does.
std::optional<PipedProcess> StartWithOwnOptionPipe(const std::vector<std::string>& argv, ChildStream input,
                                                   ChildStream output,
                                                   ChildStream errors = ChildStream::Inherit());

// Processors this process may run on.
int ProcessorCount();

// The first executable of that name in the folders of PATH (then /usr/bin and /bin); none when there is none.
std::optional<std::string> FindProgram(std::string_view name);

} // namespace tidewell

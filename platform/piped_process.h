#pragma once

#include "descriptors.h"

#include <optional>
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
                                             ChildStream output, ChildStream errors = ChildStream::Inherit());

    int Pid() const { return pid_; }
    // This side of the pipes; -1 for a stream that is no pipe.
    int Input() const { return input_.Get(); }
    int Output() const { return output_.Get(); }
    int Errors() const { return errors_.Get(); }
    void CloseInput() { input_.Reset(); }
    void CloseOutput() { output_.Reset(); }
    void CloseErrors() { errors_.Reset(); }
    void Signal(int signal) const;
    // Blocks until the program ends: its exit code, or 128 + the signal that ended it.
    int Wait();

private:
    PipedProcess() = default;

    int pid_ = -1;
    std::optional<int> status_;
    UniqueFd input_;
    UniqueFd output_;
    UniqueFd errors_;
};

// Processors this process may run on.
int ProcessorCount();

// The first executable of that name in the folders of PATH (then /usr/bin and /bin); none when there is none.
std::optional<std::string> FindProgram(std::string_view name);

} // namespace tidewell

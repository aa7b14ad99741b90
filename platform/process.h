#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tidewell {

// A program started hidden and detached: a new session (so it leads its own process group), no terminal,
// standard input from /dev/null, standard output and error to /dev/null. The kernel sends it SIGTERM when
// this program ends, however it ends, so that nothing it started outlives it. The object knows the process
// id and reaps it when asked.
class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ~ChildProcess();

    // argv[0] must be an absolute path; no shell and no PATH search take part. Each handed descriptor
    // (fd here) is open in the child at its target number (past the standard streams); nothing else of
    // this process is.
    struct Handed {
        int fd = -1;
        int target = -1;
    };
    static std::optional<ChildProcess> Start(const std::vector<std::string>& argv,
                                             std::span<const Handed> handed = {});

    int Pid() const { return pid_; }
    // False once the process has ended; the first call that sees the end reaps it and keeps its status.
    bool IsRunning();
    // The exit code, or 128 + signal number when a signal ended it; none while it runs.
    std::optional<int> ExitStatus();
    // Blocks until the process ends.
    int Wait();
    // Sends a signal to the process's group, also in the moment after the start before the child has made
    // it. False once the process has been reaped.
    bool SignalGroup(int signal) const;

private:
    explicit ChildProcess(int pid) : pid_(pid) {}
    void Reap(int status);

    int pid_ = -1;
    std::optional<int> exitStatus_;
};

// Sends a signal to every process of the group. False when no process of it is left.
bool SignalProcessGroup(int group, int signal);
// True while a process of the group runs; a zombie that waits to be reaped does not count.
bool ProcessGroupHasLiving(int group);
// The command line of a running process, its words separated by NUL; empty when there is no such process.
std::string ProcessCommandLine(int pid);

// How far a running process has read in what its standard input is (the "pos:" of /proc/<pid>/fdinfo/0);
// none when the process is gone or its input is no file.
std::optional<std::uint64_t> InputReadPosition(int pid);
// How many bytes a running process has read so far, from a pipe as from a file (the "rchar:" of
// /proc/<pid>/io); none when the process is gone or the system does not count them.
std::optional<std::uint64_t> BytesReadBy(int pid);
// The processor time (user and system) a running process has used so far; none when it is gone.
std::optional<double> ProcessCpuSeconds(int pid);

// The value as one single-quoted /bin/sh word: nothing in it can change the command it is put into.
std::string ShellQuote(std::string_view value);

} // namespace tidewell

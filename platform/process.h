#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tidewell {

// A program started hidden and detached: a new session, no terminal, standard input from /dev/null,
// standard output and error to /dev/null. The object knows the process id and reaps it when asked.
class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ~ChildProcess();

    // argv[0] must be an absolute path; no shell and no PATH search take part.
    static std::optional<ChildProcess> Start(const std::vector<std::string>& argv);

    int Pid() const { return pid_; }
    // False once the process has ended; the first call that sees the end reaps it and keeps its status.
    bool IsRunning();
    // The exit code, or 128 + signal number when a signal ended it; none while it runs.
    std::optional<int> ExitStatus();
    // Blocks until the process ends.
    int Wait();

private:
    explicit ChildProcess(int pid) : pid_(pid) {}
    void Reap(int status);

    int pid_ = -1;
    std::optional<int> exitStatus_;
};

// The value as one single-quoted /bin/sh word: nothing in it can change the command it is put into.
std::string ShellQuote(std::string_view value);

} // namespace tidewell

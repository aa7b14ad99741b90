/*
 * Runs a program to its end under a time limit and works out where programs lie on disk. A run is
 * one loop that feeds the input, collects both outputs and looks for a deadline or termination
 * signal between short waits; a stop sends TERM first and KILL a second later. The lookups stand
 * apart from it: one searches PATH, the others build on the path of a program.
 */
#include "program_run.h"

#include "piped_process.h"
#include "termination.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace tidewell {

// sigpending only looks: the signal stays pending, so later rounds and callers see it too.
bool TerminationPending() {
    sigset_t pending;
    sigemptyset(&pending);
    if (::sigpending(&pending) != 0)
        return false;
    return sigismember(&pending, SIGTERM) == 1 || sigismember(&pending, SIGINT) == 1 ||
           sigismember(&pending, SIGHUP) == 1 || TerminationRequestWaiting();
}

std::optional<ProgramOutput> RunProgram(const std::vector<std::string>& argv, std::string_view input,
                                        std::chrono::milliseconds limit) {
    using Clock = std::chrono::steady_clock;
    std::optional<PipedProcess> child =
        PipedProcess::Start(argv, ChildStream::Pipe(), ChildStream::Pipe(), ChildStream::Pipe(), {{}, true});
    if (!child)
        return std::nullopt;

    // Feeds the input and drains both outputs together, so that no pipe fills up while another is waited on.
    // A program that is stopped gets a second for its TERM; after its KILL nothing more is waited for (what
    // it started may hold the pipes on).
    ProgramOutput result;
    Clock::time_point deadline = Clock::now() + limit;
    std::optional<Clock::time_point> killAt;
    // Called in every round once the deadline has passed, so only the first call counts: later
    // ones must not change the reason or push the KILL back.
    auto stop = [&](ProgramOutput::End why) {
        if (killAt)
            return;
        result.end = why;
        child->Signal(SIGTERM);
        killAt = Clock::now() + std::chrono::seconds(1);
    };
    size_t fed = 0;
    // No input means end of file at once. Otherwise writes must not block: poll promises room for
    // some bytes only, and waiting to place the rest would leave the outputs undrained.
    if (input.empty())
        child->CloseInput();
    else
        ::fcntl(child->Input(), F_SETFL, O_NONBLOCK);
    std::optional<int> status;
    for (;;) {
        // Asked only after both outputs have ended; a program that closes them and runs on stays
        // under the deadline.
        if (!status && child->Output() < 0 && child->Errors() < 0)
            status = child->Poll();
        if (status && child->Output() < 0 && child->Errors() < 0)
            break;
        if (TerminationPending())
            stop(ProgramOutput::End::Interrupted);
        else if (Clock::now() >= deadline)
            stop(ProgramOutput::End::TimedOut);
        if (killAt && Clock::now() >= *killAt) {
            child->Signal(SIGKILL);
            break;
        }
        // A closed stream is -1 here, which poll skips with revents 0; with all three closed this
        // just sleeps 50 ms.
        std::array<pollfd, 3> watched{
            {{child->Output(), POLLIN, 0}, {child->Errors(), POLLIN, 0}, {child->Input(), POLLOUT, 0}}};
        // A short period: the deadline and a pending signal are looked at between waits.
        if (::poll(watched.data(), watched.size(), 50) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (watched[2].revents != 0) {
            ssize_t n = ::write(child->Input(), input.data() + fed, input.size() - fed);
            if (n > 0)
                fed += static_cast<size_t>(n);
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                fed = input.size(); // the program stopped reading; what it did not take is dropped
            if (fed == input.size())
                child->CloseInput();
        }
        // A hang-up sets revents too; once the pipe is drained the read returns 0 and the stream
        // is closed.
        for (int i = 0; i < 2; ++i) {
            if (watched[i].revents == 0)
                continue;
            std::array<char, 4096> buffer;
            ssize_t n = ::read(watched[i].fd, buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                i == 0 ? child->CloseOutput() : child->CloseErrors();
                continue;
            }
            (i == 0 ? result.output : result.errors).append(buffer.data(), static_cast<size_t>(n));
        }
    }
    child->CloseInput();
    child->CloseOutput();
    child->CloseErrors();
    // Whatever a stopped program left running in its group goes with it.
    if (result.end != ProgramOutput::End::Ran)
        ::kill(-child->Pid(), SIGKILL);
    // Ended by TERM this gives 128 + 15 = 143, by KILL 128 + 9 = 137.
    result.status = status ? *status : child->Wait();
    return result;
}

std::string FindProgramOnPath(std::string_view name) {
    const char* path = std::getenv("PATH");
    std::string_view folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        size_t colon = folders.find(':');
        std::string_view folder = folders.substr(0, colon);
        // Empty and relative entries are skipped, so a path found is absolute.
        if (!folder.empty() && folder.front() == '/') {
            std::string candidate = std::string(folder) + "/" + std::string(name);
            if (::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        if (colon == std::string_view::npos)
            return {};
        folders.remove_prefix(colon + 1);
    }
}

namespace {

// readlink writes no terminator, so its length sets the string's; a failure gives an empty path.
std::string ThisProgramPath() {
    std::array<char, 4096> self{};
    ssize_t length = ::readlink("/proc/self/exe", self.data(), self.size() - 1);
    return std::string(self.data(), length > 0 ? static_cast<size_t>(length) : 0);
}

} // namespace

std::string ProgramBeside(std::string_view name) {
    std::string path = ThisProgramPath();
    return path.substr(0, path.rfind('/') + 1) + std::string(name);
}

ProgramLayout::ProgramLayout(std::string_view programPath) {
    size_t slash = programPath.rfind('/');
    folder_ = slash == std::string_view::npos ? std::string() : std::string(programPath.substr(0, slash + 1));
    std::string_view folder = std::string_view(folder_).substr(0, folder_.empty() ? 0 : folder_.size() - 1);
    constexpr std::string_view bin = "/" TIDEWELL_INSTALL_BINDIR;
    // The leading slash makes a whole folder name match: for "bin", /usr/bin does and /opt/mybin
    // does not.
    installed_ = folder.ends_with(bin);
}

ProgramLayout ProgramLayout::OfThisProgram() {
    return ProgramLayout(ThisProgramPath());
}

std::string ProgramLayout::InternalProgram(std::string_view name) const {
    if (!installed_)
        return folder_ + std::string(name);
    constexpr std::string_view bin = TIDEWELL_INSTALL_BINDIR "/";
    // For "bin", "/usr/bin/" loses its last 4 characters and leaves "/usr/"; installed_ guarantees
    // that ending.
    std::string prefix = folder_.substr(0, folder_.size() - bin.size());
    return prefix + TIDEWELL_INSTALL_LIBEXECDIR "/tidewell/" + std::string(name);
}

} // namespace tidewell

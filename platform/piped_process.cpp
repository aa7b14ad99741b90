/*
 * Starts programs with posix_spawn, connects their standard streams and collects their exit
 * status. Start builds the pipes and hands a PipedProcess the parent's ends; Signal, Poll and Wait
 * then work on its pid_ until status_ is set, after which the pid is left alone.
 * StartWithOwnOptionPipe adds a way to pass on option text that came in through an inherited
 * descriptor: the text is kept in memory and PipeHolding puts it in a new pipe for each child.
 * ProcessorCount and FindProgram are independent helpers.
 */
#include "piped_process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace tidewell {

// The whole text is in the pipe before anyone reads it, and the write end closes on return, so the
// reader gets the text and then end of file. A closed UniqueFd means failure.
UniqueFd PipeHolding(std::string_view text) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return UniqueFd();
    UniqueFd reader(fds[0]);
    UniqueFd writer(fds[1]);
    // Long option texts (a backup's list of ignored tables) need more than the usual 64 KiB; the kernel's
    // limit for an unprivileged pipe is 1 MiB, beyond which the write below fails cleanly.
    if (text.size() > 65536)
        ::fcntl(writer.Get(), F_SETPIPE_SZ, static_cast<int>(std::min<size_t>(text.size(), 1 << 30)));
    // Never blocks: text the pipe cannot hold at once fails rather than waiting for a reader.
    while (!text.empty()) {
        ssize_t n = ::write(writer.Get(), text.data(), text.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return UniqueFd();
        text.remove_prefix(static_cast<size_t>(n));
    }
    // The reader is a MySQL program that reads as from a file: it must block, not see EAGAIN.
    ::fcntl(reader.Get(), F_SETFL, 0);
    return reader;
}

PipedProcess::PipedProcess(PipedProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), ownGroup_(other.ownGroup_),
      status_(std::exchange(other.status_, std::nullopt)), input_(std::move(other.input_)),
      output_(std::move(other.output_)), errors_(std::move(other.errors_)) {}

PipedProcess& PipedProcess::operator=(PipedProcess&& other) noexcept {
    if (this != &other) {
        if (pid_ > 0 && !status_) {
            Signal(SIGTERM);
            Wait();
        }
        pid_ = std::exchange(other.pid_, -1);
        ownGroup_ = other.ownGroup_;
        status_ = std::exchange(other.status_, std::nullopt);
        input_ = std::move(other.input_);
        output_ = std::move(other.output_);
        errors_ = std::move(other.errors_);
    }
    return *this;
}

// The pipes close first, so a child waiting for input sees its end and one blocked on a full pipe
// is released. Wait then blocks until the child is gone, which keeps it from staying a zombie.
PipedProcess::~PipedProcess() {
    input_.Reset();
    output_.Reset();
    errors_.Reset();
    if (pid_ > 0 && !status_) {
        Signal(SIGTERM);
        Wait();
    }
}

std::optional<PipedProcess> PipedProcess::Start(const std::vector<std::string>& argv, ChildStream input,
                                                ChildStream output, ChildStream errors, SpawnExtras extras) {
    // posix_spawn does not search PATH, so the program must be an absolute path such as
    // FindProgram returns.
    if (argv.empty() || argv[0].empty() || argv[0][0] != '/')
        return std::nullopt;
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    PipedProcess process;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's ends of the pipes; closed here once it has them.
    std::vector<UniqueFd> childEnds;
    bool ok = true;
    // The spawn actions run in the order they are added, so a Descriptor of 1 for errors means the
    // output just connected. The pipe ends are close-on-exec, but the copy made by dup2 is not, so
    // the child keeps just the number it needs.
    auto connect = [&](const ChildStream& stream, int target, UniqueFd& ours) {
        switch (stream.kind) {
        case ChildStream::Kind::Inherit:
            break;
        case ChildStream::Kind::Null:
            posix_spawn_file_actions_addopen(&actions, target, "/dev/null", target == 0 ? O_RDONLY : O_WRONLY,
                                             0);
            break;
        case ChildStream::Kind::Descriptor:
            posix_spawn_file_actions_adddup2(&actions, stream.fd, target);
            break;
        case ChildStream::Kind::Pipe: {
            int fds[2];
            if (::pipe2(fds, O_CLOEXEC) != 0) {
                ok = false;
                break;
            }
            int childEnd = target == 0 ? fds[0] : fds[1];
            ours = UniqueFd(target == 0 ? fds[1] : fds[0]);
            childEnds.emplace_back(childEnd);
            posix_spawn_file_actions_adddup2(&actions, childEnd, target);
            break;
        }
        }
    };
    connect(input, 0, process.input_);
    connect(output, 1, process.output_);
    connect(errors, 2, process.errors_);
    // Through a number of their own first, so that no handed descriptor lands on one still to be handed.
    std::vector<UniqueFd> copies;
    // Handing 5 on as 6 and 6 on as 5 shows the need: done directly, the first dup2 would
    // overwrite 6 before it was copied.
    for (const HandedDescriptor& handed : extras.handed) {
        int copy = ::fcntl(handed.fd, F_DUPFD_CLOEXEC, 64);
        if (copy < 0 || handed.target <= 2) {
            ok = false;
            break;
        }
        copies.emplace_back(copy);
        posix_spawn_file_actions_adddup2(&actions, copy, handed.target);
    }

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Blocked and ignored signals survive exec. Without these flags a child could inherit a
    // blocked SIGTERM, and the destructor would wait for it in vain.
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (extras.ownGroup) {
        flags |= POSIX_SPAWN_SETPGROUP;
        // Group 0 means a new group numbered like the child's pid, which is what lets Signal
        // address it as -pid_.
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    posix_spawnattr_setflags(&attributes, flags);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int s : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP})
        sigaddset(&defaults, s);
    posix_spawnattr_setsigdefault(&attributes, &defaults);

    pid_t pid = -1;
    if (ok && posix_spawn(&pid, args[0], &actions, &attributes, args.data(), environ) != 0)
        ok = false;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (!ok)
        return std::nullopt;
    process.pid_ = pid;
    process.ownGroup_ = extras.ownGroup;
    return process;
}

void PipedProcess::Signal(int signal) const {
    // Once the status is collected the system may give the pid to another process, so no signal is
    // sent then.
    if (pid_ > 0 && !status_)
        ::kill(ownGroup_ ? -pid_ : pid_, signal);
}

namespace {
// Follows the shell's convention: a child ended by SIGTERM (15) gives 143.
int StatusOf(int status) {
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return 255;
}
} // namespace

// An empty result means still running, or interrupted, so ask again. waitpid reports an ended
// child just once, which is why the status is kept for later calls. Without a process the answer
// is 255.
std::optional<int> PipedProcess::Poll() {
    if (status_ || pid_ <= 0)
        return status_.value_or(255);
    int status = 0;
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == 0 || (r < 0 && errno == EINTR))
        return std::nullopt;
    status_ = r == pid_ ? StatusOf(status) : 255;
    return status_;
}

// Does not read the child's output: a child blocked on a full pipe will not end, so the caller
// must drain or close the pipes first.
int PipedProcess::Wait() {
    if (status_)
        return *status_;
    if (pid_ <= 0)
        return 255;
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0) {
        if (errno != EINTR) {
            status_ = 255;
            return *status_;
        }
    }
    status_ = StatusOf(status);
    return *status_;
}

namespace {

// The N of "--defaults-extra-file=/dev/fd/N"; none when the command line names no such option text.
std::optional<int> OptionTextNumber(const std::vector<std::string>& argv) {
    constexpr std::string_view kPrefix = "--defaults-extra-file=/dev/fd/";
    for (const std::string& word : argv) {
        // Words after "--" are plain arguments, not options, so a match there does not count.
        if (word == "--")
            break;
        if (!word.starts_with(kPrefix))
            continue;
        std::string_view digits = std::string_view(word).substr(kPrefix.size());
        // Four digits at most keep stoi from overflowing. A malformed number ends the search, and
        // the command line is then started unchanged.
        if (digits.empty() || digits.size() > 4 ||
            digits.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        int fd = std::stoi(std::string(digits));
        return fd > 2 ? std::optional<int>(fd) : std::nullopt;
    }
    return std::nullopt;
}

// The text handed at fd, read once. The number stays taken by /dev/null, so that no later pipe gets it.
const std::string& OptionTextAt(int fd) {
    // Reading empties a pipe, so the text is kept for later calls with the same number. Entries
    // are not removed and map nodes do not move, so the returned reference stays valid after the
    // lock is released.
    static std::mutex mutex;
    static std::map<int, std::string> taken;
    std::lock_guard lock(mutex);
    auto found = taken.find(fd);
    if (found != taken.end())
        return found->second;
    std::string text;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buffer, static_cast<size_t>(n));
    }
    int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null >= 0) {
        ::dup3(null, fd, O_CLOEXEC);
        ::close(null);
    }
    return taken.emplace(fd, std::move(text)).first->second;
}

} // namespace

// The command line stays as it is: for /dev/fd/7 the child finds a fresh pipe at its own 7, so
// several children can be started from one argv. If that pipe cannot be made, no child is started.
std::optional<PipedProcess> StartWithOwnOptionPipe(const std::vector<std::string>& argv, ChildStream input,
                                                   ChildStream output, ChildStream errors) {
    std::optional<int> number = OptionTextNumber(argv);
    if (!number)
        return PipedProcess::Start(argv, input, output, errors);
    UniqueFd pipe = PipeHolding(OptionTextAt(*number));
    if (!pipe.IsOpen())
        return std::nullopt;
    HandedDescriptor handed{pipe.Get(), *number};
    return PipedProcess::Start(argv, input, output, errors, {std::span(&handed, 1), false});
}

int ProcessorCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // Counts the processors this thread may run on, so 2 when it is confined to 2 of 16.
    if (::sched_getaffinity(0, sizeof(set), &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN));
}

std::optional<std::string> FindProgram(std::string_view name) {
    const char* path = std::getenv("PATH");
    std::string folders = std::string(path ? path : "") + ":/usr/bin:/bin";
    size_t start = 0;
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        std::string folder = folders.substr(start, end - start);
        start = end + 1;
        // An empty entry would mean the current folder, and Start refuses relative paths, so both
        // are skipped. The two system folders come last, and a match in PATH wins.
        if (folder.empty() || folder[0] != '/')
            continue;
        std::string candidate = folder + "/" + std::string(name);
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

} // namespace tidewell

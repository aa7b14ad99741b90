#include "piped_process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace tidewell {

PipedProcess::PipedProcess(PipedProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), status_(std::exchange(other.status_, std::nullopt)),
      input_(std::move(other.input_)), output_(std::move(other.output_)), errors_(std::move(other.errors_)) {}

PipedProcess& PipedProcess::operator=(PipedProcess&& other) noexcept {
    if (this != &other) {
        if (pid_ > 0 && !status_) {
            Signal(SIGTERM);
            Wait();
        }
        pid_ = std::exchange(other.pid_, -1);
        status_ = std::exchange(other.status_, std::nullopt);
        input_ = std::move(other.input_);
        output_ = std::move(other.output_);
        errors_ = std::move(other.errors_);
    }
    return *this;
}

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
                                                ChildStream output, ChildStream errors) {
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

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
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
    return process;
}

void PipedProcess::Signal(int signal) const {
    if (pid_ > 0 && !status_)
        ::kill(pid_, signal);
}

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
    if (WIFEXITED(status))
        status_ = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        status_ = 128 + WTERMSIG(status);
    else
        status_ = 255;
    return *status_;
}

int ProcessorCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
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
        if (folder.empty() || folder[0] != '/')
            continue;
        std::string candidate = folder + "/" + std::string(name);
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

} // namespace tidewell

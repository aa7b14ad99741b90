#include "process.h"

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace tidewell {

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), exitStatus_(std::exchange(other.exitStatus_, std::nullopt)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        pid_ = std::exchange(other.pid_, -1);
        exitStatus_ = std::exchange(other.exitStatus_, std::nullopt);
    }
    return *this;
}

// The object going away does not stop the process: the job controller decides that.
ChildProcess::~ChildProcess() = default;

namespace {

// The kernel's parent-death signal follows the thread that forked the child, not the process: a child
// started from a thread that ends early would be told its parent died while the program still runs. So every
// child is forked from this one thread, which lives until the program ends. It holds its state through a
// shared pointer of its own so that nothing it uses is destroyed under it at exit.
class LauncherThread {
public:
    static LauncherThread& Instance() {
        static LauncherThread launcher;
        return launcher;
    }
    // Runs the task on the launcher thread and returns its result.
    pid_t Run(std::function<pid_t()> task) {
        std::packaged_task<pid_t()> job(std::move(task));
        std::future<pid_t> result = job.get_future();
        {
            std::lock_guard lock(state_->mutex);
            state_->queue.push_back(std::move(job));
        }
        state_->wake.notify_one();
        return result.get();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<std::packaged_task<pid_t()>> queue;
    };
    LauncherThread() : state_(std::make_shared<State>()) {
        std::thread([state = state_] {
            // Signals meant for the program go to its other threads; the children get a clear mask.
            sigset_t all;
            sigfillset(&all);
            pthread_sigmask(SIG_BLOCK, &all, nullptr);
            for (;;) {
                std::unique_lock lock(state->mutex);
                state->wake.wait(lock, [&] { return !state->queue.empty(); });
                std::packaged_task<pid_t()> job = std::move(state->queue.front());
                state->queue.pop_front();
                lock.unlock();
                job();
            }
        }).detach();
    }
    std::shared_ptr<State> state_;
};

// Between fork and exec only async-signal-safe calls: everything the child needs is prepared before.
[[noreturn]] void ExecChild(char* const* args, pid_t parent, std::span<const ChildProcess::Handed> handed) {
    ::setsid();
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The parent may have died before the request took effect; then nobody would ever send the signal.
    if (::getppid() != parent)
        ::_exit(127);
    for (int signal : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD})
        ::signal(signal, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    int in = ::open("/dev/null", O_RDONLY);
    int out = ::open("/dev/null", O_WRONLY);
    if (in < 0 || out < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0)
        ::_exit(127);
    if (in > 2)
        ::close(in);
    if (out > 2)
        ::close(out);
    // Through numbers of their own first, so that none lands on one still to be handed.
    constexpr int kMaxHanded = 8;
    int copies[kMaxHanded];
    if (handed.size() > kMaxHanded)
        ::_exit(127);
    for (size_t i = 0; i < handed.size(); ++i)
        if (handed[i].target <= 2 || (copies[i] = ::fcntl(handed[i].fd, F_DUPFD_CLOEXEC, 64)) < 0)
            ::_exit(127);
    for (size_t i = 0; i < handed.size(); ++i)
        if (::dup2(copies[i], handed[i].target) < 0)
            ::_exit(127);
    ::execve(args[0], args, environ);
    ::_exit(127);
}

} // namespace

std::optional<ChildProcess> ChildProcess::Start(const std::vector<std::string>& argv,
                                                std::span<const Handed> handed) {
    if (argv.empty() || argv[0].empty() || argv[0][0] != '/')
        return std::nullopt;
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    if (::access(args[0], X_OK) != 0)
        return std::nullopt;

    pid_t pid = LauncherThread::Instance().Run([&args, handed] {
        pid_t parent = ::getpid();
        pid_t child = ::fork();
        if (child == 0)
            ExecChild(args.data(), parent, handed);
        return child;
    });
    if (pid < 0)
        return std::nullopt;
    return ChildProcess(pid);
}

bool ChildProcess::SignalGroup(int signal) const {
    if (pid_ <= 0 || exitStatus_)
        return false;
    if (::kill(-pid_, signal) == 0)
        return true;
    // Just after the start the child may not have made its group yet, and a signal to the group would be
    // lost. Until then it is the group's only process, and it blocks every signal until its handlers are the
    // defaults again, so the signal waits for it. (Not yet reaped, its id is no one else's.)
    return errno == ESRCH && ::kill(pid_, signal) == 0;
}

bool SignalProcessGroup(int group, int signal) {
    return group > 0 && ::kill(-group, signal) == 0;
}

namespace {
std::string ReadProcFile(const std::string& path) {
    std::string text;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(n));
    ::close(fd);
    return text;
}
} // namespace

bool ProcessGroupHasLiving(int group) {
    if (!SignalProcessGroup(group, 0))
        return false;
    DIR* dir = ::opendir("/proc");
    if (dir == nullptr)
        return true;
    bool living = false;
    while (dirent* entry = ::readdir(dir)) {
        std::string_view name = entry->d_name;
        if (name.empty() || name.find_first_not_of("0123456789") != std::string_view::npos)
            continue;
        // "pid (command) state ppid pgrp ...": the command may hold anything, so read after its last ')'.
        std::string stat = ReadProcFile("/proc/" + std::string(name) + "/stat");
        size_t close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        char state = 0;
        int parent = 0;
        int processGroup = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d %d", &state, &parent, &processGroup) == 3 &&
            processGroup == group && state != 'Z' && state != 'X') {
            living = true;
            break;
        }
    }
    ::closedir(dir);
    return living;
}

std::string ProcessCommandLine(int pid) {
    return pid > 0 ? ReadProcFile("/proc/" + std::to_string(pid) + "/cmdline") : std::string();
}

void ChildProcess::Reap(int status) {
    if (WIFEXITED(status))
        exitStatus_ = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        exitStatus_ = 128 + WTERMSIG(status);
    else
        exitStatus_ = 255;
}

bool ChildProcess::IsRunning() {
    if (pid_ < 0 || exitStatus_)
        return false;
    int status = 0;
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == 0)
        return true;
    if (r == pid_)
        Reap(status);
    else
        exitStatus_ = 255; // not our child any more: treat as ended
    return false;
}

std::optional<int> ChildProcess::ExitStatus() {
    if (IsRunning())
        return std::nullopt;
    return exitStatus_;
}

int ChildProcess::Wait() {
    while (pid_ >= 0 && !exitStatus_) {
        int status = 0;
        pid_t r = ::waitpid(pid_, &status, 0);
        if (r == pid_)
            Reap(status);
        else if (r < 0 && errno != EINTR)
            exitStatus_ = 255;
    }
    return exitStatus_.value_or(255);
}

std::optional<std::uint64_t> InputReadPosition(int pid) {
    if (pid <= 0)
        return std::nullopt;
    std::string info = ReadProcFile("/proc/" + std::to_string(pid) + "/fdinfo/0");
    if (!info.starts_with("pos:"))
        return std::nullopt;
    unsigned long long position = 0;
    if (std::sscanf(info.c_str() + 4, " %llu", &position) != 1)
        return std::nullopt;
    return position;
}

std::optional<std::uint64_t> BytesReadBy(int pid) {
    if (pid <= 0)
        return std::nullopt;
    std::string io = ReadProcFile("/proc/" + std::to_string(pid) + "/io");
    unsigned long long count = 0;
    if (!io.starts_with("rchar:") || std::sscanf(io.c_str() + 6, " %llu", &count) != 1)
        return std::nullopt;
    return count;
}

std::optional<double> ProcessCpuSeconds(int pid) {
    if (pid <= 0)
        return std::nullopt;
    std::string stat = ReadProcFile("/proc/" + std::to_string(pid) + "/stat");
    size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    // After the command: state, ppid, pgrp, session, tty, tpgid, flags, minflt, cminflt, majflt, cmajflt,
    // utime, stime (fields 3 to 15 of proc(5)).
    unsigned long long user = 0;
    unsigned long long system = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &user,
                    &system) != 2)
        return std::nullopt;
    static const long ticks = ::sysconf(_SC_CLK_TCK);
    return static_cast<double>(user + system) / static_cast<double>(ticks > 0 ? ticks : 100);
}

std::string ShellQuote(std::string_view value) {
    std::string quoted = "'";
    for (char c : value) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    quoted += '\'';
    return quoted;
}

} // namespace tidewell

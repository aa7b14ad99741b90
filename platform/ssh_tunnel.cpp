/*
 * Runs the system's ssh as a child process that forwards a private Unix socket to a target behind
 * the server, and handles the host keys such a connection needs. Open creates a folder for socket
 * and log, starts ssh and polls until the socket listens, or else turns the log into a failure
 * kind. The SshTunnel object owns process and folder, and Close ends them in that order. Since
 * host key checking is strict, a new host's keys must be in the known hosts file before Open:
 * ScanHostKeys fetches them with their fingerprints, and AddKnownHostKeys appends them.
 */
#include "ssh_tunnel.h"

#include "file_creation.h"
#include "files.h"
#include "program_run.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace tidewell {

namespace {

// True once something listens on the Unix socket at the path. The file appears at bind(), a moment before
// listen(); a connection in between is refused. The kernel's table of Unix sockets tells without connecting
// (a connection would make ssh open a channel to the server).
bool ListensAt(const std::string& path) {
    // lstat does not follow a symbolic link, so only a socket file at the path itself counts.
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISSOCK(status.st_mode))
        return false;
    std::string table;
    if (!ReadWholeFile("/proc/net/unix", table))
        return true; // no table to ask: the socket file is all there is to go by
    constexpr unsigned long kAcceptsConnections = 0x10000; // __SO_ACCEPTCON
    std::string_view rest = table;
    while (!rest.empty()) {
        size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        // "Num: RefCount Protocol Flags Type St Inode Path"
        if (line.size() <= path.size() || !line.ends_with(path) || line[line.size() - path.size() - 1] != ' ')
            continue;
        // The line is known to end in a space and the whole path, so a longer path with the same
        // ending has not matched. What remains is the numeric columns.
        std::string fields(line.substr(0, line.size() - path.size()));
        unsigned long refCount = 0, protocol = 0, flags = 0;
        // The first column is skipped and the next three are read as hexadecimal. In "0: 00000002
        // 00000000 00010000" the flags are 0x10000, a listening socket; a socket only bound lacks
        // that bit.
        if (std::sscanf(fields.c_str(), "%*s %lx %lx %lx", &refCount, &protocol, &flags) == 3 &&
            (flags & kAcceptsConnections))
            return true;
    }
    return false;
}

bool Has(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// The order of the tests matters, as one log can hold several of these phrases. ssh ends its
// report of a changed key with "Host key verification failed" too, so the changed key is tested
// first, or it would pass for an unknown one.
SshTunnelFailure::Kind KindOf(std::string_view log) {
    using Kind = SshTunnelFailure::Kind;
    if (Has(log, "IDENTIFICATION HAS CHANGED") || Has(log, "Offending"))
        return Kind::ChangedHostKey;
    if (Has(log, "host key is known for") || Has(log, "No matching host key") ||
        Has(log, "Host key verification failed"))
        return Kind::UnknownHostKey;
    if (Has(log, "Permission denied") || Has(log, "Too many authentication failures"))
        return Kind::Authentication;
    if (Has(log, "forwarding") || Has(log, "cannot listen") || Has(log, "unix_listener"))
        return Kind::ForwardRefused;
    if (Has(log, "Connection refused") || Has(log, "Could not resolve") || Has(log, "No route to host") ||
        Has(log, "timed out") || Has(log, "Network is unreachable") || Has(log, "Connection closed"))
        return Kind::Unreachable;
    return Kind::Other;
}

// The last few lines, for the message.
std::string LastLines(std::string_view log, size_t count) {
    std::vector<std::string_view> lines;
    while (!log.empty()) {
        size_t end = log.find('\n');
        std::string_view line = log.substr(0, end);
        // A line holding only a carriage return becomes empty here and is then left out of the
        // count.
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (!line.empty())
            lines.push_back(line);
        log = end == std::string_view::npos ? std::string_view() : log.substr(end + 1);
    }
    std::string text;
    // With five lines and a count of 3 this starts at index 2. The comparison comes before the
    // subtraction because the sizes are unsigned and would wrap with fewer lines than the count.
    for (size_t i = lines.size() > count ? lines.size() - count : 0; i < lines.size(); ++i)
        text += std::string(lines[i]) + (i + 1 < lines.size() ? "\n" : "");
    return text;
}

// "host:port" as -L takes it; an IPv6 address in brackets.
std::string ForwardTarget(const std::string& host, int port) {
    // A colon can only mean an IPv6 address here: "::1" with port 5432 gives "[::1]:5432", while
    // "db1" gives "db1:5432".
    std::string name = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    return name + ":" + std::to_string(port);
}

} // namespace

// Moving an optional leaves the source engaged, so it is explicitly set to nullopt. Otherwise both
// objects would try to end the same process and delete the same folder.
SshTunnel::SshTunnel(SshTunnel&& other) noexcept
    : process_(std::exchange(other.process_, std::nullopt)), folder_(std::exchange(other.folder_, {})),
      socket_(std::exchange(other.socket_, {})) {}

SshTunnel& SshTunnel::operator=(SshTunnel&& other) noexcept {
    if (this != &other) {
        // The tunnel held so far is ended before its members are overwritten; the test above keeps
        // a self-assignment from closing itself.
        Close();
        process_ = std::exchange(other.process_, std::nullopt);
        folder_ = std::exchange(other.folder_, {});
        socket_ = std::exchange(other.socket_, {});
    }
    return *this;
}

SshTunnel::~SshTunnel() {
    Close();
}

// May be called repeatedly, as it leaves the object empty. The process goes first because it still
// uses the socket and log in the folder.
void SshTunnel::Close() {
    if (process_) {
        // ssh leads a session of its own; the group holds nothing but it.
        if (process_->IsRunning()) {
            process_->SignalGroup(SIGTERM);
            // At most 100 waits of 10 ms give ssh about a second to leave by itself before it is
            // killed.
            for (int n = 0; n < 100 && process_->IsRunning(); ++n)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (process_->IsRunning())
                process_->SignalGroup(SIGKILL);
            process_->Wait();
        }
        process_.reset();
    }
    if (!folder_.empty())
        DeleteFolderTree(folder_, false);
    folder_.clear();
    socket_.clear();
}

std::variant<SshTunnel, SshTunnelFailure> SshTunnel::Open(const SshTunnelRequest& request) {
    using Kind = SshTunnelFailure::Kind;
    std::string ssh = FindProgramOnPath("ssh");
    if (ssh.empty())
        return SshTunnelFailure{Kind::NotStarted, "ssh: not found"};
    std::optional<std::string> folder = CreatePrivateFolder(request.parentFolder, "job-");
    if (!folder)
        return SshTunnelFailure{Kind::NotStarted, "cannot create a folder in " + request.parentFolder};
    // From here on the object owns the folder, so each failure return below removes it, and ssh if
    // started, through the destructor.
    SshTunnel tunnel;
    tunnel.folder_ = *folder;
    // The names are appended without a separator, so the folder's path has to end in one.
    tunnel.socket_ = *folder + "Tunnel.sock";
    std::string log = *folder + "Tunnel.log";
    // BatchMode keeps ssh from waiting for a password nobody can type, and ExitOnForwardFailure
    // makes a failed forward end the process, which the loop below notices. Only the request's
    // known hosts file is consulted. Without connection sharing, this process alone carries the
    // tunnel, so ending it ends the forward. The mask 0177 leaves the socket open to its owner
    // only.
    std::vector<std::string> argv{
        ssh, "-N", "-E", log, "-o", "BatchMode=yes", "-o", "ExitOnForwardFailure=yes", "-o",
        "StrictHostKeyChecking=yes", "-o", "UserKnownHostsFile=" + request.knownHosts, "-o",
        "GlobalKnownHostsFile=/dev/null", "-o", "UpdateHostKeys=no", "-o", "ConnectTimeout=10",
        // A host that stops answering ends the tunnel, and with it the job's programs.
        "-o", "ServerAliveInterval=5", "-o", "ServerAliveCountMax=3", "-o", "ControlMaster=no", "-o",
        "ControlPath=none", "-o", "StreamLocalBindMask=0177", "-p", std::to_string(request.port), "-L",
        tunnel.socket_ + ":" + ForwardTarget(request.targetHost, request.targetPort)};
    // IdentitiesOnly stops ssh from also offering the agent's other keys, which could use up the
    // server's allowed attempts before this one is tried.
    if (!request.key.empty()) {
        argv.insert(argv.end(), {"-i", request.key, "-o", "IdentitiesOnly=yes"});
    }
    if (!request.user.empty())
        argv.insert(argv.end(), {"-l", request.user});
    // The "--" keeps a host name that starts with a dash from being read as an option.
    argv.insert(argv.end(), {"--", request.host});
    std::optional<ChildProcess> process = ChildProcess::Start(argv);
    if (!process)
        return SshTunnelFailure{Kind::NotStarted, "ssh could not be started"};
    tunnel.process_ = std::move(process);
    auto deadline = std::chrono::steady_clock::now() + request.limit;
    for (;;) {
        // Tested before the end and the deadline, so a tunnel that is ready just in time still
        // counts, and even a limit of zero gets one look.
        if (ListensAt(tunnel.socket_))
            return tunnel;
        // Sampled once, before the log is read, so a log that is judged by its text belongs to a
        // process that has finished writing.
        bool ended = !tunnel.process_->IsRunning();
        if (ended || TerminationPending() || std::chrono::steady_clock::now() >= deadline) {
            std::string said;
            ReadWholeFile(log, said);
            Kind kind = ended ? KindOf(said) : TerminationPending() ? Kind::Interrupted : Kind::TimedOut;
            // The lines are copied out first because returning destroys the tunnel and deletes the
            // log with its folder.
            return SshTunnelFailure{kind, LastLines(said, 3)};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::string DefaultKnownHostsFile() {
    const char* home = std::getenv("HOME");
    std::string folder = home && *home ? home : "";
    // The account database is asked only when HOME is unset or empty.
    if (folder.empty())
        if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir)
            folder = entry->pw_dir;
    return folder + "/.ssh/known_hosts";
}

// The keys are what the host itself sends, so they prove nothing until somebody compares the
// fingerprints. Nothing is saved here. The limit applies to each of the two programs, so the call
// can take about twice as long.
std::optional<ScannedHostKeys> ScanHostKeys(const std::string& host, int port,
                                            std::chrono::milliseconds limit) {
    std::string keyscan = FindProgramOnPath("ssh-keyscan");
    std::string keygen = FindProgramOnPath("ssh-keygen");
    if (keyscan.empty() || keygen.empty() || host.empty() || host.front() == '-')
        return std::nullopt;
    std::optional<ProgramOutput> scanned =
        RunProgram({keyscan, "-p", std::to_string(port), "-T", "5", "--", host}, {}, limit);
    if (!scanned || scanned->end != ProgramOutput::End::Ran)
        return std::nullopt;
    ScannedHostKeys keys;
    for (size_t start = 0; start < scanned->output.size();) {
        size_t end = scanned->output.find('\n', start);
        // For a last line without a break the length stays npos, which makes substr take the rest.
        std::string line = scanned->output.substr(start, end == std::string::npos ? end : end - start);
        start = end == std::string::npos ? scanned->output.size() : end + 1;
        // ssh-keyscan's comment lines start with "#" and are no keys. If no other line remains,
        // the scan counts as failed.
        if (!line.empty() && line.front() != '#')
            keys.knownHostsLines += line + "\n";
    }
    if (keys.knownHostsLines.empty())
        return std::nullopt;
    // The "-" makes ssh-keygen read the collected lines from its input, so the fingerprints
    // describe exactly the keys that are returned.
    std::optional<ProgramOutput> printed = RunProgram({keygen, "-l", "-f", "-"}, keys.knownHostsLines, limit);
    if (!printed || printed->status != 0)
        return std::nullopt;
    for (size_t start = 0; start < printed->output.size();) {
        size_t end = printed->output.find('\n', start);
        std::string line = printed->output.substr(start, end == std::string::npos ? end : end - start);
        start = end == std::string::npos ? printed->output.size() : end + 1;
        if (!line.empty())
            keys.fingerprints.push_back(line);
    }
    return keys;
}

bool AddKnownHostKeys(const std::string& knownHosts, std::string_view lines) {
    // A bare file name and a file directly under the root are refused. For "/srv/app/known_hosts"
    // the folder is "/srv/app".
    size_t slash = knownHosts.find_last_of('/');
    if (slash == std::string::npos || slash == 0)
        return false;
    std::string folder = knownHosts.substr(0, slash);
    // Only a folder created here gets mode 0700; an existing one keeps its own.
    if (KindOfPath(folder) == PathKind::Missing &&
        (!CreateFolderTree(folder) || ::chmod(folder.c_str(), 0700)))
        return false;
    // A last line without its line break must not swallow the first new one.
    std::string present;
    std::string text(lines);
    if (ReadWholeFile(knownHosts, present) && !present.empty() && present.back() != '\n')
        text.insert(0, "\n");
    // The view now points into the local text, which must live until the writing is done.
    lines = text;
    // O_NOFOLLOW makes the open fail if the file itself is a symbolic link. The mode 0600 matters
    // only when the file is created.
    int fd = ::open(knownHosts.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    bool written = true;
    while (!lines.empty()) {
        ssize_t n = ::write(fd, lines.data(), lines.size());
        if (n <= 0) {
            written = false;
            break;
        }
        // A short write leaves the remainder in the view for the next round.
        lines.remove_prefix(static_cast<size_t>(n));
    }
    // close() stands first so that it runs even after a failed write, and its own error counts as
    // a failure too.
    return ::close(fd) == 0 && written;
}

} // namespace tidewell

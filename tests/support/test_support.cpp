/*
 * Gives tests their shared tools: temporary folders, file and shell helpers, a listener that never
 * answers, and searches for secrets, sockets and processes left behind. TempFolder and
 * IsolatedHome both create through MakeTemp and clean up through RemoveAll, one in its destructor
 * and the other at process exit. SecretWatch and FilesHolding share LookThrough, the first
 * repeating it on a thread while a job runs, the second calling it once. Failures to set up abort
 * the test binary, whereas the searches pass over file system errors, since files may vanish under
 * them.
 */
#include "test_support.h"

#include "process.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <iterator>
#include <netinet/in.h>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tidewell::test {

namespace {
std::string MakeTemp(const char* stem) {
    const char* base = std::getenv("TIDEWELL_TEST_TMP");
    // An empty variable counts as unset. Without it the stem "tidewell-test" gives
    // "/tmp/tidewell-test.XXXXXX", and mkdtemp replaces the X's in this same string, so what is
    // returned is the real path.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + stem + ".XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    return pattern;
}
void RemoveAll(const std::string& path) {
    std::error_code ignored;
    // Give every entry its write bit back first: tests leave read-only files on purpose.
    for (auto it = std::filesystem::recursive_directory_iterator(path, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        // chmod follows links and would change a target that may lie outside the folder. A
        // directory gets its rights here before the iterator steps into it, so even one without
        // read permission can be emptied.
        if (!it->is_symlink(ignored))
            ::chmod(it->path().c_str(), 0700);
    }
    ::chmod(path.c_str(), 0700);
    std::filesystem::remove_all(path, ignored);
}
} // namespace

SilentListener::SilentListener() {
    // Close-on-exec keeps programs started by a test from inheriting the socket, which would hold
    // the port open after this object is gone.
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The kernel completes the handshakes of the backlog; nobody ever accepts or writes.
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd_, 16) != 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::perror("silent listener");
        std::abort();
    }
    port_ = ntohs(address.sin_port);
}

SilentListener::~SilentListener() {
    ::close(fd_);
}

TempFolder::TempFolder() : path_(MakeTemp("tidewell-test")) {}
TempFolder::~TempFolder() {
    RemoveAll(path_);
}

void WriteFile(const std::string& path, const std::string& contents) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::abort();
    }
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

namespace {
// The path is also kept as plain characters, which outlive every static object, so that the exit handler can
// still remove the folder after the string is gone.
char isolatedHomeAtExit[4096];
} // namespace

// The first call makes the folder and registers its removal; later calls return the same string.
const std::string& IsolatedHome() {
    static const std::string home = [] {
        std::string h = MakeTemp("tidewell-home");
        std::snprintf(isolatedHomeAtExit, sizeof isolatedHomeAtExit, "%s", h.c_str());
        std::atexit([] { RemoveAll(isolatedHomeAtExit); });
        return h;
    }();
    return home;
}

// Unlike the temp folder's variable, one that is set but empty is used as it is, here and in
// SourceDir.
std::string BinaryDir() {
    const char* dir = std::getenv("TIDEWELL_BINARY_DIR");
    return dir ? dir : TIDEWELL_BINARY_DIR_DEFAULT;
}

std::string SourceDir() {
    const char* dir = std::getenv("TIDEWELL_SOURCE_DIR");
    return dir ? dir : TIDEWELL_SOURCE_DIR_DEFAULT;
}

CommandOutput RunCommand(const std::string& shellCommand) {
    CommandOutput result;
    FILE* pipe = ::popen(shellCommand.c_str(), "r");
    if (pipe == nullptr)
        return result;
    char buffer[4096];
    // Reads until every holder of the pipe's write end has closed it, not just until the shell
    // exits. A command that leaves a program in the background must therefore redirect that
    // program's output, or this loop waits for it.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        result.out.append(buffer, n);
    const int status = ::pclose(pipe);
    result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Quoting takes away the special meaning of characters such as ">" and "&", so callers append
// redirections and "&&" outside this call.
std::string CommandLine(const std::vector<std::string>& words) {
    std::string line;
    for (const std::string& word : words)
        line += (line.empty() ? "" : " ") + ShellQuote(word);
    return line;
}

} // namespace tidewell::test

namespace tidewell::test {

// A folder that cannot be opened gives an end iterator at once, and so false.
bool SocketUnder(const std::string& folder) {
    std::error_code ignored;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
        if (it->is_socket(ignored))
            return true;
    return false;
}

std::vector<std::string> ProcessesMentioning(std::string_view text) {
    std::vector<std::string> found;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
        std::string name = entry.path().filename().string();
        // Keeps only the numeric entries, which are processes, and leaves out this test process
        // itself.
        if (name.find_first_not_of("0123456789") != std::string::npos || name == std::to_string(::getpid()))
            continue;
        // Not through a stream: a process that ends while it is read fails the read with ESRCH, which a
        // stream turns into an exception.
        std::string commandLine = ProcessCommandLine(std::stoi(name));
        if (commandLine.find(text) == std::string::npos)
            continue;
        // Done after the search, so a text with a space in it does not match across two words that
        // a NUL separates.
        std::replace(commandLine.begin(), commandLine.end(), '\0', ' ');
        found.push_back(name + ": " + commandLine);
    }
    return found;
}

namespace {
// Appends the paths under the folders that hold the secret (and, with names, those ending ".cnf").
void LookThrough(const std::vector<std::string>& folders, const std::string& secret,
                 const std::vector<std::string>& allowed, std::uintmax_t maxBytes, bool names,
                 std::vector<std::string>& found) {
    std::error_code ignored;
    for (const std::string& folder : folders) {
        for (auto it = std::filesystem::recursive_directory_iterator(
                 folder, std::filesystem::directory_options::skip_permission_denied, ignored);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
            std::string path = it->path().string();
            // Compared as plain strings, so an allowed path must be spelled with the same folder
            // prefix as was passed in. An allowed file is also exempt from the name check below.
            if (std::find(allowed.begin(), allowed.end(), path) != allowed.end())
                continue;
            if (names && path.ends_with(".cnf") && std::find(found.begin(), found.end(), path) == found.end())
                found.push_back(path);
            // is_regular_file follows links, hence the separate link test. For a file that has
            // just vanished, file_size returns the largest possible value, which exceeds the limit
            // and skips it. A file of exactly maxBytes is still read.
            if (!it->is_regular_file(ignored) || it->is_symlink(ignored) || it->file_size(ignored) > maxBytes)
                continue;
            std::ifstream in(path, std::ios::binary);
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // The list is searched before adding because SecretWatch passes the same one in every
            // round, and a ".cnf" file may already be there by name.
            if (text.find(secret) != std::string::npos &&
                std::find(found.begin(), found.end(), path) == found.end())
                found.push_back(path);
        }
    }
}
} // namespace

SecretWatch::SecretWatch(std::vector<std::string> folders, std::string secret,
                         std::vector<std::string> allowed)
    : folders_(std::move(folders)), secret_(std::move(secret)), allowed_(std::move(allowed)) {
    // Started in the constructor's body, when all members are initialised, since the thread uses
    // them at once. It collects into a list of its own and counts a round only after a complete
    // look.
    thread_ = std::thread([this] {
        std::vector<std::string> found;
        while (!stop_.load()) {
            Look(found);
            rounds_.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Written before the thread ends and read after join in Stop, so the list needs no lock.
        found_ = std::move(found);
    });
}

// Destroying a joinable std::thread would terminate the program.
SecretWatch::~SecretWatch() {
    if (thread_.joinable())
        Stop();
}

void SecretWatch::Look(std::vector<std::string>& found) const {
    LookThrough(folders_, secret_, allowed_, 1 << 20, true, found);
}

// A round under way is finished first. If the stop comes before the first round, nothing has been
// looked at and Rounds() is 0. Calling again returns the same list.
std::vector<std::string> SecretWatch::Stop() {
    stop_.store(true);
    if (thread_.joinable())
        thread_.join();
    return found_;
}

std::vector<std::string> FilesHolding(const std::vector<std::string>& folders, const std::string& secret,
                                      const std::vector<std::string>& allowed) {
    std::vector<std::string> found;
    LookThrough(folders, secret, allowed, std::uintmax_t(64) << 20, false, found);
    return found;
}

// The steps run in a forked copy, so changes they make to variables do not reach the caller; only
// success or failure comes back, as the exit status. A failed fork gives false.
bool AsNobody(const std::function<bool()>& steps) {
    pid_t child = ::fork();
    if (child == 0) {
        // Groups go first, because after setuid the process no longer has the right to change
        // them. The child leaves through _exit, which skips exit handlers; the one from
        // IsolatedHome would otherwise delete the folder the parent still uses.
        bool dropped = ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
        ::_exit(dropped && steps() ? 0 : 1);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

} // namespace tidewell::test

#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tidewell::test {

// A fresh folder under the temp folder, removed with everything in it when the object dies.
class TempFolder {
public:
    TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder();

    // Without a trailing "/".
    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Writes a file (creating it or replacing its contents); aborts the test binary on failure.
void WriteFile(const std::string& path, const std::string& contents);
std::string ReadFile(const std::string& path);

// The folder that every test process gets as its HOME, XDG data, cache and runtime folders, so that tests run
// in parallel never meet in a user folder or the single-instance lock.
const std::string& IsolatedHome();

// A /bin/sh command's exit status (-1 when it did not exit normally) and what it wrote to standard output.
struct CommandOutput {
    int code = -1;
    std::string out;
};
CommandOutput RunCommand(const std::string& shellCommand);
// A program and its arguments as one shell command, every word quoted.
std::string CommandLine(const std::vector<std::string>& words);

// A loopback port that takes connections and never says a word: a server that hangs before its greeting.
class SilentListener {
public:
    SilentListener();
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;
    ~SilentListener();
    int Port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// Runs the steps in a child process that has become the user nobody (uid and gid 65534), as another local
// user would; true when they all succeeded. Needs the tests to run as root.
inline constexpr unsigned kNobody = 65534;
bool AsNobody(const std::function<bool()>& steps);

// Looks, from its own thread and about every millisecond until it is stopped, through every regular file
// under the folders (of up to 1 MiB) for the secret, and notes the names ending ".cnf": what a job leaves
// on a disk while it runs. The files allowed (a schedule's stored password) are not read.
class SecretWatch {
public:
    SecretWatch(std::vector<std::string> folders, std::string secret, std::vector<std::string> allowed = {});
    SecretWatch(const SecretWatch&) = delete;
    SecretWatch& operator=(const SecretWatch&) = delete;
    ~SecretWatch();
    // Stops the watch and returns every path that held the secret or bore an option file's name, each once.
    std::vector<std::string> Stop();
    // How many times the folders were looked through, so that a test knows the watch ran meanwhile.
    int Rounds() const { return rounds_.load(); }

private:
    void Look(std::vector<std::string>& found) const;
    std::vector<std::string> folders_;
    std::string secret_;
    std::vector<std::string> allowed_;
    std::atomic<bool> stop_{false};
    std::atomic<int> rounds_{0};
    std::vector<std::string> found_;
    std::thread thread_;
};

// Every path under the folders (regular files up to 64 MiB, links not followed) whose contents hold the
// secret, but the allowed ones.
std::vector<std::string> FilesHolding(const std::vector<std::string>& folders, const std::string& secret,
                                      const std::vector<std::string>& allowed = {});

// The running processes whose command line holds the text, as "pid: command line" (words joined by spaces).
std::vector<std::string> ProcessesMentioning(std::string_view text);

// Whether a Unix socket lies anywhere under the folder: a tunnel's or a server's left behind.
bool SocketUnder(const std::string& folder);

// The source tree (for fixtures) and the build tree's program folder.
std::string SourceDir();
std::string BinaryDir();

} // namespace tidewell::test

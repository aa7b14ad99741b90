#pragma once

#include <string>
#include <string_view>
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

// The running processes whose command line holds the text, as "pid: command line" (words joined by spaces).
std::vector<std::string> ProcessesMentioning(std::string_view text);

// The source tree (for fixtures) and the build tree's program folder.
std::string SourceDir();
std::string BinaryDir();

} // namespace tidewell::test

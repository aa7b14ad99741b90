#include "desktop.h"

#include "test_support.h"

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tidewell::test {

namespace {
bool Exists(const std::string& path) {
    struct stat s {};
    return ::stat(path.c_str(), &s) == 0;
}
} // namespace

VirtualDesktop::VirtualDesktop() {
    if (!Exists("/usr/bin/Xvfb"))
        return;
    // A display number of our own: tests run in parallel.
    int number = 200 + static_cast<int>(::getpid() % 700);
    while (Exists("/tmp/.X11-unix/X" + std::to_string(number)) ||
           Exists("/tmp/.X" + std::to_string(number) + "-lock"))
        ++number;
    display_ = ":" + std::to_string(number);
    server_ =
        ChildProcess::Start({"/usr/bin/Xvfb", display_, "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
    if (!server_)
        return;
    for (int i = 0; i < 200 && !ready_; ++i) {
        ready_ = Exists("/tmp/.X11-unix/X" + std::to_string(number)) && server_->IsRunning();
        if (!ready_)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
}

VirtualDesktop::~VirtualDesktop() {
    if (server_ && server_->IsRunning()) {
        ::kill(server_->Pid(), SIGTERM);
        WaitForExit(*server_, 5000);
    }
}

std::string VirtualDesktop::Run(const std::string& command) const {
    std::string full = "DISPLAY=" + display_ + " " + command;
    FILE* pipe = ::popen(full.c_str(), "r");
    if (!pipe)
        return {};
    std::string out;
    std::array<char, 512> buffer{};
    while (size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
        out.append(buffer.data(), n);
    ::pclose(pipe);
    return out;
}

std::optional<std::string> VirtualDesktop::WaitForWindow(const std::string& pattern,
                                                         int timeoutSeconds) const {
    for (int i = 0; i < timeoutSeconds * 10; ++i) {
        std::string ids = Run("xdotool search --onlyvisible --name '" + pattern + "' 2>/dev/null");
        if (!ids.empty())
            return ids.substr(0, ids.find('\n'));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return std::nullopt;
}

bool VirtualDesktop::SaveScreenshot(const std::string& path) const {
    Run("import -window root '" + path + "' 2>/dev/null");
    return Exists(path);
}

std::optional<int> WaitForExit(ChildProcess& process, int timeoutMs) {
    for (int waited = 0; waited < timeoutMs; waited += 10) {
        if (!process.IsRunning())
            return process.ExitStatus();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(process.Pid(), SIGKILL);
    process.Wait();
    return std::nullopt;
}

std::string ProgramPath(const std::string& name) {
    return BinaryDir() + "/app/" + name;
}

bool WaitForPath(const std::string& path, int timeoutMs) {
    for (int waited = 0; waited <= timeoutMs; waited += 10) {
        if (Exists(path))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

} // namespace tidewell::test

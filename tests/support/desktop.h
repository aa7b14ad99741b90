#pragma once

#include "process.h"

#include <optional>
#include <string>
#include <vector>

namespace tidewell::test {

// A private X server (Xvfb) for tests that run the real program on a desktop; stopped with the object.
class VirtualDesktop {
public:
    VirtualDesktop();
    ~VirtualDesktop();
    VirtualDesktop(const VirtualDesktop&) = delete;
    VirtualDesktop& operator=(const VirtualDesktop&) = delete;

    // False when Xvfb is not installed or did not come up.
    bool IsReady() const { return ready_; }
    const std::string& Display() const { return display_; }

    // Runs a command with this desktop's DISPLAY and returns its standard output (empty on failure).
    std::string Run(const std::string& shellCommand) const;
    // The id of the first window whose name matches the pattern, waiting up to the given time.
    std::optional<std::string> WaitForWindow(const std::string& namePattern, int timeoutSeconds = 15) const;
    bool SaveScreenshot(const std::string& pngPath) const;

private:
    std::optional<ChildProcess> server_;
    std::string display_;
    bool ready_ = false;
};

// Waits for the process to end, up to the given time; kills it and returns none when it does not.
std::optional<int> WaitForExit(ChildProcess& process, int timeoutMs);

// The built programs.
std::string ProgramPath(const std::string& name);

// True when the path exists, checking every few milliseconds up to the given time.
bool WaitForPath(const std::string& path, int timeoutMs);

} // namespace tidewell::test

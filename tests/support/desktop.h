#pragma once

#include "geometry.h"
#include "process.h"

#include <optional>
#include <string>
#include <vector>

namespace tidewell::test {

// How long a wait for something on the desktop lasts before the test gives up: far beyond what a machine busy
// with the rest of the suite needs, since a wait that is met returns at once.
constexpr int kDesktopWaitMs = 60000;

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
    // Programs that this process starts from now on show their windows here, through X.
    void ServeChildPrograms() const;

    // Runs a command with this desktop's DISPLAY and returns its standard output (empty on failure).
    std::string Run(const std::string& shellCommand) const;
    // The id of the first window whose name matches the pattern, waiting up to the given time.
    std::optional<std::string> WaitForWindow(const std::string& namePattern,
                                             int timeoutMs = kDesktopWaitMs) const;
    bool SaveScreenshot(const std::string& pngPath) const;
    // Only the given rectangle of the screen.
    bool SaveScreenshot(const std::string& pngPath, const Rect& area) const;
    // What the screen shows in the rectangle, as raw RGB bytes, for comparing two moments.
    std::string Pixels(const Rect& area) const;

    // The ids of the visible windows whose name matches the (extended) regular expression.
    std::vector<std::string> FindWindows(const std::string& namePattern) const;
    // Waits for a visible window whose name matches and whose id is none of the known ones.
    std::optional<std::string> WaitForNewWindow(const std::string& namePattern,
                                                const std::vector<std::string>& known,
                                                int timeoutMs = kDesktopWaitMs) const;
    // True once the window is destroyed, checking up to the given time. A box or dialog whose window is
    // merely hidden may still be in its modal loop, which swallows the next click on the window below.
    bool WaitForWindowToGo(const std::string& windowId, int timeoutMs = kDesktopWaitMs) const;
    // The window's outer rectangle on the screen.
    std::optional<Rect> WindowRect(const std::string& windowId) const;

    // Input through the XTEST extension, as a user's: a left click at a screen point, the pointer parked
    // somewhere, text typed into the focused window, and key combinations such as "ctrl+a" or "Return".
    void Click(Point at) const;
    void MoveMouse(Point to) const;
    void Type(const std::string& text) const;
    void Key(const std::string& keys) const;
    // Gives the window the keyboard focus, as a window manager would.
    void Focus(const std::string& windowId) const;
    void KeyTo(const std::string& windowId, const std::string& keys) const;

private:
    std::optional<ChildProcess> server_;
    std::string display_;
    bool ready_ = false;
};

// True when the X tools that drive a desktop (xdotool, xwininfo, ImageMagick's import) are installed.
bool DesktopToolsInstalled();

// Waits for the process to end, up to the given time; kills it and returns none when it does not.
std::optional<int> WaitForExit(ChildProcess& process, int timeoutMs);

// The built programs.
std::string ProgramPath(const std::string& name);
// The work folder that Tidewell makes in the test process's isolated data folder.
std::string TidewellWorkFolder();

// True when the path exists, checking every few milliseconds up to the given time.
bool WaitForPath(const std::string& path, int timeoutMs);

} // namespace tidewell::test

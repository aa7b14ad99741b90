/*
 * Gives tests a private X screen and the means to drive it. The methods that look at the screen or
 * send input go through Run, which calls command-line tools and returns their output as text, so a
 * failure shows as empty or unmatched output, not as an error code. Waiting is polling with a time
 * limit. A desktop is of use only once IsReady returns true, since display_ is empty until then.
 */
#include "desktop.h"

#include "test_support.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tidewell::test {

namespace {
bool Exists(const std::string& path) {
    struct stat s {};
    return ::stat(path.c_str(), &s) == 0;
}

constexpr std::chrono::milliseconds kPollStep{20};

// Geometry as ImageMagick takes it: 300 by 200 at left 10, top 20 gives 300x200+10+20.
std::string Crop(const Rect& area) {
    return std::to_string(area.Width()) + "x" + std::to_string(area.Height()) + "+" +
           std::to_string(area.left) + "+" + std::to_string(area.top);
}
} // namespace

bool DesktopToolsInstalled() {
    return Exists("/usr/bin/xdotool") && Exists("/usr/bin/xwininfo") && Exists("/usr/bin/import");
}

VirtualDesktop::VirtualDesktop() {
    if (!Exists("/usr/bin/Xvfb"))
        return;
    // The server takes the first free display number itself and says which: tests run in parallel, and a
    // number picked here could be taken by another test's server between the look and the start, leaving
    // two tests on one desktop.
    static int serial = 0;
    // The serial keeps the files of several desktops in one process apart. A leftover file is
    // removed first, since the loop below could read its number before the new server has written
    // one.
    std::string numberFile = IsolatedHome() + "/xvfb-display-" + std::to_string(serial++);
    ::unlink(numberFile.c_str());
    // Xvfb writes its display number to descriptor 3, which the shell points at the file. With
    // exec the server takes over the shell's process id, so the signal in the destructor reaches
    // Xvfb itself.
    server_ = ChildProcess::Start(
        {"/bin/sh", "-c",
         "exec /usr/bin/Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>" + ShellQuote(numberFile)});
    if (!server_)
        return;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDesktopWaitMs);
    while (!ready_ && server_->IsRunning() && std::chrono::steady_clock::now() < end) {
        // Written once the server accepts connections, as the number and a line end.
        std::string number = ReadFile(numberFile);
        // Without the line end the number may be half written, and display 12 could be read as 1.
        if (!number.empty() && number.back() == '\n') {
            display_ = ":" + number.substr(0, number.size() - 1);
            ready_ = true;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
    }
}

VirtualDesktop::~VirtualDesktop() {
    if (server_ && server_->IsRunning()) {
        ::kill(server_->Pid(), SIGTERM);
        // Returns as soon as the server has ended, and kills it if SIGTERM has not ended it within
        // five seconds.
        WaitForExit(*server_, 5000);
    }
}

// Changes the environment of this process, which its children inherit. The xcb setting makes Qt
// programs use X even where another platform was set before.
void VirtualDesktop::ServeChildPrograms() const {
    ::setenv("DISPLAY", display_.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
}

std::string VirtualDesktop::Run(const std::string& command) const {
    return RunCommand("DISPLAY=" + display_ + " " + command).out;
}

std::optional<std::string> VirtualDesktop::WaitForWindow(const std::string& pattern, int timeoutMs) const {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    do {
        std::string ids = Run("xdotool search --onlyvisible --name '" + pattern + "' 2>/dev/null");
        if (!ids.empty())
            return ids.substr(0, ids.find('\n'));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (std::chrono::steady_clock::now() < end);
    return std::nullopt;
}

bool VirtualDesktop::SaveScreenshot(const std::string& path) const {
    Run("import -window root '" + path + "' 2>/dev/null");
    return Exists(path);
}

// The old file is removed first, so that finding one afterwards proves this capture worked. The
// +repage drops the offset that cropping leaves in the picture.
bool VirtualDesktop::SaveScreenshot(const std::string& path, const Rect& area) const {
    ::unlink(path.c_str());
    Run("import -window root -crop " + Crop(area) + " +repage " + ShellQuote(path) + " 2>/dev/null");
    return Exists(path);
}

// Three bytes a pixel and no header, so 10 by 10 pixels give 300 bytes.
std::string VirtualDesktop::Pixels(const Rect& area) const {
    return Run("import -window root -crop " + Crop(area) + " -depth 8 rgb:- 2>/dev/null");
}

std::vector<std::string> VirtualDesktop::FindWindows(const std::string& pattern) const {
    std::istringstream ids(
        Run("xdotool search --onlyvisible --name " + ShellQuote(pattern) + " 2>/dev/null"));
    std::vector<std::string> found;
    for (std::string id; std::getline(ids, id);)
        if (!id.empty())
            found.push_back(id);
    return found;
}

std::optional<std::string> VirtualDesktop::WaitForNewWindow(const std::string& pattern,
                                                            const std::vector<std::string>& known,
                                                            int timeoutMs) const {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    do {
        for (const std::string& id : FindWindows(pattern))
            if (std::find(known.begin(), known.end(), id) == known.end())
                return id;
        std::this_thread::sleep_for(kPollStep);
    } while (std::chrono::steady_clock::now() < end);
    return std::nullopt;
}

bool VirtualDesktop::WaitForWindowToGo(const std::string& id, int timeoutMs) const {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    do {
        // For a destroyed window xwininfo prints an error and no such line. A hidden window still
        // has a map state and so counts as present.
        if (Run("xwininfo -id " + ShellQuote(id) + " 2>/dev/null").find("Map State:") == std::string::npos)
            return true;
        std::this_thread::sleep_for(kPollStep);
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

std::optional<Rect> VirtualDesktop::WindowRect(const std::string& id) const {
    std::istringstream lines(Run("xdotool getwindowgeometry --shell " + ShellQuote(id) + " 2>/dev/null"));
    // -1 marks a value that was not printed. The check below therefore also gives none for a
    // window that starts left of or above the screen.
    int x = -1, y = -1, width = -1, height = -1;
    for (std::string line; std::getline(lines, line);) {
        size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        std::string key = line.substr(0, equals);
        int value = std::atoi(line.c_str() + equals + 1);
        if (key == "X")
            x = value;
        else if (key == "Y")
            y = value;
        else if (key == "WIDTH")
            width = value;
        else if (key == "HEIGHT")
            height = value;
    }
    if (x < 0 || y < 0 || width <= 0 || height <= 0)
        return std::nullopt;
    return Rect::FromSize(x, y, width, height);
}

void VirtualDesktop::Click(Point at) const {
    Run("xdotool mousemove --sync " + std::to_string(at.x) + " " + std::to_string(at.y) +
        " click 1 2>/dev/null");
}

void VirtualDesktop::MoveMouse(Point to) const {
    // A synchronous move to where the pointer already is waits for a motion that never comes.
    std::string x = std::to_string(to.x), y = std::to_string(to.y);
    Run("[ \"$(xdotool getmouselocation --shell 2>/dev/null | head -n 2 | tr '\\n' ' ')\" = 'X=" + x +
        " Y=" + y + " ' ] || xdotool mousemove --sync " + x + " " + y + " 2>/dev/null");
}

void VirtualDesktop::Type(const std::string& text) const {
    Run("xdotool type --delay 12 -- " + ShellQuote(text) + " 2>/dev/null");
}

void VirtualDesktop::Key(const std::string& keys) const {
    // The keys stay unquoted so that several combinations, as in "ctrl+a Delete", arrive as
    // separate arguments and are pressed in turn.
    Run("xdotool key " + keys + " 2>/dev/null");
}

void VirtualDesktop::Focus(const std::string& id) const {
    Run("xdotool windowfocus " + ShellQuote(id) + " 2>/dev/null");
}

void VirtualDesktop::KeyTo(const std::string& id, const std::string& keys) const {
    // One xdotool call does both, focus first, since the keys go to whichever window has the
    // focus.
    Run("xdotool windowfocus " + ShellQuote(id) + " key " + keys + " 2>/dev/null");
}

std::optional<int> WaitForExit(ChildProcess& process, int timeoutMs) {
    // Adds up the sleeps alone, so the real wait is a little longer. A process that ends during
    // the last sleep is still treated as late and gives none, and a timeout of 0 kills at once.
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

std::string TidewellWorkFolder() {
    // XDG_DATA_HOME must be set before this call: getenv returns null otherwise, and no string can
    // be made from that.
    return std::string(std::getenv("XDG_DATA_HOME")) + "/Norvane Tidewell";
}

bool WaitForPath(const std::string& path, int timeoutMs) {
    // Unlike in WaitForExit the limit itself is included: 20 ms gives looks at 0, 10 and 20, and 0
    // still gives one.
    for (int waited = 0; waited <= timeoutMs; waited += 10) {
        if (Exists(path))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

} // namespace tidewell::test

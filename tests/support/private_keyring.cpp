/*
 * Starts a D-Bus session daemon, then a gnome-keyring-daemon on that bus, and waits until the
 * secrets name has an owner there. The constructor takes these stages in order and returns at the
 * first that yields no process id, leaving running_ false. The bus address enters this process's
 * environment between the two starts, because the keyring daemon and dbus-send inherit it from
 * there. WithoutSessionBus sets the same variable, so whichever ran last decides.
 */
#include "private_keyring.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

namespace tidewell::test {

namespace {

int PidFrom(const std::string& text) {
    // stoi throws on empty or non-numeric text, and 0 then stands for "no process", which the
    // callers test with <= 0.
    try {
        return std::stoi(text);
    } catch (...) {
        return 0;
    }
}

} // namespace

PrivateKeyring::PrivateKeyring() {
    // The slash is TempFolder's operator and binds tighter than +, so this gives "unix:path="
    // followed by the folder's path and "/bus".
    address_ = "unix:path=" + folder_ / "bus";
    CommandOutput bus = RunCommand(CommandLine({"dbus-daemon", "--session", "--fork", "--nosyslog",
                                                "--address=" + address_, "--print-pid=1"}) +
                                   " 2>/dev/null");
    busPid_ = bus.code == 0 ? PidFrom(bus.out) : 0;
    if (busPid_ <= 0)
        return;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
    RunCommand("mkdir -m 700 " + folder_ / "data" + " " + folder_ / "run");
    WriteFile(folder_ / "unlock", "keyring-test");
    // The daemon reads the login keyring's password from standard input and creates the keyring with it.
    CommandOutput keyring =
        RunCommand("cd " + folder_.Path() + " && HOME=" + folder_.Path() +
                   " XDG_DATA_HOME=" + folder_ / "data" + " XDG_RUNTIME_DIR=" + folder_ / "run" +
                   " gnome-keyring-daemon --foreground --unlock --components=secrets < unlock "
                   ">/dev/null 2>&1 & echo $!");
    keyringPid_ = PidFrom(keyring.out);
    if (keyringPid_ <= 0)
        return;
    std::string ask = CommandLine({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                                   "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                                   "string:org.freedesktop.secrets"});
    // At most 200 rounds with 50 ms pauses, so about 10 seconds of waiting plus the time the
    // queries take.
    for (int round = 0; round < 200 && !running_; ++round) {
        running_ = RunCommand(ask).out.find("boolean true") != std::string::npos;
        if (!running_)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

PrivateKeyring::~PrivateKeyring() {
    for (int pid : {keyringPid_, busPid_})
        if (pid > 0)
            ::kill(pid, SIGTERM);
}

void WithoutSessionBus() {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tidewell-no-bus", 1);
    ::unsetenv("DISPLAY"); // no bus may be started for the display either
}

} // namespace tidewell::test

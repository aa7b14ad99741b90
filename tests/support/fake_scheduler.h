#pragma once

#include "process.h"
#include "test_support.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace tidewell::test {

// Stand-ins for systemctl and crontab that keep what they are asked in a folder of their own: the crontab in
// "crontab.txt" (missing until one is stored, as a user's is), the systemctl calls in "systemctl.log".
// "manager" present means the user's systemd manager answers; "refuse" makes every other systemctl call fail.
// Nothing reaches the machine's own scheduler.
class FakeScheduler {
public:
    FakeScheduler() {
        std::filesystem::create_directories(temp / "bin");
        Script("crontab", "case \"$1\" in\n"
                          "-l) [ -f \"$dir/crontab.txt\" ] && exec cat \"$dir/crontab.txt\"\n"
                          "    echo \"no crontab for $(id -un)\" >&2; exit 1 ;;\n"
                          "-) exec cat > \"$dir/crontab.txt\" ;;\n"
                          "esac\nexit 2\n");
        Script("systemctl",
               "echo \"$*\" >> \"$dir/systemctl.log\"\n"
               "case \"$2\" in show-environment) [ -f \"$dir/manager\" ]; exit $? ;; esac\n"
               "if [ -f \"$dir/refuse\" ]; then echo 'Failed to connect to bus: No medium found' >&2; "
               "exit 1; fi\n");
    }
    std::string Bin() const { return temp / "bin"; }
    std::string Crontab() const {
        return std::filesystem::exists(temp / "crontab.txt") ? ReadFile(temp / "crontab.txt") : "";
    }
    std::string Log() const {
        return std::filesystem::exists(temp / "systemctl.log") ? ReadFile(temp / "systemctl.log") : "";
    }
    void Flag(const std::string& name) const { WriteFile(temp / name, ""); }
    // Programs this process starts from now on, and look-ups on PATH, find the stand-ins first.
    void ServeThisProcess() const {
        const char* path = std::getenv("PATH");
        ::setenv("PATH", (Bin() + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
    }

    TempFolder temp;

private:
    void Script(const std::string& name, const std::string& body) {
        std::string path = temp / ("bin/" + name);
        WriteFile(path, "#!/bin/sh\ndir=" + ShellQuote(temp.Path()) + "\n" + body);
        ::chmod(path.c_str(), 0700);
    }
};

} // namespace tidewell::test

#pragma once

#include <string>
#include <string_view>

namespace tidewell::test {

// The command cron hands to /bin/sh for a crontab line: the five time fields skipped, then the command up to
// the first bare "%" (cron feeds what follows to standard input), every "\%" turned into "%", any other
// backslash left as it is.
inline std::string CronShellCommand(std::string_view line) {
    size_t at = 0;
    for (int field = 0; field < 5; ++field) {
        at = line.find_first_not_of(" \t", at);
        at = line.find_first_of(" \t", at);
    }
    at = line.find_first_not_of(" \t", at);
    std::string command;
    bool escaped = false;
    for (char c : line.substr(at)) {
        if (escaped) {
            if (c == '%')
                command.back() = '%';
            else
                command += c;
            escaped = false;
            continue;
        }
        if (c == '\\') {
            escaped = true;
            command += c;
            continue;
        }
        if (c == '%')
            break;
        command += c;
    }
    return command;
}

} // namespace tidewell::test

#pragma once

#include "job_host.h"

#include <string>
#include <string_view>

namespace tidewell {

// What the user typed in one run and finds again in the next: the connection page's boxes except the
// password, which is never written anywhere, and the folder of the last backup. An empty field was not
// remembered; the page's defaults stand for it.
struct RememberedInput {
    std::u16string host;
    std::u16string port;
    std::u16string user;
    std::u16string dumpProgram;
    std::u16string backupFolder;
    // The secure-connection choice ("verify-ca"), its files, the SSH target ("user@host:port") and key.
    std::u16string tlsMode{};
    std::u16string tlsCa{};
    std::u16string tlsCert{};
    std::u16string tlsKey{};
    std::u16string ssh{};
    std::u16string sshKey{};

    // "key=value" lines in UTF-8, a backslash escaping itself, CR and LF. Unknown keys and lines are skipped,
    // so a damaged file loses only what it damaged.
    std::string Encode() const;
    static RememberedInput Decode(std::string_view text);

    // $XDG_CONFIG_HOME/tidewell/settings.conf.
    static std::string DefaultPath();
    // Nothing remembered when the file is missing or unreadable.
    static RememberedInput Load(const std::string& path);
    // Creates the folder (0700) when needed and replaces the file (0600) in one step.
    bool Save(const std::string& path) const;

    // The boxes' texts at start: each remembered field over the default, the dump program only while it
    // still exists (else the one found on this machine).
    ConnectionInput Over(ConnectionInput defaults) const;
    // What the boxes hold now, without the password.
    static RememberedInput From(const ConnectionInput& boxes, std::u16string backupFolder);
};

} // namespace tidewell

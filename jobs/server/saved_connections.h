#pragma once

#include "remote_settings.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tidewell {

// A connection kept under a name of the user's choosing: everything the connection page holds but the
// password, which only the desktop's Secret Service may keep (rememberPassword says whether it was asked to).
struct SavedConnection {
    std::string name;
    std::string host;
    std::string port;
    std::string user;
    std::string dumpProgram;
    RemoteSettings remote;
    bool rememberPassword = false;
    bool operator==(const SavedConnection&) const = default;
};

// A name fit for the list and the command line: not empty, at most 64 characters, no control characters, and
// no blanks at either end.
bool IsConnectionName(std::string_view name);

// The saved connections, in the order they were first saved, in one settings file of "key=value" lines where
// each "name=" line starts a record. A damaged file loses only what it damaged; a record without a valid name
// or with a name seen before is passed over.
class SavedConnections {
public:
    // $XDG_CONFIG_HOME/tidewell/connections.conf.
    static std::string DefaultPath();
    // None saved when the file is missing or unreadable.
    static SavedConnections Load(const std::string& path);
    // Creates the folder (0700) when needed and replaces the file (0600) in one step.
    bool Save(const std::string& path) const;

    std::string Encode() const;
    static SavedConnections Decode(std::string_view text);

    const std::vector<SavedConnection>& All() const { return connections_; }
    const SavedConnection* Find(std::string_view name) const;
    // Replaces the connection of the same name in its place, else adds it at the end. False for a name that
    // IsConnectionName refuses.
    bool Put(SavedConnection connection);
    bool Remove(std::string_view name);

private:
    std::vector<SavedConnection> connections_;
};

} // namespace tidewell

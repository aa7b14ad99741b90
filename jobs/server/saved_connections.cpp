/*
 * Keeps named connections in memory as an ordered list and converts them to and from the text of a
 * settings file. Load reads the file and hands the text to Decode; Save writes what Encode
 * returns. Put and Decode both hold names to IsConnectionName and let each name occur once, which
 * is what Find and Remove build on. Changes stay in memory until Save is called.
 */
#include "saved_connections.h"

#include "files.h"
#include "remote_setting_lines.h"
#include "text.h"
#include "user_folders.h"

#include <algorithm>

namespace tidewell {

namespace {

// A few hundred connections at most; anything far larger is not ours.
constexpr std::size_t kMaxFileSize = 1024 * 1024;
// Counted in UTF-16 units, so a character outside the basic plane, such as most emoji, uses up two
// of the 64.
constexpr std::size_t kMaxNameLength = 64;

} // namespace

bool IsConnectionName(std::string_view name) {
    std::u16string wide = FromUtf8(name);
    if (wide.empty() || wide.size() > kMaxNameLength || TrimWhite(name).size() != name.size())
        return false;
    return std::none_of(wide.begin(), wide.end(), [](char16_t c) { return c < 0x20 || c == 0x7f; });
}

std::string SavedConnections::DefaultPath() {
    return UserConfigFolder() + "/tidewell/connections.conf";
}

SavedConnections SavedConnections::Load(const std::string& path) {
    std::string text;
    // A file that is too large is treated like a missing one: the result is an empty list, not an
    // error.
    if (!ReadWholeFile(path, text) || text.size() > kMaxFileSize)
        return {};
    return Decode(text);
}

bool SavedConnections::Save(const std::string& path) const {
    size_t slash = path.find_last_of('/');
    // The path must name a folder below the root: "connections.conf" and "/connections.conf" are
    // both refused. The folder has to exist before the file can be written into it.
    if (slash == std::string::npos || slash == 0 || !CreateFolderTree(path.substr(0, slash)))
        return false;
    return WriteFileAtomically(path, Encode(), 0600);
}

std::string SavedConnections::Encode() const {
    std::string text;
    for (const SavedConnection& c : connections_) {
        // The name goes first because Decode starts a record at it and would give earlier lines to
        // the record before.
        text += SettingLine("name", c.name);
        text += SettingLine("host", c.host);
        text += SettingLine("port", c.port);
        text += SettingLine("user", c.user);
        text += SettingLine("dump-program", c.dumpProgram);
        text += RemoteSettingLines(c.remote);
        if (c.rememberPassword)
            text += SettingLine("remember-password", "yes");
    }
    return text;
}

SavedConnections SavedConnections::Decode(std::string_view text) {
    std::vector<SavedConnection> read;
    bool inRecord = false;
    ReadSettingLines(text, [&](std::string_view key, std::string value) {
        if (key == "name") {
            // A record is opened even for an invalid or repeated name, so that the lines after it
            // land there and not in the previous connection. Such records are dropped only after
            // the whole text is read.
            read.emplace_back().name = std::move(value);
            inRecord = true;
            return;
        }
        if (!inRecord)
            return;
        SavedConnection& c = read.back();
        if (key == "host")
            c.host = std::move(value);
        else if (key == "port")
            c.port = std::move(value);
        else if (key == "user")
            c.user = std::move(value);
        else if (key == "dump-program")
            c.dumpProgram = std::move(value);
        else if (key == "remember-password")
            c.rememberPassword = value == "yes";
        else
            ReadRemoteSettingLine(key, value, c.remote);
    });
    SavedConnections saved;
    for (SavedConnection& c : read)
        if (IsConnectionName(c.name) && !saved.Find(c.name))
            saved.connections_.push_back(std::move(c));
    return saved;
}

const SavedConnection* SavedConnections::Find(std::string_view name) const {
    auto found = std::find_if(connections_.begin(), connections_.end(),
                              [name](const SavedConnection& c) { return c.name == name; });
    // The pointer leads into the vector, so a later Put or Remove may leave it dangling.
    return found == connections_.end() ? nullptr : &*found;
}

bool SavedConnections::Put(SavedConnection connection) {
    if (!IsConnectionName(connection.name))
        return false;
    for (SavedConnection& c : connections_)
        if (c.name == connection.name) {
            // The function must return right after the move, as the name compared by the loop is
            // gone from the argument.
            c = std::move(connection);
            return true;
        }
    connections_.push_back(std::move(connection));
    return true;
}

bool SavedConnections::Remove(std::string_view name) {
    auto kept = std::remove_if(connections_.begin(), connections_.end(),
                               [name](const SavedConnection& c) { return c.name == name; });
    // Has to be worked out before erase, which invalidates the iterator and changes the end.
    bool removed = kept != connections_.end();
    connections_.erase(kept, connections_.end());
    return removed;
}

} // namespace tidewell

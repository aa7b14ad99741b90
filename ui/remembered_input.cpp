/*
 * Converts between the connection boxes, the remembered fields and the text of a settings file.
 * From takes the boxes' values and Save encodes and writes them; Load reads and decodes them, and
 * Over lays them on the defaults. Encode and Decode both walk the kFields table, so the two
 * directions agree on the keys. An empty field gets no line in the file, and a line that is absent
 * leaves its field empty.
 */
#include "remembered_input.h"

#include "files.h"
#include "text.h"
#include "user_folders.h"
#include "work_folder.h"

#include <array>
#include <utility>

namespace tidewell {

namespace {

// The password has no key on purpose.
using Field = std::u16string RememberedInput::*;
// A field without a row here is neither written nor read back. The count must equal the number of
// rows: a larger one would compile but add an entry with a null member pointer, which Encode and
// Decode would then use.
constexpr std::array<std::pair<std::string_view, Field>, 11> kFields{{
    {"host", &RememberedInput::host},
    {"port", &RememberedInput::port},
    {"user", &RememberedInput::user},
    {"dumpProgram", &RememberedInput::dumpProgram},
    {"backupFolder", &RememberedInput::backupFolder},
    {"sslMode", &RememberedInput::tlsMode},
    {"sslCa", &RememberedInput::tlsCa},
    {"sslCert", &RememberedInput::tlsCert},
    {"sslKey", &RememberedInput::tlsKey},
    {"ssh", &RememberedInput::ssh},
    {"sshKey", &RememberedInput::sshKey},
}};

// A settings file is a few hundred bytes; anything far larger is not ours.
constexpr std::size_t kMaxFileSize = 64 * 1024;

// Gives "a/b" for "a/b/c.conf", but an empty string for a bare name or a file directly under the
// root; Save treats empty as failure.
std::string FolderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
}

} // namespace

std::string RememberedInput::Encode() const {
    std::string text;
    for (const auto& [key, field] : kFields)
        if (!(this->*field).empty())
            text += SettingLine(key, ToUtf8(this->*field));
    return text;
}

RememberedInput RememberedInput::Decode(std::string_view text) {
    RememberedInput input;
    ReadSettingLines(text, [&input](std::string_view name, std::string value) {
        // A key that matches no row changes nothing, and if a key comes twice the later value
        // replaces the earlier one.
        for (const auto& [key, field] : kFields)
            if (name == key)
                input.*field = FromUtf8(value);
    });
    return input;
}

std::string RememberedInput::DefaultPath() {
    return UserConfigFolder() + "/tidewell/settings.conf";
}

RememberedInput RememberedInput::Load(const std::string& path) {
    std::string text;
    // The size is tested after the read, and an oversized file counts as nothing remembered, just
    // like an unreadable one.
    if (!ReadWholeFile(path, text) || text.size() > kMaxFileSize)
        return {};
    return Decode(text);
}

bool RememberedInput::Save(const std::string& path) const {
    std::string folder = FolderOf(path);
    if (folder.empty() || !CreateFolderTree(folder))
        return false;
    return WriteFileAtomically(path, Encode(), 0600);
}

ConnectionInput RememberedInput::Over(ConnectionInput defaults) const {
    for (auto [remembered, box] : {std::pair{&host, &defaults.host}, std::pair{&port, &defaults.port},
                                   std::pair{&user, &defaults.user}})
        if (!remembered->empty())
            *box = *remembered;
    if (!dumpProgram.empty() && PathExists(ToUtf8(dumpProgram)))
        defaults.dumpProgram = dumpProgram;
    RemoteSettings& remote = defaults.remote;
    // An empty or unknown mode name keeps the default's mode. The three paths after it are copied
    // even when empty.
    remote.tls.mode = ParseTlsMode(ToUtf8(tlsMode)).value_or(remote.tls.mode);
    remote.tls.ca = ToUtf8(tlsCa);
    remote.tls.cert = ToUtf8(tlsCert);
    remote.tls.key = ToUtf8(tlsKey);
    // Assigning the parsed target replaces the whole SSH settings, key included, so the key has to
    // be set after it. A text that does not parse keeps the default target.
    if (std::optional<SshSettings> target = ParseSshTarget(ToUtf8(ssh)))
        remote.ssh = *target;
    remote.ssh.key = ToUtf8(sshKey);
    return defaults;
}

RememberedInput RememberedInput::From(const ConnectionInput& boxes, std::u16string backupFolder) {
    // These five values are matched by position, so they depend on the order in which the struct
    // declares its fields.
    RememberedInput remembered{boxes.host, boxes.port, boxes.user, boxes.dumpProgram,
                               std::move(backupFolder)};
    const RemoteSettings& remote = boxes.remote;
    // Preferred is left empty, which writes no line; on the next start Over then keeps whatever
    // mode the defaults carry.
    if (remote.tls.mode != TlsMode::Preferred)
        remembered.tlsMode = FromUtf8(TlsModeName(remote.tls.mode));
    remembered.tlsCa = FromUtf8(remote.tls.ca);
    remembered.tlsCert = FromUtf8(remote.tls.cert);
    remembered.tlsKey = FromUtf8(remote.tls.key);
    if (remote.ssh.Enabled())
        remembered.ssh = FromUtf8(SshTargetText(remote.ssh));
    remembered.sshKey = FromUtf8(remote.ssh.key);
    return remembered;
}

} // namespace tidewell

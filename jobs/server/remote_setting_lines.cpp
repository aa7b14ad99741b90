/*
 * Writes remote settings as key and value lines and takes them back one line at a time, so both
 * functions must know the same keys. An unknown key returns false and changes nothing, leaving the
 * line to the caller.
 */
#include "remote_setting_lines.h"

#include "text.h"

#include <utility>

namespace tidewell {

std::string RemoteSettingLines(const RemoteSettings& remote) {
    std::string text;
    const TlsSettings& tls = remote.tls;
    // Preferred writes no line, so reading back relies on the mode remote already holds.
    if (tls.mode != TlsMode::Preferred)
        text += SettingLine("ssl-mode", TlsModeName(tls.mode));
    for (auto [key, value] : {std::pair{"ssl-ca", &tls.ca},
                              {"ssl-cert", &tls.cert},
                              {"ssl-key", &tls.key},
                              {"ssh-key", &remote.ssh.key}})
        if (!value->empty())
            text += SettingLine(key, *value);
    if (remote.ssh.Enabled())
        text += SettingLine("ssh", SshTargetText(remote.ssh));
    return text;
}

bool ReadRemoteSettingLine(std::string_view key, const std::string& value, RemoteSettings& remote) {
    // A mode that does not parse becomes the strictest one, so a misspelling cannot weaken the
    // connection.
    if (key == "ssl-mode")
        remote.tls.mode = ParseTlsMode(value).value_or(TlsMode::VerifyIdentity);
    else if (key == "ssl-ca")
        remote.tls.ca = value;
    else if (key == "ssl-cert")
        remote.tls.cert = value;
    else if (key == "ssl-key")
        remote.tls.key = value;
    else if (key == "ssh-key")
        remote.ssh.key = value;
    else if (key == "ssh") {
        // The target replaces the whole ssh value; saving the key lets "ssh-key" come before
        // "ssh".
        std::string sshKey = remote.ssh.key;
        remote.ssh = ParseSshTarget(value).value_or(SshSettings{"-", 22, {}, {}});
        remote.ssh.key = sshKey;
    } else
        return false;
    return true;
}

} // namespace tidewell

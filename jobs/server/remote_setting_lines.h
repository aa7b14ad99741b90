#pragma once

#include "remote_settings.h"

#include <string>
#include <string_view>

namespace tidewell {

// The TLS and SSH settings as "key=value" setting lines: only what differs from a plain connection, so that a
// record without them reads as it always did. "ssh-key" comes before "ssh".
std::string RemoteSettingLines(const RemoteSettings& remote);

// Takes one setting line into the settings; false when the key is none of theirs. A mode or an SSH target
// that does not read is kept as the strictest mode and a host that cannot be reached, never as a plain
// connection.
bool ReadRemoteSettingLine(std::string_view key, const std::string& value, RemoteSettings& remote);

} // namespace tidewell

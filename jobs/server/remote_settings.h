#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tidewell {

// How the MySQL session is protected, from "no TLS at all" to "TLS with the server's certificate signed by
// the CA and made out to the host's name".
enum class TlsMode { Disabled, Preferred, Required, VerifyCa, VerifyIdentity };

// The names the command line and the settings files use: "disabled", "preferred", "required", "verify-ca",
// "verify-identity".
std::string_view TlsModeName(TlsMode mode);
std::optional<TlsMode> ParseTlsMode(std::string_view name);

struct TlsSettings {
    TlsMode mode = TlsMode::Preferred;
    std::string ca;   // the CA certificate file (PEM); empty: none
    std::string cert; // the client certificate file (PEM); empty: none
    std::string key;  // the client certificate's private key (PEM); empty: none

    // Anything beyond what every client does on its own (TLS when the server offers it).
    bool Default() const { return mode == TlsMode::Preferred && ca.empty() && cert.empty() && key.empty(); }
    bool operator==(const TlsSettings&) const = default;
};

// An SSH host to reach the server through: the programs connect to a local socket that the system's ssh
// forwards to the server's host and port as seen from the SSH host.
struct SshSettings {
    std::string host; // empty: no tunnel
    int port = 22;
    std::string user; // empty: ssh's own choice (the local user name or its configuration)
    std::string key;  // the private key file; empty: the agent and ssh's default keys

    bool Enabled() const { return !host.empty(); }
    bool operator==(const SshSettings&) const = default;
};

// "user@host[:port]", "host" or "[v6address]:port". None when it is no such target, or when a part could
// change what the ssh command line means (a leading "-", white space, control characters).
std::optional<SshSettings> ParseSshTarget(std::string_view text);
// The same form back: "user@host:port", the port left out when it is 22.
std::string SshTargetText(const SshSettings& ssh);

// What it takes to reach a server that is not on this machine, beside its host, port and user: kept with the
// connection, by the window, the command line and the schedules alike.
struct RemoteSettings {
    TlsSettings tls;
    SshSettings ssh;
    bool operator==(const RemoteSettings&) const = default;
};

// The first thing wrong with the settings, as the connection page tells it; none when they can be used.
// Files must exist; a certificate needs its key and a key its certificate; verify-ca and verify-identity need
// a CA; TLS off with files given is a contradiction.
std::optional<std::u16string> RemoteSettingsError(const RemoteSettings& settings);

// The option spellings of the two families of MySQL programs.
enum class TlsDialect {
    MariaDb, // "ssl", "skip-ssl", "ssl-ca", "ssl-cert", "ssl-key", "ssl-verify-server-cert"
    MySql,   // "ssl-mode=...", "ssl-ca", "ssl-cert", "ssl-key"
    None,    // the program takes no TLS options at all
};
// Which family a program belongs to, from what "--help" prints.
TlsDialect DialectFromHelp(std::string_view helpText);

// The option-file lines that carry the settings to a program of that dialect, each ending with lineEnd;
// empty for the default settings. File names are quoted as option files quote values. None when the dialect
// cannot express the mode (a program without TLS options asked for TLS).
std::optional<std::string> TlsOptionLines(const TlsSettings& tls, TlsDialect dialect,
                                          std::string_view lineEnd);

// The Chinese line that says what failed when a connection attempt with these settings failed for the given
// client error number and text; empty when the failure has nothing to do with TLS, and for a refused login
// under the default settings.
std::string TlsFailureExplanation(const TlsSettings& tls, unsigned errorNumber, std::string_view errorText);

} // namespace tidewell

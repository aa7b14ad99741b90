#pragma once

#include "process.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tidewell {

// What a tunnel is to reach: the SSH host, and the server's host and port as seen from there.
struct SshTunnelRequest {
    std::string host;
    int port = 22;
    std::string user;       // empty: ssh's own choice
    std::string key;        // empty: the agent and ssh's default keys
    std::string knownHosts; // the only file whose host keys are trusted
    std::string targetHost;
    int targetPort = 3306;
    // Where the tunnel's private folder is made (a 0700 work folder): "job-XXXXXX/", so that a folder left
    // by a killed program is removed with the other leftovers at the next start.
    std::string parentFolder;
    std::chrono::milliseconds limit{15000};
};

// Why a tunnel could not be opened.
struct SshTunnelFailure {
    enum class Kind {
        NotStarted,     // no ssh, or no private folder for its socket
        UnknownHostKey, // the host's key is not in known_hosts
        ChangedHostKey, // known_hosts holds another key for the host
        Authentication, // the host refused the key (or the agent's keys)
        Unreachable,    // no answer, refused, or the name does not resolve
        ForwardRefused, // the host would not forward to the server
        TimedOut,       // no socket within the limit
        Interrupted,    // a termination request came while it opened
        Other,
    };
    Kind kind = Kind::Other;
    std::string log; // what ssh said, its last lines
};

// One local forward by the system's OpenSSH client ("ssh -N -L SOCKET:HOST:PORT"), its socket in a private
// folder of its own. Host keys are checked strictly against the request's known_hosts, in batch mode: ssh
// never asks. The tunnel ends with the object (TERM, KILL after a second), and the folder with its socket
// and log goes; ssh also ends when this program dies, as every child does (see ChildProcess), and when the
// SSH host stops answering.
class SshTunnel {
public:
    SshTunnel(SshTunnel&& other) noexcept;
    SshTunnel& operator=(SshTunnel&& other) noexcept;
    SshTunnel(const SshTunnel&) = delete;
    SshTunnel& operator=(const SshTunnel&) = delete;
    ~SshTunnel();

    // Waits until the socket is there, ssh has ended, the limit has passed or a termination request waits.
    static std::variant<SshTunnel, SshTunnelFailure> Open(const SshTunnelRequest& request);

    const std::string& Socket() const { return socket_; }
    int Pid() const { return process_ ? process_->Pid() : -1; }
    bool Running() { return process_ && process_->IsRunning(); }

private:
    SshTunnel() = default;
    void Close();

    std::optional<ChildProcess> process_;
    std::string folder_;
    std::string socket_;
};

// The user's known_hosts: $HOME/.ssh/known_hosts (the password database's home when HOME is unset).
std::string DefaultKnownHostsFile();

// The host's public keys as ssh-keyscan reports them, in known_hosts form, with their SHA256 fingerprints as
// ssh-keygen prints them ("256 SHA256:... [host]:port (ED25519)"). None when no key came.
struct ScannedHostKeys {
    std::string knownHostsLines;
    std::vector<std::string> fingerprints;
};
std::optional<ScannedHostKeys> ScanHostKeys(const std::string& host, int port,
                                            std::chrono::milliseconds limit = std::chrono::seconds(10));

// Appends the lines to the known_hosts file, making its folder (0700) and the file (0600) when missing.
bool AddKnownHostKeys(const std::string& knownHosts, std::string_view lines);

} // namespace tidewell

#pragma once

#include "job_connection.h"
#include "job_controller.h"
#include "remote_settings.h"
#include "ssh_tunnel.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tidewell {

// The tunnel that leads to the server at host:port (as the SSH host sees it), its folder in the work folder.
SshTunnelRequest TunnelRequest(const SshSettings& ssh, const std::string& host, int port,
                               const std::string& workFolder, std::chrono::milliseconds limit);

// What the user is told when the tunnel could not be opened: what failed, in Chinese, then what ssh said.
std::u16string TunnelFailureMessage(const SshTunnelFailure& failure, const SshSettings& ssh);

// After ssh refused an unknown host key: scans the host's keys and, where the host asks about them, shows
// their fingerprints and adds them to known_hosts on yes. None when they were added (the tunnel may be
// opened again); otherwise what to tell the user (empty when the user said no): a host that cannot ask is
// given the fingerprints and the command that accepts the key after checking it.
std::optional<std::u16string> AcceptUnknownHostKey(JobHost& host, const SshSettings& ssh,
                                                   const std::string& knownHosts);

// Gets the login ready for the job's programs: asks the program which TLS dialect it speaks (only when the
// settings are not the default) and opens the job's SSH tunnel (when there is an SSH host). False after the
// user has been told why the job cannot start.
bool OpenJobRoute(JobController& controller, JobConnection& login, const std::string& program);
// Opens the login's SSH tunnel, when it has an SSH host (see OpenJobRoute).
bool OpenTunnel(JobController& controller, JobConnection& login);

// A connection of the window's own (the database list, the table choice) to the server of the connection
// settings, the way the jobs take: through the SSH tunnel and with the TLS settings. The login keeps the
// tunnel open, so it is declared first and outlives the connection.
struct ServerLink {
    JobConnection login;
    std::unique_ptr<DatabaseConnection> connection;
};
// None after the user has been told why the server cannot be reached.
std::optional<ServerLink> OpenServerLink(JobController& controller);

} // namespace tidewell

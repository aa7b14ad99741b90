#pragma once

#include "connection_settings.h"
#include "database_connection.h"
#include "job_host.h"
#include "remote_settings.h"
#include "ssh_tunnel.h"

#include <memory>
#include <string>
#include <string_view>

namespace tidewell {

// The login a job's connections and programs use: the connection values as narrow text, with the way to the
// server once the job has opened it.
struct JobConnection {
    std::string host;
    std::string user;
    std::string password;
    int port = 0;
    RemoteSettings remote{};
    // How the job's MySQL programs spell the TLS settings, found by asking them (see OpenJobRoute).
    TlsDialect dialect = TlsDialect::MariaDb;
    // The SSH tunnel the job's connections go through, once it is open: it stays open while a copy of the
    // login lives (the job's steps and files keep one).
    std::shared_ptr<const SshTunnel> tunnel{};
    ConnectionRoute Route() const;
};
JobConnection NarrowConnection(const ConnectionSettings& settings);

// A connection to the login's server, through its tunnel and with its TLS settings.
DatabaseConnection Connect(const JobConnection& login);

// "无法与MySQL建立连接...." with the server's place and the client library's reason; shown when a job cannot
// reach the server.
void ShowConnectFailure(JobHost& host, const JobConnection& login, std::string_view reason);

// True when no value holds a NUL, which no command line can carry; otherwise tells the user so.
bool UsableNames(JobHost& host, std::string_view database, std::string_view file,
                 const JobConnection& connection);

} // namespace tidewell

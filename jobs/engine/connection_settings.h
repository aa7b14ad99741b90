#pragma once

#include "files.h"
#include "job_host.h"
#include "remote_settings.h"
#include "ssh_tunnel.h"

#include <atomic>
#include <optional>
#include <string>
#include <string_view>

namespace tidewell {

// Where a connection was to go, as the messages name it: " (主机 H, 端口 P)". The client library's own
// reasons name neither the port nor, always, the host.
std::u16string ServerPlace(std::string_view host, int port);

// The message of a connection test that failed, naming the server, with the client library's reason on a
// line of its own.
std::u16string ConnectionTestFailedMessage(std::string_view host, int port, std::string_view reason);

// A fixed message with the reason that the server or a program gave, on a line of its own (CR LF, as the
// message box breaks lines); the message alone when there is no reason.
std::u16string WithReason(std::u16string_view message, std::string_view reason);

// Which server to reach, as whom, and where the dump program lives. One instance lives as long as the
// connection page; nothing of it is kept between runs.
class ConnectionSettings {
public:
    ConnectionSettings() = default;
    ConnectionSettings(const ConnectionSettings&) = delete;
    ConnectionSettings& operator=(const ConnectionSettings&) = delete;

    // Looks for the dump program beside the server of the MySQL or MariaDB systemd unit, then on PATH. Leaves
    // the path as it was when nothing is found.
    void DiscoverDumpProgram();
    void DiscoverDumpProgram(const ServiceUnitSearch& search, std::string_view pathVariable);

    // Reads the boxes into the record and checks them in order; the first failure leaves its message in the
    // error text and returns false. Tests the connection on the host's wait prompt unless an earlier test
    // passed for the same host, port, user, password and remote settings; through an SSH host the test opens
    // a tunnel of its own in the work folder, and an unknown host key is asked about where the host can.
    bool Validate(const ConnectionInput& boxes, JobHost& host, const std::string& workFolder = {});

    // What a connection test found: written by the prompt's thread before it asks the prompt to close.
    struct ConnectionTestResult {
        std::atomic<bool> connected{false};
        std::string error; // the server's or the client library's reason when it failed
        std::optional<SshTunnelFailure> tunnelFailure; // the tunnel could not be opened
    };
    // The wait prompt's routine: connects once, as the given user, and tells whether that worked before it
    // marks the prompt closable. Runs on the prompt's thread and shares nothing with the record, so that the
    // user may stop waiting for it.
    static void TestConnection(WaitPrompt& prompt, const std::string& host, const std::string& user,
                               const std::string& password, int port, ConnectionTestResult& result,
                               const RemoteSettings& remote = {}, const std::string& workFolder = {});

    // The boxes' texts at the start of a run.
    ConnectionInput InitialInput() const;

    const std::u16string& DumpProgramPath() const { return dumpProgram_; }
    const std::u16string& Host() const { return host_; }
    int Port() const { return port_; }
    const std::u16string& User() const { return user_; }
    const std::u16string& Password() const { return password_; }
    const RemoteSettings& Remote() const { return remote_; }
    const std::u16string& ErrorText() const { return errorText_; }
    // Whether the last validation failed at the connection test, which the command line tells apart from
    // refused input.
    bool ConnectionFailed() const { return connectionFailed_; }
    bool Verified() const { return verified_; }

private:
    bool Fail(std::u16string_view message);

    std::u16string dumpProgram_;
    std::u16string host_;
    int port_ = 3306;
    std::u16string user_;
    std::u16string password_;
    RemoteSettings remote_;
    std::u16string errorText_;
    bool verified_ = false;
    bool connectionFailed_ = false;
};

} // namespace tidewell

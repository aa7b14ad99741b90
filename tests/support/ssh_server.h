#pragma once

#include "test_support.h"

#include <string>

namespace tidewell::test {

// A free TCP port on the loopback address, as the kernel hands one out.
int FreeLoopbackPort();

// An sshd of its own on a loopback port: its own host key, one authorized key (and a stranger's key that it
// does not know), forwarding allowed, its log kept at the level that names each forwarded channel.
class SshServer {
public:
    SshServer();
    ~SshServer() { Kill(); }
    SshServer(const SshServer&) = delete;
    SshServer& operator=(const SshServer&) = delete;

    bool Answers() const;
    // sshd and every session it forked: the tunnels' far ends go with it.
    void Kill();
    // The host's key as known_hosts holds it.
    std::string KnownHostsLine() const;
    std::string Target() const { return "root@127.0.0.1:" + std::to_string(port_); }
    std::string Key(const std::string& name = "client") const { return folder_ / name; }
    const std::string& Folder() const { return folder_.Path(); }
    int Port() const { return port_; }
    int Pid() const { return pid_; }
    std::string Log() const { return ReadFile(folder_ / "sshd.log"); }

private:
    TempFolder folder_;
    int port_;
    int pid_ = -1;
};

} // namespace tidewell::test

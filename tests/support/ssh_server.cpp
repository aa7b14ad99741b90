/*
 * Runs a real sshd for tests on a loopback port, with keys, configuration and log in a temporary
 * folder. The constructor picks a port, makes the keys, writes the configuration that names both,
 * starts the daemon in the background and polls until a TCP connection succeeds or the tries run
 * out. The process id taken from the shell is what Kill later uses to end the daemon and its
 * descendants.
 */
#include "ssh_server.h"

#include <chrono>
#include <cstdlib>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tidewell::test {

// The port field stays 0 from the value initialisation, which asks the kernel to choose;
// getsockname then reads the choice back. The socket is closed before returning so that the caller
// can bind the port, which is therefore not reserved in the meantime.
int FreeLoopbackPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

SshServer::SshServer() : port_(FreeLoopbackPort()) {
    std::string f = folder_.Path();
    RunCommand("ssh-keygen -q -t ed25519 -N '' -f " + CommandLine({f + "/host"}) +
               " && ssh-keygen -q -t ed25519 -N '' -f " + CommandLine({f + "/client"}) +
               " && ssh-keygen -q -t ed25519 -N '' -f " + CommandLine({f + "/stranger"}) + " && cp " +
               CommandLine({f + "/client.pub", f + "/authorized"}));
    WriteFile(f + "/sshd_config", "Port " + std::to_string(port_) + "\nListenAddress 127.0.0.1\nHostKey " +
                                      f + "/host\nAuthorizedKeysFile " + f +
                                      "/authorized\nPasswordAuthentication no\nKbdInteractiveAuthentication "
                                      "no\nStrictModes no\nUsePAM no\nPermitRootLogin yes\n"
                                      "AllowTcpForwarding yes\nLogLevel DEBUG1\nPidFile " +
                                      f + "/sshd.pid\n");
    // Run as root, sshd needs its privilege separation folder, which a container may lack.
    if (::geteuid() == 0)
        ::mkdir("/run/sshd", 0755);
    // The full path matters because sshd refuses to start from a relative one. With -D it does not
    // detach, so the id printed by "echo $!" stays the daemon's. Sending its output to the log
    // also frees the pipe that RunCommand reads to its end; otherwise that call would wait as long
    // as sshd lives.
    CommandOutput started = RunCommand(CommandLine({"/usr/sbin/sshd", "-D", "-e", "-f", f + "/sshd_config"}) +
                                       " >" + CommandLine({f + "/sshd.log"}) + " 2>&1 & echo $!");
    pid_ = std::atoi(started.out.c_str());
    // Up to 200 pauses of 10 ms, about 2 seconds. Running out is not reported here; a caller can
    // ask Answers() itself.
    for (int n = 0; n < 200 && !Answers(); ++n)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

bool SshServer::Answers() const {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port_));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

void SshServer::Kill() {
    if (pid_ <= 0)
        return;
    // Children are killed before their parent: once the parent is gone they get another parent id,
    // and ps could no longer find them through it.
    RunCommand(
        "tree() { for c in $(ps -o pid= --ppid \"$1\"); do tree \"$c\"; done; kill -9 \"$1\"; }; tree " +
        std::to_string(pid_) + " 2>/dev/null");
    // Makes a second call do nothing, as when a test kills the server and the destructor calls
    // Kill again.
    pid_ = -1;
}

std::string SshServer::KnownHostsLine() const {
    // known_hosts puts the address in brackets when a port is given with it. The line break at the
    // end comes from the public key file.
    return "[127.0.0.1]:" + std::to_string(port_) + " " + ReadFile(folder_ / "host.pub");
}

} // namespace tidewell::test

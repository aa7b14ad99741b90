/*
 * Brings a login to the point where the server can be reached, for a job's programs or for a
 * connection of the window's own. OpenJobRoute settles the TLS dialect first; it and
 * OpenServerLink then go through OpenTunnel, which stores the tunnel in the login. Route() and the
 * script values read the tunnel's socket from there, so they must come after it. Apart from the
 * user's own no to a host key, failures are shown here through the JobHost, and the caller only
 * has to stop. An unknown host key is the one failure that can lead to a second attempt.
 */
#include "job_route.h"

#include "connection_settings.h"
#include "program_run.h"
#include "text.h"

#include <memory>
#include <variant>

namespace tidewell {

namespace {

std::u16string HostName(const SshSettings& ssh) {
    return u"\"" + FromUtf8(SshTargetText(ssh)) + u"\"";
}

// The command that shows the key again, asks, and keeps it: the user compares the fingerprints.
std::string AcceptCommand(const SshSettings& ssh) {
    // For user bob, host db1 and port 22 this gives "ssh -p 22 -o StrictHostKeyChecking=ask
    // bob@db1 true". The remote command "true" does nothing, so the session ends once the key is
    // accepted and the login is done.
    std::string command = "ssh -p " + std::to_string(ssh.port) + " -o StrictHostKeyChecking=ask ";
    return command + (ssh.user.empty() ? ssh.host : ssh.user + "@" + ssh.host) + " true";
}

} // namespace

SshTunnelRequest TunnelRequest(const SshSettings& ssh, const std::string& host, int port,
                               const std::string& workFolder, std::chrono::milliseconds limit) {
    SshTunnelRequest request;
    request.host = ssh.host;
    request.port = ssh.port;
    request.user = ssh.user;
    request.key = ssh.key;
    // OpenTunnel hands this same path to AcceptUnknownHostKey, so the keys added there are the
    // ones that the second attempt reads.
    request.knownHosts = DefaultKnownHostsFile();
    request.targetHost = host;
    request.targetPort = port;
    request.parentFolder = workFolder;
    request.limit = limit;
    return request;
}

std::u16string TunnelFailureMessage(const SshTunnelFailure& failure, const SshSettings& ssh) {
    using Kind = SshTunnelFailure::Kind;
    std::u16string host = HostName(ssh);
    std::u16string text;
    // No default case, so that a compiler can warn when a new kind has no text of its own.
    switch (failure.kind) {
    case Kind::NotStarted:
        text = u"无法启动SSH隧道(需要本地程序\"ssh\", 即OpenSSH客户端), 请检查!";
        break;
    case Kind::UnknownHostKey:
        text = u"SSH主机" + host + u"的主机密钥不在known_hosts中, 无法确认主机身份!";
        break;
    case Kind::ChangedHostKey:
        text = u"SSH主机" + host + u"的主机密钥与known_hosts中记录的不同, 可能有人冒充该主机, 操作取消!";
        break;
    case Kind::Authentication:
        text = u"SSH主机" + host + u"拒绝登录, 请检查SSH用户名和私钥(或ssh-agent中的密钥)!";
        break;
    case Kind::Unreachable:
        text = u"无法连接SSH主机" + host + u", 请检查SSH主机名和端口!";
        break;
    case Kind::ForwardRefused:
        text = u"SSH主机" + host + u"不允许转发到数据库服务器!";
        break;
    case Kind::TimedOut:
        text = u"SSH隧道没有在规定的时间内建立, 操作取消!";
        break;
    case Kind::Interrupted:
        text = u"建立SSH隧道时操作被取消!";
        break;
    case Kind::Other:
        text = u"无法建立到SSH主机" + host + u"的隧道!";
        break;
    }
    return WithReason(text, failure.log);
}

std::optional<std::u16string> AcceptUnknownHostKey(JobHost& host, const SshSettings& ssh,
                                                   const std::string& knownHosts) {
    // Scanned before it is known whether the host can ask, as both the question and the refusal
    // show the fingerprints.
    std::optional<ScannedHostKeys> keys = ScanHostKeys(ssh.host, ssh.port);
    std::u16string name = HostName(ssh);
    if (!keys)
        return u"SSH主机" + name + u"的主机密钥不在known_hosts中, 也无法读取它的主机密钥, 操作取消!";
    std::u16string fingerprints;
    for (const std::string& line : keys->fingerprints)
        fingerprints += u"\r\n" + FromUtf8(line);
    if (!host.AsksAboutHostKeys())
        return u"SSH主机" + name + u"的主机密钥不在known_hosts中, 拒绝连接。主机密钥指纹:" + fingerprints +
               u"\r\n确认指纹无误后, 用以下命令接受该主机密钥, 然后重试:\r\n" + FromUtf8(AcceptCommand(ssh));
    std::u16string question = u"SSH主机" + name + u"的主机密钥未知(不在known_hosts中)。主机密钥指纹:" +
                              fingerprints + u"\r\n请确认指纹无误。是否信任该主机并继续?";
    // An empty text, not none: none would tell OpenTunnel that the keys were added and send it
    // round again.
    if (host.ShowMessage(question, kMessageQuestion) != kAnswerYes)
        return std::u16string();
    // These lines come from the same scan as the fingerprints just confirmed. A second scan could
    // return keys that the user never saw.
    if (!AddKnownHostKeys(knownHosts, keys->knownHostsLines))
        return u"无法创建或读写文件\"" + FromUtf8(knownHosts) + u"\", 操作取消!";
    return std::nullopt;
}

bool OpenJobRoute(JobController& controller, JobConnection& login, const std::string& program) {
    JobHost& host = controller.Host();
    // Default settings need no option lines, so the program is not run and the dialect stays as it
    // was.
    if (!login.remote.tls.Default()) {
        std::optional<ProgramOutput> help =
            RunProgram({program, "--no-defaults", "--help"}, {}, controller.HelperLimit());
        // A program that could not be run, or did not run to its end, counts as speaking no
        // dialect.
        login.dialect =
            help && help->end == ProgramOutput::End::Ran ? DialectFromHelp(help->output) : TlsDialect::None;
        // The text is thrown away here; only whether it can be made matters. ProgramOptionText
        // makes it again and turns none into an empty string, so without this check the job would
        // run without the TLS options that were asked for.
        if (!TlsOptionLines(login.remote.tls, login.dialect, "\n")) {
            host.ShowMessage(u"本地程序\"" + FromUtf8(program) + u"\"不支持TLS加密连接的选项, 操作取消!",
                             kMessageNotice);
            return false;
        }
    }
    return OpenTunnel(controller, login);
}

bool OpenTunnel(JobController& controller, JobConnection& login) {
    JobHost& host = controller.Host();
    const SshSettings& ssh = login.remote.ssh;
    if (!ssh.Enabled())
        return true;
    SshTunnelRequest request =
        TunnelRequest(ssh, login.host, login.port, controller.WorkFolder(), controller.HelperLimit());
    // Two rounds at most: only attempt 0 may ask about the key. If ssh still reports it as unknown
    // on attempt 1, the user gets the failure message instead of the same question without end.
    for (int attempt = 0;; ++attempt) {
        std::variant<SshTunnel, SshTunnelFailure> opened = SshTunnel::Open(request);
        if (SshTunnel* tunnel = std::get_if<SshTunnel>(&opened)) {
            // Shared, because WriteWorkFiles gives the job's files a share too: the tunnel lives
            // until the last holder lets go.
            login.tunnel = std::make_shared<const SshTunnel>(std::move(*tunnel));
            return true;
        }
        const SshTunnelFailure& failure = std::get<SshTunnelFailure>(opened);
        if (failure.kind == SshTunnelFailure::Kind::UnknownHostKey && attempt == 0) {
            std::optional<std::u16string> refusal = AcceptUnknownHostKey(host, ssh, request.knownHosts);
            if (!refusal)
                continue;
            if (!refusal->empty())
                host.ShowMessage(*refusal, kMessageNotice);
            return false;
        }
        host.ShowMessage(TunnelFailureMessage(failure, ssh), kMessageNotice);
        return false;
    }
}

std::optional<ServerLink> OpenServerLink(JobController& controller) {
    ServerLink link{NarrowConnection(controller.Settings()), nullptr};
    // Must come before the connection is made, as login.Route() takes the socket from the tunnel.
    if (!OpenTunnel(controller, link.login))
        return std::nullopt;
    const JobConnection& login = link.login;
    // On the heap, as a connection cannot move; the same connection as Connect makes.
    link.connection = std::make_unique<DatabaseConnection>(login.host, login.user, login.password, login.port,
                                                           login.Route());
    // A failed connection still leaves an object, which holds the reason; it is read before link,
    // and the connection with it, is destroyed on return.
    if (link.connection->State() == kNotConnected) {
        ShowConnectFailure(controller.Host(), link.login, link.connection->ConnectError());
        return std::nullopt;
    }
    return link;
}

} // namespace tidewell

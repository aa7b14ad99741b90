/*
 * Turns the texts of the connection page into a stored login, checks them, tries them against the
 * server and looks for the program that writes dumps. Validate runs on its caller's thread and
 * hands TestConnection to the host's wait prompt; the two share just a ConnectionTestResult, which
 * Validate reads once the prompt reports that the routine finished. A refusal goes through Fail,
 * and its text waits in ErrorText. Discovery has to run before InitialInput, since that is how a
 * found path reaches the page.
 */
#include "connection_settings.h"
#include "mysql_programs.h"

#include "database_connection.h"
#include "job_route.h"
#include "job_scripts.h"
#include "program_run.h"
#include "text.h"

#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>
#include <variant>

namespace tidewell {

namespace {

// The dump program is missing from the box, or named as neither of the two programs that can do the work.
constexpr std::u16string_view kNoDumpProgramMessage =
    u"无法通过自动方式找到本地数据库备份程序\"mysqldump\"或\"mariadb-dump\"，请用手动方式指定!";
constexpr std::u16string_view kInvalidDumpProgramMessage =
    u"无效的本地数据库备份程序, 应为\"mysqldump\"或\"mariadb-dump\"，请重新指定!";

// Empty both for a bare name and for a program directly under "/", so callers treat the two alike
// as no folder to search.
std::string FolderOf(std::string_view program) {
    size_t slash = program.find_last_of('/');
    if (slash == std::string_view::npos)
        return {};
    return std::string(program.substr(0, slash));
}

// The dump program in a folder: mysqldump, else mariadb-dump.
std::string DumpProgramIn(std::string_view folder) {
    for (std::string_view name : {"mysqldump", "mariadb-dump"}) {
        std::string candidate = std::string(folder) + "/" + std::string(name);
        if (PathExists(candidate))
            return candidate;
    }
    return {};
}

// Takes the server's folder from the unit's ExecStart and looks for a client program there:
// "/usr/sbin/mysqld" gives "/usr/sbin", whose last four characters become "bin", so "/usr/bin" is
// searched. Empty when the unit has no such entry or no folder can be cut from it.
std::string DumpProgramFromUnit(const ServiceUnitSearch& search) {
    std::string text;
    if (ReadMachineRegistryText(search, "ExecStart", text) != kRegistryFound)
        return {};
    std::string folder = FolderOf(TrimWhite(text));
    if (folder.empty())
        return {};
    // The server lives in sbin, its client programs in bin.
    if (folder == "/sbin" || folder.ends_with("/sbin"))
        folder.replace(folder.size() - 4, 4, "bin");
    return DumpProgramIn(folder);
}

std::string DumpProgramOnPath(std::string_view pathVariable) {
    while (!pathVariable.empty()) {
        size_t colon = pathVariable.find(':');
        std::string_view folder = pathVariable.substr(0, colon);
        // The rest is cut off before the entry is judged, so the continue below still moves on.
        // Without a further colon the rest becomes empty and this entry is the last.
        pathVariable = colon == std::string_view::npos ? std::string_view() : pathVariable.substr(colon + 1);
        // An empty entry means the current folder, which is no place to take a program from.
        if (folder.empty() || folder.front() != '/')
            continue;
        std::string found = DumpProgramIn(folder);
        if (!found.empty())
            return found;
    }
    return {};
}

// True for an empty text too, so Validate refuses an empty port before it asks. Signs, inner
// spaces and full-width digits fail.
bool AllDigits(std::u16string_view text) {
    for (char16_t c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

} // namespace

std::u16string WithReason(std::u16string_view message, std::string_view reason) {
    std::u16string text(message);
    // Trimmed first, so a reason of nothing but white space adds no blank line to the message.
    reason = TrimWhite(reason);
    if (!reason.empty())
        text += u"\r\n" + FromUtf8(reason);
    return text;
}

std::u16string ServerPlace(std::string_view host, int port) {
    return u" (主机 " + FromUtf8(host) + u", 端口 " + FromUtf8(std::to_string(port)) + u")";
}

std::u16string ConnectionTestFailedMessage(std::string_view host, int port, std::string_view reason) {
    return WithReason(u"无法与MySQL数据库建立连接" + ServerPlace(host, port) + u", 请检查连接参数!", reason);
}

void ConnectionSettings::DiscoverDumpProgram() {
    const char* path = std::getenv("PATH");
    // getenv gives null when PATH is unset, and a string_view must not be built from null; the
    // empty text simply ends the search at once.
    DiscoverDumpProgram(DefaultMySqlServiceSearch(), path ? path : "");
}

void ConnectionSettings::DiscoverDumpProgram(const ServiceUnitSearch& search, std::string_view pathVariable) {
    std::string found = DumpProgramFromUnit(search);
    if (found.empty())
        found = DumpProgramOnPath(pathVariable);
    if (!found.empty())
        dumpProgram_ = FromUtf8(found);
}

ConnectionInput ConnectionSettings::InitialInput() const {
    return ConnectionInput{u"Localhost", u"3306", u"root", u"", dumpProgram_};
}

// The constant false lets a check store its message and leave in one statement. An empty message
// means that the user stopped waiting, and JobController then shows nothing.
bool ConnectionSettings::Fail(std::u16string_view message) {
    errorText_ = std::u16string(message);
    return false;
}

bool ConnectionSettings::Validate(const ConnectionInput& boxes, JobHost& host,
                                  const std::string& workFolder) {
    bool changed = false;
    // Cleared at the start, so that the flag speaks of this call and not of an earlier failed
    // test.
    connectionFailed_ = false;

    std::u16string previousHost = host_;
    host_ = std::u16string(TrimWhite(boxes.host));
    if (host_.empty())
        return Fail(u"请输入目标计算机名!");
    changed |= host_ != previousHost;

    int previousPort = port_;
    std::u16string_view port = TrimWhite(boxes.port);
    if (port.empty())
        return Fail(u"请输入数据库访问端口!");
    if (!AllDigits(port))
        return Fail(u"数据库端口无效, 请更正!");
    // No upper bound, but a number past the integer range is no port either.
    long long value = 0;
    // The limit is checked after each digit, so value never exceeds 21474836479 and cannot
    // overflow however long the text is. "2147483647" passes, "2147483648" is refused, and leading
    // zeros do no harm: "03306" gives 3306.
    for (char16_t c : port) {
        value = value * 10 + (c - u'0');
        if (value > 0x7FFFFFFF)
            return Fail(u"数据库端口无效, 请更正!");
    }
    port_ = static_cast<int>(value);
    if (port_ == 0)
        return Fail(u"数据库端口无效, 请更正!");
    changed |= port_ != previousPort;

    std::u16string previousUser = user_;
    user_ = std::u16string(TrimWhite(boxes.user));
    if (user_.empty())
        return Fail(u"请输入连接数据库所使用的用户名!");
    changed |= user_ != previousUser;

    std::u16string previousPassword = password_;
    // Taken as typed, unlike the host and the user: white space at either end may belong to the
    // password.
    password_ = boxes.password;
    changed |= password_ != previousPassword;

    // Checked before they are stored, so refused remote settings leave the earlier ones in the
    // record.
    if (std::optional<std::u16string> wrong = RemoteSettingsError(boxes.remote))
        return Fail(*wrong);
    changed |= boxes.remote != remote_;
    remote_ = boxes.remote;

    // A host key accepted on the way is trusted from then on, so the test runs again once at most.
    for (int attempt = 0; !verified_ || changed; ++attempt) {
        // Cleared before the wait, so a test that the user walks away from counts as not passed
        // and the next call tests again.
        verified_ = false;
        changed = false;
        // Written by the prompt's thread, read here only once the routine has asked the prompt to close.
        auto result = std::make_shared<ConnectionTestResult>();
        // The routine may still be running after this call has returned, so it captures copies of
        // the login and a share in the result. References to members or locals could dangle by
        // then.
        bool finished = host.RunLeavableWaitPrompt(
            u"检测数据库连接",
            [result, server = ToUtf8(host_), user = ToUtf8(user_), password = ToUtf8(password_), port = port_,
             remote = remote_, workFolder](WaitPrompt& prompt) {
                TestConnection(prompt, server, user, password, port, *result, remote, workFolder);
            });
        if (!finished)
            return Fail(u""); // the user stopped waiting: the page stays as it was, untested
        verified_ = result->connected.load();
        if (result->tunnelFailure) {
            // Just the first attempt may ask about the key. Once it is accepted, verified_ is
            // still false and the loop goes round again; an unknown key on the second attempt is
            // reported as a failed connection. A refusal returns without setting
            // connectionFailed_, so it reads as refused input.
            if (result->tunnelFailure->kind == SshTunnelFailure::Kind::UnknownHostKey && attempt == 0) {
                std::optional<std::u16string> refusal =
                    AcceptUnknownHostKey(host, remote_.ssh, DefaultKnownHostsFile());
                if (!refusal)
                    continue;
                return Fail(*refusal);
            }
            connectionFailed_ = true;
            return Fail(ConnectionTestFailedMessage(
                ToUtf8(host_), port_, ToUtf8(TunnelFailureMessage(*result->tunnelFailure, remote_.ssh))));
        }
        if (!verified_) {
            connectionFailed_ = true;
            return Fail(ConnectionTestFailedMessage(ToUtf8(host_), port_, result->error));
        }
    }

    // Checked after the connection, so a user who corrects only this path does not sit through the
    // test again: verified_ stays true.
    dumpProgram_ = boxes.dumpProgram;
    if (dumpProgram_.empty())
        return Fail(kNoDumpProgramMessage);
    std::string path = ToUtf8(dumpProgram_);
    // The name is judged before the disk is asked, so a wrong program gets its own message whether
    // or not it exists.
    if (!IsDumpProgramPath(path))
        return Fail(kInvalidDumpProgramMessage);
    if (!PathExists(path)) {
        // Name the program the user chose, whichever of the two it is.
        std::u16string name = dumpProgram_.substr(dumpProgram_.find_last_of(u'/') + 1);
        return Fail(u"本地数据库备份程序\"" + name + u"\"不存在，请检查!");
    }
    return true;
}

// Opens the tunnel if the settings ask for one, then logs in through it or directly, and fills the
// result before the prompt may close. A tunnel failure skips the login, so connected stays false
// and the cause is in tunnelFailure, with error left empty.
void ConnectionSettings::TestConnection(WaitPrompt& prompt, const std::string& host, const std::string& user,
                                        const std::string& password, int port, ConnectionTestResult& result,
                                        const RemoteSettings& remote, const std::string& workFolder) {
    ConnectionRoute route{remote.tls, {}};
    std::optional<SshTunnel> tunnel;
    if (remote.ssh.Enabled()) {
        prompt.SetLine(u"正在建立SSH隧道...");
        std::variant<SshTunnel, SshTunnelFailure> opened =
            SshTunnel::Open(TunnelRequest(remote.ssh, host, port, workFolder, kHelperTimeLimit));
        if (SshTunnelFailure* failure = std::get_if<SshTunnelFailure>(&opened))
            result.tunnelFailure = std::move(*failure);
        else
            tunnel.emplace(std::move(std::get<SshTunnel>(opened)));
    }
    if (!result.tunnelFailure) {
        prompt.SetLine(u"正在检测数据库连接...");
        if (tunnel)
            route.socket = tunnel->Socket();
        // Local to this block, so the connection is closed before the tunnel that carries it is
        // reset.
        DatabaseConnection connection(host, user, password, port, route);
        result.error = connection.ConnectError();
        // The login names no database, so kNoDatabase is the state that counts as success here.
        result.connected = connection.State() == kNoDatabase;
    }
    // The test's own tunnel ends with it; each job opens one of its own.
    tunnel.reset();
    prompt.MarkClosable();
    std::this_thread::sleep_for(prompt.ClosePause());
    prompt.PostClose();
}

} // namespace tidewell

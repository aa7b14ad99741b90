/*
 * Turns a job's login into what the MySQL programs are started with, and finds the client that
 * belongs to a dump program. The login is split in two: the password and TLS lines become option
 * text, while the script values hold the rest and only the path under which that text is read. The
 * sandbox check runs the client itself, at most twice, and takes the first option it accepts.
 */
#include "mysql_programs.h"

#include "job_connection.h"
#include "job_folder.h"
#include "job_scripts.h"
#include "option_files.h"
#include "piped_process.h"
#include "program_run.h"
#include "text.h"

namespace tidewell {

bool IsDumpProgramPath(std::string_view path) {
    // The slash is part of the match, so a bare "mysqldump" or "/opt/my-mysqldump" is turned down.
    return path.ends_with("/mysqldump") || path.ends_with("/mariadb-dump");
}

std::string ClientProgramPath(std::string_view dumpProgram) {
    size_t slash = dumpProgram.find_last_of('/');
    // The folder keeps its slash, so "/opt/bin/mariadb-dump" becomes "/opt/bin/" plus "mariadb".
    std::string_view folder =
        slash == std::string_view::npos ? std::string_view() : dumpProgram.substr(0, slash + 1);
    std::string_view name = slash == std::string_view::npos ? dumpProgram : dumpProgram.substr(slash + 1);
    return std::string(folder) + (name == "mariadb-dump" ? "mariadb" : "mysql");
}

std::string ProgramOptionText(const JobConnection& login) {
    std::string text = login.password.empty() ? std::string() : OptionFileText(login.password, "\n");
    std::string more = TlsOptionLines(login.remote.tls, login.dialect, "\n").value_or(std::string());
    // Settings in an option file must stand under a group, and without a password no heading has
    // been written yet.
    if (!more.empty() && text.empty())
        text = "[client]\n";
    return text + more;
}

ScriptValues JobScriptValues(const JobConnection& login, const JobFiles& files, std::string program,
                             std::string database) {
    ScriptValues values;
    values.program = std::move(program);
    values.optionFile = ProgramOptionText(login).empty() ? std::string() : std::string(kOptionTextPath);
    values.host = login.host;
    // Host and port stay filled in, but the scripts' connection options pass over them once a
    // socket is set.
    if (login.tunnel)
        values.socket = login.tunnel->Socket();
    values.port = std::to_string(login.port);
    values.user = login.user;
    values.database = std::move(database);
    values.errorFile = files.errorFile;
    values.programPidFile = files.programPidFile;
    values.runningMarker = files.runningMarker;
    values.finishedMarker = files.finishedMarker;
    return values;
}

SandboxCheck CheckClientSandbox(JobController& controller, const std::string& client) {
    JobHost& host = controller.Host();
    // Both clients end with status 1 when they cannot connect, and with another one (2 or 7) for an option
    // they do not know.
    constexpr int kConnectFailed = 1;
    for (std::string option : {"--sandbox", "--commands=OFF"}) {
        // "--no-defaults" has to come first; it keeps settings in the machine's option files from
        // changing the answer.
        std::optional<ProgramOutput> probe =
            RunProgram({client, "--no-defaults", option, "--protocol=socket",
                        "--socket=" + controller.WorkFolder() + "no-server.sock", "--execute="},
                       {}, controller.HelperLimit());
        if (probe && probe->end == ProgramOutput::End::Interrupted) {
            host.ShowMessage(CompletionMessage(JobKind::Restore, JobOutcome::Cancelled, {}), kMessageNotice);
            return {std::nullopt, JobStart::Failed};
        }
        if (probe && probe->end == ProgramOutput::End::TimedOut) {
            host.ShowMessage(u"本地程序\"" + FromUtf8(client) + u"\"没有在规定的时间内结束, 操作取消!",
                             kMessageNotice);
            return {std::nullopt, JobStart::Failed};
        }
        // Any other status, or no result, moves on to the next option.
        if (probe && probe->status == kConnectFailed)
            return {option, JobStart::Started};
    }
    host.ShowMessage(u"本地程序\"" + FromUtf8(client) +
                         u"\"不支持安全模式(--sandbox 或 --commands=OFF), 无法防止备份文件中的命令"
                         u"被执行, 操作取消!",
                     kMessageNotice);
    return {std::nullopt, JobStart::Refused};
}

} // namespace tidewell

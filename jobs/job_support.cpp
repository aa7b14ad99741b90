/*
 * Holds the steps that starting a job needs: narrowing the connection values, refusing unusable
 * names, asking the client for its sandbox option and handling the work files. PrepareWorkFiles
 * settles the paths and clears leftovers, and WriteWorkFiles then fills them. UsableNames and
 * WriteWorkFiles tell the user about a failure themselves, so their caller only has to stop.
 */
#include "job_support.h"

#include "files.h"
#include "job_scripts.h"
#include "process.h"
#include "text.h"

namespace tidewell {

JobConnection NarrowConnection(const ConnectionSettings& settings) {
    return JobConnection{ToUtf8(settings.Host()), ToUtf8(settings.User()), ToUtf8(settings.Password()),
                         settings.Port()};
}

bool UsableNames(JobHost& host, std::string_view database, std::string_view file,
                 const JobConnection& connection) {
    // Views carry their length, so a NUL in the middle is found; as a program argument the value
    // would end there.
    for (std::string_view value :
         {database, file, std::string_view(connection.host), std::string_view(connection.user)})
        if (value.find('\0') != std::string_view::npos) {
            host.ShowMessage(u"数据库名称、主机名或用户名中含有无法使用的字符!", kMessageNotice);
            return false;
        }
    return true;
}

void ShowConnectFailure(JobHost& host, std::string_view reason) {
    host.ShowMessage(WithReason(u"无法与MySQL建立连接....", reason), kMessageNotice);
}

std::optional<std::string> ClientSandboxOption(const std::string& client, const std::string& workFolder) {
    // Both clients end with status 1 when they cannot connect, and with another one (2 or 7) for an option
    // they do not know.
    constexpr int kConnectFailed = 1;
    // An accepted option lets the client get as far as the missing socket, hence status 1. The
    // clients want --no-defaults first, and it keeps option files from influencing the answer.
    for (std::string option : {"--sandbox", "--commands=OFF"}) {
        std::optional<ChildProcess> probe =
            ChildProcess::Start({client, "--no-defaults", option, "--protocol=socket",
                                 "--socket=" + workFolder + "no-server.sock", "--execute="});
        if (probe && probe->Wait() == kConnectFailed)
            return option;
    }
    return std::nullopt;
}

JobFiles PrepareWorkFiles(const std::string& workFolder, std::string_view stem, std::string_view running,
                          std::string_view finished) {
    JobFiles files;
    // The folder is put in front as it is and must end with a slash. The stem "Restore" gives
    // Restore.sh, Restore.cnf and Restore.err.
    files.script = workFolder + std::string(stem) + ".sh";
    files.runningMarker = workFolder + std::string(running);
    files.finishedMarker = workFolder + std::string(finished);
    files.optionFile = workFolder + std::string(stem) + ".cnf";
    files.errorFile = workFolder + std::string(stem) + ".err";
    // A marker left from before must not end the new job at once.
    DeleteFileForce(files.finishedMarker);
    DeleteFileForce(files.errorFile);
    return files;
}

bool WriteWorkFiles(JobHost& host, JobFiles& files, const JobConnection& connection,
                    const std::string& script) {
    // One cleanup serves every point of failure, so it also names files that may not have been
    // written yet.
    auto fail = [&](const std::string& path) {
        for (const std::string* written : {&files.optionFile, &files.script, &files.runningMarker})
            DeleteFileForce(*written);
        for (const std::string& temporary : files.temporaries)
            DeleteFileForce(temporary);
        host.ReportFileError(path);
        return false;
    };
    // The password travels in this file rather than on the command line, where process lists would
    // show it.
    if (!connection.password.empty() &&
        !WriteFileAtomically(files.optionFile, OptionFileText(connection.password, "\n"), 0600))
        return fail(files.optionFile);
    if (!WriteFileAtomically(files.script, script, 0600))
        return fail(files.script);
    // Comes last, so that the marker appears only when the script and the option file are in
    // place.
    if (!WriteFileAtomically(files.runningMarker, "", 0600))
        return fail(files.runningMarker);
    return true;
}

} // namespace tidewell

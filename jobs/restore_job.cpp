/*
 * Takes a restore from the user's choice to a launched script in a single call. The checks that
 * change nothing come first: the client program, the names, the connection and the sidecar. Then
 * an existing database is confirmed or a missing one created, and only after that are the job's
 * folder and files made and handed to the controller. Whatever stops the start has been shown to
 * the user by the time it returns.
 */
#include "restore_job.h"

#include "database_connection.h"
#include "files.h"
#include "job_folder.h"
#include "job_scripts.h"
#include "job_support.h"
#include "text.h"

namespace tidewell {

JobStart RestoreJob::Start(JobController& controller, std::u16string_view databaseName,
                           std::u16string_view backupFile) {
    JobHost& host = controller.Host();
    const ConnectionSettings& settings = controller.Settings();

    std::string client = ClientProgramPath(ToUtf8(settings.DumpProgramPath()));
    if (!PathExists(client)) {
        host.ShowMessage(u"未检测到本地程序文件\"" + FromUtf8(client) + u"\", 请检查!", kMessageNotice);
        return JobStart::Refused;
    }
    JobConnection login = NarrowConnection(settings);
    std::string database = ToUtf8(databaseName);
    std::string input = ToUtf8(backupFile);
    // Refused before anything is created on the server.
    if (!UsableNames(host, database, input, login))
        return JobStart::Refused;

    DatabaseConnection connection(login.host, login.user, login.password, login.port);
    // No database was asked for, so this state is the successful one: connected, with none
    // selected.
    if (connection.State() != kNoDatabase) {
        host.ShowMessage(u"无法与MySQL建立连接....", kMessageNotice);
        return JobStart::Failed;
    }

    CharacterSetNames names;
    // For shop.sql this is shop.sql.info. Without a sidecar the names keep their defaults; one
    // that exists but cannot be read ends the start before a database is created without its
    // values.
    std::string sidecar = input + ".info";
    if (PathExists(sidecar)) {
        std::string bytes;
        if (!ReadWholeFile(sidecar, bytes)) {
            host.ReportFileError(sidecar);
            return JobStart::Failed;
        }
        ReadSidecarText(FromUtf8(bytes), names);
    }

    // Selecting serves as the test for existence. The sidecar's names are used only in the other
    // branch.
    if (connection.SelectDatabase(database, "utf8") == kDatabaseSelected) {
        std::u16string question = u"数据库\"" + std::u16string(databaseName) +
                                  u"\"已经存在，继续操作将原有数据将会被覆盖，是否继续?";
        if (host.ShowMessage(question, kMessageQuestion) == kAnswerNo)
            return JobStart::Refused;
    } else {
        // Not examined: a database that could not be made fails the client, and so the job.
        connection.CreateDatabase(database, ToUtf8(names.characterSet), ToUtf8(names.collation));
    }

    // Made only after the user's answer, so a refusal leaves no folder behind.
    std::optional<JobFiles> folder = CreateJobFolder(controller.WorkFolder(), "Restore", "rn.txt", "rc.txt");
    if (!folder) {
        host.ReportFileError(controller.WorkFolder());
        return JobStart::Failed;
    }
    JobFiles files = std::move(*folder);
    ScriptValues values;
    values.program = client;
    // Empty without a password, matching WriteWorkFiles, which then writes no option file.
    values.optionFile = login.password.empty() ? std::string() : files.optionFile;
    values.host = login.host;
    values.port = std::to_string(login.port);
    values.user = login.user;
    values.database = database;
    values.backupFile = input;
    values.errorFile = files.errorFile;
    values.programPidFile = files.programPidFile;
    values.runningMarker = files.runningMarker;
    values.finishedMarker = files.finishedMarker;
    files.progress.backup = false;
    files.progress.inputFile = input;
    files.progress.resultFile = input;
    // Counted in bytes of the backup file, the unit of the read position that ProgressProbe sets
    // against it. An unknown size becomes 0.
    files.progress.total = FileSize(input).value_or(0);
    // The failed file has already been reported and the written ones removed.
    if (!WriteWorkFiles(host, files, login, PosixRestoreScript(values)))
        return JobStart::Failed;

    files.database = database;
    files.backupFile = input;
    // Gives the files away, so every field must be set before this.
    controller.Launch(JobKind::Restore, std::move(files));
    return JobStart::Started;
}

} // namespace tidewell

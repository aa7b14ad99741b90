#include "backup_job.h"

#include "database_connection.h"
#include "files.h"
#include "job_files.h"
#include "job_folder.h"
#include "job_scripts.h"
#include "job_support.h"
#include "text.h"

#include <variant>

namespace tidewell {

namespace {

// The database's default character set and collation; "utf8" and "utf8_bin" when the look-up finds nothing.
CharacterSetNames LookUpCharacterSet(DatabaseConnection& connection, const std::string& database) {
    CharacterSetNames names;
    std::string query =
        "SELECT DEFAULT_CHARACTER_SET_NAME, DEFAULT_COLLATION_NAME FROM information_schema.SCHEMATA "
        "WHERE SCHEMA_NAME ='" +
        connection.Escape(database) + "'";
    if (connection.Query(query) == kDbOk) {
        while (!connection.IsEmpty() && !connection.AtEnd()) {
            ColumnValue characterSet = connection.ReadColumn("DEFAULT_CHARACTER_SET_NAME");
            if (auto* text = std::get_if<std::u16string>(&characterSet))
                names.characterSet = *text;
            ColumnValue collation = connection.ReadColumn("DEFAULT_COLLATION_NAME");
            if (auto* text = std::get_if<std::u16string>(&collation))
                names.collation = *text;
            connection.MoveNext();
        }
    }
    connection.FreeResult();
    return names;
}

} // namespace

JobStart BackupJob::Start(JobController& controller, std::u16string_view databaseName,
                          std::u16string_view backupFile) {
    JobHost& host = controller.Host();
    const ConnectionSettings& settings = controller.Settings();

    std::string dumpProgram = ToUtf8(settings.DumpProgramPath());
    if (dumpProgram.empty() || !PathExists(dumpProgram)) {
        host.ShowMessage(u"未检测到备份程序\"mysqldump.exe\", 请检查!", kMessageNotice);
        return JobStart::Refused;
    }
    JobConnection login = NarrowConnection(settings);
    std::string database = ToUtf8(databaseName);
    std::string target = ToUtf8(backupFile);
    if (!UsableNames(host, database, target, login))
        return JobStart::Refused;

    DatabaseConnection connection(login.host, login.user, login.password, login.port);
    if (connection.State() != kNoDatabase) {
        host.ShowMessage(u"无法与MySQL建立连接....", kMessageNotice);
        return JobStart::Failed;
    }
    if (connection.SelectDatabase(database, "utf8") != kDatabaseSelected) {
        host.ShowMessage(u"在目标计算机上未找到指定的数据库!", kMessageNotice);
        return JobStart::Refused;
    }
    CharacterSetNames names = LookUpCharacterSet(connection, database);

    std::optional<JobFiles> folder = CreateJobFolder(controller.WorkFolder(), "Backup", "bn.txt", "bc.txt");
    if (!folder) {
        host.ReportFileError(controller.WorkFolder());
        return JobStart::Failed;
    }
    JobFiles files = std::move(*folder);

    // The sidecar and the dump wait under temporary names until the dump has succeeded, so that a failed
    // backup leaves an earlier one of the same name as it was.
    std::string sidecar = target + ".info";
    std::optional<std::string> temporarySidecar = CreateUniqueFile(
        sidecar + ".part-", SidecarText(ToUtf8(names.characterSet), ToUtf8(names.collation)), 0666);
    if (!temporarySidecar) {
        RemoveJobFolder(files);
        host.ReportFileError(sidecar);
        return JobStart::Failed;
    }
    files.temporaries.push_back(*temporarySidecar);
    std::optional<std::string> temporaryBackup = CreateUniqueFile(target + ".part-", "", 0666);
    if (!temporaryBackup) {
        RemoveJobFolder(files);
        host.ReportFileError(target);
        return JobStart::Failed;
    }
    files.temporaries.push_back(*temporaryBackup);

    ScriptValues values;
    values.program = dumpProgram;
    values.optionFile = login.password.empty() ? std::string() : files.optionFile;
    values.host = login.host;
    values.port = std::to_string(login.port);
    values.user = login.user;
    values.database = database;
    values.backupFile = target;
    values.temporaryBackup = *temporaryBackup;
    values.sidecar = sidecar;
    values.temporarySidecar = *temporarySidecar;
    values.errorFile = files.errorFile;
    values.programPidFile = files.programPidFile;
    values.runningMarker = files.runningMarker;
    values.finishedMarker = files.finishedMarker;
    if (!WriteWorkFiles(host, files, login, PosixBackupScript(values)))
        return JobStart::Failed;

    controller.Launch(JobKind::Backup, std::move(files));
    return JobStart::Started;
}

} // namespace tidewell

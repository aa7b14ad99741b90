/*
 * Prepares a database backup and hands it to the controller, which launches a generated shell
 * script. Start checks the dump program and the names, asks the server for the character set and a
 * size estimate, then creates the job folder and two temporary files beside the target. The paths
 * are gathered twice: in ScriptValues for the script, and in JobFiles for the controller and its
 * progress display. Checks that create nothing come first, so an early refusal leaves no files
 * behind.
 */
#include "backup_job.h"

#include "database_connection.h"
#include "files.h"
#include "job_files.h"
#include "job_folder.h"
#include "job_scripts.h"
#include "job_support.h"
#include "text.h"

#include <cstdint>
#include <type_traits>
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
            // A value that is not text leaves the name as it was, so the default survives.
            if (auto* text = std::get_if<std::u16string>(&characterSet))
                names.characterSet = *text;
            ColumnValue collation = connection.ReadColumn("DEFAULT_COLLATION_NAME");
            if (auto* text = std::get_if<std::u16string>(&collation))
                names.collation = *text;
            connection.MoveNext();
        }
    }
    // Runs after a failed query too, and before EstimateDump sends its own query on the same
    // connection.
    connection.FreeResult();
    return names;
}

// What the dump will be, roughly: the server's figure for the data, and how many tables (views included)
// the dump program will name.
struct DumpEstimate {
    std::uint64_t dataBytes = 0;
    int tables = 0;
};
DumpEstimate EstimateDump(DatabaseConnection& connection, const std::string& database) {
    DumpEstimate estimate;
    // SUM over no rows, or over NULL lengths alone, is NULL; COALESCE makes that 0, so a database
    // without tables still gives a number.
    std::string query = "SELECT COUNT(*) AS TABLE_COUNT, COALESCE(SUM(DATA_LENGTH), 0) AS DATA_BYTES FROM "
                        "information_schema.TABLES WHERE TABLE_SCHEMA = '" +
                        connection.Escape(database) + "'";
    // A failed or empty query leaves both figures at 0. The caller goes on regardless, because the
    // estimate feeds only the progress figures.
    if (connection.Query(query) == kDbOk && !connection.IsEmpty() && !connection.AtEnd()) {
        // A sum comes as a decimal, which reads as a floating-point value.
        auto number = [&](std::string_view column) -> std::uint64_t {
            return std::visit(
                [](const auto& value) -> std::uint64_t {
                    using T = std::decay_t<decltype(value)>;
                    // Text and other non-numeric values count as 0, and so do negative numbers,
                    // which would wrap to huge values in the unsigned type. A sum read as 1536.0
                    // becomes 1536.
                    if constexpr (std::is_arithmetic_v<T>)
                        return value > 0 ? static_cast<std::uint64_t>(value) : 0;
                    else
                        return 0;
                },
                connection.ReadColumn(column));
        };
        estimate.tables = static_cast<int>(number("TABLE_COUNT"));
        estimate.dataBytes = number("DATA_BYTES");
    }
    connection.FreeResult();
    return estimate;
}

} // namespace

JobStart BackupJob::Start(JobController& controller, std::u16string_view databaseName,
                          std::u16string_view backupFile) {
    JobHost& host = controller.Host();
    const ConnectionSettings& settings = controller.Settings();

    std::string dumpProgram = ToUtf8(settings.DumpProgramPath());
    if (dumpProgram.empty() || !PathExists(dumpProgram)) {
        host.ShowMessage(u"未检测到备份程序\"mysqldump\"或\"mariadb-dump\", 请检查!", kMessageNotice);
        return JobStart::Refused;
    }
    JobConnection login = NarrowConnection(settings);
    std::string database = ToUtf8(databaseName);
    std::string target = ToUtf8(backupFile);
    if (!UsableNames(host, database, target, login))
        return JobStart::Refused;

    DatabaseConnection connection(login.host, login.user, login.password, login.port);
    // kNoDatabase is the good outcome here: the login worked and no database is selected yet. Any
    // other state is reported as a failed connection.
    if (connection.State() != kNoDatabase) {
        host.ShowMessage(u"无法与MySQL建立连接....", kMessageNotice);
        return JobStart::Failed;
    }
    if (connection.SelectDatabase(database, "utf8") != kDatabaseSelected) {
        host.ShowMessage(u"在目标计算机上未找到指定的数据库!", kMessageNotice);
        return JobStart::Refused;
    }
    CharacterSetNames names = LookUpCharacterSet(connection, database);
    DumpEstimate plan = EstimateDump(connection, database);

    // Nothing has been created before this point, so the returns above have nothing to remove.
    std::optional<JobFiles> folder = CreateJobFolder(controller.WorkFolder(), "Backup", "bn.txt", "bc.txt");
    if (!folder) {
        host.ReportFileError(controller.WorkFolder());
        return JobStart::Failed;
    }
    JobFiles files = std::move(*folder);

    // The sidecar and the dump wait under temporary names until the dump has succeeded, so that a failed
    // backup leaves an earlier one of the same name as it was.
    std::string sidecar = target + ".info";
    // The sidecar's text is complete now, because the names came from the server; the dump's
    // temporary file below starts empty.
    std::optional<std::string> temporarySidecar = CreateUniqueFile(
        sidecar + ".part-", SidecarText(ToUtf8(names.characterSet), ToUtf8(names.collation)), 0666);
    if (!temporarySidecar) {
        RemoveJobFolder(files);
        host.ReportFileError(sidecar);
        return JobStart::Failed;
    }
    // Recorded at once, so that if creating the second file fails, the JobFiles given to
    // RemoveJobFolder already names this one.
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
    // Without a password the script gets an empty option file name, although files.optionFile
    // keeps its path.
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
    files.progress.backup = true;
    // Progress watches the temporary file, since the target keeps its earlier content until the
    // dump has succeeded.
    files.progress.growingFile = *temporaryBackup;
    files.progress.resultFile = target;
    // An earlier backup at the target sets the expected size, and the server's figure serves only
    // when FileSize gives none. With an old file of 300 MB and an estimate of 500 MB, the total is
    // 300 MB.
    files.progress.total = FileSize(target).value_or(plan.dataBytes);
    files.progress.tableCount = plan.tables;
    // The script is built from values here, so every field must be set before this call.
    if (!WriteWorkFiles(host, files, login, PosixBackupScript(values)))
        return JobStart::Failed;

    files.database = database;
    files.backupFile = target;
    // The last use of files, which is moved from. Started means the job was handed over, not that
    // the dump succeeded.
    controller.Launch(JobKind::Backup, std::move(files));
    return JobStart::Started;
}

} // namespace tidewell

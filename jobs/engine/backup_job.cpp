#include "backup_job.h"
#include "backup_file.h"

#include "account_check.h"

#include "database_connection.h"
#include "database_facts.h"
#include "dump_files.h"
#include "dump_stream.h"
#include "file_creation.h"
#include "files.h"
#include "job_connection.h"
#include "job_folder.h"
#include "job_route.h"
#include "job_scripts.h"
#include "mysql_programs.h"
#include "piped_process.h"
#include "restore_guard.h"
#include "server_catalog.h"
#include "text.h"

#include <algorithm>
#include <optional>

namespace tidewell {

int DefaultBackupJobs() {
    return std::min(4, ProcessorCount());
}

namespace {

// Why a backup of transactional tables is made by one dump program; none when several may make it. They
// need the right to hold every commit for a moment (RELOAD) and to lock, and the program that runs them.
std::optional<std::u16string_view> OneDumpReason(DatabaseConnection& connection, const JobConnection& login,
                                                 const std::string& database, const BackupOptions& options) {
    if (options.jobs <= 1)
        return kOneDumpChosen;
    if (login.remote.ssh.Enabled() || !login.remote.tls.Default())
        return kOneDumpRemote;
    // An installation without it (a test's build) backs up as a backup always did, with nothing to say.
    if (!PathExists(options.feeder))
        return std::u16string_view();
    std::optional<AccountRights> rights = LookUpAccountRights(connection, database);
    if (!rights || !rights->mayReload || !rights->mayLock)
        return kOneDumpNoLockRight;
    return std::nullopt;
}

} // namespace

JobStart BackupJob::Start(JobController& controller, std::u16string_view databaseName,
                          std::u16string_view backupFile, const BackupOptions& options) {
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
    // A link is written through, so that a user's link keeps pointing at the newest backup. What cannot be
    // replaced by a file is refused now rather than after the whole dump has run.
    std::optional<std::string> backupPlace = FinalLinkTarget(target);
    std::optional<std::string> sidecarPlace = FinalLinkTarget(target + ".info");
    for (const std::optional<std::string>& place : {backupPlace, sidecarPlace}) {
        PathKind kind = place ? KindOfPath(*place) : PathKind::Other;
        if (kind != PathKind::Missing && kind != PathKind::File) {
            host.ShowMessage(u"文件已经存在且无法被删除, 操作取消!", kMessageNotice);
            return JobStart::Refused;
        }
    }

    bool compressed = IsCompressedBackup(target);
    if (compressed && !PathExists(options.packer)) {
        host.ShowMessage(u"未检测到本地程序文件\"" + FromUtf8(options.packer) + u"\", 请检查!",
                         kMessageNotice);
        return JobStart::Refused;
    }

    if (!OpenJobRoute(controller, login, dumpProgram))
        return JobStart::Failed;
    DatabaseConnection connection = Connect(login);
    if (connection.State() != kNoDatabase) {
        ShowConnectFailure(host, login, connection.ConnectError());
        return JobStart::Failed;
    }
    if (connection.SelectDatabase(database, "utf8") != kDatabaseSelected) {
        host.ShowMessage(u"在目标计算机上未找到指定的数据库!", kMessageNotice);
        return JobStart::Refused;
    }
    // Half emptied or half filled: no backup of it.
    if (RestoreRunsOn(connection, database)) {
        host.ShowMessage(RestoreBusyMessage(databaseName), kMessageNotice);
        return JobStart::Refused;
    }
    // A selection is applied to the tables and views there are now; every table not selected is ignored by
    // the dump program.
    TableSelection tables;
    if (!options.selection.WholeDatabase()) {
        std::optional<std::vector<CatalogTable>> catalog = ListTables(connection, database);
        if (!catalog) {
            host.ShowMessage(u"无法读取数据库中的表: " + FromUtf8(connection.StatementError()),
                             kMessageNotice);
            return JobStart::Failed;
        }
        std::vector<std::string> objects;
        for (const CatalogTable& table : *catalog)
            objects.push_back(table.name);
        std::u16string refusal;
        std::optional<TableSelection> selected = SelectTables(options.selection, objects, refusal);
        if (!selected) {
            host.ShowMessage(refusal, kMessageNotice);
            return JobStart::Refused;
        }
        if (std::optional<std::u16string> view =
                ViewMissingItsTables(database, *catalog, options.selection, *selected)) {
            host.ShowMessage(*view, kMessageNotice);
            return JobStart::Refused;
        }
        tables = std::move(*selected);
    }
    CharacterSetNames names = DatabaseCharacterSet(connection, database);
    bool singleTransaction = AllTablesTransactional(connection, database);

    std::optional<JobFiles> folder = CreateJobFolder(controller.WorkFolder(), JobKind::Backup);
    if (!folder) {
        host.ReportFileError(controller.WorkFolder());
        return JobStart::Failed;
    }
    JobFiles files = std::move(*folder);

    // The sidecar and the dump wait under temporary names until the dump has succeeded, so that a failed
    // backup leaves an earlier one of the same name as it was.
    // A backup holds the whole database: a new one is the user's alone, one that replaces a file keeps what
    // the user chose for that file.
    ScriptValues values = JobScriptValues(login, files, dumpProgram, database);
    values.singleTransaction = singleTransaction;
    values.dumpContents = DumpContentOptions(options.selection);
    std::string ignoredTables = IgnoredTablesOptionText(database, tables.ignored);
    if (!ignoredTables.empty())
        values.optionFile = std::string(kOptionTextPath);
    // The shares of several programs are cut from every table of the database; a part of it is left to one
    // program, which the ignored tables reach through its option text. Non-transactional tables get a
    // program of their own, for which writes wait; the other programs' snapshots do not hold them up.
    bool part = ContentsOf(options.selection, tables).known == BackupContents::Known::Part;
    std::optional<std::u16string_view> oneDump =
        part ? std::optional(kOneDumpPart) : OneDumpReason(connection, login, database, options);
    if (!oneDump) {
        values.dumpFeeder = options.feeder;
        values.dumpJobs = options.jobs;
        // The shares wait beside the backup, on the disk the user chose for it and where the append can share
        // blocks with the backup; the job's folder may be a small memory-backed one.
        size_t slash = backupPlace->find_last_of('/');
        values.spoolFolder =
            slash == std::string::npos ? std::string(".") : backupPlace->substr(0, slash + 1);
    }
    // Several programs' dump is packed by the feeder itself, its frames on as many threads; one program's
    // goes through the compressor.
    if (compressed && !values.dumpFeeder.empty()) {
        values.dumpPackLevel = 1;
    } else if (compressed) {
        values.packer = options.packer;
        values.dumpStatus = files.dumpStatus;
    }
    if (std::optional<std::string> failed =
            PrepareDumpFiles(values, files, *backupPlace, *sidecarPlace,
                             SidecarText(ToUtf8(names.characterSet), ToUtf8(names.collation)) +
                                 ContentsSidecarLines(ContentsOf(options.selection, tables)))) {
        // The user knows the backup by the name typed, not by its sidecar or the temporaries beside it.
        RemoveJobFolder(files);
        host.ReportFileError(target, WhyFileCannotBeMade(*failed));
        return JobStart::Failed;
    }
    files.progress = DumpProgress(connection, database, values, target);
    if (!tables.ignored.empty())
        files.progress.tableCount = static_cast<int>(tables.included.size());
    if (!WriteWorkFiles(host, files, login, PosixBackupScript(values)))
        return JobStart::Failed;
    files.optionText += ignoredTables;

    files.database = database;
    files.backupFile = target;
    controller.Launch(JobKind::Backup, std::move(files));
    if (!singleTransaction)
        controller.SetRunningNotice(std::u16string(kWritersBlockedNotice));
    else if (oneDump && !oneDump->empty())
        controller.SetRunningNotice(std::u16string(*oneDump));
    return JobStart::Started;
}

} // namespace tidewell

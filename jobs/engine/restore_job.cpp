#include "restore_job.h"
#include "mysql_programs.h"

#include "backup_file.h"
#include "database_connection.h"
#include "database_facts.h"
#include "descriptors.h"
#include "dump_layout.h"
#include "dump_stream.h"
#include "file_creation.h"
#include "files.h"
#include "job_connection.h"
#include "job_folder.h"
#include "job_route.h"
#include "job_scripts.h"
#include "restore_guard.h"
#include "restore_steps.h"
#include "safety_copies.h"
#include "text.h"
#include "user_folders.h"

#include <algorithm>
#include <chrono>
#include <memory>

namespace tidewell {

namespace {

constexpr std::u16string_view kUnfinishedFile = u"备份文件不完整或已损坏, 操作取消!";

// False when the file must not be restored: the user was told why (or said no).
bool AcceptBackupFile(JobHost& host, const std::string& path, const BackupFileFacts& facts,
                      RestoreOptions::Unfinished unfinished) {
    switch (facts.verdict) {
    case BackupFileVerdict::Complete:
        return true;
    case BackupFileVerdict::Missing:
        host.ShowMessage(u"目标文件不存在!", kMessageNotice);
        return false;
    case BackupFileVerdict::Unreadable:
        host.ReportFileError(path);
        return false;
    case BackupFileVerdict::Empty:
    case BackupFileVerdict::Damaged:
        host.ShowMessage(kUnfinishedFile, kMessageNotice);
        return false;
    case BackupFileVerdict::Unfinished:
        break;
    }
    if (unfinished == RestoreOptions::Unfinished::Restore)
        return true;
    if (unfinished == RestoreOptions::Unfinished::Ask)
        return host.ShowMessage(u"备份文件\"" + FromUtf8(path) +
                                    u"\"的末尾没有备份完成的标记, 文件可能不完整或已损坏。"
                                    u"如果它是不带注释导出的完整备份, 可以继续恢复。是否继续?",
                                kMessageQuestionDefaultNo) == kAnswerYes;
    host.ShowMessage(kUnfinishedFile, kMessageNotice);
    return false;
}

// The databases named at the file's head, before its first section: read through the scanner, decompressed
// when compressed, so that the question can be asked before the job starts. The scan of the whole file
// then holds the file to it. None when the file cannot be read.
std::optional<DumpLayout> ReadBackupHead(const std::string& path) {
    constexpr std::uint64_t kHeadLimit = 16 << 20;
    UniqueFd file = OpenForReading(path);
    if (!file.IsOpen())
        return std::nullopt;
    std::string error;
    std::optional<DumpStream> stream = DumpStream::Open(file.Get(), IsCompressedBackup(path), error);
    if (!stream)
        return std::nullopt;
    DumpScanner scanner;
    std::vector<char> buffer(256 << 10);
    for (std::uint64_t read = 0; read < kHeadLimit && scanner.SectionsSoFar().empty();) {
        long got = stream->Read(buffer);
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        scanner.Feed(std::string_view(buffer.data(), static_cast<size_t>(got)));
        read += static_cast<std::uint64_t>(got);
    }
    return scanner.Finish();
}

} // namespace

JobStart RestoreJob::Start(JobController& controller, std::u16string_view databaseName,
                           std::u16string_view backupFile, const RestoreOptions& options) {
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
    BackupFileFacts facts = InspectBackupFile(input);
    if (!AcceptBackupFile(host, input, facts, options.unfinished))
        return facts.verdict == BackupFileVerdict::Unreadable ? JobStart::Failed : JobStart::Refused;
    // A backup file is a script; one that holds a shell escape must not run it as the user.
    SandboxCheck sandbox = CheckClientSandbox(controller, client);
    if (!sandbox.option)
        return sandbox.refusal;

    // Every restore goes through the feeder, which scans the file first and leaves out what the file says of
    // a database of its own.
    if (!PathExists(options.feeder)) {
        host.ShowMessage(u"未检测到本地程序文件\"" + FromUtf8(options.feeder) + u"\", 请检查!",
                         kMessageNotice);
        return JobStart::Refused;
    }
    std::optional<DumpLayout> head = ReadBackupHead(input);
    if (!head) {
        host.ShowMessage(kUnfinishedFile, kMessageNotice);
        return JobStart::Refused;
    }
    DatabaseUse databases = JudgeDatabases(*head, database);
    if (databases.kind == DatabaseUse::Kind::Refused) {
        host.ShowMessage(databases.refusal, kMessageNotice);
        return JobStart::Refused;
    }
    if (databases.kind == DatabaseUse::Kind::Own && databases.own != database &&
        options.otherDatabase == RestoreOptions::OtherDatabase::Ask &&
        host.ShowMessage(OtherDatabaseQuestion(databases.own, database), kMessageQuestionDefaultNo) !=
            kAnswerYes)
        return JobStart::Refused;

    if (!OpenJobRoute(controller, login, client))
        return JobStart::Failed;
    DatabaseConnection connection = Connect(login);
    if (connection.State() != kNoDatabase) {
        ShowConnectFailure(host, login, connection.ConnectError());
        return JobStart::Failed;
    }
    // One restore of a database at a time, from any program on any machine, for the whole job.
    std::variant<RestoreGuard, JobStart> guard = RestoreGuard::Take(host, login, database);
    if (const JobStart* refused = std::get_if<JobStart>(&guard))
        return *refused;

    CharacterSetNames names;
    bool dataOnly = false; // rows without their tables' structure
    std::string sidecar = input + ".info";
    if (PathExists(sidecar)) {
        std::string bytes;
        if (!ReadWholeFile(sidecar, bytes)) {
            host.ReportFileError(sidecar);
            return JobStart::Failed;
        }
        ReadSidecarText(FromUtf8(bytes), names);
        dataOnly = ReadBackupContents(bytes).parts == DumpParts::DataOnly;
    } else if (!facts.characterSet.empty()) {
        // A plain dump: its own character set, with the collation the server gives that set by default
        // (an empty collation leaves it to the server), not a case-sensitive one that changes how the
        // application's queries compare text.
        names.characterSet = FromUtf8(facts.characterSet);
        names.collation.clear();
    }

    RestorePlan plan;
    plan.login = login;
    plan.database = database;
    plan.backupFile = input;
    plan.client = client;
    plan.sandbox = *sandbox.option;
    plan.names = names;
    plan.feeder = options.feeder;
    plan.jobs = std::max(1, options.jobs);
    plan.databases = databases;
    plan.selection = options.selection;
    plan.dataOnly = dataOnly;
    bool exists = connection.SelectDatabase(database, "utf8") == kDatabaseSelected;
    // Rows alone cannot make a database: their tables must be there already.
    if (dataOnly && !exists) {
        host.ShowMessage(u"备份文件\"" + FromUtf8(input) +
                             u"\"只含数据, 不含表结构, 只能恢复到已有这些表的数据库中; 数据库\"" +
                             std::u16string(databaseName) + u"\"不存在, 操作取消!",
                         kMessageNotice);
        return JobStart::Refused;
    }
    if (exists) {
        std::u16string question =
            u"数据库\"" + std::u16string(databaseName) +
            (dataOnly && options.selection.Whole()
                 ? (options.safetyCopy
                        ? u"\"已经存在，备份文件只含数据, 继续操作将替换其中备份所含各表的数据(覆盖前先为"
                          u"原有数据库制作安全副本, 恢复失败时自动还原), 其他表不变，是否继续?"
                        : u"\"已经存在，备份文件只含数据, 继续操作将替换其中备份所含各表的数据(不制作"
                          u"安全副本, 恢复失败时无法还原), 其他表不变，是否继续?")
             : !options.selection.Whole()
                 ? (options.safetyCopy ? u"\"已经存在，继续操作将覆盖其中选中的表(覆盖前先为"
                                         u"这些表制作安全副本, 恢复失败时自动还原), 其他表"
                                         u"不变，是否继续?"
                                       : u"\"已经存在，继续操作将覆盖其中选中的表(不制作安全"
                                         u"副本, 恢复失败时无法还原), 其他表不变，是否继续?")
             : options.safetyCopy ? u"\"已经存在，继续操作将原有数据将会被覆盖("
                                    u"覆盖前先为原有数据库制作安全副本, 恢复失败时自动"
                                    u"还原)，是否继续?"
                                  : u"\"已经存在，继续操作将原有数据将会被覆盖("
                                    u"不制作安全副本, 恢复失败时无法还原)，是否继续?");
        if (host.ShowMessage(question, kMessageQuestion) == kAnswerNo)
            return JobStart::Refused;
        // Replaced means emptied first, so that afterwards it holds exactly what the backup holds; it keeps
        // its own defaults.
        plan.names = DatabaseCharacterSet(connection, database);
        plan.target = RestorePlan::Target::ReplacedRisk;
        if (options.safetyCopy) {
            std::optional<std::string> copies = PrepareSafetyCopyFolder();
            if (!copies) {
                host.ReportFileError(UserStateFolder() + "/tidewell/before-restore");
                return JobStart::Failed;
            }
            plan.target = RestorePlan::Target::Replaced;
            plan.dumpProgram = ToUtf8(settings.DumpProgramPath());
            plan.safetyFolder = *copies;
            plan.safetyCopy = *copies + SafetyCopyName(database, std::chrono::system_clock::now());
        }
    }

    // Before anything changes on the server: a program killed from here on is told of at the next start.
    if (!std::get<RestoreGuard>(guard).Record(
            host, RecordOfRestore(controller, database, input,
                                  // A copy of a part must not be put back whole,
                                  // which would empty the database first.
                                  options.selection.Whole() ? plan.safetyCopy : std::string(),
                                  plan.target == RestorePlan::Target::Created)))
        return JobStart::Failed;
    std::optional<JobFiles> folder = CreateJobFolder(controller.WorkFolder(), JobKind::Restore);
    if (!folder) {
        host.ReportFileError(controller.WorkFolder());
        return JobStart::Failed;
    }
    JobFiles files = std::move(*folder);
    files.safetyCopy = plan.safetyCopy; // named in the completion message
    auto steps = std::make_unique<RestoreSteps>(std::move(plan));
    std::optional<std::string> script = steps->FirstScript(host, files, connection);
    if (!script) {
        RemoveJobFolder(files);
        return JobStart::Failed;
    }
    if (!WriteWorkFiles(host, files, login, *script))
        return JobStart::Failed;
    files.database = database;
    files.backupFile = input;
    controller.Launch(JobKind::Restore, std::move(files),
                      GuardedSteps(std::move(steps), std::move(std::get<RestoreGuard>(guard))));
    return JobStart::Started;
}

} // namespace tidewell

#include "restore_steps.h"
#include "backup_file.h"
#include "error_output.h"

#include "descriptors.h"
#include "dump_stream.h"
#include "files.h"
#include "piped_process.h"
#include "server_catalog.h"

#include <algorithm>
#include <fcntl.h>

#include "database_connection.h"
#include "database_facts.h"
#include "dump_files.h"
#include "mysql_programs.h"
#include "restore_feed.h"
#include "safety_copies.h"
#include "text.h"

namespace tidewell {

namespace {

// The safety copy is put back through the client, and its LOCK TABLES lines need that right. An account
// without it is found out now, by locking one table for a moment: the copy is then dumped with its tables
// locked, which fails at once and leaves the database as it was, rather than after the database was emptied.
// NOWAIT: a table that someone holds locked must not stop the program here; the server checks the right
// before it would wait, so a lock that is busy says yes. A server that does not know NOWAIT says no.
bool MayLockTables(DatabaseConnection& connection, const std::string& database) {
    std::optional<std::string> table;
    if (connection.Query("SELECT TABLE_NAME AS t FROM information_schema.TABLES WHERE TABLE_SCHEMA = '" +
                         connection.Escape(database) + "' AND TABLE_TYPE = 'BASE TABLE' LIMIT 1") == kDbOk &&
        !connection.IsEmpty() && !connection.AtEnd()) {
        ColumnValue name = connection.ReadColumn("t");
        if (const auto* text = std::get_if<std::u16string>(&name))
            table = ToUtf8(*text);
    }
    connection.FreeResult();
    if (!table)
        return true; // a copy without tables locks nothing
    int locked = connection.Query("LOCK TABLES " + QuoteIdentifier(database) + "." + QuoteIdentifier(*table) +
                                  " READ NOWAIT");
    bool busy = locked != kDbOk && connection.StatementError().starts_with("Lock wait timeout");
    connection.Query("UNLOCK TABLES");
    return locked == kDbOk || busy;
}

// Where a restore's progress is read: the feeder's position in the file it reads, and the tables of the file
// as its scan found them (layoutFile; empty: none, as before the scan or for a safety copy).
ProgressPlan RestoreProgress(const std::string& input, const std::string& layoutFile) {
    ProgressPlan plan;
    plan.backup = false;
    plan.inputFile = input;
    plan.layoutFile = layoutFile;
    plan.resultFile = input;
    plan.total = FileSize(input).value_or(0);
    return plan;
}

std::u16string Quoted(std::string_view name) {
    return u"\"" + FromUtf8(name) + u"\"";
}

// The names of a table's triggers; none when the server cannot say.
std::optional<std::vector<std::string>> TriggersOf(DatabaseConnection& connection,
                                                   const std::string& database, const std::string& table) {
    if (connection.Query(
            "SELECT TRIGGER_NAME AS name FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = '" +
            connection.Escape(database) + "' AND EVENT_OBJECT_TABLE = '" + connection.Escape(table) + "'") !=
        kDbOk)
        return std::nullopt;
    std::vector<std::string> names;
    for (; !connection.IsEmpty() && !connection.AtEnd(); connection.MoveNext()) {
        ColumnValue value = connection.ReadColumn("name");
        if (const std::u16string* name = std::get_if<std::u16string>(&value))
            names.push_back(ToUtf8(*name));
    }
    connection.FreeResult();
    return names;
}

std::u16string NameList(const std::vector<std::string>& names) {
    std::u16string list;
    for (const std::string& name : names)
        list += (list.empty() ? u"" : u", ") + FromUtf8(name);
    return list;
}

// The tables the target database has now. None when they cannot be read; failure then holds the message.
std::optional<std::vector<CatalogTable>> TargetTables(DatabaseConnection& connection,
                                                      const std::string& database, std::u16string& failure) {
    std::optional<std::vector<CatalogTable>> tables;
    if (connection.State() != kNoDatabase)
        failure = CompletionMessage(JobKind::Restore, JobOutcome::Failed, connection.ConnectError());
    else if (!(tables = ListTables(connection, database)))
        failure = CompletionMessage(JobKind::Restore, JobOutcome::Failed, connection.StatementError());
    return tables;
}

} // namespace

DatabaseUse JudgeDatabases(const DumpLayout& layout, std::string_view target) {
    DatabaseUse use;
    std::u16string into = u", 无法恢复到数据库" + Quoted(target) + u"!";
    // A trigger typed with a database in front of it is created there, whatever the file is restored into.
    std::vector<std::string> elsewhere;
    for (const std::string& database : layout.qualifyingDatabases)
        if (database != target)
            elsewhere.push_back(database);
    if (!elsewhere.empty()) {
        use.kind = DatabaseUse::Kind::Refused;
        use.refusal = u"此备份文件在其他位置使用了数据库 (" + NameList(elsewhere) + u")" + into +
                      ErrorLinesText("a trigger named in another database");
        return use;
    }
    if (layout.databases.empty() && layout.databaseProblem.empty())
        return use;
    use.kind = DatabaseUse::Kind::Refused;
    if (layout.databases.size() > 1) {
        use.refusal = u"此备份文件包含多个数据库 (" + NameList(layout.databases) + u")" + into;
        return use;
    }
    if (!layout.databaseProblem.empty() || layout.ownDatabaseStatements.empty()) {
        // Named where its statements cannot be left out: the file would write into it.
        use.refusal = u"此备份文件在其他位置使用了数据库 (" + NameList(layout.databases) + u")" + into +
                      ErrorLinesText(layout.databaseProblem);
        return use;
    }
    use.kind = DatabaseUse::Kind::Own;
    use.own = layout.databases.front();
    return use;
}

std::u16string OtherDatabaseQuestion(std::string_view own, std::string_view target) {
    return u"备份文件是数据库" + Quoted(own) + u"的备份, 将恢复到数据库" + Quoted(target) + u"中, 数据库" +
           Quoted(own) + u"不会被改动。是否继续?";
}

RestoreSteps::RestoreSteps(RestorePlan plan) : plan_(std::move(plan)) {}

std::string RestoreSteps::ClientScript(const JobFiles& files, const std::string& input) const {
    ScriptValues values = JobScriptValues(plan_.login, files, plan_.client, plan_.database);
    values.backupFile = input;
    values.sandbox = plan_.sandbox;
    values.compressed = IsCompressedBackup(input);
    values.feeder = plan_.feeder;
    values.jobs = plan_.jobs;
    // A safety copy being put back is our own dump of this database: it needs no scan.
    if (input == plan_.backupFile) {
        values.layoutFile = files.layoutFile;
        if (chosen_)
            values.leaveOutFile = files.leaveOutFile;
    }
    return PosixRestoreScript(values);
}

JobSteps::Next RestoreSteps::NextScript(const JobFiles& files, const std::string& input,
                                        bool cancellable) const {
    return Next{ClientScript(files, input), cancellable,
                RestoreProgress(input, input == plan_.backupFile ? files.layoutFile : std::string())};
}

std::optional<std::string> RestoreSteps::DropDatabase() const {
    DatabaseConnection connection = Connect(plan_.login);
    if (connection.State() != kNoDatabase)
        return connection.ConnectError();
    if (connection.DropDatabase(plan_.database) != kDbOk)
        return connection.StatementError();
    return std::nullopt;
}

std::optional<RestoreSteps::EmptyFailure> RestoreSteps::EmptyDatabase() const {
    DatabaseConnection connection = Connect(plan_.login);
    if (connection.State() != kNoDatabase)
        return EmptyFailure{connection.ConnectError(), false};
    // Grants name the database and outlive it, so the accounts keep what they were allowed.
    if (connection.DropDatabase(plan_.database) != kDbOk)
        return EmptyFailure{connection.StatementError(), false};
    if (connection.CreateDatabase(plan_.database, ToUtf8(plan_.names.characterSet),
                                  ToUtf8(plan_.names.collation)) != kDbOk)
        return EmptyFailure{connection.StatementError(), true};
    return std::nullopt;
}

std::optional<std::u16string> RestoreSteps::PrepareSafetyCopy(JobFiles& files, DatabaseConnection& connection,
                                                              const std::vector<std::string>& ignored) {
    ScriptValues values = JobScriptValues(plan_.login, files, plan_.dumpProgram, plan_.database);
    // Locking the tables would hold the application's writers for the whole copy, as a backup would.
    values.singleTransaction =
        AllTablesTransactional(connection, plan_.database) && MayLockTables(connection, plan_.database);
    std::string sidecar = SidecarText(ToUtf8(plan_.names.characterSet), ToUtf8(plan_.names.collation));
    if (chosen_) {
        // A copy of the chosen tables alone, said so in its sidecar, so that it is never taken for the
        // whole database; the database's routines and events are not touched, so not copied.
        BackupContents contents;
        contents.known = BackupContents::Known::Part;
        for (const std::string& name : chosen_->tables)
            contents.tables.push_back(name);
        for (const std::string& name : chosen_->views)
            contents.tables.push_back(name);
        contents.routines = contents.events = false;
        sidecar += ContentsSidecarLines(contents);
        values.dumpContents.clear();
        std::string ignoring = IgnoredTablesOptionText(plan_.database, ignored);
        if (!ignoring.empty()) {
            values.optionFile = std::string(kOptionTextPath);
            files.optionText += ignoring;
        }
    }
    if (std::optional<std::string> failed =
            PrepareDumpFiles(values, files, plan_.safetyCopy, plan_.safetyCopy + ".info", sidecar))
        return WhyFileCannotBeMade(*failed);
    safetyProgress_ = DumpProgress(connection, plan_.database, values, plan_.safetyCopy);
    safetyScript_ = PosixBackupScript(values);
    return std::nullopt;
}

std::optional<std::string> RestoreSteps::FirstScript(JobHost& host, JobFiles& files,
                                                     DatabaseConnection& connection) {
    // The safety copy of a part waits for the scan, which says what the part holds.
    if (plan_.target == RestorePlan::Target::Replaced && !Partial()) {
        if (std::optional<std::u16string> failed = PrepareSafetyCopy(files, connection, {})) {
            host.ShowMessage(*failed, kMessageNotice);
            return std::nullopt;
        }
    }
    stage_ = Stage::Scan;
    // The scan reaches no server and needs no password.
    ScriptValues values = JobScriptValues(JobConnection{}, files, plan_.feeder, plan_.database);
    values.feeder = plan_.feeder;
    values.backupFile = plan_.backupFile;
    values.compressed = IsCompressedBackup(plan_.backupFile);
    values.layoutFile = files.layoutFile;
    files.progress = RestoreProgress(plan_.backupFile, {});
    return PosixScanScript(values);
}

std::u16string RestoreSteps::Untouched() const {
    return u"\r\n数据库" + Quoted(plan_.database) + u"没有任何改动。";
}

std::variant<JobSteps::Next, JobSteps::End>
RestoreSteps::ScanEnded(JobOutcome outcome, std::string_view errorOutput, JobFiles& files) {
    if (outcome == JobOutcome::Cancelled)
        return End{outcome, CompletionMessage(JobKind::Restore, outcome, {}) + Untouched()};
    // The scan writes what it found even for a file it refuses; the reason is then the databases it names.
    std::optional<StoredScan> scan = ReadStoredScanFile(files.layoutFile);
    if (scan) {
        DatabaseUse use = JudgeDatabases(scan->layout, plan_.database);
        if (use.kind == DatabaseUse::Kind::Refused)
            return End{JobOutcome::Failed, use.refusal + Untouched()};
        // The head promised what the user agreed to; the rest of the file must not name more.
        if (use != plan_.databases) {
            DumpLayout named;
            named.databases = scan->layout.databases;
            return End{JobOutcome::Failed, JudgeDatabases(named, plan_.database).refusal + Untouched()};
        }
    }
    if (outcome != JobOutcome::Succeeded || !scan)
        return End{JobOutcome::Failed,
                   u"备份文件不完整或已损坏, 操作取消!" +
                       ErrorLinesText(scan ? errorOutput : std::string_view("the scan left no layout")) +
                       Untouched()};
    if (Partial())
        if (std::optional<std::u16string> refusal = ChoosePart(*scan, files))
            return End{JobOutcome::Failed, *refusal + Untouched()};
    if (plan_.dataOnly && !Partial())
        if (std::optional<std::u16string> refusal = FindDataTables(*scan))
            return End{JobOutcome::Failed, *refusal + Untouched()};
    switch (plan_.target) {
    case RestorePlan::Target::Created:
        if (std::optional<std::string> reason = CreateDatabase())
            return End{JobOutcome::Failed, CompletionMessage(JobKind::Restore, JobOutcome::Failed, *reason)};
        break;
    case RestorePlan::Target::ReplacedRisk:
        if (Partial())
            break;
        if (plan_.dataOnly) {
            if (std::optional<std::string> reason = EmptyDataTables())
                return End{JobOutcome::Failed,
                           CompletionMessage(JobKind::Restore, JobOutcome::Failed, *reason)};
            break;
        }
        if (std::optional<EmptyFailure> failure = EmptyDatabase())
            return End{JobOutcome::Failed,
                       CompletionMessage(JobKind::Restore, JobOutcome::Failed, failure->reason) +
                           (failure->dropped ? std::u16string() : Untouched())};
        break;
    case RestorePlan::Target::Replaced:
        if (!copyNeeded_)
            break;
        stage_ = Stage::SafetyCopy;
        return Next{safetyScript_, true, safetyProgress_};
    }
    stage_ = Stage::Restore;
    return NextScript(files, plan_.backupFile, true);
}

std::optional<std::string> RestoreSteps::CreateDatabase() const {
    DatabaseConnection connection = Connect(plan_.login);
    if (connection.State() != kNoDatabase)
        return connection.ConnectError();
    if (connection.CreateDatabase(plan_.database, ToUtf8(plan_.names.characterSet),
                                  ToUtf8(plan_.names.collation)) != kDbOk)
        return connection.StatementError();
    // Made by someone else since it was looked for: not the job's to drop again.
    if (connection.LastStatementWarned())
        return "Can't create database '" + plan_.database + "'; database exists";
    return std::nullopt;
}

std::u16string RestoreSteps::SafetyCopyNote(bool putBack) const {
    std::u16string database = u"\"" + FromUtf8(plan_.database) + u"\"";
    std::u16string copy = u"\"" + FromUtf8(plan_.safetyCopy) + u"\"";
    if (putBack)
        return u"\r\n数据库" + database + u"已还原为恢复前的状态, 安全副本保存在" + copy + u"。";
    return u"\r\n数据库" + database + u"未能还原为恢复前的状态, 请用安全副本" + copy + u"手动恢复!";
}

std::variant<JobSteps::Next, JobSteps::End>
RestoreSteps::StepEnded(JobOutcome outcome, std::string_view errorOutput, JobFiles& files) {
    switch (stage_) {
    case Stage::Scan:
        return ScanEnded(outcome, errorOutput, files);
    case Stage::SafetyCopy: {
        std::u16string database = u"\"" + FromUtf8(plan_.database) + u"\"";
        if (outcome == JobOutcome::Cancelled)
            return End{outcome, CompletionMessage(JobKind::Restore, outcome, {}) + u"\r\n数据库" + database +
                                    u"没有任何改动。"};
        if (outcome != JobOutcome::Succeeded)
            return End{outcome, u"无法为数据库" + database + u"制作安全副本, 数据库没有任何改动, 操作取消!" +
                                    ErrorLinesText(errorOutput)};
        KeepNewestSafetyCopies(plan_.safetyFolder, plan_.database, kSafetyCopiesKept, plan_.backupFile);
        stage_ = Stage::Restore;
        if (Partial())
            return NextScript(files, plan_.backupFile, true);
        if (plan_.dataOnly) {
            // Some tables may have been emptied before the failure: the copy puts the whole database back.
            if (std::optional<std::string> reason = EmptyDataTables())
                return RestoreEnded(JobOutcome::Failed, *reason, files);
            return NextScript(files, plan_.backupFile, true);
        }
        if (std::optional<EmptyFailure> failure = EmptyDatabase()) {
            // Refused before it was dropped (no right to drop it, say): the database is as it was.
            if (!failure->dropped)
                return End{JobOutcome::Failed,
                           CompletionMessage(JobKind::Restore, JobOutcome::Failed, failure->reason) +
                               u"\r\n数据库" + database + u"没有任何改动。"};
            return RestoreEnded(JobOutcome::Failed, failure->reason, files);
        }
        return NextScript(files, plan_.backupFile, true);
    }
    case Stage::Restore:
        return RestoreEnded(outcome, errorOutput, files);
    case Stage::PutBack: {
        std::u16string message = CompletionMessage(JobKind::Restore, restoreOutcome_, restoreErrors_);
        if (outcome == JobOutcome::Succeeded)
            return End{restoreOutcome_, message + SafetyCopyNote(true)};
        return End{JobOutcome::Failed, message + SafetyCopyNote(false) + ErrorLinesText(errorOutput)};
    }
    }
    return End{};
}

std::variant<JobSteps::Next, JobSteps::End>
RestoreSteps::RestoreEnded(JobOutcome outcome, std::string_view errorOutput, JobFiles& files) {
    if (outcome == JobOutcome::Succeeded) {
        if (chosen_ && chosen_->routinesLeftOut)
            return End{outcome, CompletionMessage(JobKind::Restore, outcome, {}) +
                                    u"\r\n只恢复了选中的表和视图, 备份中的存储过程、函数和事件没有恢复。"};
        return End{outcome, {}};
    }
    std::u16string message = CompletionMessage(JobKind::Restore, outcome, errorOutput);
    std::u16string database = u"\"" + FromUtf8(plan_.database) + u"\"";
    switch (plan_.target) {
    case RestorePlan::Target::Created:
        if (std::optional<std::string> reason = DropDatabase())
            return End{outcome, message + u"\r\n本次恢复创建的数据库" + database + u"未能删除:" +
                                    ErrorLinesText(*reason)};
        return End{outcome, message + u"\r\n本次恢复创建的数据库" + database + u"已删除。"};
    case RestorePlan::Target::ReplacedRisk:
        return End{outcome, message};
    case RestorePlan::Target::Replaced:
        break;
    }
    restoreOutcome_ = outcome;
    restoreErrors_ = std::string(errorOutput);
    stage_ = Stage::PutBack;
    if (Partial()) {
        // Only the chosen objects were touched: they go, and those the database had come back from the copy.
        if (std::optional<std::string> reason = DropChosen())
            return End{JobOutcome::Failed, message + SafetyCopyNote(false) + ErrorLinesText(*reason)};
        if (!copyNeeded_)
            return End{outcome, message + u"\r\n数据库" + database + u"已还原为恢复前的状态。"};
        return NextScript(files, plan_.safetyCopy, false);
    }
    if (std::optional<EmptyFailure> failure = EmptyDatabase())
        return End{JobOutcome::Failed, message + SafetyCopyNote(false) + ErrorLinesText(failure->reason)};
    return NextScript(files, plan_.safetyCopy, false);
}

std::optional<std::u16string> RestoreSteps::ChoosePart(const StoredScan& scan, JobFiles& files) {
    const DumpLayout& layout = scan.layout;
    std::string epilogue;
    if (layout.recognised) {
        UniqueFd input(::open(plan_.backupFile.c_str(), O_RDONLY | O_CLOEXEC));
        DumpRangeReader reader(input.Get(), IsCompressedBackup(plan_.backupFile), scan.frames);
        if (!input.IsOpen() || !reader.Read(layout.epilogueOffset, layout.size - layout.epilogueOffset,
                                            [&](std::string_view bytes) {
                                                epilogue += bytes;
                                                return true;
                                            }))
            return u"备份文件不完整或已损坏, 操作取消!" + ErrorLinesText(reader.Error());
    }
    std::u16string refusal;
    chosen_ = ChooseObjects(layout, epilogue, plan_.selection, refusal);
    if (!chosen_)
        return refusal;
    if (!WriteFileAtomically(files.leaveOutFile, LeftOutText(chosen_->leftOut), 0600))
        return WhyFileCannotBeMade(files.leaveOutFile);
    if (plan_.target != RestorePlan::Target::Replaced)
        return std::nullopt;
    // The copy holds what the database has of the chosen objects; every other object is ignored by the dump.
    DatabaseConnection connection = Connect(plan_.login);
    std::u16string failure;
    std::optional<std::vector<CatalogTable>> present = TargetTables(connection, plan_.database, failure);
    if (!present)
        return failure;
    std::vector<std::string> ignored;
    copyNeeded_ = false;
    for (const CatalogTable& table : *present) {
        bool in = std::ranges::find(chosen_->tables, table.name) != chosen_->tables.end() ||
                  std::ranges::find(chosen_->views, table.name) != chosen_->views.end();
        if (in)
            copyNeeded_ = true;
        else
            ignored.push_back(table.name);
    }
    if (!copyNeeded_)
        return std::nullopt;
    if (connection.SelectDatabase(plan_.database, "utf8") != kDatabaseSelected)
        return CompletionMessage(JobKind::Restore, JobOutcome::Failed, connection.StatementError());
    return PrepareSafetyCopy(files, connection, ignored);
}

std::optional<std::u16string> RestoreSteps::FindDataTables(const StoredScan& scan) {
    // The dump program writes no section comment before rows alone: the sidecar names what the file holds.
    std::string sidecar;
    BackupContents contents;
    if (ReadWholeFile(plan_.backupFile + ".info", sidecar))
        contents = ReadBackupContents(sidecar);
    std::vector<std::string> named = contents.tables;
    for (const DumpSection& section : scan.layout.sections)
        if (section.kind == DumpSection::Kind::Table && std::ranges::find(named, section.name) == named.end())
            named.push_back(section.name);
    DatabaseConnection connection = Connect(plan_.login);
    std::u16string failure;
    std::optional<std::vector<CatalogTable>> present = TargetTables(connection, plan_.database, failure);
    if (!present)
        return failure;
    for (const std::string& name : named) {
        auto at = std::ranges::find_if(*present, [&](const CatalogTable& t) { return t.name == name; });
        if (at == present->end())
            return u"备份文件只含数据, 不含表结构, 数据库" + Quoted(plan_.database) + u"中没有表" +
                   Quoted(name) + u", 操作取消!";
        // A view has no rows of its own in the file.
        if (!at->view)
            dataTables_.push_back(name);
    }
    if (dataTables_.empty() && scan.layout.rowsOutsideSections > 0)
        return u"无法确定备份文件中的数据属于哪些表, 操作取消!";
    // The dump program writes a trigger without dropping it first: one the table has would fail it.
    dataTriggers_ = contents.triggers;
    // Without the file's own triggers the table's would fire on every row and write into other tables.
    if (!dataTriggers_)
        for (const std::string& table : dataTables_) {
            std::optional<std::vector<std::string>> triggers = TriggersOf(connection, plan_.database, table);
            if (!triggers)
                return CompletionMessage(JobKind::Restore, JobOutcome::Failed, connection.StatementError());
            if (!triggers->empty())
                return u"表" + Quoted(table) + u"有触发器" + Quoted(triggers->front()) +
                       u", 而备份文件只含数据, 不含触发器: 恢复其中的数据会触发它并改动其他表, 操作取消!";
        }
    return std::nullopt;
}

std::optional<std::string> RestoreSteps::EmptyDataTables() const {
    DatabaseConnection connection = Connect(plan_.login);
    if (connection.State() != kNoDatabase)
        return connection.ConnectError();
    if (connection.SelectDatabase(plan_.database, "utf8") != kDatabaseSelected)
        return connection.StatementError();
    // Rows of tables that others refer to go as well: the file brings them back, the safety copy too.
    if (connection.Query("SET SESSION FOREIGN_KEY_CHECKS = 0") != kDbOk)
        return connection.StatementError();
    for (const std::string& table : dataTables_) {
        if (dataTriggers_) {
            std::optional<std::vector<std::string>> triggers = TriggersOf(connection, plan_.database, table);
            if (!triggers)
                return connection.StatementError();
            for (const std::string& trigger : *triggers)
                if (connection.Query("DROP TRIGGER IF EXISTS " + QuoteIdentifier(plan_.database) + "." +
                                     QuoteIdentifier(trigger)) != kDbOk)
                    return connection.StatementError();
        }
        // Not DELETE: that would fire the table's own triggers and write into other tables.
        if (connection.Query("TRUNCATE TABLE " + QuoteIdentifier(plan_.database) + "." +
                             QuoteIdentifier(table)) != kDbOk)
            return connection.StatementError();
    }
    return std::nullopt;
}

std::optional<std::string> RestoreSteps::DropChosen() const {
    DatabaseConnection connection = Connect(plan_.login);
    if (connection.State() != kNoDatabase)
        return connection.ConnectError();
    std::optional<std::vector<CatalogTable>> present = ListTables(connection, plan_.database);
    if (!present)
        return connection.StatementError();
    // Tables that other tables refer to are dropped too: the copy brings the references back.
    if (connection.Query("SET SESSION FOREIGN_KEY_CHECKS = 0") != kDbOk)
        return connection.StatementError();
    for (const CatalogTable& table : *present) {
        if (std::ranges::find(chosen_->views, table.name) == chosen_->views.end() &&
            std::ranges::find(chosen_->tables, table.name) == chosen_->tables.end())
            continue;
        std::string name = QuoteIdentifier(plan_.database) + "." + QuoteIdentifier(table.name);
        if (connection.Query((table.view ? "DROP VIEW IF EXISTS " : "DROP TABLE IF EXISTS ") + name) != kDbOk)
            return connection.StatementError();
    }
    return std::nullopt;
}

} // namespace tidewell

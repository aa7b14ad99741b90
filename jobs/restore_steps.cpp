#include "restore_steps.h"

#include "dump_stream.h"

#include "database_connection.h"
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

} // namespace

RestoreSteps::RestoreSteps(RestorePlan plan) : plan_(std::move(plan)) {}

std::string RestoreSteps::ClientScript(const JobFiles& files, const std::string& input) const {
    ScriptValues values = JobScriptValues(plan_.login, files, plan_.client, plan_.database);
    values.backupFile = input;
    values.sandbox = plan_.sandbox;
    values.compressed = IsCompressedBackup(input);
    if (!plan_.feeder.empty() && (plan_.jobs > 1 || values.compressed)) {
        values.feeder = plan_.feeder;
        values.jobs = plan_.jobs;
        values.scratchFolder = plan_.scratchFolder;
    }
    return PosixRestoreScript(values);
}

JobSteps::Next RestoreSteps::NextScript(const JobFiles& files, const std::string& input,
                                        bool cancellable) const {
    return Next{ClientScript(files, input), cancellable, RestoreProgress(input)};
}

std::optional<std::string> RestoreSteps::DropDatabase() const {
    DatabaseConnection connection = ConnectTo(plan_.login);
    if (connection.State() != kNoDatabase)
        return connection.ConnectError();
    if (connection.DropDatabase(plan_.database) != kDbOk)
        return connection.StatementError();
    return std::nullopt;
}

std::optional<RestoreSteps::EmptyFailure> RestoreSteps::EmptyDatabase() const {
    DatabaseConnection connection = ConnectTo(plan_.login);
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

std::optional<std::string> RestoreSteps::FirstScript(JobHost& host, JobFiles& files,
                                                     DatabaseConnection& connection) {
    if (plan_.target == RestorePlan::Target::Replaced) {
        stage_ = Stage::SafetyCopy;
        ScriptValues values = JobScriptValues(plan_.login, files, plan_.dumpProgram, plan_.database);
        // Locking the tables would hold the application's writers for the whole copy, as a backup would.
        values.singleTransaction =
            AllTablesTransactional(connection, plan_.database) && MayLockTables(connection, plan_.database);
        if (std::optional<std::string> failed = PrepareDumpFiles(
                values, files, plan_.safetyCopy, plan_.safetyCopy + ".info",
                SidecarText(ToUtf8(plan_.names.characterSet), ToUtf8(plan_.names.collation)))) {
            host.ReportFileError(*failed);
            return std::nullopt;
        }
        files.progress = DumpProgress(connection, plan_.database, values, plan_.safetyCopy);
        return PosixBackupScript(values);
    }
    stage_ = Stage::Restore;
    files.progress = RestoreProgress(plan_.backupFile);
    return ClientScript(files, plan_.backupFile);
}

std::optional<std::string> RestoreSteps::CreateDatabase() const {
    DatabaseConnection connection = ConnectTo(plan_.login);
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

bool RestoreSteps::BeforeLaunch(JobHost& host) {
    std::optional<std::string> reason;
    if (plan_.target == RestorePlan::Target::Created)
        reason = CreateDatabase();
    else if (plan_.target == RestorePlan::Target::ReplacedRisk)
        if (std::optional<EmptyFailure> failure = EmptyDatabase())
            reason = failure->reason;
    if (!reason)
        return true;
    host.ShowMessage(CompletionMessage(JobKind::Restore, JobOutcome::Failed, *reason), kMessageNotice);
    return false;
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
    case Stage::SafetyCopy: {
        std::u16string database = u"\"" + FromUtf8(plan_.database) + u"\"";
        if (outcome == JobOutcome::Cancelled)
            return End{outcome, CompletionMessage(JobKind::Restore, outcome, {}) + u"\r\n数据库" + database +
                                    u"没有任何改动。"};
        if (outcome != JobOutcome::Succeeded)
            return End{outcome, u"无法为数据库" + database + u"制作安全副本, 数据库没有任何改动, 操作取消!" +
                                    ErrorLines(errorOutput)};
        KeepNewestSafetyCopies(plan_.safetyFolder, plan_.database, kSafetyCopiesKept, plan_.backupFile);
        stage_ = Stage::Restore;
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
        return End{JobOutcome::Failed, message + SafetyCopyNote(false) + ErrorLines(errorOutput)};
    }
    }
    return End{};
}

std::variant<JobSteps::Next, JobSteps::End>
RestoreSteps::RestoreEnded(JobOutcome outcome, std::string_view errorOutput, JobFiles& files) {
    if (outcome == JobOutcome::Succeeded)
        return End{outcome, {}};
    std::u16string message = CompletionMessage(JobKind::Restore, outcome, errorOutput);
    std::u16string database = u"\"" + FromUtf8(plan_.database) + u"\"";
    switch (plan_.target) {
    case RestorePlan::Target::Created:
        if (std::optional<std::string> reason = DropDatabase())
            return End{outcome,
                       message + u"\r\n本次恢复创建的数据库" + database + u"未能删除:" + ErrorLines(*reason)};
        return End{outcome, message + u"\r\n本次恢复创建的数据库" + database + u"已删除。"};
    case RestorePlan::Target::ReplacedRisk:
        return End{outcome, message};
    case RestorePlan::Target::Replaced:
        break;
    }
    restoreOutcome_ = outcome;
    restoreErrors_ = std::string(errorOutput);
    stage_ = Stage::PutBack;
    if (std::optional<EmptyFailure> failure = EmptyDatabase())
        return End{JobOutcome::Failed, message + SafetyCopyNote(false) + ErrorLines(failure->reason)};
    return NextScript(files, plan_.safetyCopy, false);
}

} // namespace tidewell

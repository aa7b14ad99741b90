#include "cli_commands.h"

#include "account_check.h"
#include "backup_job.h"
#include "backup_verify.h"
#include "cli_connection.h"
#include "console_host.h"
#include "database_connection.h"
#include "descriptors.h"
#include "dump_stream.h"
#include "files.h"
#include "job_connection.h"
#include "job_controller.h"
#include "job_folder.h"
#include "job_history.h"
#include "job_inputs.h"
#include "job_route.h"
#include "restore_job.h"
#include "restore_selection.h"
#include "schedule.h"
#include "text.h"
#include "user_folders.h"
#include "work_folder.h"

#include <algorithm>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <iostream>
#include <memory>
#include <pthread.h>
#include <type_traits>
#include <unistd.h>
#include <variant>

namespace tidewell {

namespace {

constexpr std::string_view kWorkFolderPrefix = "tidewell-cli.";

std::string HistoryPath(const Arguments& args) {
    return args.Value("--history", JobHistory::DefaultPath());
}

// What a restore may choose of the backup, one object a line.
std::string ObjectListText(const BackupReport& report) {
    const DumpLayout& layout = report.layout;
    if (!layout.recognised)
        return "Objects: not listed, the layout is not recognised; the backup can only be restored whole\n";
    std::string epilogue;
    UniqueFd input(::open(report.file.c_str(), O_RDONLY | O_CLOEXEC));
    std::string error;
    std::optional<DumpStream> stream =
        input.IsOpen() ? DumpStream::Open(input.Get(), report.compressed, error) : std::nullopt;
    if (!stream)
        return "Objects: the backup could not be read again: " + error + "\n";
    std::vector<char> buffer(1 << 20);
    std::uint64_t at = 0;
    for (long got; (got = stream->Read(buffer)) > 0; at += static_cast<std::uint64_t>(got)) {
        std::uint64_t end = at + static_cast<std::uint64_t>(got);
        if (end > layout.epilogueOffset && at < layout.size) {
            std::uint64_t from = std::max(at, layout.epilogueOffset);
            std::uint64_t to = std::min(end, layout.size);
            epilogue.append(buffer.data() + (from - at), static_cast<size_t>(to - from));
        }
    }
    std::string text = "Objects:\n";
    for (const BackupObject& object : ListBackupObjects(layout, epilogue)) {
        std::string kind = object.kind == BackupObject::Kind::Table      ? "table"
                           : object.kind == BackupObject::Kind::View     ? "view"
                           : object.kind == BackupObject::Kind::Sequence ? "sequence"
                                                                         : "routines and events";
        text += "  " + kind + (object.name.empty() ? std::string() : " `" + object.name + "`");
        if (object.kind == BackupObject::Kind::Table)
            text += ": " + std::to_string(object.rows) + " rows";
        text += (object.kind == BackupObject::Kind::Table ? ", " : ": ") + std::to_string(object.bytes) +
                " bytes\n";
    }
    return text;
}

int PrintHistory(const Arguments& args) {
    std::vector<JobRecord> records = JobHistory(HistoryPath(args)).Read();
    if (args.json) {
        std::cout << "[";
        for (size_t i = 0; i < records.size(); ++i) {
            std::string line = HistoryLine(records[i]);
            line.pop_back();
            std::cout << (i == 0 ? "\n" : ",\n") << line;
        }
        std::cout << (records.empty() ? "]\n" : "\n]\n");
        return kExitSuccess;
    }
    // Any field may hold what a terminal takes as a command (a database's name, a server's message).
    auto shown = [](std::string_view field) { return TerminalText(field); };
    for (const JobRecord& r : records) {
        std::cout << shown(r.start) << "  " << shown(r.kind) << "  " << OutcomeName(r.outcome) << "  "
                  << shown(r.user) << "@" << shown(r.server) << "  " << shown(r.database) << "  "
                  << shown(r.file);
        // Read by people: "23 MB"; --json keeps the bytes.
        if (r.size >= 0)
            std::cout << "  " << ToUtf8(FormatBytes(static_cast<std::uint64_t>(r.size)));
        std::cout << "  " << (r.durationMs + 500) / 1000 << " s";
        if (!r.schedule.empty())
            std::cout << "  schedule " << shown(r.schedule);
        if (!r.error.empty())
            std::cout << "\n    " << shown(r.error);
        std::cout << "\n";
    }
    return kExitSuccess;
}

// A scratch database for the restore test, dropped again when this goes.
class ScratchDatabase {
public:
    // The login's tunnel stays open as long as the scratch database is in use.
    ScratchDatabase(JobConnection login, std::string name)
        : login_(std::move(login)),
          connection_(login_.host, login_.user, login_.password, login_.port, login_.Route()),
          name_(std::move(name)) {
        // Statements need a database in use; this one is always there.
        connection_.SelectDatabase("information_schema", "utf8mb4");
    }
    ~ScratchDatabase() {
        connection_.Query("DROP DATABASE IF EXISTS " + QuoteIdentifier(name_));
        connection_.FreeResult();
    }
    ScratchDatabase(const ScratchDatabase&) = delete;
    ScratchDatabase& operator=(const ScratchDatabase&) = delete;

    const std::string& Name() const { return name_; }
    // The first column of the first row as a number; none when the query fails.
    std::optional<long long> Number(const std::string& query, std::string_view column) {
        std::optional<long long> result;
        if (connection_.Query(query) == kDbOk && !connection_.IsEmpty()) {
            ColumnValue value = connection_.ReadColumn(column);
            std::visit(
                [&](auto v) {
                    if constexpr (std::is_arithmetic_v<decltype(v)>)
                        result = static_cast<long long>(v);
                },
                value);
        }
        connection_.FreeResult();
        return result;
    }

private:
    JobConnection login_;
    DatabaseConnection connection_;
    std::string name_;
};

// What every command that reaches a server runs in: the connection input, this run's private work folder,
// the console host and the controller. The work folder goes with it.
class ServerRun {
public:
    // None after the reason was told: status then holds the exit status.
    static std::unique_ptr<ServerRun> Open(const Invocation& run, int& status) {
        auto opened = std::make_unique<ServerRun>();
        std::string error;
        std::optional<ConnectionInput> input = ReadCliConnection(run.args, opened->settings_, error);
        if (!input) {
            status = UsageError(error);
            return nullptr;
        }
        // The work folder is this user's alone, never in a folder that other users share. A run holds its
        // lock for as long as it lives, so a folder whose lock can be taken was left by a run that was
        // killed: its job is ended and the folder removed.
        std::optional<std::string> workParent = PrivateRunParent();
        if (workParent)
            ClearAbandonedRunFolders(*workParent, kWorkFolderPrefix,
                                     [](const std::string& folder) { EndLeftoverJobs(folder); });
        opened->folder_ = workParent ? RunFolder::Create(*workParent, kWorkFolderPrefix) : std::nullopt;
        if (!opened->folder_) {
            std::cerr << "tidewell-cli: cannot create a private work folder in "
                      << (workParent ? *workParent : UserCacheFolder() + "/tidewell") << "\n";
            status = kExitFailed;
            return nullptr;
        }
        const Arguments& args = run.args;
        ConsoleHost::Output output = args.quiet ? ConsoleHost::Output::Quiet
                                     : (args.progress || ::isatty(STDERR_FILENO))
                                         ? ConsoleHost::Output::Progress
                                         : ConsoleHost::Output::Normal;
        opened->host_.emplace(*input, args.yes, output);
        if (args.Has("--schedule"))
            opened->host_->QuietSuccess();
        opened->controller_.emplace(*opened->host_, opened->settings_, opened->folder_->Path());
        opened->host_->Attach(*opened->controller_);
        std::string schedule = args.Value("--schedule");
        opened->controller_->SetHistory(JobHistory(HistoryPath(args)), schedule.empty() ? "cli" : "schedule",
                                        schedule);
        if (run.limit)
            opened->controller_->SetDeadline(run.started + *run.limit);
        return opened;
    }
    ServerRun() = default;
    ~ServerRun() {
        if (folder_)
            DeleteFolderTree(folder_->Path(), false);
    }
    ServerRun(const ServerRun&) = delete;
    ServerRun& operator=(const ServerRun&) = delete;

    // The connection test before a job of that kind; none when it passed, else the exit status.
    std::optional<int> Connect(JobKind kind) {
        if (controller_->ReadyFor(kind))
            return std::nullopt;
        return settings_.ConnectionFailed() ? kExitFailed : kExitRefused;
    }
    ConsoleHost& Host() { return *host_; }
    JobController& Controller() { return *controller_; }

private:
    ConnectionSettings settings_;
    std::optional<RunFolder> folder_;
    std::optional<ConsoleHost> host_;
    std::optional<JobController> controller_;
};

// From the job's start a termination signal waits to cancel the job, and so has to be blocked: the only
// other thread by now, the one that starts the job's script, blocks every signal. A signal that came while
// they were held ends the program as it would have once they are let go.
class HeldJobSignals {
public:
    HeldJobSignals() : signals_(JobSignals()) { pthread_sigmask(SIG_BLOCK, &signals_, nullptr); }
    ~HeldJobSignals() { pthread_sigmask(SIG_UNBLOCK, &signals_, nullptr); }
    HeldJobSignals(const HeldJobSignals&) = delete;
    HeldJobSignals& operator=(const HeldJobSignals&) = delete;

private:
    sigset_t signals_;
};

// Restores the verified backup into a scratch database and compares what the server holds with the file.
int RestoreTest(JobController& controller, ConsoleHost& host, const BackupReport& report,
                std::optional<std::chrono::seconds> limit) {
    std::string name =
        "tidewell_verify_" + std::to_string(::getpid()) + "_" + std::to_string(::time(nullptr));
    JobConnection login = NarrowConnection(controller.Settings());
    if (!OpenJobRoute(controller, login, ToUtf8(controller.Settings().DumpProgramPath())))
        return kExitFailed;
    ScratchDatabase scratch(std::move(login), name);
    if (scratch.Number("SELECT COUNT(*) AS n FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = '" + name +
                           "'",
                       "n") != 0) {
        std::cerr << "tidewell-cli: the scratch database " << name << " cannot be made\n";
        return kExitFailed;
    }
    RestoreOptions options;
    options.unfinished = RestoreOptions::Unfinished::Refuse;
    // A file of its own database lands in the scratch one, which is dropped again: nothing to ask.
    options.otherDatabase = RestoreOptions::OtherDatabase::Accept;
    JobStart start = JobStart::Failed;
    {
        // As for a restore: a termination signal waits to cancel the job.
        HeldJobSignals held;
        start = RestoreJob::Start(controller, FromUtf8(name), FromUtf8(report.file), options);
        if (start == JobStart::Started)
            host.RunTimer(controller, limit);
    }
    if (start != JobStart::Started)
        return start == JobStart::Refused ? kExitRefused : kExitFailed;
    if (!host.Succeeded())
        return kExitFailed;
    std::cout << "Restore test into " << name << ":\n";
    bool same = true;
    std::string schema = QuoteIdentifier(name) + ".";
    for (const DumpSection& section : report.layout.sections) {
        if (section.kind != DumpSection::Kind::Table)
            continue;
        std::string table = schema + QuoteIdentifier(section.name);
        std::optional<long long> rows = scratch.Number("SELECT COUNT(*) AS n FROM " + table, "n");
        std::optional<long long> checksum = scratch.Number("CHECKSUM TABLE " + table, "Checksum");
        bool fits = rows && static_cast<std::uint64_t>(*rows) == section.rows;
        same = same && fits;
        std::cout << "  table `" << section.name << "`: " << (rows ? std::to_string(*rows) : "?") << " rows"
                  << (fits ? "" : " (the file has " + std::to_string(section.rows) + ")")
                  << ", CHECKSUM TABLE " << (checksum ? std::to_string(*checksum) : "NULL") << "\n";
    }
    std::cout << "Restore test: " << (same ? "passed" : "FAILED") << "\n";
    return same ? kExitSuccess : kExitFailed;
}

// The connection passed its test: what the account may do, in one line.
int PrintAccountRights(JobController& controller, const std::string& database, bool quiet) {
    // Through the connection's TLS settings and a tunnel of its own, as the test before it.
    JobConnection login = NarrowConnection(controller.Settings());
    if (!OpenJobRoute(controller, login, ToUtf8(controller.Settings().DumpProgramPath())))
        return kExitFailed;
    DatabaseConnection connection = Connect(login);
    // Statements need a database in use; information_schema is always there.
    if (connection.State() == kNoDatabase &&
        connection.SelectDatabase(database.empty() ? "information_schema" : database, "utf8mb4") !=
            kDatabaseSelected) {
        std::cerr << "在目标计算机上未找到指定的数据库!\n";
        return kExitRefused;
    }
    std::optional<AccountRights> rights = LookUpAccountRights(connection, database);
    if (!rights) {
        std::cerr << "tidewell-cli: the server did not tell the account's rights: "
                  << (connection.State() == kNotConnected ? connection.ConnectError()
                                                          : connection.StatementError())
                  << "\n";
        return kExitFailed;
    }
    if (!quiet)
        std::cout << AccountRightsLine(*rights, database) << "\n";
    return kExitSuccess;
}

int JobsWanted(const Arguments& args, int fallback) {
    return args.Has("--jobs") ? std::stoi(args.Value("--jobs")) : fallback;
}

// A backup's or a restore's database and file, checked as the pages check them; none after the message.
struct JobInputs {
    std::string database; // as given
    std::string file;     // whole
};
std::optional<JobInputs> ReadJobInputs(const Invocation& run, JobKind kind) {
    const Arguments& args = run.args;
    bool backup = kind == JobKind::Backup;
    JobInputs inputs{args.Value("--database"),
                     Absolute(std::string(TrimWhite(args.Value(backup ? "--output" : "--input"))))};
    std::string database(TrimWhite(inputs.database));
    if (std::string folder(TrimWhite(args.Value("--output-folder"))); !folder.empty() && !database.empty())
        inputs.file = Absolute(folder) + "/" + ScheduledBackupName(database, LocalTimeOf(run.startSeconds));
    if (backup && args.compress)
        inputs.file = CompressedBackupPath(std::move(inputs.file));
    if (std::u16string wrong = JobInputError(kind, inputs.database, inputs.file); !wrong.empty()) {
        std::cerr << ConsoleText(wrong) << "\n";
        return std::nullopt;
    }
    return inputs;
}

// Runs a backup or a restore to its end: the exit status of the job, or of its refusal. A job that never
// started is recorded all the same, so that a schedule's failure shows in the history.
int RunJob(const Invocation& run, JobKind kind, const JobInputs& inputs,
           const std::function<JobStart(JobController&, std::u16string_view database,
                                        std::u16string_view file)>& start) {
    int status = kExitSuccess;
    // Held until the job's files are gone and its record is written.
    std::optional<HeldJobSignals> held;
    std::unique_ptr<ServerRun> server = ServerRun::Open(run, status);
    if (!server)
        return status;
    std::string database(TrimWhite(inputs.database));
    if (std::optional<int> refused = server->Connect(kind)) {
        status = *refused;
    } else {
        held.emplace();
        JobController& controller = server->Controller();
        ConsoleHost& host = server->Host();
        JobStart started = start(controller, FromUtf8(database), FromUtf8(inputs.file));
        if (started == JobStart::Started) {
            if (!controller.RunningNotice().empty())
                std::cerr << ConsoleText(controller.RunningNotice()) << "\n";
            host.RunTimer(controller, run.limit);
            status = host.Succeeded() ? kExitSuccess : kExitFailed;
            if (host.Stopped() == ConsoleHost::StopReason::Signal && !host.Succeeded())
                status = 128 + host.SignalNumber();
        } else {
            status = started == JobStart::Refused ? kExitRefused : kExitFailed;
        }
    }
    if (!server->Host().Finished())
        server->Controller().RecordNotLaunched({kind, database, inputs.file, run.startSeconds, run.started},
                                               server->Host().FirstMessage());
    return status;
}

// A run whose connection passed its test, for the commands that start no job of their own (the restore
// test's job starts later); none after the reason, status then holding the exit status.
std::unique_ptr<ServerRun> ConnectedRun(const Invocation& run, int& status) {
    std::unique_ptr<ServerRun> server = ServerRun::Open(run, status);
    if (!server)
        return nullptr;
    if (std::optional<int> refused = server->Connect(JobKind::Restore)) {
        status = *refused;
        return nullptr;
    }
    return server;
}

} // namespace

int RunHistory(const Invocation& run) {
    return PrintHistory(run.args);
}

int RunCheck(const Invocation& run) {
    int status = kExitSuccess;
    std::unique_ptr<ServerRun> server = ConnectedRun(run, status);
    if (!server)
        return status;
    return PrintAccountRights(server->Controller(), std::string(TrimWhite(run.args.Value("--database"))),
                              run.args.quiet);
}

int RunVerify(const Invocation& run) {
    const Arguments& args = run.args;
    BackupReport report = VerifyBackup(Absolute(args.operand));
    std::cout << ReportText(report) << std::flush;
    if (args.list)
        std::cout << ObjectListText(report) << std::flush;
    if (!report.Whole() || !args.restoreTest)
        return report.Whole() ? kExitSuccess : kExitFailed;
    int status = kExitSuccess;
    std::unique_ptr<ServerRun> server = ConnectedRun(run, status);
    if (!server)
        return status;
    return RestoreTest(server->Controller(), server->Host(), VerifyBackup(Absolute(args.operand)), run.limit);
}

int RunBackup(const Invocation& run) {
    const Arguments& args = run.args;
    BackupOptions options;
    std::string error;
    auto listed = [&](const char* option) -> std::optional<std::string_view> {
        auto found = args.values.find(option);
        return found == args.values.end() ? std::nullopt : std::optional<std::string_view>(found->second);
    };
    std::optional<BackupSelection> selection =
        SelectionFromArguments(listed("--tables"), listed("--exclude-tables"), args.selectionSwitches, error);
    if (!selection)
        return UsageError(error);
    options.selection = std::move(*selection);
    options.jobs = JobsWanted(args, DefaultBackupJobs());
    std::optional<JobInputs> inputs = ReadJobInputs(run, JobKind::Backup);
    if (!inputs)
        return kExitRefused;
    int status =
        RunJob(run, JobKind::Backup, *inputs,
               [&](JobController& controller, std::u16string_view database, std::u16string_view file) {
                   return BackupJob::Start(controller, database, file, options);
               });
    if (status != kExitSuccess || !args.Has("--keep"))
        return status;
    const std::string& file = inputs->file;
    std::string folder = file.substr(0, std::max<size_t>(file.rfind('/'), 1));
    Retention retention = RemoveBackupsBeyondKeep(folder, std::string(TrimWhite(inputs->database)),
                                                  std::stoi(args.Value("--keep")), UnixSecondsNow(),
                                                  file.substr(file.rfind('/') + 1));
    for (const std::string& removed : retention.beyondKeep)
        if (!args.Has("--schedule"))
            std::cerr << "tidewell-cli: removed the old backup " << removed << "\n";
    // A schedule tells it too: what it leaves is more than the schedule was set to keep.
    for (const Retention::Ignored& ignored : retention.ignored)
        if (!args.quiet)
            std::cerr << "tidewell-cli: --keep ignored " << ignored.name << ": " << ignored.reason << "\n";
    return status;
}

int RunRestore(const Invocation& run) {
    const Arguments& args = run.args;
    RestoreOptions options;
    for (auto [option, patterns] : {std::pair{"--tables", &options.selection.tables},
                                    std::pair{"--exclude-tables", &options.selection.excluded}}) {
        if (!args.Has(option))
            continue;
        std::string error;
        std::optional<std::vector<TableNamePattern>> items = ParseTableList(args.Value(option), error);
        if (!items)
            return UsageError(std::string(option) + ": " + error);
        *patterns = std::move(*items);
    }
    options.unfinished =
        args.force ? RestoreOptions::Unfinished::Restore : RestoreOptions::Unfinished::Refuse;
    options.jobs = JobsWanted(args, DefaultRestoreJobs());
    options.safetyCopy = !args.noSafetyCopy;
    std::optional<JobInputs> inputs = ReadJobInputs(run, JobKind::Restore);
    if (!inputs)
        return kExitRefused;
    return RunJob(run, JobKind::Restore, *inputs,
                  [&](JobController& controller, std::u16string_view database, std::u16string_view file) {
                      return RestoreJob::Start(controller, database, file, options);
                  });
}

} // namespace tidewell

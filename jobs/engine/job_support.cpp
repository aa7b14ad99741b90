/*
 * Turns connection settings and paths into what a job runs on: the login in UTF-8, the option
 * text, the script values, the progress plan and the files that the script fills. A login starts
 * in NarrowConnection and gets its dialect and tunnel from OpenJobRoute; JobScriptValues,
 * ProgramOptionText and WriteWorkFiles read both, so they come later. PrepareDumpFiles fills
 * ScriptValues and JobFiles together, and DumpProgress needs the paths it sets. The look-ups on
 * the server free their result before they return, so one connection can serve them in turn.
 */
#include "job_support.h"
#include "backup_file.h"
#include "option_files.h"

#include "database_connection.h"
#include "descriptors.h"
#include "file_creation.h"
#include "files.h"
#include "job_folder.h"
#include "job_scripts.h"
#include "piped_process.h"
#include "process.h"
#include "program_run.h"
#include "text.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <variant>

namespace tidewell {

JobConnection NarrowConnection(const ConnectionSettings& settings) {
    // The tunnel and the dialect keep their initial values here; they are known only once the
    // route has been opened.
    JobConnection login{ToUtf8(settings.Host()), ToUtf8(settings.User()), ToUtf8(settings.Password()),
                        settings.Port()};
    login.remote = settings.Remote();
    return login;
}

ConnectionRoute JobConnection::Route() const {
    // An empty socket stands for a login without a tunnel.
    return ConnectionRoute{remote.tls, tunnel ? tunnel->Socket() : std::string()};
}

DatabaseConnection ConnectTo(const JobConnection& login) {
    // Built in the return statement itself: a connection cannot move, so a named local could not
    // be returned.
    return DatabaseConnection(login.host, login.user, login.password, login.port, login.Route());
}

std::string ProgramOptionText(const JobConnection& login) {
    // The password travels in this text and not among the program's arguments, which other users
    // of the machine may be able to list.
    std::string text = login.password.empty() ? std::string() : OptionFileText(login.password, "\n");
    std::string more = TlsOptionLines(login.remote.tls, login.dialect, "\n").value_or(std::string());
    // Option lines need a group header above them. The password's text already brings one, so it
    // is added only when the TLS lines stand alone. With neither password nor TLS lines the result
    // is empty, and JobScriptValues then names no option file.
    if (!more.empty() && text.empty())
        text = "[client]\n";
    return text + more;
}

bool UsableNames(JobHost& host, std::string_view database, std::string_view file,
                 const JobConnection& connection) {
    // Program arguments are C strings and end at the first NUL: a database name of "shop", NUL,
    // "old" would reach the dump program as "shop", which is another database.
    for (std::string_view value :
         {database, file, std::string_view(connection.host), std::string_view(connection.user)})
        if (value.find('\0') != std::string_view::npos) {
            host.ShowMessage(u"数据库名称、主机名或用户名中含有无法使用的字符!", kMessageNotice);
            return false;
        }
    return true;
}

// The database's default character set and collation; "utf8" and "utf8_bin" when the look-up finds nothing.
CharacterSetNames DatabaseCharacterSet(DatabaseConnection& connection, const std::string& database) {
    CharacterSetNames names;
    std::string query =
        "SELECT DEFAULT_CHARACTER_SET_NAME, DEFAULT_COLLATION_NAME FROM information_schema.SCHEMATA "
        "WHERE SCHEMA_NAME ='" +
        connection.Escape(database) + "'";
    if (connection.Query(query) == kDbOk) {
        while (!connection.IsEmpty() && !connection.AtEnd()) {
            ColumnValue characterSet = connection.ReadColumn("DEFAULT_CHARACTER_SET_NAME");
            // A value of another type leaves the name as it was, so each of the two falls back on
            // its own.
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

// Counts the tables that are not known to be transactional. The LEFT JOIN keeps a table whose
// engine is NULL or not listed, and COALESCE counts it as "NO". Twelve InnoDB tables and one
// MyISAM table give n = 1 and false; a database without tables gives n = 0 and true.
bool AllTablesTransactional(DatabaseConnection& connection, const std::string& database) {
    std::string query =
        "SELECT COUNT(*) AS n FROM information_schema.TABLES t LEFT JOIN information_schema.ENGINES e "
        "ON e.ENGINE = t.ENGINE WHERE t.TABLE_SCHEMA = '" +
        connection.Escape(database) +
        "' AND t.TABLE_TYPE <> 'VIEW' AND COALESCE(e.TRANSACTIONS, 'NO') <> 'YES'";
    // False is the cautious answer, kept when the query fails: a single transaction's snapshot
    // holds only transactional tables still.
    bool all = false;
    if (connection.Query(query) == kDbOk && !connection.IsEmpty()) {
        ColumnValue count = connection.ReadColumn("n");
        std::visit(
            [&](auto n) {
                // A count that does not arrive as an integer leaves the answer at false.
                if constexpr (std::is_integral_v<decltype(n)>)
                    all = n == 0;
            },
            count);
    }
    connection.FreeResult();
    return all;
}

ProgressPlan DumpProgress(DatabaseConnection& connection, const std::string& database,
                          const ScriptValues& values, const std::string& resultFile) {
    ProgressPlan plan;
    std::uint64_t dataBytes = 0;
    std::string query = "SELECT COUNT(*) AS TABLE_COUNT, COALESCE(SUM(DATA_LENGTH), 0) AS DATA_BYTES FROM "
                        "information_schema.TABLES WHERE TABLE_SCHEMA = '" +
                        connection.Escape(database) + "'";
    // When the query fails, the plan keeps its initial table count and the data size stays 0; the
    // job can still run, only with a poorer estimate.
    if (connection.Query(query) == kDbOk && !connection.IsEmpty() && !connection.AtEnd()) {
        // A sum comes as a decimal, which reads as a floating-point value.
        auto number = [&](std::string_view column) -> std::uint64_t {
            return std::visit(
                [](const auto& value) -> std::uint64_t {
                    using T = std::decay_t<decltype(value)>;
                    // Negative numbers become 0, as a cast to unsigned would make them huge;
                    // values that are not numbers become 0 as well.
                    if constexpr (std::is_arithmetic_v<T>)
                        return value > 0 ? static_cast<std::uint64_t>(value) : 0;
                    else
                        return 0;
                },
                connection.ReadColumn(column));
        };
        plan.tableCount = static_cast<int>(number("TABLE_COUNT"));
        dataBytes = number("DATA_BYTES");
    }
    connection.FreeResult();
    plan.backup = true;
    // growingDump is the path under which this process can watch the dump grow, which for an
    // unnamed file is not its temporary name.
    plan.growingFile = values.growingDump.empty() ? values.temporaryBackup : values.growingDump;
    // The script's program is then the packer, the last of its pipe, or the feeder that packs what it reads.
    plan.packed = !values.packer.empty() || values.dumpPackLevel > 0;
    plan.resultFile = resultFile;
    // backupFile is still the earlier backup at this point: the script renames the new dump over
    // it only after the dump succeeded.
    plan.total = DumpEstimate(FileSize(values.backupFile), dataBytes, plan.packed);
    return plan;
}

// With an earlier backup of 800 MB and 1000 MB of data, a plain dump is estimated at 800 MB and a
// compressed one at 1000 MB. Without an earlier backup both get 1000 MB.
std::uint64_t DumpEstimate(std::optional<std::uint64_t> earlierBackup, std::uint64_t dataBytes,
                           bool compressed) {
    // A compressed dump is counted as the text the packer reads, which the earlier (packed) backup's size
    // says nothing about; the text is about as large as the server's figure for the data.
    if (earlierBackup && !compressed)
        return *earlierBackup;
    return dataBytes;
}

ProgressPlan RestoreProgress(const std::string& input, const std::string& layoutFile) {
    ProgressPlan plan;
    plan.backup = false;
    plan.inputFile = input;
    plan.layoutFile = layoutFile;
    plan.resultFile = input;
    // The size of the file as it lies on disk, compressed or not, because progress is the read
    // position in that file. A file whose size cannot be read gives 0.
    plan.total = FileSize(input).value_or(0);
    return plan;
}

void ShowConnectFailure(JobHost& host, const JobConnection& login, std::string_view reason) {
    host.ShowMessage(
        WithReason(u"无法与MySQL建立连接" + ServerPlace(login.host, login.port) + u"....", reason),
        kMessageNotice);
}

// Finds the option that keeps the client from running commands out of the backup file, by trying
// each against a socket that does not exist. A client that knows the option gets as far as
// connecting and ends with 1; one that does not stops earlier with another status. The option
// found is returned for the restore's command line.
SandboxCheck CheckClientSandbox(JobController& controller, const std::string& client) {
    JobHost& host = controller.Host();
    // Both clients end with status 1 when they cannot connect, and with another one (2 or 7) for an option
    // they do not know.
    constexpr int kConnectFailed = 1;
    for (std::string option : {"--sandbox", "--commands=OFF"}) {
        // The options file is left out, so that the user's own settings cannot change the outcome,
        // and the statement to execute is empty.
        std::optional<ProgramOutput> probe =
            RunProgram({client, "--no-defaults", option, "--protocol=socket",
                        "--socket=" + controller.WorkFolder() + "no-server.sock", "--execute="},
                       {}, controller.HelperLimit());
        // A cancelled or timed-out probe says nothing about the option, so the next one is not
        // tried and the result is Failed, not Refused.
        if (probe && probe->end == ProgramOutput::End::Interrupted) {
            host.ShowMessage(CompletionMessage(JobKind::Restore, JobOutcome::Cancelled, {}), kMessageNotice);
            return {std::nullopt, JobStart::Failed};
        }
        if (probe && probe->end == ProgramOutput::End::TimedOut) {
            host.ShowMessage(u"本地程序\"" + FromUtf8(client) + u"\"没有在规定的时间内结束, 操作取消!",
                             kMessageNotice);
            return {std::nullopt, JobStart::Failed};
        }
        if (probe && probe->status == kConnectFailed)
            return {option, JobStart::Started};
    }
    // Reached when neither option was accepted, also when the client could not be run at all. The
    // restore is refused rather than run without the protection.
    host.ShowMessage(u"本地程序\"" + FromUtf8(client) +
                         u"\"不支持安全模式(--sandbox 或 --commands=OFF), 无法防止备份文件中的命令"
                         u"被执行, 操作取消!",
                     kMessageNotice);
    return {std::nullopt, JobStart::Refused};
}

ScriptValues JobScriptValues(const JobConnection& login, const JobFiles& files, std::string program,
                             std::string database) {
    ScriptValues values;
    values.program = std::move(program);
    // Only the path goes into the script. WriteWorkFiles makes the text from the login again, so
    // the login must not change between the two calls, or the script could name a text that is
    // empty.
    values.optionFile = ProgramOptionText(login).empty() ? std::string() : std::string(kOptionTextPath);
    values.host = login.host;
    // With a socket set, the POSIX command lines leave out host and port, so the programs go
    // through the tunnel.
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

std::u16string WhyFileCannotBeMade(const std::string& path) {
    size_t slash = path.find_last_of('/');
    // "/data/a.sql" gives "/data" and "a.sql" gives ".". For "/a.sql" the slash is at 0, and the
    // max keeps one character, so the folder is "/" and not an empty string.
    std::string folder =
        slash == std::string::npos ? std::string(".") : path.substr(0, std::max<size_t>(slash, 1));
    std::u16string named = u"文件夹\"" + FromUtf8(folder) + u"\"";
    switch (WhyFolderRefusesNewFiles(folder)) {
    case FolderRefusal::Missing:
        return named + u"不存在";
    case FolderRefusal::NotWritable:
        return named + u"没有写入权限";
    case FolderRefusal::Full:
        return named + u"所在的磁盘已满";
    case FolderRefusal::None:
        break;
    }
    // Empty when the folder is not what stands in the way.
    return {};
}

// The temporary file lies beside its target, so that the later rename stays within one file system
// and replaces the target in one step. It starts out as the user's alone (0600) and takes over the
// mode of a file that it is going to replace.
std::optional<std::string> PrivateFileReplacing(const std::string& path, std::string_view contents) {
    std::optional<std::string> temporary = CreateUniqueFile(path + ".part-", contents, 0600);
    if (temporary && KindOfPath(path) == PathKind::File && !TakeModeOf(*temporary, path)) {
        // The caller never learns this name, so the file has to be removed here.
        DeleteFileForce(*temporary);
        return std::nullopt;
    }
    return temporary;
}

namespace {

std::string FolderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

// The unnamed form of PrivateFileReplacing; not open when the file system has no unnamed files. failed is
// set when it has, but the file could not be made ready.
UniqueFd UnnamedFileReplacing(const std::string& path, std::string_view contents, bool& failed) {
    UniqueFd fd = CreateUnnamedFile(FolderOf(path));
    // The mode is settled before the contents are written. On failure, closing the descriptor is
    // enough to discard the file, as it has no name.
    if (fd.IsOpen() && ((KindOfPath(path) == PathKind::File && !TakeModeOf(fd.Get(), path)) ||
                        !WriteAll(fd.Get(), contents))) {
        failed = true;
        fd.Reset();
    }
    return fd;
}

} // namespace

// Returns the path that could not be made, or none on success. Both files are made the same way,
// unnamed or named, because PosixBackupScript writes through descriptors only when it has both.
std::optional<std::string> PrepareDumpFiles(ScriptValues& values, JobFiles& files, const std::string& backup,
                                            const std::string& sidecar, std::string_view sidecarText) {
    values.backupFile = backup;
    values.sidecar = sidecar;
    // Where it can be, the dump has no name until it is complete: a job killed outright leaves nothing.
    bool failed = false;
    UniqueFd unnamedSidecar = UnnamedFileReplacing(sidecar, sidecarText, failed);
    if (failed)
        return sidecar;
    // Without an unnamed sidecar the dump is not tried, and both fall through to the named form
    // below.
    UniqueFd unnamedDump = unnamedSidecar.IsOpen() ? UnnamedFileReplacing(backup, "", failed) : UniqueFd();
    if (failed)
        return backup;
    if (unnamedDump.IsOpen()) {
        // The names it gets for the moment between its link and its rename.
        values.temporarySidecar = RandomName(sidecar + ".part-");
        values.temporaryBackup = RandomName(backup + ".part-");
        // The descriptor numbers that the script's text uses; the open files themselves are kept
        // in JobFiles under other numbers.
        values.temporarySidecarFd = kUnnamedSidecarFd;
        values.temporaryBackupFd = kUnnamedDumpFd;
        // A path for this process, valid while the descriptor is open. It must be made before the
        // move below, which empties unnamedDump but keeps the number.
        values.growingDump = "/proc/self/fd/" + std::to_string(unnamedDump.Get());
        files.unnamedSidecar = std::move(unnamedSidecar);
        files.unnamedDump = std::move(unnamedDump);
        // Nothing has these names yet, but a script stopped between its link and its rename would
        // leave them behind, so they are listed for the clean-up.
        files.temporaries.push_back(values.temporarySidecar);
        files.temporaries.push_back(values.temporaryBackup);
        return std::nullopt;
    }
    std::optional<std::string> temporarySidecar = PrivateFileReplacing(sidecar, sidecarText);
    if (!temporarySidecar)
        return sidecar;
    std::optional<std::string> temporaryBackup = PrivateFileReplacing(backup, "");
    if (!temporaryBackup) {
        // The sidecar is not in files.temporaries yet, so nobody else would delete it.
        DeleteFileForce(*temporarySidecar);
        return backup;
    }
    files.temporaries.push_back(*temporarySidecar);
    files.temporaries.push_back(*temporaryBackup);
    values.temporaryBackup = *temporaryBackup;
    values.temporarySidecar = *temporarySidecar;
    // A named dump is watched under its temporary name. The descriptor fields stay untouched,
    // which makes the script write by name.
    values.growingDump = *temporaryBackup;
    return std::nullopt;
}

bool WriteWorkFiles(JobHost& host, JobFiles& files, const JobConnection& connection,
                    const std::string& script) {
    // The job folder goes first, so that nothing is left in it while the user reads the message.
    auto fail = [&](const std::string& path) {
        RemoveJobFolder(files);
        host.ReportFileError(path);
        return false;
    };
    // The option text, with the password in it, stays in memory; only the script and the marker
    // are written to disk here.
    files.optionText = ProgramOptionText(connection);
    // The job's own share of the tunnel: it stays open for the running programs even when the
    // login is gone.
    files.tunnel = connection.tunnel;
    if (!WriteFileAtomically(files.script, script, 0600))
        return fail(files.script);
    // The marker starts empty; the script writes its exit status into it and renames it when it is
    // over.
    if (!WriteFileAtomically(files.runningMarker, "", 0600))
        return fail(files.runningMarker);
    return true;
}

} // namespace tidewell

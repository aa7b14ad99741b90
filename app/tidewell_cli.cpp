// tidewell-cli: the backup and restore jobs without a window, for cron jobs and systemd timers.
#include "account_check.h"
#include "backup_job.h"
#include "backup_verify.h"
#include "connection_settings.h"
#include "database_connection.h"
#include "descriptors.h"
#include "dump_stream.h"
#include "error_output.h"
#include "file_creation.h"
#include "files.h"
#include "job_connection.h"
#include "job_controller.h"
#include "job_folder.h"
#include "job_history.h"
#include "job_route.h"
#include "option_files.h"
#include "restore_job.h"
#include "restore_record.h"
#include "restore_selection.h"
#include "saved_connections.h"
#include "schedule.h"
#include "secret_store.h"
#include "text.h"
#include "tidewell_version.h"
#include "user_folders.h"
#include "work_folder.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <sys/signalfd.h>
#include <thread>
#include <type_traits>
#include <unistd.h>
#include <variant>
#include <vector>

namespace tidewell {
namespace {

constexpr int kExitSuccess = 0;
constexpr int kExitFailed = 1;
constexpr int kExitRefused = 2;

constexpr std::string_view kUsage = R"(Usage:
  tidewell-cli backup  [connection] --database NAME (--output FILE.mysql | --output-folder DIR) [--keep N]
                       [--compress] [--jobs N] [--tables LIST] [--exclude-tables LIST]
                       [--no-data | --no-create-info] [--skip-routines] [--skip-events] [--skip-triggers]
  tidewell-cli restore [connection] --database TARGET --input FILE.mysql [--yes] [--force]
                       [--no-safety-copy] [--jobs N] [--tables LIST] [--exclude-tables LIST]
  tidewell-cli check   [connection] [--database NAME]
  tidewell-cli history [--json]
  tidewell-cli verify  FILE.mysql [--list] [--restore-test [connection]]

Backs up one MySQL or MariaDB database into FILE.mysql (with its sidecar FILE.mysql.info holding the
character set and collation), or restores such a backup into the database TARGET, creating it with the
stored character set and collation when it does not exist. check tests the connection and the dump program,
and prints one line: the server's version, the account, and whether its grants let it lock tables and read
every kind of object (SELECT, SHOW VIEW, TRIGGER, EVENT) of the database NAME, or of every database.

Connection:
  --host H            server host name or address (default Localhost; "localhost" means the local socket)
  --port P            server TCP port (default 3306)
  --user U            user name (default root)
  --password-file F   read the password from the file F (its first line); otherwise the password is taken
                      from the environment variable TIDEWELL_PASSWORD, and is empty when neither is given.
                      A password is never taken from the command line.
  --dump-program PATH the dump program, named mysqldump or mariadb-dump; the client program mysql (or
                      mariadb) must lie beside it. Default: found beside the server of the MySQL or MariaDB
                      systemd unit, else on PATH.
  --ssl-mode MODE     TLS for every connection of the job: disabled, preferred (the default: TLS when the
                      server offers it), required, verify-ca (the server's certificate signed by --ssl-ca)
                      or verify-identity (signed, and made out to --host)
  --ssl-ca FILE       the CA certificate (PEM) that signed the server's certificate
  --ssl-cert FILE     the client certificate (PEM), for accounts that REQUIRE X509; with --ssl-key FILE,
                      its private key
  --ssh USER@HOST[:PORT]
                      reach the server through an SSH tunnel of the system's ssh, one for each job: --host
                      and --port then name the server as HOST sees it (Localhost: HOST itself). The host's
                      key must be in ~/.ssh/known_hosts; an unknown one is refused with its fingerprint.
  --ssh-key FILE      the SSH private key; default: ssh-agent and ssh's own default keys
  --connection NAME   start from the connection saved under NAME on the window's connection page (in
                      $XDG_CONFIG_HOME/tidewell/connections.conf): its host, port, user, dump program, TLS
                      and SSH settings, and its password when it was remembered in the desktop's Secret
                      Service. Options given beside it take their place.
  --defaults-file FILE
                      read host, port, user and password from the [client] and [mysqldump] groups of the
                      option file FILE, as the MySQL programs read it. Without it they are read from
                      ~/.my.cnf when there is one. --connection and the options above come over them;
                      --password-file and TIDEWELL_PASSWORD come over the file's password, which reaches
                      the programs through a pipe as every password does.

Backup:
  --output-folder DIR the backup goes into DIR, named from the database and the start time:
                      NAME-YYYYMMDD-HHMMSS.mysql
  --keep N            after a successful backup only, removes the oldest backups of that name pattern in the
                      backup's folder beyond the newest N, plain (.mysql) and compressed (.mysql.zst) counted
                      together, with their sidecars; no other file is touched. Only names whose stamp is a
                      real date and time no later than a minute from now count; the new backup stays
  --jobs N            back up with N dump programs on one consistent snapshot (default: 4, or fewer
                      processors), a large table split by ranges of its key, into the one plain dump.
                      Without the RELOAD and LOCK TABLES rights, with tables that are not transactional,
                      or with 1, one dump program makes the backup, and a line says why.
  --schedule ID       the job runs for the schedule ID: its record in the history says so, and nothing is
                      printed when it succeeds (cron mails only failures)
  --compress          compress the backup with zstd (level 1) as it is dumped: ".zst" is added to FILE.mysql
                      unless it ends in ".mysql.zst" already. Such a file restores as a plain one does.
  --tables LIST       back up only these tables and views: names separated by commas, "*" and "?" as
                      patterns (log_*); a name in backticks or double quotes is taken as it stands, a
                      doubled quote inside it for the quote (`a,b`, `x``y`). A name that is not in the
                      database, or a pattern that finds nothing, refuses the backup.
  --exclude-tables LIST
                      leave these tables and views out (the same form); the triggers of a table left out
                      go with it
  --no-data           dump the structure only, no rows
  --no-create-info    dump the rows only, no CREATE statements
  --skip-routines     leave out the stored procedures and functions
  --skip-events       leave out the events
  --skip-triggers     leave out the triggers
  The sidecar of a backup of a part lists what it holds, and verify tells it ("Contents: PART ...").

Restore:
  --tables LIST       restore only these tables and views of the backup (the same form as for backup).
  --exclude-tables LIST
                      restore every table and view but these. Into a database that exists, only the chosen
                      tables and views are replaced (the safety copy holds only those it had, and only they
                      are put back when the restore fails); every other table stays as it was. The backup's
                      routines and events are not restored with a part. A view that reads a table left out
                      is refused before anything changes; a backup whose layout is not recognised can only be
                      restored whole.

Verify:
  --list              also list what the backup holds: each table with its rows and size, the views,
                      sequences, and whether it holds routines and events (what a restore may choose)
  While the dump runs, writers of the database are not blocked when all of its tables are transactional
  (InnoDB): the dump reads one consistent snapshot. Otherwise its tables are locked for the whole dump.

Backup and restore:
  --timeout SECONDS   end the job when it has run this long: it is cancelled (an earlier backup stays as it
                      was) and the exit status is 1. SIGINT and SIGTERM cancel a job the same way (exit
                      status 130 and 143).

Output:
  --progress          show a progress line, rewritten in place (the default when standard error is a
                      terminal): how much is written or read, the rate, the time left and the table
  --quiet             print nothing but errors

Restore:
  --jobs N            restore with N clients at the same time (default: 4, or fewer processors): every
                      table's structure first on one client, then the data of whole tables, largest first.
                      1, and any file whose layout is not that of one database's dump, restores with one
                      client.
  --yes               write into TARGET even when it exists, and restore a file that names a database of
                      its own (a dump of chosen databases) into TARGET instead. Without it either is
                      refused, unless standard input is a terminal, where the question is asked.
  --no-safety-copy    replace an existing TARGET without dumping it first. By default it is dumped into
                      $XDG_STATE_HOME/tidewell/before-restore/ (~/.local/state/... when unset; the three
                      newest copies of each database are kept), then emptied and restored, and put back
                      from that copy when the restore fails; without a copy a failed restore leaves it
                      half restored.
  --force             restore a file that does not end with the dump program's completion line (a dump
                      made with --skip-comments). Without it such a file is refused as cut off or damaged.

Verify:
  Reads a backup (plain or compressed) without a server: the completion line, the sidecar, the tables and
  views found with their row counts, and the size. Exit status 0 when the backup is whole, 1 when not.
  --restore-test      also restore it into a scratch database of its own, print each table's row count and
                      CHECKSUM TABLE, and drop the scratch database again.

A restore checks and reads the whole file (decompressed, with its checksums) before it touches the server,
and runs the client in its sandbox mode, so that shell or file commands in a backup file fail instead of
running. It writes only into TARGET: a file that names its own database is restored into TARGET with those
statements left out, and one that uses any other database, or several, is refused. One restore of a database runs at a time,
from any program or machine; another restore or a backup of it is refused meanwhile. A restore whose program
was killed is told of by the next command: the history records it as interrupted, and the command that puts
the database back from its safety copy is printed.

History:
  Every backup and restore appends one record to $XDG_STATE_HOME/tidewell/history (or the file given with
  --history FILE): start time, kind, server, database, file, size, duration, result, first error line.
  history prints them, oldest first, sizes as people read them (23 MB), control characters shown as
  escapes (\x1b); --json prints them as a JSON array, sizes in bytes.

Messages go to standard error; a completed job ends with a summary: the file, its size, the tables, the
time taken and the rate (a restore: also the database and the safety copy). Exit status: 0 the job completed; 1 the job or the connection failed;
2 bad arguments or refused input.
  --help              show this text
  --version           show the version
)";

std::string ConsoleText(std::u16string_view text) {
    std::string narrow = ToUtf8(text);
    std::string out;
    for (size_t i = 0; i < narrow.size(); ++i) {
        if (narrow[i] == '\r' && i + 1 < narrow.size() && narrow[i + 1] == '\n')
            continue;
        out += narrow[i];
    }
    return out;
}

// The wait prompt of a console: the routine runs on its own thread; nothing is shown and nothing lingers.
class ConsolePrompt : public WaitPrompt {
public:
    void SetLine(std::u16string_view) override {}
    void MarkClosable() override {}
    void PostClose() override {
        std::lock_guard lock(mutex_);
        closed_ = true;
        changed_.notify_all();
    }
    std::chrono::milliseconds ClosePause() const override { return std::chrono::milliseconds(0); }
    void WaitUntilClosed() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return closed_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool closed_ = false;
};

// The signals that cancel a running job instead of ending the program at once.
sigset_t JobSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&set, signal);
    return set;
}

class ConsoleHost : public JobHost {
public:
    // How much is written while a job runs: nothing but errors, the default (the end of the job), or also a
    // progress line.
    enum class Output { Quiet, Normal, Progress };
    ConsoleHost(ConnectionInput input, bool yes, Output output)
        : input_(std::move(input)), yes_(yes), output_(output), terminal_(::isatty(STDERR_FILENO) == 1) {}
    void Attach(const JobController& controller) { controller_ = &controller; }

    // The console asks for a page only to run a job on it.
    bool PageNeedsConnection(int) const override { return true; }

    // A question is answered by --yes unseen, asked on a terminal, and elsewhere refused with what it is
    // about and that --yes is needed. The question itself is never taken for the job's error.
    int ShowMessage(std::u16string_view text, int type) override {
        if (!IsQuestion(type)) {
            std::cerr << ConsoleText(text) << "\n";
            if (firstMessage_.empty())
                firstMessage_ = FirstErrorLine(ConsoleText(text));
            return 1;
        }
        if (yes_)
            return kAnswerYes;
        std::string matter = ConsoleText(MatterOfQuestion(text));
        if (!::isatty(STDIN_FILENO)) {
            std::cerr << matter
                      << "\ntidewell-cli: --yes is needed to go on (standard input is not a terminal "
                      << "to ask on)\n";
            RecordFirst("--yes is needed: " + matter);
            return kAnswerNo;
        }
        std::cerr << ConsoleText(text) << " [y/N] " << std::flush;
        std::string answer;
        bool yes = std::getline(std::cin, answer) && (answer == "y" || answer == "Y" || answer == "yes");
        if (!yes)
            RecordFirst("not confirmed: " + matter);
        return yes ? kAnswerYes : kAnswerNo;
    }
    void RunWaitPrompt(std::u16string_view, const WaitRoutine& routine) override {
        ConsolePrompt prompt;
        std::thread worker([&] { routine(prompt); });
        prompt.WaitUntilClosed();
        worker.join();
    }
    void SetTimer(int, int periodMs) override {
        timerArmed_ = true;
        period_ = std::chrono::milliseconds(periodMs);
    }
    void KillTimer(int) override { timerArmed_ = false; }
    ConnectionInput ReadConnectionInput() override { return input_; }
    void JobFinished(JobKind, bool succeeded, std::u16string_view message) override {
        finished_ = true;
        succeeded_ = succeeded;
        EndProgressLine();
        if (!succeeded) {
            ShowMessage(message, kMessageNotice);
            return;
        }
        if (output_ == Output::Quiet || quietSuccess_)
            return;
        // The sentence of the completion message, then the figures on one line.
        std::u16string_view sentence = message.substr(0, message.find(u"\r\n"));
        std::cerr << ConsoleText(sentence) << "\n";
        if (controller_)
            std::cerr << SummaryLine(controller_->LastSummary()) << "\n";
    }
    void JobProgressed(JobKind, const ProgressView& view) override {
        if (output_ != Output::Progress)
            return;
        std::string line = std::to_string(view.percent) + "% " + ToUtf8(view.amounts);
        if (!view.table.empty())
            line += " · " + ToUtf8(view.table);
        if (!view.stall.empty())
            line += " · " + ToUtf8(view.stall);
        // A terminal clears the rest of the old line; elsewhere the line is padded over it.
        std::string shown = "\r" + line;
        if (terminal_)
            shown += "\x1b[K";
        else if (line.size() < lineLength_)
            shown += std::string(lineLength_ - line.size(), ' ');
        lineLength_ = std::max(lineLength_, line.size());
        std::cerr << shown << std::flush;
    }

    void WatchJobFolder(int fd) override { jobFolder_ = fd; }

    // The console's message loop: timer ticks until the job has ended. The finished marker's arrival in the
    // job folder and a child process that ended (the script, as a rule) bring the next tick forward, so the
    // end is seen at once rather than up to a period later. SIGINT, SIGTERM and SIGHUP, blocked while a job
    // runs, cancel it, as does the time limit; the job then ends the way a cancel does, and the exit status
    // says why. SIGCHLD is blocked from the start of main(), so it waits here until asked for.
    void RunTimer(JobController& controller, std::optional<std::chrono::seconds> limit) {
        sigset_t watched = JobSignals();
        sigaddset(&watched, SIGCHLD);
        int signals = ::signalfd(-1, &watched, SFD_NONBLOCK | SFD_CLOEXEC);
        auto started = std::chrono::steady_clock::now();
        while (timerArmed_) {
            auto timeout = period_;
            if (limit && !controller.Cancelling()) {
                auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    started + *limit - std::chrono::steady_clock::now());
                if (left <= std::chrono::milliseconds(0)) {
                    std::cerr << "tidewell-cli: timed out after " << limit->count() << " s\n";
                    stopReason_ = StopReason::TimedOut;
                    controller.Cancel();
                    continue;
                }
                timeout = std::min(timeout, left);
            }
            pollfd fds[2] = {{signals, POLLIN, 0}, {jobFolder_, POLLIN, 0}};
            int ready = ::poll(fds, 2, static_cast<int>(timeout.count()));
            if (ready > 0 && (fds[0].revents & POLLIN)) {
                signalfd_siginfo info{};
                while (::read(signals, &info, sizeof info) == sizeof info) {
                    int number = static_cast<int>(info.ssi_signo);
                    if (number != SIGCHLD && stopReason_ == StopReason::None) {
                        stopReason_ = StopReason::Signal;
                        signalNumber_ = number;
                        controller.Cancel();
                    }
                }
            }
            if (ready > 0 && jobFolder_ >= 0 && (fds[1].revents & POLLIN))
                controller.OnJobFolderEvent();
            else
                controller.OnTimer(kJobTimerId);
        }
        if (signals >= 0)
            ::close(signals);
    }
    enum class StopReason { None, Signal, TimedOut };
    StopReason Stopped() const { return stopReason_; }
    int SignalNumber() const { return signalNumber_; }
    bool Succeeded() const { return succeeded_; }
    // A scheduled run says nothing when it succeeds, so that cron mails only failures.
    void QuietSuccess() { quietSuccess_ = true; }
    // Whether a launched job ended (and the controller recorded it), and the first message of the run.
    bool Finished() const { return finished_; }
    const std::string& FirstMessage() const { return firstMessage_; }

    static std::string SummaryLine(const JobSummary& summary) {
        double seconds = std::chrono::duration<double>(summary.duration).count();
        std::u16string line =
            u"文件: " + FromUtf8(summary.file) + u" · 大小: " + FormatBytes(summary.size) +
            (summary.tables < 0 ? u"" : u" · 表: " + FromUtf8(std::to_string(summary.tables))) +
            u" · 用时: " + FormatDuration(std::chrono::duration_cast<std::chrono::seconds>(summary.duration));
        if (seconds > 0)
            line += u" · 速度: " +
                    FormatBytes(static_cast<std::uint64_t>(static_cast<double>(summary.size) / seconds)) +
                    u"/s";
        if (!summary.database.empty())
            line += u" · 目标数据库: " + FromUtf8(summary.database);
        if (!summary.safetyCopy.empty())
            line += u"\n安全副本: " + FromUtf8(summary.safetyCopy);
        return ToUtf8(line);
    }

private:
    void RecordFirst(const std::string& line) {
        if (firstMessage_.empty())
            firstMessage_ = FirstErrorLine(line);
    }
    // What a question says, without its closing ask ("，是否继续?").
    static std::u16string MatterOfQuestion(std::u16string_view question) {
        std::u16string text(question);
        for (std::u16string_view ask : {u"是否继续?", u"是否继续？"})
            if (text.ends_with(ask)) {
                text.resize(text.size() - ask.size());
                while (!text.empty() && (text.back() == u' ' || text.back() == u',' || text.back() == u'，' ||
                                         text.back() == u'。'))
                    text.pop_back();
                break;
            }
        return text;
    }

    ConnectionInput input_;
    bool yes_;
    bool timerArmed_ = false;
    std::chrono::milliseconds period_{kJobTimerPeriodMs};
    void EndProgressLine() {
        if (lineLength_ > 0)
            std::cerr << "\n";
        lineLength_ = 0;
    }

    bool succeeded_ = false;
    bool finished_ = false;
    bool quietSuccess_ = false;
    std::string firstMessage_;
    Output output_;
    bool terminal_;
    size_t lineLength_ = 0;
    const JobController* controller_ = nullptr;
    int jobFolder_ = -1;
    StopReason stopReason_ = StopReason::None;
    int signalNumber_ = 0;
};

struct Arguments {
    std::string command;
    std::map<std::string, std::string> values;
    bool yes = false;
    bool json = false;
    bool force = false;
    bool compress = false;
    bool restoreTest = false;
    bool list = false;   // verify: list the objects
    std::string operand; // verify: the file
    bool noSafetyCopy = false;
    bool help = false;
    bool quiet = false;
    bool progress = false;
    std::vector<std::string> selectionSwitches; // backup: --no-data, --skip-routines, ...
};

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

int UsageError(std::string_view message) {
    std::cerr << "tidewell-cli: " << message << "\nTry 'tidewell-cli --help'.\n";
    return kExitRefused;
}

std::optional<Arguments> Parse(int argc, char** argv, std::string& error) {
    static const std::vector<std::string> valued{
        "--host",       "--port",          "--user",         "--database",      "--output",
        "--input",      "--password-file", "--dump-program", "--output-folder", "--keep",
        "--schedule",   "--history",       "--jobs",         "--timeout",       "--ssl-mode",
        "--ssl-ca",     "--ssl-cert",      "--ssl-key",      "--ssh",           "--ssh-key",
        "--connection", "--defaults-file", "--tables",       "--exclude-tables"};
    Arguments args;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            args.help = true;
            continue;
        }
        if (arg == "--yes" || arg == "--json" || arg == "--force" || arg == "--no-safety-copy" ||
            arg == "--compress" || arg == "--restore-test" || arg == "--list") {
            (arg == "--yes"              ? args.yes
             : arg == "--json"           ? args.json
             : arg == "--force"          ? args.force
             : arg == "--no-safety-copy" ? args.noSafetyCopy
             : arg == "--compress"       ? args.compress
             : arg == "--list"           ? args.list
                                         : args.restoreTest) = true;
            continue;
        }
        if (std::find(std::begin(kSelectionSwitches), std::end(kSelectionSwitches), arg) !=
            std::end(kSelectionSwitches)) {
            args.selectionSwitches.push_back(arg);
            continue;
        }
        if (arg == "--quiet" || arg == "--progress") {
            (arg == "--quiet" ? args.quiet : args.progress) = true;
            continue;
        }
        if (arg == "--password") {
            error =
                "a password is never taken from the command line; use --password-file or TIDEWELL_PASSWORD";
            return std::nullopt;
        }
        if (!arg.starts_with("--")) {
            if (args.command.empty()) {
                args.command = arg;
            } else if (args.command == "verify" && args.operand.empty()) {
                args.operand = arg;
            } else {
                error = "unexpected argument '" + arg + "'";
                return std::nullopt;
            }
            continue;
        }
        std::string name = arg;
        std::optional<std::string> value;
        if (size_t equals = arg.find('='); equals != std::string::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
        }
        bool known = false;
        for (const std::string& v : valued)
            known |= v == name;
        if (!known) {
            error = "unknown option '" + name + "'";
            return std::nullopt;
        }
        if (!value) {
            if (i + 1 >= argc) {
                error = "option '" + name + "' needs a value";
                return std::nullopt;
            }
            value = argv[++i];
        }
        args.values[name] = *value;
    }
    return args;
}

// The password file, else TIDEWELL_PASSWORD, else the fallback (a saved connection's or an option file's).
std::optional<std::string> ReadPassword(const Arguments& args, std::string fallback, std::string& error) {
    if (auto file = args.values.find("--password-file"); file != args.values.end()) {
        std::string text;
        if (!ReadWholeFile(file->second, text)) {
            error = "cannot read the password file '" + file->second + "'";
            return std::nullopt;
        }
        size_t end = text.find('\n');
        if (end != std::string::npos)
            text.resize(end);
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
        return text;
    }
    const char* environment = std::getenv("TIDEWELL_PASSWORD");
    std::string password = environment ? environment : std::move(fallback);
    // The scripts and the MySQL programs inherit the environment; the password reaches them only in the
    // option file.
    ::unsetenv("TIDEWELL_PASSWORD");
    return password;
}

// A relative path on a command line means the working folder, as for every other program.
std::string Absolute(const std::string& path) {
    if (path.empty() || path.front() == '/')
        return path;
    std::vector<char> folder(4096);
    if (::getcwd(folder.data(), folder.size()) == nullptr)
        return path;
    return WholePath(path, folder.data());
}

// The checks the backup and restore pages make of their two boxes.
std::optional<std::u16string> PageInputError(bool backup, std::string_view database, std::string_view file) {
    if (TrimWhite(database).empty())
        return backup ? u"请输入要备份的数据库名!" : u"请输入恢复后的数据库名!";
    if (TrimWhite(file).empty())
        return backup ? u"请设置备份文件名称!" : u"请选择用于恢复的备份文件!";
    std::string lower = AsciiLower(TrimWhite(file));
    if (!lower.ends_with(".mysql") && !lower.ends_with(".mysql.zst"))
        return u"备份文件名不合法!";
    if (!backup && !PathExists(TrimWhite(file)))
        return u"目标文件不存在!";
    return std::nullopt;
}

constexpr std::string_view kWorkFolderPrefix = "tidewell-cli.";

std::string Value(const Arguments& args, const std::string& name, std::string fallback = {}) {
    auto found = args.values.find(name);
    return found == args.values.end() ? fallback : found->second;
}

// The TLS and SSH options; the files as absolute paths, since the programs run in another folder. An error
// for a value that does not read.
std::optional<std::string> ReadRemoteSettings(const Arguments& args, RemoteSettings& remote) {
    if (args.values.contains("--ssl-mode")) {
        std::optional<TlsMode> mode = ParseTlsMode(Value(args, "--ssl-mode"));
        if (!mode)
            return std::string(
                "--ssl-mode takes disabled, preferred, required, verify-ca or verify-identity");
        remote.tls.mode = *mode;
    }
    // A saved connection's files stand unless the command line names others.
    for (auto [option, file] : {std::pair{"--ssl-ca", &remote.tls.ca},
                                {"--ssl-cert", &remote.tls.cert},
                                {"--ssl-key", &remote.tls.key}})
        if (args.values.contains(option))
            *file = Absolute(Value(args, option));
    if (args.values.contains("--ssh")) {
        std::optional<SshSettings> ssh = ParseSshTarget(Value(args, "--ssh"));
        if (!ssh)
            return std::string("--ssh takes user@host[:port]");
        remote.ssh = *ssh;
    }
    if (args.values.contains("--ssh-key"))
        remote.ssh.key = Absolute(Value(args, "--ssh-key"));
    if (!remote.ssh.key.empty() && !remote.ssh.Enabled())
        return std::string("--ssh-key belongs to --ssh");
    return std::nullopt;
}

// What the connection starts from before the command line's options: the [client] and [mysqldump] groups of
// the option file (--defaults-file, else ~/.my.cnf when there is one), as the MySQL programs read them, then
// the saved connection of --connection over them, with its password from the Secret Service when it was
// remembered there.
struct ConnectionBase {
    std::string host = "Localhost";
    std::string port = "3306";
    std::string user = "root";
    std::string password;
    std::string dumpProgram;
    RemoteSettings remote;
};

std::optional<std::string> ReadConnectionBase(const Arguments& args, ConnectionBase& base) {
    static constexpr std::array<std::string_view, 2> kGroups{"client", "mysqldump"};
    bool given = args.values.contains("--defaults-file");
    const char* home = std::getenv("HOME");
    std::string path = given ? Absolute(Value(args, "--defaults-file"))
                             : (home && *home ? std::string(home) + "/.my.cnf" : std::string());
    if (given || (!path.empty() && PathExists(path))) {
        std::string error;
        std::optional<std::vector<FileOption>> options = ReadOptionFile(path, kGroups, error);
        if (!options)
            return error;
        for (auto [name, field] : {std::pair{"host", &base.host}, {"port", &base.port}, {"user", &base.user}})
            if (std::optional<std::string> value = LastOptionValue(*options, name); value && !value->empty())
                *field = *value;
        // A bare "password" asks the programs to prompt, which nobody answers here: no password then.
        if (std::optional<std::string> value = LastOptionValue(*options, "password"))
            base.password = *value;
    }
    if (!args.values.contains("--connection"))
        return std::nullopt;
    std::string name = Value(args, "--connection");
    SavedConnections saved = SavedConnections::Load(SavedConnections::DefaultPath());
    const SavedConnection* connection = saved.Find(name);
    if (!connection)
        return "no saved connection named '" + name + "' in " + SavedConnections::DefaultPath();
    for (auto [value, field] : {std::pair{&connection->host, &base.host},
                                {&connection->port, &base.port},
                                {&connection->user, &base.user},
                                {&connection->dumpProgram, &base.dumpProgram}})
        if (!value->empty())
            *field = *value;
    base.remote = connection->remote;
    if (connection->rememberPassword)
        if (std::optional<std::string> password =
                SecretStore::Lookup({connection->name, connection->host, connection->port, connection->user}))
            base.password = std::move(*password);
    return std::nullopt;
}

std::string HistoryPath(const Arguments& args) {
    return Value(args, "--history", JobHistory::DefaultPath());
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

// The checks of the options that only some commands take.
std::optional<std::string> MisplacedOption(const Arguments& args, bool backup, bool restore) {
    if (args.command == "history") {
        for (const auto& [name, value] : args.values)
            if (name != "--history")
                return name + " does not belong to history";
        if (args.yes)
            return std::string("--yes belongs to restore");
        return std::nullopt;
    }
    if (args.json)
        return std::string("--json belongs to history");
    if (!backup && args.values.contains("--output"))
        return std::string("--output belongs to backup");
    if (!backup && (args.values.contains("--output-folder") || args.values.contains("--keep") ||
                    args.values.contains("--schedule")))
        return std::string("--output-folder, --keep and --schedule belong to backup");
    if (!backup && !restore && (args.values.contains("--tables") || args.values.contains("--exclude-tables")))
        return std::string("--tables and --exclude-tables belong to backup and restore");
    if (!backup && !args.selectionSwitches.empty())
        return std::string("--no-data, --no-create-info and the --skip options belong to backup");
    if (args.list && args.command != "verify")
        return std::string("--list belongs to verify");
    if (args.values.contains("--output") && args.values.contains("--output-folder"))
        return std::string("--output and --output-folder exclude each other");
    if (!restore && (args.values.contains("--input") || args.yes || args.force || args.noSafetyCopy))
        return std::string("--input, --yes, --force and --no-safety-copy belong to restore");
    if (args.command == "verify" && args.values.contains("--database"))
        return "--database does not belong to " + args.command;
    if (std::string keep = Value(args, "--keep"); args.values.contains("--keep")) {
        bool number =
            !keep.empty() && keep.size() <= 4 && keep.find_first_not_of("0123456789") == std::string::npos;
        if (!number || std::stoi(keep) < 1)
            return std::string("--keep needs a number from 1 to 9999");
    }
    if (args.values.contains("--schedule") && !IsScheduleId(Value(args, "--schedule")))
        return std::string("--schedule needs a schedule's id (lower-case letters and digits)");
    return std::nullopt;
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
    // As for a restore: a termination signal waits to cancel the job.
    sigset_t jobSignals = JobSignals();
    pthread_sigmask(SIG_BLOCK, &jobSignals, nullptr);
    JobStart start = RestoreJob::Start(controller, FromUtf8(name), FromUtf8(report.file), options);
    if (start == JobStart::Started)
        host.RunTimer(controller, limit);
    pthread_sigmask(SIG_UNBLOCK, &jobSignals, nullptr);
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

int Run(const Arguments& args) {
    std::int64_t startSeconds = UnixSecondsNow();
    auto started = std::chrono::steady_clock::now();
    bool backup = args.command == "backup";
    bool restore = args.command == "restore";
    bool verify = args.command == "verify";
    if (!backup && !restore && args.command != "check" && args.command != "history" && !verify)
        return UsageError(args.command.empty() ? "no command given"
                                               : "unknown command '" + args.command + "'");
    if (std::optional<std::string> misplaced = MisplacedOption(args, backup, restore))
        return UsageError(*misplaced);
    // A restore whose program was killed is told of by whatever starts next.
    for (const RestoreRecord& interrupted : TakeInterruptedRestores())
        std::cerr << InterruptedConsoleText(interrupted);
    if (args.command == "history")
        return PrintHistory(args);
    if (args.quiet && args.progress)
        return UsageError("--quiet and --progress exclude each other");
    if (verify && args.operand.empty())
        return UsageError("verify needs the backup file");
    if (!verify && args.restoreTest)
        return UsageError("--restore-test belongs to verify");
    if (!backup && args.compress)
        return UsageError("--compress belongs to backup");
    if (!restore && !backup && args.values.contains("--jobs"))
        return UsageError("--jobs belongs to backup and restore");
    BackupOptions backupOptions;
    if (backup) {
        std::string error;
        auto listed = [&](const char* option) -> std::optional<std::string_view> {
            auto found = args.values.find(option);
            return found == args.values.end() ? std::nullopt : std::optional<std::string_view>(found->second);
        };
        std::optional<BackupSelection> selection = SelectionFromArguments(
            listed("--tables"), listed("--exclude-tables"), args.selectionSwitches, error);
        if (!selection)
            return UsageError(error);
        backupOptions.selection = std::move(*selection);
    }
    RestoreSelection restoreSelection;
    if (restore) {
        for (auto [option, patterns] : {std::pair{"--tables", &restoreSelection.tables},
                                        std::pair{"--exclude-tables", &restoreSelection.excluded}}) {
            if (!args.values.contains(option))
                continue;
            std::string error;
            std::optional<std::vector<TableNamePattern>> items = ParseTableList(Value(args, option), error);
            if (!items)
                return UsageError(std::string(option) + ": " + error);
            *patterns = std::move(*items);
        }
    }
    int jobs = backup ? DefaultBackupJobs() : DefaultRestoreJobs();
    if (args.values.contains("--jobs")) {
        std::string text = Value(args, "--jobs");
        jobs = text.size() <= 2 && !text.empty() && text.find_first_not_of("0123456789") == std::string::npos
                   ? std::stoi(text)
                   : 0;
        if (jobs < 1 || jobs > 64)
            return UsageError("--jobs takes a number from 1 to 64");
    }
    if (verify) {
        BackupReport report = VerifyBackup(Absolute(args.operand));
        std::cout << ReportText(report) << std::flush;
        if (args.list)
            std::cout << ObjectListText(report) << std::flush;
        if (!report.Whole() || !args.restoreTest)
            return report.Whole() ? kExitSuccess : kExitFailed;
    }
    std::optional<std::chrono::seconds> limit;
    if (args.values.contains("--timeout")) {
        std::string text = Value(args, "--timeout");
        if (args.command == "check")
            return UsageError("--timeout belongs to backup and restore");
        if (text.empty() || text.size() > 7 || text.find_first_not_of("0123456789") != std::string::npos ||
            std::stoi(text) == 0)
            return UsageError("--timeout needs a whole number of seconds, at least 1");
        limit = std::chrono::seconds(std::stoi(text));
    }

    ConnectionBase base;
    if (std::optional<std::string> wrong = ReadConnectionBase(args, base))
        return UsageError(*wrong);
    std::string error;
    std::optional<std::string> password = ReadPassword(args, std::move(base.password), error);
    if (!password)
        return UsageError(error);

    ConnectionSettings settings;
    std::string dumpProgram = Value(args, "--dump-program", base.dumpProgram);
    if (dumpProgram.empty())
        settings.DiscoverDumpProgram();
    ConnectionInput input = settings.InitialInput();
    input.host = FromUtf8(Value(args, "--host", base.host));
    input.port = FromUtf8(Value(args, "--port", base.port));
    input.user = FromUtf8(Value(args, "--user", base.user));
    input.password = FromUtf8(*password);
    if (!dumpProgram.empty())
        input.dumpProgram = FromUtf8(dumpProgram);
    input.remote = base.remote;
    if (std::optional<std::string> wrong = ReadRemoteSettings(args, input.remote))
        return UsageError(*wrong);

    std::string database = Value(args, "--database");
    std::string trimmedDatabase(TrimWhite(database));
    std::string file = Absolute(std::string(TrimWhite(Value(args, backup ? "--output" : "--input"))));
    if (std::string folder(TrimWhite(Value(args, "--output-folder")));
        !folder.empty() && !trimmedDatabase.empty())
        file = Absolute(folder) + "/" + ScheduledBackupName(trimmedDatabase, LocalTimeOf(startSeconds));
    if (backup && args.compress && !AsciiLower(file).ends_with(".zst"))
        file += ".zst";
    if (backup || restore) {
        if (std::optional<std::u16string> message = PageInputError(backup, database, file)) {
            std::cerr << ConsoleText(*message) << "\n";
            return kExitRefused;
        }
    }

    // The work folder is this user's alone, never in a folder that other users share. A run holds its lock
    // for as long as it lives, so a folder whose lock can be taken was left by a run that was killed: its job
    // is ended and the folder removed.
    std::optional<std::string> workParent = PrivateRunParent();
    if (workParent)
        ClearAbandonedRunFolders(*workParent, kWorkFolderPrefix,
                                 [](const std::string& folder) { EndLeftoverJobs(folder); });
    std::optional<RunFolder> runFolder =
        workParent ? RunFolder::Create(*workParent, kWorkFolderPrefix) : std::nullopt;
    if (!runFolder) {
        std::cerr << "tidewell-cli: cannot create a private work folder in "
                  << (workParent ? *workParent : UserCacheFolder() + "/tidewell") << "\n";
        return kExitFailed;
    }
    const std::string* workFolder = &runFolder->Path();
    ConsoleHost::Output output = args.quiet                                   ? ConsoleHost::Output::Quiet
                                 : (args.progress || ::isatty(STDERR_FILENO)) ? ConsoleHost::Output::Progress
                                                                              : ConsoleHost::Output::Normal;
    ConsoleHost host(input, args.yes, output);
    if (args.values.contains("--schedule"))
        host.QuietSuccess();
    JobController controller(host, settings, *workFolder);
    host.Attach(controller);
    std::string schedule = Value(args, "--schedule");
    std::string origin = schedule.empty() ? "cli" : "schedule";
    controller.SetHistory(JobHistory(HistoryPath(args)), origin, schedule);
    if (limit)
        controller.SetDeadline(started + *limit);
    int status = kExitSuccess;
    // From the job's start a termination signal waits to cancel the job, and so has to be blocked: the only
    // other thread by now, the one that starts the job's script, blocks every signal.
    sigset_t jobSignals = JobSignals();
    bool signalsHeld = false;
    if (!controller.OnSelChanging(0, backup ? 1 : 2)) {
        status = settings.ConnectionFailed() ? kExitFailed : kExitRefused;
    } else if (args.command == "check") {
        status = PrintAccountRights(controller, trimmedDatabase, args.quiet);
    } else if (verify) {
        status = RestoreTest(controller, host, VerifyBackup(Absolute(args.operand)), limit);
    } else if (backup || restore) {
        std::u16string name(TrimWhite(FromUtf8(database)));
        RestoreOptions restoreOptions;
        restoreOptions.unfinished =
            args.force ? RestoreOptions::Unfinished::Restore : RestoreOptions::Unfinished::Refuse;
        restoreOptions.jobs = jobs;
        restoreOptions.safetyCopy = !args.noSafetyCopy;
        restoreOptions.selection = restoreSelection;
        pthread_sigmask(SIG_BLOCK, &jobSignals, nullptr);
        signalsHeld = true;
        backupOptions.jobs = jobs;
        JobStart start = backup ? BackupJob::Start(controller, name, FromUtf8(file), backupOptions)
                                : RestoreJob::Start(controller, name, FromUtf8(file), restoreOptions);
        if (start == JobStart::Started) {
            if (!controller.RunningNotice().empty())
                std::cerr << ConsoleText(controller.RunningNotice()) << "\n";
            host.RunTimer(controller, limit);
            status = host.Succeeded() ? kExitSuccess : kExitFailed;
            if (host.Stopped() == ConsoleHost::StopReason::Signal && !host.Succeeded())
                status = 128 + host.SignalNumber();
        } else {
            status = start == JobStart::Refused ? kExitRefused : kExitFailed;
        }
    }
    DeleteFolderTree(*workFolder, false);

    if ((backup || restore) && !host.Finished()) {
        // The job never ran; a schedule's failure must still show in the history.
        JobRecord record;
        record.start = LocalTimeText(startSeconds);
        record.kind = JobKindName(backup ? JobKind::Backup : JobKind::Restore);
        record.origin = origin;
        record.schedule = schedule;
        record.server =
            std::string(TrimWhite(ToUtf8(input.host))) + ":" + std::string(TrimWhite(ToUtf8(input.port)));
        record.user = std::string(TrimWhite(ToUtf8(input.user)));
        record.database = trimmedDatabase;
        record.file = file;
        record.durationMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
                .count();
        record.error = host.FirstMessage();
        JobHistory(HistoryPath(args)).Append(record);
    }
    if (backup && status == kExitSuccess && args.values.contains("--keep")) {
        std::string folder = file.substr(0, std::max<size_t>(file.rfind('/'), 1));
        Retention retention =
            RemoveBackupsBeyondKeep(folder, trimmedDatabase, std::stoi(Value(args, "--keep")),
                                    UnixSecondsNow(), file.substr(file.rfind('/') + 1));
        for (const std::string& removed : retention.beyondKeep)
            if (!args.values.contains("--schedule"))
                std::cerr << "tidewell-cli: removed the old backup " << removed << "\n";
        // A schedule tells it too: what it leaves is more than the schedule was set to keep.
        for (const Retention::Ignored& ignored : retention.ignored)
            if (!args.quiet)
                std::cerr << "tidewell-cli: --keep ignored " << ignored.name << ": " << ignored.reason
                          << "\n";
    }
    // A signal that came during a start that did not launch anything ends the program as it would have.
    if (signalsHeld)
        pthread_sigmask(SIG_UNBLOCK, &jobSignals, nullptr);
    return status;
}

} // namespace
} // namespace tidewell

int main(int argc, char** argv) {
    if (tidewell::PrintVersionIfAsked(argc, argv, "tidewell-cli"))
        return tidewell::kExitSuccess;
    // Before any thread exists, so that every thread inherits the mask; the script gets a clear mask of its
    // own.
    sigset_t childEnded;
    sigemptyset(&childEnded);
    sigaddset(&childEnded, SIGCHLD);
    pthread_sigmask(SIG_BLOCK, &childEnded, nullptr);
    std::string error;
    std::optional<tidewell::Arguments> args = tidewell::Parse(argc, argv, error);
    if (!args)
        return tidewell::UsageError(error);
    if (args->help) {
        std::cout << tidewell::kUsage;
        return tidewell::kExitSuccess;
    }
    return tidewell::Run(*args);
}

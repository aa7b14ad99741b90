// tidewell-cli: the backup and restore jobs without a window, for cron jobs and systemd timers.
#include "cli_arguments.h"
#include "cli_commands.h"
#include "restore_record.h"
#include "tidewell_version.h"
#include "user_folders.h"

#include <csignal>
#include <iostream>
#include <pthread.h>

namespace tidewell {
namespace {

// A raw string literal, so the quotes, line breaks and the \x1b in the history section are printed
// as they stand here. A closing parenthesis directly followed by a double quote would end the text
// early, so keep that pair out of any new wording. Nothing reads options or defaults from this
// text; a change to either has to be made here by hand as well. The exit statuses 130 and 143 are
// 128 plus the signal's number, SIGINT being 2 and SIGTERM 15.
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

// Fills an Invocation from the parsed arguments and returns the exit status of the command's
// function. The order matters: the command and its options are checked before interrupted restores
// are fetched, so a mistyped command line ends with its own error alone and leaves their report to
// a later run. Everything the command functions read from the Invocation has to be set before the
// switch.
int Run(const Arguments& args) {
    // Creating the object also reads the steady clock, through the default value of its started
    // field. Keep it at the top, so that the checks and reports below count as part of the run's
    // time.
    Invocation run;
    // The steady clock suits measuring how long something took, but its readings have no calendar
    // date. A second start time is therefore taken here, next to the first, so that both stand for
    // the same moment.
    run.startSeconds = UnixSecondsNow();
    // None stands for a name that is no command. An empty name gets a message of its own, since
    // the general one would read "unknown command ''"; a slip such as "bakup" gives "unknown
    // command 'bakup'".
    std::optional<Command> command = CommandNamed(args.command);
    if (!command)
        return UsageError(args.command.empty() ? "no command given"
                                               : "unknown command '" + args.command + "'");
    // Which options fit depends on the command, so this can run only once the command is known,
    // and the dereference is sound because the test above has returned otherwise. The result is
    // the complaint itself, ready for UsageError; an empty one lets the run go on.
    if (std::optional<std::string> misplaced = MisplacedOption(*command, args))
        return UsageError(*misplaced);
    // A restore whose program was killed is told of by whatever starts next.
    for (const RestoreRecord& interrupted : TakeInterruptedRestores())
        std::cerr << InterruptedConsoleText(interrupted);
    // Replaces the field's default, Command::Check, which would otherwise stay in the Invocation
    // whatever command was given.
    run.command = *command;
    // A copy, so the Invocation holds its arguments itself and does not depend on how long the
    // caller's object lives.
    run.args = args;
    // Without the option the limit stays empty, which is the form ConsoleHost::RunTimer takes for
    // a job that may run as long as it needs. With "--timeout 90" it holds 90 seconds. std::stoi
    // throws on text that does not begin with a number or does not fit an int, and nothing here
    // catches that, so the value must have been checked by the time Run is called.
    if (args.Has("--timeout"))
        run.limit = std::chrono::seconds(std::stoi(args.Value("--timeout")));
    // There is no default label, so that a compiler with switch warnings on can point out a
    // Command value added without a case here. Each case returns the function's status unchanged,
    // and main hands it on to the shell.
    switch (*command) {
    case Command::Backup:
        return RunBackup(run);
    case Command::Restore:
        return RunRestore(run);
    case Command::Check:
        return RunCheck(run);
    case Command::History:
        return RunHistory(run);
    case Command::Verify:
        return RunVerify(run);
    }
    // Reached only by a Command value that has no case above. It gives the function a result on
    // that path too, and an unhandled command ends as refused instead of as a success.
    return kExitRefused;
}

} // namespace
} // namespace tidewell

// Goes through its steps in a fixed order: the version request, the signal mask, the parsing, the
// help text and then the command. Whatever it returns is the exit status that a cron job or a
// systemd timer sees, so each early return has to choose between success and the status of
// UsageError.
int main(int argc, char** argv) {
    // Comes first, so that a version request is answered without touching the signal mask or
    // reading the rest of the command line.
    if (tidewell::PrintVersionIfAsked(argc, argv, "tidewell-cli"))
        return tidewell::kExitSuccess;
    // Before any thread exists, so that every thread inherits the mask; the script gets a clear mask of its
    // own.
    sigset_t childEnded;
    // A sigset_t has no defined content until it is emptied, so this has to come before sigaddset.
    sigemptyset(&childEnded);
    // Only SIGCHLD goes in. Left unblocked, it would be thrown away by its default action, and the
    // signalfd in ConsoleHost::RunTimer would never report that a child has ended; the loop would
    // then notice only at its next tick. SIGINT, SIGTERM and SIGHUP are left out, so at this point
    // they still end the program at once.
    sigaddset(&childEnded, SIGCHLD);
    // SIG_BLOCK adds to the mask the program was started with instead of replacing it. The old
    // mask is not asked for, because main never puts it back.
    pthread_sigmask(SIG_BLOCK, &childEnded, nullptr);
    std::string error;
    // None means that the command line could not be read, and error then holds the reason. The
    // text goes to UsageError, whose result becomes the exit status, just as for the mistakes that
    // Run finds.
    std::optional<tidewell::Arguments> args = tidewell::Parse(argc, argv, error);
    if (!args)
        return tidewell::UsageError(error);
    // Tested after parsing, so a command line that Parse refuses shows its error and not the help.
    // Tested before Run, so "--help" alone is not answered with "no command given", and asking for
    // help does not fetch the reports of interrupted restores.
    if (args->help) {
        // Standard output and not standard error, where the messages go: the text was asked for,
        // and can be piped into a pager or searched.
        std::cout << tidewell::kUsage;
        return tidewell::kExitSuccess;
    }
    // Parse has succeeded here, so the optional holds a value and may be dereferenced. The
    // arguments are passed by reference and outlive the call, as they belong to main.
    return tidewell::Run(*args);
}

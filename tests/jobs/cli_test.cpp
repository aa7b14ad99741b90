/*
 * Runs tidewell-cli as a child process and judges it from outside: by exit status, printed text,
 * files left behind, job history and the state of the test server. StartCli spawns it with a
 * controlled environment, WaitForCli reaps it and reads its texts, and RunCli joins the two where
 * nothing has to happen in between. CliTest gives a case its own source database, folders and an
 * empty history, and drops the listed databases afterwards. Several cases hold a server lock, so
 * that a job is known to be halfway when they signal it, kill it or start a rival.
 */
#include "cron_line.h"
#include "database_connection.h"
#include "files.h"
#include "job_history.h"
#include "private_keyring.h"
#include "process.h"
#include "saved_connections.h"
#include "schedule.h"
#include "secret_store.h"
#include "test_db.h"
#include "test_support.h"
#include "user_folders.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <regex>
#include <set>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

// POSIX leaves the declaration of this variable to the program. StartCli builds the child's
// environment from it, so a setenv in a test reaches the runs started after it.
extern char** environ;

namespace tidewell {
namespace {

using test::AdminSql;
using test::ReadFile;
using test::TempFolder;
using test::TestServer;
using test::UniqueName;
using test::WriteFile;

// The status is the exit code, or -1 when the program did not start or was ended by a signal. An
// expected 143 or 130 therefore means that the program handled the signal and exited by itself
// with that code.
struct CliResult {
    int status = -1;
    std::string errors;
    std::string output;
};

// Starts tidewell-cli with standard input from /dev/null, standard error into the file errors and standard
// output into the file printed; password is its TIDEWELL_PASSWORD when given. Returns its process id.
// environment: "NAME=value" entries that replace the inherited ones.
pid_t StartCli(const std::vector<std::string>& arguments, const std::optional<std::string>& password,
               const std::string& errors, const std::string& printed = "/dev/null",
               const std::vector<std::string>& changed = {}) {
    std::string program = TIDEWELL_CLI_PATH;
    // The pointer arrays below point into argv and environment. Both vectors have to be complete
    // before their data() pointers are taken and must stay untouched until posix_spawn returns.
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> args;
    for (std::string& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    std::vector<std::string> environment;
    // Compares up to and including the equals sign: "XDG_RUNTIME_DIR=/x" replaces XDG_RUNTIME_DIR
    // but not a longer name that merely begins the same way.
    auto replaced = [&](std::string_view entry) {
        for (const std::string& change : changed)
            if (entry.starts_with(change.substr(0, change.find('=') + 1)))
                return true;
        return false;
    };
    // An inherited TIDEWELL_PASSWORD is dropped even when no password is given, so that a run
    // without one really has none and must find it elsewhere or fail.
    for (char** e = environ; *e != nullptr; ++e)
        if (!std::string_view(*e).starts_with("TIDEWELL_PASSWORD=") && !replaced(*e))
            environment.emplace_back(*e);
    environment.insert(environment.end(), changed.begin(), changed.end());
    if (password)
        environment.push_back("TIDEWELL_PASSWORD=" + *password);
    std::vector<char*> env;
    for (std::string& e : environment)
        env.push_back(e.data());
    env.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    // With /dev/null as standard input the program has nobody to ask, which is what the cases on
    // --yes rely on. The output files are truncated, so a name used again in a loop holds the text
    // of the latest run alone.
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, printed.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    // posix_spawn returns an error number and leaves pid undefined when it fails. The -1 set here
    // is what callers test for and what WaitForCli understands.
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, args.data(), env.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

CliResult WaitForCli(pid_t pid, const std::string& errors, const std::string& printed = "/dev/null") {
    CliResult result;
    int status = 0;
    // The check for a positive pid matters: waitpid with -1 would wait for any child and could
    // swallow the status of another run.
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid)
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Read after the program has ended, so the texts are complete. The default /dev/null gives an
    // empty output.
    result.errors = ReadFile(errors);
    result.output = ReadFile(printed);
    return result;
}

CliResult RunCli(const std::vector<std::string>& arguments, const std::optional<std::string>& password = {}) {
    // A folder per call keeps runs from two threads apart. The texts are copied into the result
    // before the folder goes out of scope.
    TempFolder output;
    return WaitForCli(StartCli(arguments, password, output / "stderr", output / "stdout"), output / "stderr",
                      output / "stdout");
}

// The CLI's private work folders live in the runtime folder; none may stay behind.
bool NoWorkFolderLeft() {
    // Looks for names with the prefix of a work folder, in /tmp when no runtime folder is set. A
    // folder that cannot be opened counts as empty, because the iterator then starts at its end.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(runtime ? runtime : "/tmp", ignored))
        if (entry.path().filename().string().starts_with("tidewell-cli."))
            return false;
    return true;
}

// The manual page is what an administrator reads when writing a cron line: it names every command and
// option that the program's own usage text names.
TEST(Cli, TheManualPageNamesEveryCommandAndOptionOfTheUsage) {
    test::CommandOutput help = test::RunCommand(test::CommandLine({TIDEWELL_CLI_PATH, "--help"}));
    ASSERT_EQ(help.code, 0);
    std::string page = ReadFile(TIDEWELL_CLI_MANUAL_PAGE);
    ASSERT_FALSE(page.empty());
    // groff writes a hyphen of an option as "\-".
    for (size_t at = page.find("\\-"); at != std::string::npos; at = page.find("\\-", at))
        page.erase(at, 1);
    std::set<std::string> words;
    // The first alternative takes a command word from a usage line, with multiline so that ^ fits
    // at the start of any line. The second takes a long option wherever it stands. Group 1 or
    // group 2 is set, never both, and the loop below tells them apart by that.
    std::regex named(R"((?:^  tidewell-cli (\w+))|(--[a-z][a-z-]*))", std::regex::multiline);
    for (auto m = std::sregex_iterator(help.out.begin(), help.out.end(), named); m != std::sregex_iterator();
         ++m)
        words.insert((*m)[1].matched ? "tidewell-cli " + (*m)[1].str() : (*m)[2].str());
    // Guards against an empty success: if the layout of the usage text changed and the expression
    // found next to nothing, the loop below would have nothing to check.
    EXPECT_GT(words.size(), 15u) << help.out;
    for (const std::string& word : words) {
        // The look-ahead stops a longer option from standing in for a shorter one: --output must
        // be named itself and is not covered by --output-folder.
        bool found = word.starts_with("--") ? std::regex_search(page, std::regex(word + "(?![a-z-])"))
                                            : page.find(word) != std::string::npos;
        EXPECT_TRUE(found) << word;
    }
}

// No test server is involved, since the rows are to be refused for their arguments or for local
// files. Status 2 marks a run that was refused, as opposed to the 1 of a job that failed.
TEST(Cli, BadArgumentsAndRefusedInputExitWithTwo) {
    TempFolder temp;
    struct Row {
        std::vector<std::string> arguments;
        std::string message;
    };
    // A row's message is a substring of standard error, so the program may print more around it.
    // Values that are numbers only in part, such as 33a6, 2x and 1.5, must be refused as a whole
    // and not read up to the first odd character. A list is checked for its syntax even before a
    // database is named.
    const Row rows[] = {
        {{}, "no command given"},
        {{"dump"}, "unknown command 'dump'"},
        {{"check", "--colour"}, "unknown option '--colour'"},
        {{"check", "--password", "x"}, "never taken from the command line"},
        {{"check", "--port"}, "needs a value"},
        {{"check", "--output", "x.mysql"}, "--output belongs to backup"},
        {{"backup", "--output", temp / "b.mysql"}, "请输入要备份的数据库名!"},
        {{"backup", "--database", "d"}, "请设置备份文件名称!"},
        {{"backup", "--database", "d", "--output", temp / "b.sql"}, "备份文件名不合法!"},
        {{"restore", "--database", "d", "--input", temp / "missing.MYSQL"}, "目标文件不存在!"},
        {{"check", "--host", " "}, "请输入目标计算机名!"},
        {{"check", "--port=33a6"}, "数据库端口无效, 请更正!"},
        {{"check", "--password-file", temp / "missing"}, "cannot read the password file"},
        {{"history", "--database", "d"}, "--database does not belong to history"},
        {{"check", "--json"}, "--json belongs to history"},
        {{"restore", "--keep", "2"}, "--output-folder, --keep and --schedule belong to backup"},
        {{"backup", "--output", "a.mysql", "--output-folder", temp.Path()}, "exclude each other"},
        {{"backup", "--keep", "0"}, "--keep needs a number from 1 to 9999"},
        {{"backup", "--keep", "2x"}, "--keep needs a number from 1 to 9999"},
        {{"backup", "--schedule", "../x"}, "--schedule needs a schedule's id"},
        {{"backup", "--timeout", "0"}, "at least 1"},
        {{"backup", "--timeout", "1.5"}, "at least 1"},
        {{"check", "--timeout", "5"}, "--timeout belongs to backup and restore"},
        {{"check", "--quiet", "--progress"}, "exclude each other"},
        {{"backup", "--tables", "a,`b"}, "--tables: a quoted table name is not closed"},
        {{"backup", "--exclude-tables", " , "}, "--exclude-tables: the table list names no table"},
        {{"backup", "--no-data", "--no-create-info"}, "--no-data and --no-create-info exclude each other"},
        {{"restore", "--skip-events"}, "belong to backup"},
        {{"verify", "x.mysql", "--no-data"}, "belong to backup"},
        {{"restore", "--tables", "a,`b"}, "--tables: a quoted table name is not closed"},
        {{"check", "--exclude-tables", "a"}, "--tables and --exclude-tables belong to backup and restore"},
        {{"restore", "--list"}, "--list belongs to verify"},
    };
    for (const Row& row : rows) {
        CliResult result = RunCli(row.arguments);
        EXPECT_EQ(result.status, 2) << testing::PrintToString(row.arguments);
        EXPECT_NE(result.errors.find(row.message), std::string::npos) << result.errors;
    }
    CliResult help = RunCli({"--help"});
    EXPECT_EQ(help.status, 0);
    // Checked after all refused runs together: stopping early must not leave a work folder behind.
    EXPECT_TRUE(NoWorkFolderLeft());
}

// The plain history is read by people, --json by programs.
TEST(Cli, HistoryPrintsSizesAsPeopleReadThemAndJsonKeepsTheBytes) {
    TempFolder temp;
    std::string history = temp / "history";
    JobRecord record;
    record.start = "2026-12-24T08:20:53+01:00";
    record.kind = "backup";
    record.origin = "cli";
    record.server = "127.0.0.1:3306";
    record.user = "backup";
    record.database = "shop";
    record.file = "/var/backups/shop.mysql";
    record.outcome = JobOutcome::Succeeded;
    // The values cover three ways of printing: 24117248 is 23 times 1048576 and shows as 23 MB,
    // 512 stays in bytes, and 3 shifted by 40 bits shows as 3.0 TB. The shift needs a 64-bit
    // operand.
    for (std::int64_t size : {std::int64_t{24117248}, std::int64_t{512}, std::int64_t{3} << 40}) {
        record.size = size;
        JobHistory(history).Append(record);
    }
    // A size of -1 means that there is none. The plain listing leaves the column out instead of
    // printing the number.
    record.size = -1;
    record.outcome = JobOutcome::Failed;
    JobHistory(history).Append(record);

    CliResult plain = RunCli({"history", "--history", history});
    ASSERT_EQ(plain.status, 0) << plain.errors;
    std::vector<std::string> sizes;
    // The size with its two leading spaces is optional in the expression, so the failed job's line
    // matches as well. Its group 2 takes no part and reads as an empty string, which is the fourth
    // expected entry.
    std::regex size(R"(shop\.mysql(  ([^ ]+ [KMGT]?B))?  0 s)");
    for (auto m = std::sregex_iterator(plain.output.begin(), plain.output.end(), size);
         m != std::sregex_iterator(); ++m)
        sizes.push_back((*m)[2].str());
    EXPECT_EQ(sizes, (std::vector<std::string>{"23 MB", "512 B", "3.0 TB", ""})) << plain.output;
    EXPECT_EQ(plain.output.find("bytes"), std::string::npos) << plain.output;

    CliResult json = RunCli({"history", "--json", "--history", history});
    ASSERT_EQ(json.status, 0) << json.errors;
    // The JSON output gives the exact byte counts, 3298534883328 for the 3 TB, where the plain
    // text has rounded.
    EXPECT_NE(json.output.find("\"size\":24117248"), std::string::npos) << json.output;
    EXPECT_NE(json.output.find("\"size\":3298534883328"), std::string::npos) << json.output;
}

// A case that creates a database adds its name to databases, and one that counts the files in temp
// has to count the password file that SetUp puts there.
class CliTest : public testing::Test {
protected:
    void SetUp() override {
        // The order counts: the server must be known before admin connects, and admin stays empty
        // if the set-up ends early, which TearDown looks at.
        server = TestServer::FromEnvironment();
        TIDEWELL_REQUIRE_SERVER(server);
        // Inherited by the program: its safety copies go below a folder of this test's.
        ::setenv("XDG_STATE_HOME", state.Path().c_str(), 1);
        admin.emplace(*server);
        source = UniqueName("tw_cli");
        admin->Exec("CREATE DATABASE " + QuoteIdentifier(source));
        // Two rows, one of them with non-ASCII text, so that a character set lost on the way shows
        // up in the checksum of a restored copy.
        admin->Exec("CREATE TABLE " + QuoteIdentifier(source) + ".t (n INT, s VARCHAR(20))");
        admin->Exec("INSERT INTO " + QuoteIdentifier(source) + ".t VALUES (1, '备份'), (2, 'x')");
        databases.push_back(source);
        // The newline ends the line in the password file and must not be taken as part of the
        // password.
        WriteFile(temp / "password", server->password + "\n");
        // The cases may share one process and so one history.
        std::filesystem::remove(JobHistory::DefaultPath());
    }
    void TearDown() override {
        // Without admin the set-up did not get as far as creating anything, so there is nothing to
        // drop or to check.
        if (!admin)
            return;
        for (const std::string& name : databases)
            admin->Exec("DROP DATABASE IF EXISTS " + QuoteIdentifier(name));
        // Applies to all cases of the fixture: whatever a case did to its runs, the last one must
        // have left the runtime folder without a work folder.
        EXPECT_TRUE(NoWorkFolderLeft());
    }
    // The port is a parameter because some cases name one where no server listens. The password is
    // left out on purpose of the call: it goes by environment or by file, and the program refuses
    // it on the command line.
    std::vector<std::string> Login(const std::string& user, int port) {
        return {"--host", server->host, "--port", std::to_string(port), "--user", user};
    }
    std::vector<std::string> Command(std::string command, std::vector<std::string> rest,
                                     const std::string& user, int port) {
        // The command word has to come first; the login options and then the case's own words
        // follow.
        std::vector<std::string> arguments{std::move(command)};
        for (const std::string& a : Login(user, port))
            arguments.push_back(a);
        arguments.insert(arguments.end(), rest.begin(), rest.end());
        return arguments;
    }

    // A backup of the source database; true when it succeeded.
    bool BackUp(const std::string& file) {
        // Gives back the status alone. The program's messages are dropped, so a failing ASSERT on
        // this says that the backup failed but not why.
        return RunCli(Command("backup", {"--database", source, "--output", file}, server->user, server->port),
                      server->password)
                   .status == 0;
    }
    // A schedule of the test server's account that keeps two backups.
    Schedule ScheduleOf(std::string id, std::string database, std::string folder) const {
        Schedule schedule;
        schedule.id = std::move(id);
        schedule.host = server->host;
        schedule.port = server->port;
        schedule.user = server->user;
        schedule.database = std::move(database);
        schedule.folder = std::move(folder);
        schedule.keep = 2;
        return schedule;
    }

    std::optional<TestServer> server;
    // Optional so that TearDown can tell a finished set-up from one that stopped early.
    std::optional<AdminSql> admin;
    // Holds the password file from the start, so counts of its entries begin at one.
    TempFolder temp;
    // Serves the program as XDG_STATE_HOME. Safety copies and the records of running restores are
    // found below its tidewell folder.
    TempFolder state;
    std::string source;
    // Names are added before the job that creates the database runs, so a case that stops at an
    // ASSERT still has it dropped. DROP DATABASE IF EXISTS makes a name that was never created
    // harmless.
    std::vector<std::string> databases;
};

TEST_F(CliTest, BacksUpAndRestores) {
    std::string file = temp / "cli.mysql";
    // Takes the password from the environment, while the backup that follows takes it from a file:
    // both ways in are covered.
    CliResult check = RunCli(Command("check", {}, server->user, server->port), server->password);
    EXPECT_EQ(check.status, 0) << check.errors;
    CliResult backup = RunCli(
        Command("backup", {"--database", source, "--output", file, "--password-file", temp / "password"},
                server->user, server->port));
    ASSERT_EQ(backup.status, 0) << backup.errors;
    // Only the start is fixed text; the size that follows depends on the server's dump.
    EXPECT_TRUE(backup.errors.starts_with("数据备份已经完成!\n文件: " + file + " · 大小: ")) << backup.errors;
    // However long a loaded machine takes, the time is whole seconds.
    EXPECT_TRUE(std::regex_search(backup.errors, std::regex(" · 表: 1 · 用时: [0-9]+ 秒"))) << backup.errors;
    EXPECT_TRUE(ReadFile(file + ".info").starts_with("Charset=utf8mb4\r\nCollation="));
    std::vector<std::string> once{"--database",      source,           "--output", file,
                                  "--password-file", temp / "password"};
    // The option is the last word, so that once.back() can swap it for --progress in the second
    // run.
    once.push_back("--quiet");
    CliResult quiet = RunCli(Command("backup", once, server->user, server->port));
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.errors, "");
    once.back() = "--progress";
    CliResult progress = RunCli(Command("backup", once, server->user, server->port));
    EXPECT_EQ(progress.status, 0);
    // Each reading rewrites the line; the last one is full, then the summary follows on lines of its own.
    EXPECT_TRUE(progress.errors.starts_with("\r")) << progress.errors;
    EXPECT_NE(progress.errors.find("\r100% 已写入 "), std::string::npos) << progress.errors;
    EXPECT_NE(progress.errors.find("当前表: t (1/1)"), std::string::npos) << progress.errors;
    EXPECT_NE(progress.errors.find("\n数据备份已经完成!\n文件: "), std::string::npos) << progress.errors;

    std::string target = UniqueName("tw_cli_target");
    databases.push_back(target);
    // The vector grows with the case: --yes, --no-safety-copy and --force are appended one after
    // another, and each later run keeps the earlier ones.
    std::vector<std::string> restore =
        Command("restore", {"--database", target, "--input", file}, server->user, server->port);
    // The target does not exist yet, so nothing is replaced and no confirmation is needed.
    CliResult first = RunCli(restore, server->password);
    ASSERT_EQ(first.status, 0) << first.errors;
    EXPECT_TRUE(first.errors.starts_with("数据恢复已经完成!\n文件: " + file)) << first.errors;
    EXPECT_NE(first.errors.find(" · 表: 1 · "), std::string::npos) << first.errors;
    EXPECT_EQ(admin->Checksum(target, "t"), admin->Checksum(source, "t"));

    // Not a terminal: an existing database is refused without --yes, which is asked for instead of an answer
    // that nobody can give; with --yes nothing is asked.
    CliResult again = RunCli(restore, server->password);
    EXPECT_EQ(again.status, 2);
    EXPECT_TRUE(again.errors.starts_with("数据库\"" + target + "\"已经存在")) << again.errors;
    EXPECT_NE(again.errors.find("\ntidewell-cli: --yes is needed"), std::string::npos) << again.errors;
    EXPECT_EQ(again.errors.find("是否继续"), std::string::npos) << again.errors;
    // A refusal is also put into the history, as a failed job. Its error names the missing --yes
    // and not the question, which nobody was asked.
    std::vector<JobRecord> records = JobHistory(JobHistory::DefaultPath()).Read();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().outcome, JobOutcome::Failed);
    EXPECT_TRUE(records.back().error.starts_with("--yes is needed: 数据库")) << records.back().error;
    EXPECT_EQ(records.back().error.find("是否继续"), std::string::npos) << records.back().error;
    restore.push_back("--yes");
    CliResult yes = RunCli(restore, server->password);
    EXPECT_EQ(yes.status, 0) << yes.errors;
    EXPECT_TRUE(yes.errors.starts_with("数据恢复已经完成!")) << yes.errors;
    EXPECT_NE(yes.errors.find(" · 目标数据库: " + target + "\n安全副本: " + state.Path() +
                              "/tidewell/before-restore/"),
              std::string::npos)
        << yes.errors;
    // The restore with --yes replaced a database and so left one copy with its sidecar, two files.
    // The count must still be two after the run with --no-safety-copy.
    std::string copies = state / "tidewell/before-restore";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(copies), {}), 2) << "a copy and its sidecar";
    restore.push_back("--no-safety-copy");
    CliResult risky = RunCli(restore, server->password);
    EXPECT_EQ(risky.status, 0) << risky.errors;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(copies), {}), 2) << "no new copy";
    EXPECT_EQ(admin->Checksum(target, "t"), admin->Checksum(source, "t"));

    // A file without the dump's completion line: refused, unless --force says it is whole.
    std::string dump = ReadFile(file);
    // Cuts at the last occurrence, because the same words could also stand in the data of a table.
    WriteFile(file, dump.substr(0, dump.rfind("-- Dump completed")));
    CliResult cut = RunCli(restore, server->password);
    // The words still hold --yes, so agreeing to replace a database does not cover a file that
    // looks incomplete. That takes --force.
    EXPECT_EQ(cut.status, 2);
    EXPECT_EQ(cut.errors, "备份文件不完整或已损坏, 操作取消!\n");
    restore.push_back("--force");
    CliResult forced = RunCli(restore, server->password);
    EXPECT_EQ(forced.status, 0) << forced.errors;
}

// verify --list names every table a restore may choose; restore --tables takes only those.
TEST_F(CliTest, VerifyListsWhatARestoreMayChooseAndRestoreTakesAPart) {
    admin->Exec("CREATE TABLE " + QuoteIdentifier(source) + ".u (k INT)");
    admin->Exec("INSERT INTO " + QuoteIdentifier(source) + ".u VALUES (1), (2)");
    std::string file = temp / "part.mysql";
    ASSERT_TRUE(BackUp(file));
    CliResult list = RunCli({"verify", file, "--list"});
    EXPECT_EQ(list.status, 0) << list.errors;
    // A backup by several dump programs appends its tables in the order they are done, so either may be
    // first.
    size_t listed = list.output.find("\nObjects:\n");
    ASSERT_NE(listed, std::string::npos) << list.output;
    // Searching from the heading on keeps a match in an earlier part of the report from counting.
    std::string objects = list.output.substr(listed);
    EXPECT_TRUE(std::regex_search(objects, std::regex("\n  table `t`: [0-9]+ rows, [0-9]+ bytes\n")))
        << objects;
    // Two rows are demanded for u, while the line for t leaves the count open and checks the form.
    EXPECT_TRUE(std::regex_search(objects, std::regex("\n  table `u`: 2 rows, [0-9]+ bytes\n"))) << objects;

    std::string target = UniqueName("tw_cli_part");
    databases.push_back(target);
    admin->Exec("CREATE DATABASE " + QuoteIdentifier(target));
    // The target already has a u with other contents than the file's. If the partial restore
    // touched tables that were not chosen, or replaced the whole database, the checksum taken
    // below would change.
    admin->Exec("CREATE TABLE " + QuoteIdentifier(target) + ".u (k INT)");
    admin->Exec("INSERT INTO " + QuoteIdentifier(target) + ".u VALUES (7)");
    std::optional<std::int64_t> untouched = admin->Checksum(target, "u");
    CliResult part =
        RunCli(Command("restore", {"--database", target, "--input", file, "--tables", "t", "--yes"},
                       server->user, server->port),
               server->password);
    EXPECT_EQ(part.status, 0) << part.errors;
    EXPECT_EQ(admin->Checksum(target, "t"), admin->Checksum(source, "t"));
    EXPECT_EQ(admin->Checksum(target, "u"), untouched);
    CliResult wrong =
        RunCli(Command("restore", {"--database", target, "--input", file, "--tables", "nope", "--yes"},
                       server->user, server->port),
               server->password);
    // A table that the file does not hold ends with 1, whereas a list that cannot be parsed is
    // refused with 2.
    EXPECT_EQ(wrong.status, 1);
    EXPECT_NE(wrong.errors.find("备份文件中没有表 \"nope\"!"), std::string::npos) << wrong.errors;
}

TEST_F(CliTest, CheckTellsWhatTheAccountMay) {
    std::string reader = UniqueName("tw_cli_rights");
    std::string account = "'" + reader + "'@'" + server->host + "'";
    admin->Exec("CREATE USER " + account + " IDENTIFIED BY 'r'");
    admin->Exec("GRANT SELECT ON " + QuoteIdentifier(source) + ".* TO " + account);
    // A grant on a pattern of names covers the database too.
    std::string pattern = source.substr(0, source.size() - 2);
    // In a GRANT an underscore stands for any one character, so each is given a backslash: tw_cli
    // becomes tw\_cli. The step of two passes the new backslash and the underscore behind it; a
    // smaller one would find the same underscore again without end.
    for (size_t at = 0; (at = pattern.find('_', at)) != std::string::npos; at += 2)
        pattern.insert(at, "\\");
    admin->Exec("GRANT LOCK TABLES, SHOW VIEW ON `" + pattern + "%`.* TO " + account);
    // A row's database holds option words and is empty for a check of all databases. The reader
    // has SELECT by the exact name and LOCK TABLES and SHOW VIEW by the pattern, so on its own
    // database TRIGGER and EVENT are missing, while over all databases the four rights are.
    struct Row {
        const char* name;
        std::string user;
        std::string password;
        std::vector<std::string> database;
        int status;
        std::string line;
    } const rows[] = {
        {"everything, everywhere",
         server->user,
         server->password,
         {},
         0,
         " · 锁表: 可以 · 读取全部数据库的对象: 可以\n"},
        {"nothing on every database",
         reader,
         "r",
         {},
         0,
         " · 锁表: 不可以 · 读取全部数据库的对象: 不可以 (缺少 SELECT, SHOW VIEW, TRIGGER, EVENT)\n"},
        {"some on one database",
         reader,
         "r",
         {"--database", source},
         0,
         " · 锁表: 可以 · 读取 " + source + " 的对象: 不可以 (缺少 TRIGGER, EVENT)\n"},
        {"a database that is not there", reader, "r", {"--database", source + "_gone"}, 2, ""},
    };
    for (const Row& row : rows) {
        CliResult check = RunCli(Command("check", row.database, row.user, server->port), row.password);
        EXPECT_EQ(check.status, row.status) << row.name << ": " << check.errors;
        // The missing database gives one fixed message and no report, so the checks of the report
        // are skipped.
        if (row.status != 0) {
            EXPECT_EQ(check.errors, "在目标计算机上未找到指定的数据库!\n") << row.name;
            continue;
        }
        // The start and the end of the line are compared and the middle is left open, because the
        // host after the @ is the one the server assigns to the session.
        EXPECT_TRUE(
            check.output.starts_with("服务器: " + admin->Text("SELECT VERSION() AS v", "v").value_or("?") +
                                     " · 用户: " + row.user + "@"))
            << row.name << ": " << check.output;
        EXPECT_TRUE(check.output.ends_with(row.line)) << row.name << ": " << check.output;
        EXPECT_EQ(std::count(check.output.begin(), check.output.end(), '\n'), 1) << check.output;
    }
    // TearDown drops databases but knows nothing of accounts, so the account is removed here.
    admin->Exec("DROP USER " + account);
}

// Three failures at different depths, at the login, at the connection and in the dump itself, all
// aim at the same existing file. It must come through them unchanged.
TEST_F(CliTest, FailuresExitWithOneAndKeepTheEarlierBackup) {
    std::string file = temp / "cli.mysql";
    WriteFile(file, "EARLIER");
    std::vector<std::string> backup{"--database", source, "--output", file};

    CliResult wrongPassword = RunCli(Command("backup", backup, server->user, server->port), "wrong");
    EXPECT_EQ(wrongPassword.status, 1);
    // The first line is the same for a wrong password and for a dead port. The reason that follows
    // it tells them apart.
    auto refusal = [&](int port) {
        return "无法与MySQL数据库建立连接 (主机 " + server->host + ", 端口 " + std::to_string(port) +
               "), 请检查连接参数!\n";
    };
    EXPECT_TRUE(wrongPassword.errors.starts_with(refusal(server->port) + "Access denied"))
        << wrongPassword.errors;

    // A port where no server listens: take one the system hands out, then let it go.
    int gone = 0;
    {
        TempFolder t;
        // Binding to port 0 lets the system choose a free port. The socket closes when the helper
        // ends, so nothing listens there afterwards. The number is handed over in a file of a
        // folder of its own, which keeps temp free for the count at the end.
        std::string probe = "python3 -c 'import socket; s=socket.socket(); s.bind((\"127.0.0.1\", 0)); "
                            "print(s.getsockname()[1])' > " +
                            (t / "port");
        ASSERT_EQ(std::system(probe.c_str()), 0);
        gone = std::stoi(ReadFile(t / "port"));
    }
    CliResult away = RunCli(Command("backup", backup, server->user, gone), server->password);
    EXPECT_EQ(away.status, 1);
    EXPECT_TRUE(away.errors.starts_with(refusal(gone) + "Can't connect")) << away.errors;

    // The dump itself fails: this account may read but not lock the tables, which a table outside
    // transactions needs.
    admin->Exec("CREATE TABLE " + QuoteIdentifier(source) + ".m (n INT) ENGINE=MyISAM");
    std::string reader = UniqueName("tw_cli_reader");
    std::string account = "'" + reader + "'@'" + server->host + "'";
    admin->Exec("CREATE USER " + account + " IDENTIFIED BY 'r'");
    admin->Exec("GRANT SELECT ON " + QuoteIdentifier(source) + ".* TO " + account);
    CliResult refused = RunCli(Command("backup", backup, reader, server->port), "r");
    // Dropped before the expectations, so that the account is gone whatever they find.
    admin->Exec("DROP USER " + account);
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.errors.starts_with("数据库中有非事务表, 备份期间写入将被阻塞\n数据备份失败!\n"))
        << refused.errors;
    EXPECT_NE(refused.errors.find("LOCK TABLES"), std::string::npos) << refused.errors;

    EXPECT_EQ(ReadFile(file), "EARLIER");
    EXPECT_FALSE(std::filesystem::exists(file + ".info"));
    // The exact count shows that none of the failed runs left a temporary file beside the earlier
    // backup.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.Path()), {}), 2)
        << "password, cli.mysql";
}

// Returns once the clock has passed into the next second, so that two timed backup names differ.
void NextSecond() {
    // Waits for the turn of the second instead of sleeping a full one, so it returns soon after
    // the clock moves on. The caller then has almost a whole second ahead in which the stamp stays
    // the same.
    std::int64_t now = UnixSecondsNow();
    while (UnixSecondsNow() == now)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// Sorted because a directory is read in no particular order. A missing folder throws here, unlike
// in FilesIn further down.
std::vector<std::string> SortedFiles(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A schedule's own command, run as the service runs it (the words as they are) and as cron runs its line
// (through /bin/sh), against the test server; the schedule is compressed for the middle two runs, and its
// plain and compressed copies count together towards what it keeps.
TEST_F(CliTest, ScheduledRunsNameTheirBackupsAndKeepOnlyTheNewest) {
    // Spaces, both kinds of quotes and non-ASCII text test the quoting of the schedule's command.
    // The folder below adds a percent sign, which cron treats as a line break unless it is
    // escaped.
    std::string database = UniqueName("tw cli 'q' \"备份\"");
    admin->Exec("CREATE DATABASE " + QuoteIdentifier(database));
    admin->Exec("CREATE TABLE " + QuoteIdentifier(database) + ".t (n INT)");
    databases.push_back(database);
    std::string folder = temp / "back ups/备份 'x' %d";
    std::filesystem::create_directories(folder);
    // Two old backups of this database, one plain and one compressed. Four runs that keep two must
    // remove both, together with their sidecars.
    std::string older = ScheduledBackupName(database, LocalTime{2020, 1, 2, 3, 4, 5, 0});
    std::string olderCompressed = ScheduledBackupName(database, LocalTime{2020, 1, 3, 3, 4, 5, 0}) + ".zst";
    // Files that the clean-up must pass by: names that are not scheduled backups, a scheduled one
    // of another database, unfinished .part- files and a suffix that is not its own. The last
    // three begin with a valid backup name, so a comparison of beginnings would be wrong.
    std::vector<std::string> untouched{"notes.txt",
                                       "manual.mysql",
                                       ScheduledBackupName(source, LocalTime{2020, 1, 1, 0, 0, 0, 0}),
                                       older + ".part-Ab12Cd",
                                       olderCompressed + ".part-Ef34Gh",
                                       older + ".gz"};
    for (const std::string& name : untouched)
        WriteFile(folder + "/" + name, "keep me");
    for (const std::string& name : {older, olderCompressed}) {
        WriteFile(folder + "/" + name, "old");
        WriteFile(folder + "/" + name + ".info", "Charset=utf8\r\nCollation=utf8_bin");
    }

    Schedule schedule = ScheduleOf("clirun1", database, folder);
    ASSERT_EQ(ScheduleError(schedule), std::nullopt);

    std::vector<std::string> made;
    // Runs 1 and 2 are compressed, and even runs are started directly while odd ones go through
    // cron's shell. The four runs thus cover plain and compressed in both ways of starting.
    for (int run = 0; run < 4; ++run) {
        schedule.compressed = run == 1 || run == 2;
        // Built anew for each run, since the compressed setting becomes part of the command.
        std::vector<std::string> command = ScheduleCommand(schedule, TIDEWELL_CLI_PATH, temp / "password");
        std::string cronLine = CrontabLine(schedule, command);
        NextSecond();
        // Works out the name that the run is expected to choose. It has to follow NextSecond
        // directly, so that the program still starts within the same second.
        std::string before = ScheduledBackupName(database, LocalTimeOf(UnixSecondsNow())) +
                             (schedule.compressed ? ".zst" : "");
        if (run % 2 == 0) {
            // The first word is the program's path, which StartCli supplies itself.
            CliResult result = RunCli(std::vector<std::string>(command.begin() + 1, command.end()));
            ASSERT_EQ(result.status, 0) << result.errors;
            EXPECT_EQ(result.errors, "") << "a scheduled run that succeeded says nothing";
        } else {
            test::CommandOutput result = test::RunCommand(test::CronShellCommand(cronLine) + " 2>/dev/null");
            ASSERT_EQ(result.code, 0) << cronLine;
        }
        made.push_back(before);
    }
    // What remains is the untouched files and the last two runs with their sidecars. Run 2 is
    // compressed and run 3 plain, so the two kinds must have been counted together; counted apart,
    // more files would have stayed.
    std::vector<std::string> expected = untouched;
    for (const std::string& name : {made[2], made[3]}) {
        expected.push_back(name);
        expected.push_back(name + ".info");
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(SortedFiles(folder), expected) << "made " << testing::PrintToString(made);
    EXPECT_EQ(ReadFile(folder + "/notes.txt"), "keep me");
    EXPECT_NE(ReadFile(folder + "/" + made[3]).find("CREATE TABLE `t`"), std::string::npos);
    EXPECT_TRUE(ReadFile(folder + "/" + made[2]).starts_with("\x28\xb5\x2f\xfd")) << "a zstd frame";

    std::vector<JobRecord> records = JobHistory(JobHistory::DefaultPath()).Read();
    // SetUp removed the earlier history, so the four records are those of the four runs, in their
    // order.
    ASSERT_EQ(records.size(), 4u);
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].origin, "schedule");
        EXPECT_EQ(records[i].schedule, "clirun1");
        EXPECT_EQ(records[i].kind, "backup");
        EXPECT_EQ(records[i].database, database);
        EXPECT_EQ(records[i].file, folder + "/" + made[i]);
        EXPECT_EQ(records[i].outcome, JobOutcome::Succeeded);
        EXPECT_EQ(records[i].server, server->host + ":" + std::to_string(server->port));
        EXPECT_GT(records[i].size, 0);
    }
    // The recorded size is that of the finished file on disk. For run 3, which is not compressed,
    // this is also the length of the dump.
    EXPECT_EQ(records[3].size, static_cast<std::int64_t>(std::filesystem::file_size(folder + "/" + made[3])));
}

TEST_F(CliTest, AScheduleBacksUpItsSelectionAndVerifyTellsIt) {
    std::string db = QuoteIdentifier(source);
    // The name log,1 holds a comma, so it can only be reached by quoting or, as here, by a
    // pattern.
    for (std::string statement :
         {"CREATE TABLE " + db + ".u (n INT)", "CREATE TABLE " + db + ".`log,1` (n INT)",
          "CREATE TABLE " + db + ".log_2 (n INT)", "CREATE PROCEDURE " + db + ".p() SELECT 1"})
        admin->Exec(statement);
    std::string folder = temp / "sel";
    std::filesystem::create_directories(folder);
    Schedule schedule = ScheduleOf("clisel1", source, folder);
    std::string error;
    // t matches itself and log* matches log,1 and log_2, of which the exclusion removes log_2. The
    // table u was not named, so two tables remain. The result is dereferenced at once and the
    // arguments must therefore be valid.
    schedule.selection =
        *SelectionFromArguments("t,log*", "log_2", std::vector<std::string>{"--skip-routines"}, error);
    // The selection has to survive being written as command words and parsed again by the program,
    // so the dump below checks both directions.
    std::vector<std::string> command = ScheduleCommand(schedule, TIDEWELL_CLI_PATH, temp / "password");
    CliResult run = RunCli(std::vector<std::string>(command.begin() + 1, command.end()));
    ASSERT_EQ(run.status, 0) << run.errors;
    std::vector<std::string> files = SortedFiles(folder);
    ASSERT_EQ(files.size(), 2u);
    // The sidecar has the dump's name with a suffix and sorts after it, so the first of the two
    // files is the dump.
    std::string file = folder + "/" + files[0];
    std::string dump = ReadFile(file);
    EXPECT_NE(dump.find("CREATE TABLE `t`"), std::string::npos);
    EXPECT_NE(dump.find("CREATE TABLE `log,1`"), std::string::npos);
    for (std::string absent : {"CREATE TABLE `u`", "CREATE TABLE `log_2`", "PROCEDURE"})
        EXPECT_EQ(dump.find(absent), std::string::npos) << absent;

    CliResult verify = RunCli({"verify", file});
    EXPECT_EQ(verify.status, 0) << verify.errors;
    EXPECT_NE(verify.output.find("Contents: PART of the database: 2 tables and views (`log,1`,`t`), without "
                                 "routines\n"),
              std::string::npos)
        << verify.output;
    // A backup whose sidecar does not say is not taken for a whole one.
    WriteFile(file + ".info", "Charset=utf8mb4\r\nCollation=utf8mb4_general_ci");
    verify = RunCli({"verify", file});
    EXPECT_NE(verify.output.find("Contents: unknown"), std::string::npos) << verify.output;

    // A name that is not there refuses the backup, and writes nothing.
    CliResult missing =
        RunCli(Command("backup", {"--database", source, "--output-folder", folder, "--tables", "t,`nope`"},
                       server->user, server->port),
               server->password);
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.errors.find("在数据库中未找到表 `nope`!"), std::string::npos) << missing.errors;
    // Still the dump and the sidecar of the scheduled run.
    EXPECT_EQ(SortedFiles(folder).size(), 2u);
}

TEST_F(CliTest, HistoryKeepsFailuresAndJobsThatEndTogether) {
    // A run that failed removes no older copy, whatever --keep says.
    std::vector<std::string> older{ScheduledBackupName(source, LocalTime{2020, 1, 1, 0, 0, 0, 0}),
                                   ScheduledBackupName(source, LocalTime{2020, 1, 2, 0, 0, 0, 0})};
    // With --keep 1 a finished run would remove both of these. The failing one must leave them, so
    // that a broken schedule does not use up its good copies.
    for (const std::string& name : older)
        WriteFile(temp / name, "old");
    CliResult wrong = RunCli(
        Command("backup",
                {"--database", source, "--output-folder", temp.Path(), "--keep", "1", "--schedule", "fail1"},
                server->user, server->port),
        "wrong-secret-1");
    EXPECT_EQ(wrong.status, 1);
    std::string refusal = "无法与MySQL数据库建立连接 (主机 " + server->host + ", 端口 " +
                          std::to_string(server->port) + "), 请检查连接参数!";
    EXPECT_TRUE(wrong.errors.starts_with(refusal + "\nAccess denied"))
        << "a scheduled run's failure is told, with the server's reason: " << wrong.errors;
    for (const std::string& name : older)
        EXPECT_TRUE(std::filesystem::exists(temp / name)) << name;
    // A name that was never created, for a refusal after the login has worked. It goes under
    // --output and without a schedule, so its record has another origin than the first.
    std::string missing = UniqueName("tw_cli_missing");
    CliResult refused = RunCli(
        Command("backup", {"--database", missing, "--output", temp / "m.mysql"}, server->user, server->port),
        server->password);
    EXPECT_EQ(refused.status, 2);

    // Two jobs writing their records at the same moment.
    std::vector<std::string> first =
        Command("backup", {"--database", source, "--output", temp / "one.mysql"}, server->user, server->port);
    std::vector<std::string> second =
        Command("backup", {"--database", source, "--output", temp / "two.mysql"}, server->user, server->port);
    CliResult a, b;
    // Each call has its own output folder and the thread writes nothing but b. The join has to
    // come before b is read.
    std::thread other([&] { b = RunCli(second, server->password); });
    a = RunCli(first, server->password);
    other.join();
    EXPECT_EQ(a.status, 0) << a.errors;
    EXPECT_EQ(b.status, 0) << b.errors;

    std::string history = JobHistory::DefaultPath();
    std::vector<JobRecord> records = JobHistory(history).Read();
    // The first two runs came one after the other, so their records have fixed places. The last
    // two ran together and may be in either order, which is why their file names are sorted before
    // they are compared.
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].outcome, JobOutcome::Failed);
    EXPECT_EQ(records[0].origin, "schedule");
    EXPECT_EQ(records[0].schedule, "fail1");
    // The history holds the program's own message without the server's reason, which the terminal
    // did show.
    EXPECT_EQ(records[0].error, refusal);
    EXPECT_EQ(records[0].size, -1);
    EXPECT_EQ(records[1].outcome, JobOutcome::Failed);
    EXPECT_EQ(records[1].origin, "cli");
    EXPECT_EQ(records[1].database, missing);
    EXPECT_EQ(records[1].error, "在目标计算机上未找到指定的数据库!");
    std::vector<std::string> together{records[2].file, records[3].file};
    std::sort(together.begin(), together.end());
    EXPECT_EQ(together, (std::vector<std::string>{temp / "one.mysql", temp / "two.mysql"}));
    EXPECT_EQ(records[2].outcome, JobOutcome::Succeeded);
    EXPECT_EQ(records[3].outcome, JobOutcome::Succeeded);
    std::string text = ReadFile(history);
    // One line per record: two programs appending at the same time must not join or split their
    // lines.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);
    // Neither the wrong password nor the right one may end up in the history.
    EXPECT_EQ(text.find("wrong-secret-1"), std::string::npos);
    EXPECT_EQ(text.find(server->password), std::string::npos);

    // What the history command prints of it.
    test::CommandOutput json = test::RunCommand(test::CommandLine({TIDEWELL_CLI_PATH, "history", "--json"}));
    EXPECT_EQ(json.code, 0);
    ASSERT_TRUE(json.out.starts_with("[\n{") && json.out.ends_with("}\n]\n")) << json.out;
    std::string_view body(json.out);
    // The output is "[\n", the records and "\n]\n". Two characters are dropped in front and three
    // behind, five in all, which leaves the bare record lines.
    body = body.substr(2, body.size() - 5);
    size_t parsed = 0;
    while (!body.empty()) {
        size_t end = body.find("\n");
        std::string_view line = body.substr(0, end);
        // The comma between array elements is taken off, so that a line can be parsed like a line
        // of the history file. The last element has none.
        if (line.ends_with(","))
            line.remove_suffix(1);
        // Adds one for a line that parses and zero otherwise, so the total shows whether all four
        // came through.
        parsed += ParseHistoryLine(line).has_value();
        body = end == std::string_view::npos ? std::string_view() : body.substr(end + 1);
    }
    EXPECT_EQ(parsed, 4u);
    test::CommandOutput plain = test::RunCommand(test::CommandLine({TIDEWELL_CLI_PATH, "history"}));
    EXPECT_EQ(plain.code, 0);
    EXPECT_NE(plain.out.find("  backup  failed  " + server->user + "@"), std::string::npos) << plain.out;
    EXPECT_NE(plain.out.find("\n    在目标计算机上未找到指定的数据库!\n"), std::string::npos) << plain.out;
    EXPECT_NE(plain.out.find("schedule fail1"), std::string::npos) << plain.out;
}

TEST_F(CliTest, BacksUpWithTheDumpProgramsAskedForAndSaysWhenWithOne) {
    std::string password = temp / "password";
    // A value below the range, one that is no number and one above the range.
    for (std::string jobs : {"0", "x", "65"}) {
        CliResult bad = RunCli(Command("backup",
                                       {"--database", source, "--output", temp / "bad.mysql", "--jobs", jobs,
                                        "--password-file", password},
                                       server->user, server->port));
        EXPECT_EQ(bad.status, 2) << jobs;
    }
    CliResult one = RunCli(Command(
        "backup",
        {"--database", source, "--output", temp / "one.mysql", "--jobs", "1", "--password-file", password},
        server->user, server->port));
    ASSERT_EQ(one.status, 0) << one.errors;
    // A backup by one dump program is announced when the user asked for it. The run with four must
    // not say so.
    EXPECT_NE(one.errors.find("按设置由一个备份程序备份"), std::string::npos) << one.errors;
    CliResult four = RunCli(Command(
        "backup",
        {"--database", source, "--output", temp / "four.mysql", "--jobs", "4", "--password-file", password},
        server->user, server->port));
    ASSERT_EQ(four.status, 0) << four.errors;
    EXPECT_EQ(four.errors.find("一个备份程序"), std::string::npos) << four.errors;
    // Several dump programs write into one file, so the result is also checked as a whole backup.
    CliResult verify = RunCli({"verify", temp / "four.mysql"});
    EXPECT_EQ(verify.status, 0) << verify.output;
}

TEST_F(CliTest, CompressesVerifiesAndRestoresInParallel) {
    std::string password = temp / "password";
    CliResult backup = RunCli(Command(
        "backup",
        {"--database", source, "--output", temp / "v.mysql", "--compress", "--password-file", password},
        server->user, server->port));
    ASSERT_EQ(backup.status, 0) << backup.errors;
    // --compress appends .zst to the name given with --output, and the sidecar follows the longer
    // name.
    std::string file = temp / "v.mysql.zst";
    ASSERT_TRUE(std::filesystem::exists(file + ".info"));

    CliResult verify = RunCli({"verify", file});
    EXPECT_EQ(verify.status, 0) << verify.output << verify.errors;
    for (std::string_view line : {"Completion line: present", "table `t`: 2 rows", "Whole: yes", "zstd"})
        EXPECT_NE(verify.output.find(line), std::string::npos) << line << "\n" << verify.output;

    std::string whole = ReadFile(file);
    // Eight bytes are missing at the end. The sidecar is copied unchanged, so the cut data is the
    // one difference between a passing and a failing verify.
    WriteFile(temp / "cut.mysql.zst", whole.substr(0, whole.size() - 8));
    WriteFile(temp / "cut.mysql.zst.info", ReadFile(file + ".info"));
    CliResult cut = RunCli({"verify", temp / "cut.mysql.zst"});
    EXPECT_EQ(cut.status, 1) << cut.output;
    EXPECT_NE(cut.output.find("Whole: no"), std::string::npos) << cut.output;

    // Restored into a scratch database that is gone afterwards.
    std::vector<std::string> test{"verify", file, "--restore-test", "--password-file", password};
    for (const std::string& a : Login(server->user, server->port))
        test.push_back(a);
    CliResult restoreTest = RunCli(test);
    EXPECT_EQ(restoreTest.status, 0) << restoreTest.output << restoreTest.errors;
    // The program prints the checksum of the restored table. An absent checksum becomes -1, which
    // the report will not contain.
    std::string checksum = std::to_string(admin->Checksum(source, "t").value_or(-1));
    EXPECT_NE(restoreTest.output.find("table `t`: 2 rows, CHECKSUM TABLE " + checksum), std::string::npos)
        << restoreTest.output;
    // Its own scratch database, by the name it printed: other tests verify at the same time.
    std::string into = "Restore test into ";
    size_t named = restoreTest.output.find(into);
    ASSERT_NE(named, std::string::npos) << restoreTest.output;
    std::string scratch = restoreTest.output.substr(named + into.size());
    // The scratch name ends at the colon behind it in the report.
    scratch = scratch.substr(0, scratch.find(':'));
    EXPECT_TRUE(scratch.starts_with("tidewell_verify_")) << scratch;
    // The report has named the database and the run is over, so it must be gone from the server.
    EXPECT_EQ(admin->Number("SELECT COUNT(*) AS n FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = '" +
                                admin->Escape(scratch) + "'",
                            "n"),
              0);

    std::string target = UniqueName("tw_cli_jobs");
    databases.push_back(target);
    std::vector<std::string> restore{"--database", target, "--input", file, "--password-file", password};
    for (std::string jobs : {"0", "x", "65"}) {
        // A copy, so that a refused value does not stay in the words for the real restore.
        std::vector<std::string> bad = restore;
        bad.insert(bad.end(), {"--jobs", jobs});
        EXPECT_EQ(RunCli(Command("restore", bad, server->user, server->port)).status, 2) << jobs;
    }
    restore.insert(restore.end(), {"--jobs", "2"});
    CliResult parallel = RunCli(Command("restore", restore, server->user, server->port));
    ASSERT_EQ(parallel.status, 0) << parallel.errors;
    EXPECT_EQ(admin->Checksum(target, "t"), admin->Checksum(source, "t"));
}

// A file that names its own database, as a dump of chosen databases does: restored into the one given only
// with --yes, and restore-tested in a scratch database; the database it names is never written.
TEST_F(CliTest, AFileOfAnotherDatabaseNeedsYesAndTouchesOnlyTheTarget) {
    std::string password = temp / "password";
    std::string plain = temp / "plain.mysql";
    ASSERT_EQ(RunCli(Command("backup", {"--database", source, "--output", plain, "--password-file", password},
                             server->user, server->port))
                  .status,
              0);
    std::string dump = ReadFile(plain);
    std::string quoted = QuoteIdentifier(source);
    // The file's opening settings must remain in front, so the new lines go in directly before the
    // first table.
    size_t first = dump.find("--\n-- Table structure for table");
    ASSERT_NE(first, std::string::npos);
    std::string file = temp / "own.mysql";
    // Builds the CREATE DATABASE and USE lines that a dump of chosen databases has. The USE is the
    // dangerous one for the test's question: obeyed as it stands, it would send the tables into
    // the source database.
    WriteFile(file, dump.substr(0, first) + "--\n-- Current Database: " + quoted +
                        "\n--\n\nCREATE DATABASE /*!32312 IF NOT EXISTS*/ " + quoted +
                        " /*!40100 DEFAULT CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci */;\n\nUSE " +
                        quoted + ";\n\n" + dump.substr(first));
    WriteFile(file + ".info", ReadFile(plain + ".info"));
    // Taken before the row is added, so it describes what the file holds. The row then makes the
    // source differ from the file, and a restore that strayed into the source would lose it and
    // change the second checksum.
    std::optional<std::int64_t> expected = admin->Checksum(source, "t");
    admin->Exec("INSERT INTO " + quoted + ".t VALUES (3, 'later')");
    std::optional<std::int64_t> later = admin->Checksum(source, "t");

    std::string target = UniqueName("tw_cli_other");
    databases.push_back(target);
    std::vector<std::string> restore =
        Command("restore", {"--database", target, "--input", file, "--password-file", password}, server->user,
                server->port);
    CliResult asked = RunCli(restore);
    // Refused although the target does not exist: the question here is the other database named in
    // the file, not one that would be replaced.
    EXPECT_EQ(asked.status, 2) << asked.errors;
    EXPECT_NE(
        asked.errors.find("备份文件是数据库\"" + source + "\"的备份, 将恢复到数据库\"" + target + "\"中"),
        std::string::npos)
        << asked.errors;
    // The query gives no row when the database is absent, so there is no number. The refused run
    // must not have created the target.
    EXPECT_FALSE(admin->Number(
        "SELECT 1 AS n FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = '" + target + "'", "n"));
    restore.push_back("--yes");
    CliResult yes = RunCli(restore);
    EXPECT_EQ(yes.status, 0) << yes.errors;
    EXPECT_EQ(admin->Checksum(target, "t"), expected);

    std::vector<std::string> test{"verify", file, "--restore-test", "--password-file", password};
    for (const std::string& a : Login(server->user, server->port))
        test.push_back(a);
    CliResult restoreTest = RunCli(test);
    EXPECT_EQ(restoreTest.status, 0) << restoreTest.output << restoreTest.errors;
    EXPECT_NE(restoreTest.output.find("Restore test: passed"), std::string::npos) << restoreTest.output;
    // The backslashes make the underscores literal, since a bare one would match any character in
    // LIKE.
    EXPECT_EQ(admin->Number("SELECT COUNT(*) AS n FROM information_schema.SCHEMATA WHERE SCHEMA_NAME LIKE "
                            "'tidewell\\_verify\\_%'",
                            "n"),
              0);
    EXPECT_EQ(admin->Checksum(source, "t"), later) << "the database the file names is as it was";
}

// A compressed backup's progress counts the dump's text as the packer reads it, not the packed bytes: a dump
// program that writes 5 MB of one letter (a few hundred bytes packed) and then waits is seen at 4.8 MB.
TEST_F(CliTest, ACompressedBackupCountsTheTextThePackerHasRead) {
    std::string programs = temp / "pausing";
    ASSERT_TRUE(CreateFolderTree(programs));
    std::string go = temp / "go";
    // The script writes five million letters and a line end, then waits for the go file before it
    // ends the dump. The pause gives the test time to see a progress line: 5000000 divided by
    // 1048576 is 4.77, printed as 4.8 MB.
    WriteFile(programs + "/mysqldump", "#!/bin/sh\nhead -c 5000000 /dev/zero | tr '\\0' x\necho\n"
                                       "while [ ! -e '" +
                                           go +
                                           "' ]; do sleep 0.05; done\n"
                                           "echo '-- Dump completed on 2026-12-24 08:00:00'\n");
    // The client beside it does nothing and reports success.
    WriteFile(programs + "/mysql", "#!/bin/sh\nexit 0\n");
    ::chmod((programs + "/mysqldump").c_str(), 0700);
    ::chmod((programs + "/mysql").c_str(), 0700);
    std::string errors = temp / "stderr";
    pid_t cli = StartCli(Command("backup",
                                 {"--database", source, "--output", temp / "p.mysql", "--compress",
                                  "--progress", "--dump-program", programs + "/mysqldump"},
                                 server->user, server->port),
                         server->password, errors);
    // Without a started program the loop below would wait its whole time for nothing.
    ASSERT_GT(cli, 0);
    bool seen = false;
    // Polls the file that the running program writes to. The deadline bounds a failure and is not
    // part of what is measured.
    for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         !seen && std::chrono::steady_clock::now() < deadline;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        seen = ReadFile(errors).find("% 已写入 4.8 MB") != std::string::npos;
    }
    // Written whether the text was seen or not, because the dump program would otherwise wait on
    // and WaitForCli with it. The expectation on seen comes after this for the same reason.
    WriteFile(go, "");
    CliResult result = WaitForCli(cli, errors);
    EXPECT_TRUE(seen) << result.errors;
    ASSERT_EQ(result.status, 0) << result.errors;
    // The packed file stays under 10000 bytes, so a count of packed bytes could not have reached
    // 4.8 MB.
    EXPECT_LT(std::filesystem::file_size(temp / "p.mysql.zst"), 10000u) << "packed, the text is small";
    EXPECT_NE(result.errors.find("\r100% 已写入 4.8 MB"), std::string::npos) << result.errors;
}

// A backup stopped by a signal or by its time limit: the exit status says which, the earlier backup stays
// byte for byte, and nothing of the job is left, neither files nor processes.
TEST_F(CliTest, SignalsAndTimeLimitsCancelTheBackup) {
    std::string programs = temp / "spinning";
    ASSERT_TRUE(CreateFolderTree(programs));
    // A busy loop that neither writes nor reads, so it would not notice a closed pipe. It has to
    // be ended by a signal.
    WriteFile(programs + "/mysqldump", "#!/bin/sh\nwhile :; do :; done\n");
    WriteFile(programs + "/mysql", "#!/bin/sh\nexit 0\n");
    ::chmod((programs + "/mysqldump").c_str(), 0700);
    ::chmod((programs + "/mysql").c_str(), 0700);
    // The dump of an event whose body holds ';;' never ends with this dump program.
    std::string endless = UniqueName("tw_cli_event");
    admin->Exec("CREATE DATABASE " + QuoteIdentifier(endless));
    databases.push_back(endless);
    admin->Exec("CREATE EVENT " + QuoteIdentifier(endless) +
                ".e ON SCHEDULE EVERY 1 DAY DISABLE DO SELECT ';;'");

    // Says how a row's run is stopped: by one of two signals from the test or by the program's own
    // time limit.
    enum class Stop { Term, Int, Limit };
    struct Row {
        const char* name;
        Stop stop;
        std::string database;
        std::vector<std::string> extra;
        int status;
        const char* message;
    };
    // The signal rows exit with 128 plus the signal number, 15 for TERM and 2 for INT, which gives
    // 143 and 130. A time limit counts as a failure and gives 1. The signal rows need the lock to
    // hold the dump; the other two never end by themselves.
    std::vector<Row> rows{
        {"SIGTERM mid-dump", Stop::Term, source, {}, 143, "数据备份已取消!\n"},
        {"SIGINT mid-dump", Stop::Int, source, {}, 130, "数据备份已取消!\n"},
        {"time limit, a dump program that spins",
         Stop::Limit,
         source,
         {"--timeout", "1", "--dump-program", programs + "/mysqldump"},
         1,
         "tidewell-cli: timed out after 1 s\n数据备份已取消!\n"},
        {"time limit, an event holding ';;'",
         Stop::Limit,
         endless,
         {"--timeout", "2"},
         1,
         "tidewell-cli: timed out after 2 s\n数据备份已取消!\n"},
    };
    std::string file = temp / "cli.mysql";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Written anew for each row, so that damage in one row does not fail the next.
        WriteFile(file, "EARLIER");
        // The dump waits for this lock, so that the signal comes while it runs.
        DatabaseConnection locker(server->host, server->user, server->password, server->port);
        ASSERT_EQ(locker.SelectDatabase(source, "utf8"), kDatabaseSelected);
        // Connections that wait for a lock in this test's database.
        auto waiting = [&] {
            // Reads the server's process list and counts sessions in a waiting state. If the query
            // gives no number it counts as zero.
            return admin
                ->Number("SELECT COUNT(*) AS n FROM information_schema.PROCESSLIST WHERE DB = '" +
                             admin->Escape(source) + "' AND STATE LIKE 'Waiting%'",
                         "n")
                .value_or(0);
        };
        // Waits until somebody is waiting, or until nobody is, according to the argument. It
        // returns false after 60 seconds, and callers turn that into a failure of their own.
        auto waitFor = [&](bool anyWaiting) {
            bool met = false;
            for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                 !met && std::chrono::steady_clock::now() < deadline;) {
                met = (waiting() > 0) == anyWaiting;
                if (!met)
                    std::this_thread::sleep_for(std::chrono::milliseconds(25));
            }
            return met;
        };
        if (row.stop != Stop::Limit) {
            ASSERT_EQ(locker.Query("LOCK TABLES t WRITE"), kDbOk);
            // The server drops the previous row's stopped dump only when it notices the closed connection;
            // until then that one may wait for this row's lock and pass for this row's dump.
            ASSERT_TRUE(waitFor(false)) << "the previous dump's connection stayed";
        }
        std::vector<std::string> rest{"--database", row.database, "--output", file};
        rest.insert(rest.end(), row.extra.begin(), row.extra.end());
        std::string errors = temp / "stderr";
        auto started = std::chrono::steady_clock::now();
        pid_t cli = StartCli(Command("backup", rest, server->user, server->port), server->password, errors);
        ASSERT_GT(cli, 0);
        if (row.stop != Stop::Limit) {
            // A signal sent earlier could arrive before the dump runs and would test another path.
            // Once a session waits for the lock, the dump is under way.
            ASSERT_TRUE(waitFor(true)) << "the dump never waited for the lock";
            ::kill(cli, row.stop == Stop::Term ? SIGTERM : SIGINT);
        }
        CliResult result = WaitForCli(cli, errors);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        // Rows with a time limit took no lock, and the statement then has nothing to release.
        locker.Query("UNLOCK TABLES");
        EXPECT_EQ(result.status, row.status) << result.errors;
        // Compares the whole of standard error, so a cancelled run may say no more than this.
        EXPECT_EQ(result.errors, row.message);
        // Neither the held lock nor the spinning program ends by itself; the bound only keeps a hung cancel
        // from passing, and leaves a loaded machine all the time it needs.
        EXPECT_LT(seconds, 60.0) << "the cancel never ended the job";
        EXPECT_EQ(ReadFile(file), "EARLIER");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.Path()), {}), 4)
            << "password, spinning, cli.mysql, stderr: no temporaries";
        EXPECT_TRUE(NoWorkFolderLeft());
        // The job's processes are found by paths in their command lines: the isolated home for the
        // usual ones, the programs folder for the spinning script.
        EXPECT_EQ(test::ProcessesMentioning(test::IsolatedHome()), std::vector<std::string>{});
        EXPECT_EQ(test::ProcessesMentioning(programs), std::vector<std::string>{});
    }
}

// tidewell-cli killed outright mid-backup: its job goes with it (the earlier backup stays, no option file is
// left), and the next run clears the work folder that the killed one left.
TEST_F(CliTest, AKilledRunTakesItsJobAlongAndTheNextRunClearsUp) {
    std::string file = temp / "cli.mysql";
    WriteFile(file, "EARLIER");
    DatabaseConnection locker(server->host, server->user, server->password, server->port);
    ASSERT_EQ(locker.SelectDatabase(source, "utf8"), kDatabaseSelected);
    // The write lock holds the dump in its wait, so the kill below always finds a job that is
    // still running.
    ASSERT_EQ(locker.Query("LOCK TABLES t WRITE"), kDbOk);
    std::string errors = temp / "stderr";
    pid_t cli =
        StartCli(Command("backup", {"--database", source, "--output", file}, server->user, server->port),
                 server->password, errors);
    ASSERT_GT(cli, 0);
    // The dump program runs once a process names this test's database after the pipe of its option text.
    auto dumping = [&] {
        for (const std::string& process : test::ProcessesMentioning("--defaults-extra-file=/dev/fd/3"))
            if (process.find(" -- " + source) != std::string::npos)
                return true;
        return false;
    };
    for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         !dumping() && std::chrono::steady_clock::now() < deadline;)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    ASSERT_TRUE(dumping()) << "the dump never started";
    ::kill(cli, SIGKILL);
    // Reaps the killed program. Its status is of no interest, as a signal leaves it at -1.
    WaitForCli(cli, errors);
    // Left alone, the dump would wait for the lock held here as long as the lock stays, so an end before
    // a deadline far beyond any scheduling delay is the job going along with the program.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!test::ProcessesMentioning(test::IsolatedHome()).empty() &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(test::ProcessesMentioning(test::IsolatedHome()), std::vector<std::string>{});
    // Released after the processes have been checked, since the dump could otherwise have ended
    // simply because it got its lock.
    locker.Query("UNLOCK TABLES");
    EXPECT_EQ(ReadFile(file), "EARLIER");
    // The option text goes through a pipe, so not even a job that was killed may leave a .cnf
    // file.
    EXPECT_EQ(
        test::RunCommand("find " + test::CommandLine({test::IsolatedHome(), temp.Path()}) + " -name '*.cnf'")
            .out,
        "");
    // A killed program cannot tidy up after itself. This makes sure that there is something to
    // clear, or the check after the next run would prove nothing.
    EXPECT_FALSE(NoWorkFolderLeft()) << "the killed run's folder is what the next run clears";
    CliResult next = RunCli(Command("check", {}, server->user, server->port), server->password);
    EXPECT_EQ(next.status, 0) << next.errors;
    EXPECT_TRUE(NoWorkFolderLeft());
}

// Where XDG_RUNTIME_DIR is a folder that every user may write (cron, sudo, a shared /tmp), another user can
// plant a work folder there with a free lock, a state naming a file of ours and a link under an option
// file's name. A run neither works there nor clears what it finds there.
TEST_F(CliTest, AWorkFolderPlantedByAnotherUserIsNeverCleared) {
    // The other user has to reach the folder inside, which takes the execute right on this one.
    // Mode 0711 gives that without letting others list it.
    ASSERT_EQ(::chmod(temp.Path().c_str(), 0711), 0);
    std::string shared = temp / "shared";
    ASSERT_EQ(::mkdir(shared.c_str(), 01777), 0);
    // The mode given to mkdir is reduced by the umask, so it is set again. 01777 is the mode of
    // /tmp: anyone may create entries, and the sticky bit limits who may remove them.
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    std::string victim = temp / "victim";
    std::string linked = temp / "linked";
    WriteFile(victim, "ROOT'S FILE");
    WriteFile(linked, "LINKED FILE");
    std::string planted = shared + "/tidewell-cli.evil1";
    // The steps are chained with &&, so the result is true only if the whole trap was laid.
    // Otherwise the case would pass without having tested anything.
    ASSERT_TRUE(test::AsNobody([&] {
        std::string job = planted + "/job-evil";
        // Put together piece by piece because the text holds NUL bytes, at which a plain string
        // literal would end.
        std::string state = std::string("1") + '\0' + victim + '\0';
        return ::mkdir(planted.c_str(), 0700) == 0 && ::mkdir(job.c_str(), 0700) == 0 &&
               ::close(::open((planted + "/run.lock").c_str(), O_CREAT | O_WRONLY, 0600)) == 0 &&
               ::symlink(linked.c_str(), (job + "/Backup.cnf").c_str()) == 0 && [&] {
                   // The file is written by its exact size, NUL bytes included, and is closed
                   // before the result of the write is judged.
                   int fd = ::open((job + "/Job.state").c_str(), O_CREAT | O_WRONLY, 0600);
                   bool written = ::write(fd, state.data(), state.size()) == ssize_t(state.size());
                   return ::close(fd) == 0 && written;
               }();
    }));
    TempFolder output;
    // The folder is given to this one run through the changed environment. The test's own process
    // and later runs keep theirs.
    CliResult check = WaitForCli(StartCli(Command("check", {}, server->user, server->port), server->password,
                                          output / "stderr", "/dev/null", {"XDG_RUNTIME_DIR=" + shared}),
                                 output / "stderr");
    EXPECT_EQ(check.status, 0) << check.errors;
    EXPECT_EQ(ReadFile(victim), "ROOT'S FILE");
    EXPECT_EQ(ReadFile(linked), "LINKED FILE");
    // The planted file must still be there: the run has to leave the folder alone, not just spare
    // the files it points to.
    EXPECT_TRUE(PathExists(planted + "/job-evil/Job.state"));
    // The single entry is the planted folder, so the run put its own work folder somewhere else.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(shared), {}), 1) << "no folder of ours there";
}

// Runs started at the same moment, as schedules of the same minute are: none removes another's work folder.
TEST_F(CliTest, RunsStartedTogetherKeepTheirOwnWorkFolders) {
    // Twelve runs in each of fifteen rounds, 180 in all, because a collision between starting runs
    // depends on timing and one round could miss it.
    constexpr int kRuns = 12;
    for (int round = 0; round < 15; ++round) {
        SCOPED_TRACE(round);
        std::vector<pid_t> runs;
        // The whole group is started before the first is waited for. Files are numbered by run, so
        // that no two share an output or an error text.
        for (int i = 0; i < kRuns; ++i)
            runs.push_back(StartCli(Command("backup",
                                            {"--database", source, "--output",
                                             temp / ("r" + std::to_string(i) + ".mysql"), "--quiet"},
                                            server->user, server->port),
                                    server->password, temp / ("e" + std::to_string(i))));
        for (int i = 0; i < kRuns; ++i) {
            // Waiting in order is enough: a run that ends sooner keeps its status until it is
            // reaped.
            CliResult result = WaitForCli(runs[i], temp / ("e" + std::to_string(i)));
            EXPECT_EQ(result.status, 0) << result.errors;
        }
    }
    EXPECT_TRUE(NoWorkFolderLeft());
}

// The password travels to every MySQL program through a pipe: while a backup, a restore over a database
// (with its safety copy and its client), a restore test and a schedule's run go on, no file under the
// user's folders or the target's holds it or bears an option file's name; the schedule's stored password
// file stays its only copy.
TEST_F(CliTest, NoJobPutsThePasswordIntoAFile) {
    Schedule schedule = ScheduleOf("nocnf1", source, temp / "scheduled");
    std::filesystem::create_directories(schedule.folder);
    // The one file that may hold the password, as a schedule's stored copy. The watch below is
    // told to pass it by.
    std::string stored = temp / "password";
    std::string file = temp / "watched.mysql";
    std::string target = UniqueName("tw_cli_watched");
    databases.push_back(target);

    // Starts before the first job and covers the home, the target's folder and the state folder. A
    // file that exists for a moment only could not be found by looking afterwards.
    test::SecretWatch watch({test::IsolatedHome(), temp.Path(), state.Path()}, server->password, {stored});
    CliResult backup =
        RunCli(Command("backup", {"--database", source, "--output", file}, server->user, server->port),
               server->password);
    EXPECT_EQ(backup.status, 0) << backup.errors;
    // The first restore creates the target. The second replaces it and so also makes a safety
    // copy, which is a further job with the password.
    for (int twice = 0; twice < 2; ++twice) {
        CliResult restore = RunCli(
            Command("restore", {"--database", target, "--input", file, "--yes"}, server->user, server->port),
            server->password);
        EXPECT_EQ(restore.status, 0) << restore.errors;
    }
    CliResult verify =
        RunCli(Command("verify", {file, "--restore-test"}, server->user, server->port), server->password);
    EXPECT_EQ(verify.status, 0) << verify.errors;
    std::vector<std::string> command = ScheduleCommand(schedule, TIDEWELL_CLI_PATH, stored);
    CliResult scheduled = RunCli(std::vector<std::string>(command.begin() + 1, command.end()));
    EXPECT_EQ(scheduled.status, 0) << scheduled.errors;
    // Read before Stop and checked below: a watch that hardly looked would report nothing found
    // and mean nothing by it.
    int rounds = watch.Rounds();
    EXPECT_EQ(watch.Stop(), std::vector<std::string>{});
    EXPECT_GT(rounds, 20) << "the watch looked while the jobs ran";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(schedule.folder), {}), 2)
        << "backup, sidecar";
}

// Every process that descends from pid, stopped where it stands (so that none can act on another's end)
// and then killed: the whole job tree goes at once, as at a power loss.
void KillTreeAtOnce(pid_t pid) {
    // Starts with the program itself, which is stopped first: a stopped process can create no
    // further children.
    std::set<pid_t> tree{pid};
    ::kill(pid, SIGSTOP);
    // Repeats until a pass finds nobody new. A child born between the listing of /proc and the
    // stop of its parent is missed by one pass and found by the next.
    for (bool grew = true; grew;) {
        grew = false;
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
            std::string name = entry.path().filename().string();
            // Entries of /proc that are not plain numbers are no processes.
            if (name.find_first_not_of("0123456789") != std::string::npos)
                continue;
            std::string stat = ReadFile("/proc/" + name + "/stat");
            // The command name stands in parentheses and may hold spaces or parentheses of its
            // own, so the fields are counted from the last one. Behind it come the state and then
            // the parent's id.
            size_t close = stat.rfind(')');
            int parent = 0;
            // A process that ended since the listing gives no usable text and is skipped.
            if (close == std::string::npos || std::sscanf(stat.c_str() + close + 1, " %*c %d", &parent) != 1)
                continue;
            pid_t child = std::stoi(name);
            if (tree.contains(parent) && !tree.contains(child)) {
                ::kill(child, SIGSTOP);
                tree.insert(child);
                grew = true;
            }
        }
    }
    // Killed only now that the tree is complete and stopped, so no member sees another's end and
    // acts on it.
    for (pid_t member : tree)
        ::kill(member, SIGKILL);
    // A kill takes effect when the process next runs: until each member has exited (its descriptors, the run
    // folder's lock among them, closed), the next run may rightly take the folder for a live run's.
    auto exited = [](pid_t member) {
        // Counts as exited when there is no stat text, or when the state is Z or X. A zombie has
        // closed its descriptors already. The program itself stays a zombie until the caller reaps
        // it, so waiting for its entry to vanish would use up the whole limit.
        std::string stat = ReadFile("/proc/" + std::to_string(member) + "/stat");
        size_t close = stat.rfind(')');
        char state = 0;
        return close == std::string::npos || std::sscanf(stat.c_str() + close + 1, " %c", &state) != 1 ||
               state == 'Z' || state == 'X';
    };
    // At most 500 waits of 20 ms, ten seconds in all.
    for (int n = 0; n < 500 && !std::all_of(tree.begin(), tree.end(), exited); ++n)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// Backups and restores (with their safety copies) whose whole process tree is killed at a random moment:
// afterwards no file under the user's folders, the target's folder or the temporary folder holds the
// password, and the next run clears what is left.
TEST_F(CliTest, AJobTreeKilledAtAnyMomentLeavesThePasswordNowhere) {
    std::string file = temp / "killed.mysql";
    ASSERT_TRUE(BackUp(file));
    std::string target = UniqueName("tw_cli_killed");
    databases.push_back(target);
    // The target exists from the start, so the restores replace it and make safety copies.
    admin->Exec("CREATE DATABASE " + QuoteIdentifier(target));
    std::mt19937 random(std::random_device{}());
    // A delay between 0 and 600 ms before the kill, so that rounds may hit the start, the middle
    // or the end of a job.
    std::uniform_int_distribution<int> moment(0, 600);
    // Taken from the clock of file times, because it is compared with the times of files in /tmp
    // below.
    auto startedAt = std::filesystem::file_time_type::clock::now();
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        // Even rounds back up and odd rounds restore, six of each.
        bool backup = round % 2 == 0;
        std::vector<std::string> rest =
            backup ? std::vector<std::string>{"--database", source, "--output", temp / "killed-new.mysql"}
                   : std::vector<std::string>{"--database", target, "--input", file, "--yes"};
        pid_t cli = StartCli(Command(backup ? "backup" : "restore", rest, server->user, server->port),
                             server->password, temp / "stderr");
        ASSERT_GT(cli, 0);
        int wait = moment(random);
        // Puts the delay into the message of a failure, which is the one random value of the
        // round.
        SCOPED_TRACE(wait);
        std::this_thread::sleep_for(std::chrono::milliseconds(wait));
        KillTreeAtOnce(cli);
        // Reaps the program, whose tree is dead by now.
        WaitForCli(cli, temp / "stderr");
        std::vector<std::string> folders{test::IsolatedHome(), temp.Path(), state.Path()};
        std::error_code ignored;
        // Others use /tmp as well, so just regular files written since the test began are added to
        // the search.
        for (const auto& entry : std::filesystem::directory_iterator("/tmp", ignored))
            if (entry.is_regular_file(ignored) && entry.last_write_time(ignored) >= startedAt)
                folders.push_back(entry.path().string());
        // The password file of the fixture is the one allowed place.
        EXPECT_EQ(test::FilesHolding(folders, server->password, {temp / "password"}),
                  std::vector<std::string>{});
        CliResult next = RunCli(Command("check", {}, server->user, server->port), server->password);
        EXPECT_EQ(next.status, 0) << next.errors;
        // Checked in every round: the run just made must have cleared what the killed tree left.
        EXPECT_TRUE(NoWorkFolderLeft());
    }
}

// A client program that hangs when asked which sandbox option it knows: the job's time limit, and a TERM,
// end the run within seconds, and nothing of the hung client stays.
TEST_F(CliTest, AHungClientIsEndedByTheTimeLimitAndByTerm) {
    std::string file = temp / "hung.mysql";
    ASSERT_TRUE(BackUp(file));
    std::string programs = temp / "hung programs";
    std::filesystem::create_directories(programs);
    // Asks the shell where the real dump program is and links it into the test's folder. The run
    // then has a working dump program with a hanging client beside it.
    std::string dump = test::RunCommand("command -v mariadb-dump").out;
    // The command's output ends with a newline, which would otherwise become part of the link's
    // target.
    while (!dump.empty() && dump.back() == '\n')
        dump.pop_back();
    ASSERT_FALSE(dump.empty());
    std::filesystem::create_symlink(dump, programs + "/mariadb-dump");
    WriteFile(programs + "/mariadb", "#!/bin/sh\nsleep 300\n");
    ::chmod((programs + "/mariadb").c_str(), 0700);
    std::string target = UniqueName("tw_cli_hung");
    databases.push_back(target);
    // The first pass ends the run by its time limit, the second by a signal.
    for (bool term : {false, true}) {
        SCOPED_TRACE(term ? "TERM" : "--timeout 2");
        std::vector<std::string> rest{"--database", target,           "--input",
                                      file,         "--dump-program", programs + "/mariadb-dump"};
        // Without the option the signal is the one thing that can end the second pass early.
        if (!term)
            rest.insert(rest.end(), {"--timeout", "2"});
        auto started = std::chrono::steady_clock::now();
        pid_t cli =
            StartCli(Command("restore", rest, server->user, server->port), server->password, temp / "stderr");
        ASSERT_GT(cli, 0);
        // The path is searched for with a NUL behind it, as it stands at the end of an argument in
        // a process's command line. The plain text would also fit mariadb-dump, which starts with
        // the same letters.
        if (term) {
            // Once the client hangs (its own word, not the dump program's that the run names).
            for (auto deadline = started + std::chrono::seconds(30);
                 test::ProcessesMentioning(programs + "/mariadb" + '\0').empty() &&
                 std::chrono::steady_clock::now() < deadline;)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ::kill(cli, SIGTERM);
        }
        int status = 0;
        // Waits directly instead of through WaitForCli, because that turns an end by a signal into
        // -1 and this case needs to know the signal.
        ASSERT_EQ(::waitpid(cli, &status, 0), cli);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        // Well below the helper's own limit of 10 s, which alone would end it too.
        EXPECT_LT(seconds, 8.0);
        std::string errors = ReadFile(temp / "stderr");
        if (term) {
            // At this early point the program dies of the signal itself. During a running dump it
            // cancels the job and exits with 143 instead.
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status << errors;
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << errors;
            EXPECT_NE(errors.find("没有在规定的时间内结束"), std::string::npos) << errors;
        }
        EXPECT_EQ(test::ProcessesMentioning(programs), std::vector<std::string>{});
        // The hang comes before any change to the server, so the target must not have been
        // created.
        EXPECT_EQ(
            admin->Number("SELECT COUNT(*) AS n FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = '" +
                              target + "'",
                          "n"),
            0)
            << "nothing was done to the server";
    }
}

// A restore file that waits halfway, in DO GET_LOCK on a lock the test holds, for as long as the test wants.
std::string WaitingRestoreFile(const std::string& lock) {
    // The sum of n tells how far the restore got: 7 while it waits and 15 when it has ended. The
    // wait is limited to 60 seconds; DO ignores the result, so after that the restore would go on
    // without the lock. The completion line makes the file count as whole.
    return "CREATE TABLE t (n INT);\nINSERT INTO t VALUES (7);\nDO GET_LOCK('" + lock +
           "', 60);\nINSERT INTO t VALUES (8);\n-- Dump completed on 2026-01-01  0:00:00\n";
}

// The form with an error code makes a missing folder an empty list, which suits folders that the
// program creates when it first needs them.
std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Two restores of one database from two programs would undo each other, and a backup during a restore
// would read a half-filled database: the server's lock lets the first restore run and refuses the others
// at once, changing nothing, until it has ended.
TEST_F(CliTest, OneRestoreOfADatabaseAtATimeAndNoBackupWhileItRuns) {
    std::string lock = UniqueName("tw_cli_lock");
    std::string target = UniqueName("tw_cli_target");
    databases.push_back(target);
    std::string waiting = temp / "waiting.mysql";
    WriteFile(waiting, WaitingRestoreFile(lock));
    std::string other = temp / "other.mysql";
    WriteFile(other, "CREATE TABLE u (n INT);\n-- Dump completed on 2026-01-01  0:00:00\n");
    DatabaseConnection locker(server->host, server->user, server->password, server->port);
    ASSERT_EQ(locker.SelectDatabase("mysql", "utf8"), kDatabaseSelected);
    // Such a lock belongs to the session and holds for the whole server, so it lasts as long as
    // this connection does. The timeout of 0 makes the statement return at once, and the unique
    // name means that nobody else has it.
    ASSERT_EQ(locker.Query("DO GET_LOCK('" + lock + "', 0)"), kDbOk);

    std::string errors = temp / "first.err";
    // With one job the file's statements run in their order, so the first row is in and the second
    // is not while the restore waits.
    pid_t first = StartCli(Command("restore", {"--database", target, "--input", waiting, "--jobs", "1"},
                                   server->user, server->port),
                           server->password, errors);
    ASSERT_GT(first, 0);
    bool halfway = false;
    for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         !halfway && std::chrono::steady_clock::now() < deadline;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        // The server says when a client waits for the lock, which is the proof that the restore is
        // halfway.
        halfway = admin->ClientWaitingOn(lock).has_value();
    }
    ASSERT_TRUE(halfway) << "the first restore never reached its lock: " << ReadFile(errors);
    // The record exists while the restore runs and has to be gone after it has ended.
    EXPECT_EQ(FilesIn(state / "tidewell/running-restores").size(), 1u) << "the running restore's record";

    const std::string busy = "数据库\"" + target + "\"正在被另一个恢复任务使用, 请稍候再试!";
    // --yes is given because a missing confirmation would also exit with 2. The message on the
    // lock is then the reason for the refusal.
    CliResult second =
        RunCli(Command("restore", {"--database", target, "--input", other, "--yes", "--jobs", "1"},
                       server->user, server->port),
               server->password);
    EXPECT_EQ(second.status, 2);
    EXPECT_NE(second.errors.find(busy), std::string::npos) << second.errors;
    // The running restore has a record, just as a killed one would. The second program must tell
    // that its owner is alive.
    EXPECT_EQ(second.errors.find("interrupted"), std::string::npos)
        << "a restore that runs was taken for a killed one";
    std::string during = temp / "during.mysql";
    CliResult backup =
        RunCli(Command("backup", {"--database", target, "--output", during}, server->user, server->port),
               server->password);
    EXPECT_EQ(backup.status, 2);
    EXPECT_NE(backup.errors.find(busy), std::string::npos) << backup.errors;
    // The refused backup must not leave even an empty file.
    EXPECT_FALSE(std::filesystem::exists(during));
    CliResult elsewhere = RunCli(Command("backup", {"--database", source, "--output", temp / "source.mysql"},
                                         server->user, server->port),
                                 server->password);
    EXPECT_EQ(elsewhere.status, 0) << "another database is no business of the lock: " << elsewhere.errors;

    // Lets the first restore go on to its last row.
    ASSERT_EQ(locker.Query("DO RELEASE_LOCK('" + lock + "')"), kDbOk);
    CliResult firstResult = WaitForCli(first, errors);
    EXPECT_EQ(firstResult.status, 0) << firstResult.errors;
    // 7 and 8 make 15. The cast is there because SUM gives a decimal, and the helper reads a whole
    // number.
    EXPECT_EQ(admin->Number("SELECT CAST(SUM(n) AS SIGNED) AS n FROM " + QuoteIdentifier(target) + ".t", "n"),
              15)
        << "the first restore ran whole";
    // The refused restore would have created u, so its absence shows that it changed nothing.
    EXPECT_EQ(admin->Number("SELECT COUNT(*) AS n FROM information_schema.TABLES WHERE TABLE_SCHEMA = '" +
                                admin->Escape(target) + "' AND TABLE_NAME = 'u'",
                            "n"),
              0);
    EXPECT_EQ(FilesIn(state / "tidewell/running-restores"), std::vector<std::string>{});
    // The lock went with the job.
    CliResult after =
        RunCli(Command("restore", {"--database", target, "--input", other, "--yes", "--jobs", "1"},
                       server->user, server->port),
               server->password);
    EXPECT_EQ(after.status, 0) << after.errors;
}

// Restores of one database started at the same moment: exactly one takes the lock and runs, every other is
// refused, round after round.
TEST_F(CliTest, RestoresStartedTogetherLetExactlyOneRun) {
    constexpr int kRounds = 5;
    // Six starts in each of five rounds, with new names for lock and target, so that a round
    // depends on nothing from the one before.
    constexpr int kStarts = 6;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::string lock = UniqueName("tw_cli_lock");
        std::string target = UniqueName("tw_cli_together");
        databases.push_back(target);
        std::string waiting = temp / "waiting.mysql";
        WriteFile(waiting, WaitingRestoreFile(lock));
        DatabaseConnection locker(server->host, server->user, server->password, server->port);
        ASSERT_EQ(locker.SelectDatabase("mysql", "utf8"), kDatabaseSelected);
        ASSERT_EQ(locker.Query("DO GET_LOCK('" + lock + "', 0)"), kDbOk);
        // Each start has a runtime folder of its own: work folders of runs that start together in one folder
        // are another matter, with tests of their own.
        std::string runtime = std::getenv("XDG_RUNTIME_DIR");
        std::vector<pid_t> starts;
        for (int i = 0; i < kStarts; ++i) {
            // The name holds round and number, so no folder is used twice.
            std::string own = temp / ("runtime-" + std::to_string(round) + "-" + std::to_string(i));
            std::filesystem::create_directories(own);
            ::chmod(own.c_str(), 0700);
            ::setenv("XDG_RUNTIME_DIR", own.c_str(), 1);
            starts.push_back(StartCli(
                Command("restore", {"--database", target, "--input", waiting, "--yes", "--jobs", "1"},
                        server->user, server->port),
                server->password, temp / ("together-" + std::to_string(i))));
        }
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        // The winner waits at the test's lock for as long as the test holds it; the others end by themselves.
        int refused = 0;
        // The starts that have not ended yet. One should remain, the restore that took the lock.
        std::vector<pid_t> left = starts;
        for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
             left.size() > 1 && std::chrono::steady_clock::now() < deadline;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // WNOHANG makes waitpid return at once, with 0 for a program that still runs, which
            // then stays in the list. One that has ended is judged and removed, and is not asked
            // about again.
            std::erase_if(left, [&](pid_t pid) {
                int status = 0;
                if (::waitpid(pid, &status, WNOHANG) != pid)
                    return false;
                bool wasRefused = WIFEXITED(status) && WEXITSTATUS(status) == 2;
                refused += wasRefused;
                // The position among the starts leads to the error file of the run that ended
                // unexpectedly.
                size_t index = std::find(starts.begin(), starts.end(), pid) - starts.begin();
                EXPECT_TRUE(wasRefused)
                    << "status " << status << ": " << ReadFile(temp / ("together-" + std::to_string(index)));
                return true;
            });
        }
        EXPECT_EQ(refused, kStarts - 1);
        // Must hold before front() is used, which needs an element.
        ASSERT_EQ(left.size(), 1u) << "not exactly one restore ran";
        pid_t running = left.front();
        ASSERT_EQ(locker.Query("DO RELEASE_LOCK('" + lock + "')"), kDbOk);
        // The winner's messages are not looked at, so no file is named for them.
        CliResult winner = WaitForCli(running, "/dev/null");
        EXPECT_EQ(winner.status, 0);
        // One complete restore gives 15. A second one that slipped in would have changed the sum
        // or the winner's status.
        EXPECT_EQ(
            admin->Number("SELECT CAST(SUM(n) AS SIGNED) AS n FROM " + QuoteIdentifier(target) + ".t", "n"),
            15);
    }
}

// The CLI killed outright halfway through a restore that replaced a database: the next command, whatever it
// is, records it in the history as interrupted and prints the command that puts the database back from its
// safety copy, which does so.
TEST_F(CliTest, AKilledRestoreIsToldWithTheCommandThatPutsItBack) {
    // The space, the quotes and the dollar sign would change the printed command if the name were
    // not quoted for a shell.
    std::string database = UniqueName("tw cli 'killed' $x");
    databases.push_back(database);
    admin->Exec("CREATE DATABASE " + QuoteIdentifier(database));
    admin->Exec("CREATE TABLE " + QuoteIdentifier(database) + ".t (n INT)");
    // The sum before the restore is 3, which tells the old state from the 7 and the 15 of the
    // restore file.
    admin->Exec("INSERT INTO " + QuoteIdentifier(database) + ".t VALUES (1), (2)");
    std::string lock = UniqueName("tw_cli_lock");
    std::string waiting = temp / "waiting.mysql";
    WriteFile(waiting, WaitingRestoreFile(lock));
    DatabaseConnection locker(server->host, server->user, server->password, server->port);
    ASSERT_EQ(locker.SelectDatabase("mysql", "utf8"), kDatabaseSelected);
    ASSERT_EQ(locker.Query("DO GET_LOCK('" + lock + "', 0)"), kDbOk);

    std::string errors = temp / "killed.err";
    pid_t cli =
        StartCli(Command("restore", {"--database", database, "--input", waiting, "--yes", "--jobs", "1"},
                         server->user, server->port),
                 server->password, errors);
    ASSERT_GT(cli, 0);
    bool halfway = false;
    for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         !halfway && std::chrono::steady_clock::now() < deadline;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        halfway = admin->ClientWaitingOn(lock).has_value();
    }
    ASSERT_TRUE(halfway) << ReadFile(errors);
    ::kill(cli, SIGKILL);
    WaitForCli(cli, errors);
    // Waits for the job's processes to end before the lock is released. A client that was still
    // alive would take the lock, insert the 8 and spoil the half-restored state.
    for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         !test::ProcessesMentioning(test::IsolatedHome()).empty() &&
         std::chrono::steady_clock::now() < deadline;)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(locker.Query("DO RELEASE_LOCK('" + lock + "')"), kDbOk);
    EXPECT_EQ(
        admin->Number("SELECT CAST(SUM(n) AS SIGNED) AS n FROM " + QuoteIdentifier(database) + ".t", "n"), 7)
        << "half restored";
    std::vector<std::string> copies;
    // The folder holds the copy and its sidecar, and the suffix picks out the copy.
    for (const std::string& name : FilesIn(state / "tidewell/before-restore"))
        if (name.ends_with(".mysql"))
            copies.push_back(state / ("tidewell/before-restore/" + name));
    ASSERT_EQ(copies.size(), 1u);

    // A check has nothing to do with restores, which shows that any command reports the killed
    // one.
    CliResult next = RunCli(Command("check", {}, server->user, server->port), server->password);
    EXPECT_EQ(next.status, 0) << next.errors;
    // Ends with --dump-program because the path behind it depends on the machine. The search for
    // the ending starts from here, so the two belong to the same command.
    std::string opening = "\n  tidewell-cli restore --host " + server->host + " --port " +
                          std::to_string(server->port) + " --user " + server->user + " --dump-program ";
    std::string ending = " --database " + ShellQuote(database) + " --input " + copies[0] + "\n";
    size_t command = next.errors.find(opening);
    ASSERT_NE(command, std::string::npos) << next.errors;
    size_t end = next.errors.find(ending, command);
    ASSERT_NE(end, std::string::npos) << next.errors;
    EXPECT_NE(next.errors.find("tidewell-cli: the restore of database '" + database + "' started "),
              std::string::npos)
        << next.errors;
    std::vector<JobRecord> records = JobHistory(JobHistory::DefaultPath()).Read();
    ASSERT_FALSE(records.empty());
    // The history gains a record for a run that could not write one itself. Its error names the
    // safety copy.
    EXPECT_EQ(records.back().outcome, JobOutcome::Interrupted);
    EXPECT_EQ(records.back().database, database);
    EXPECT_EQ(records.back().origin, "cli");
    EXPECT_NE(records.back().error.find(copies[0]), std::string::npos) << records.back().error;
    // A second check must be silent about it, since the first has dealt with the record.
    CliResult again = RunCli(Command("check", {}, server->user, server->port), server->password);
    EXPECT_EQ(again.errors.find("interrupted"), std::string::npos) << "told once: " << again.errors;

    // The command as printed, run by a shell.
    std::string printed = next.errors.substr(command + 3, end + ending.size() - 1 - (command + 3));
    std::string folder = std::filesystem::path(TIDEWELL_CLI_PATH).parent_path().string();
    // The printed command names the program without a path, so its folder goes to the front of
    // PATH. The password is not part of the command and comes by the environment, and --yes is
    // added because the database exists.
    test::CommandOutput putBack = test::RunCommand(
        "PATH=" + ShellQuote(folder) + ":\"$PATH\" TIDEWELL_PASSWORD=" + ShellQuote(server->password) + " " +
        printed + " --yes 2>&1");
    EXPECT_EQ(putBack.code, 0) << printed << "\n" << putBack.out;
    // 1 and 2 again, the rows from before the killed restore.
    EXPECT_EQ(
        admin->Number("SELECT CAST(SUM(n) AS SIGNED) AS n FROM " + QuoteIdentifier(database) + ".t", "n"), 3)
        << "back as it was";
}

// A clock once set ahead left a backup named for next year, and a name only looks like a stamp: --keep
// counts neither, says so, and keeps the backup it has just written.
TEST_F(CliTest, KeepCountsNoStampThatIsNoRealTimeOrLiesAhead) {
    std::string folder = temp / "kept";
    std::filesystem::create_directories(folder);
    LocalTime now = LocalTimeOf(UnixSecondsNow());
    // Has the shape of a stamp, eight digits and six, but no such date exists.
    std::string noDate = source + "-99999999-999999.mysql";
    // A valid stamp ahead of the clock. If it counted as the newest, --keep 1 would remove the
    // backup just written.
    std::string nextYear = ScheduledBackupName(source, LocalTime{now.year + 1, 1, 2, 3, 4, 5, 0});
    std::string older = ScheduledBackupName(source, LocalTime{2020, 1, 2, 3, 4, 5, 0});
    for (const std::string& name : {noDate, nextYear, older})
        WriteFile(folder + "/" + name, "old");
    CliResult result =
        RunCli(Command("backup", {"--database", source, "--output-folder", folder, "--keep", "1"},
                       server->user, server->port),
               server->password);
    ASSERT_EQ(result.status, 0) << result.errors;
    // The stamps sort as the names do: this year's new backup comes first.
    std::vector<std::string> files = FilesIn(folder);
    // Of the three old files the one from 2020 is gone. The new backup, its sidecar, next year's
    // file and the one without a date remain, in this order, as 99999999 sorts last.
    ASSERT_EQ(files.size(), 4u) << testing::PrintToString(files);
    std::string written = files[0];
    EXPECT_EQ(files, (std::vector<std::string>{written, written + ".info", nextYear, noDate}));
    // The new name depends on the clock, so its form is checked and not its text.
    EXPECT_TRUE(IsScheduledBackupName(written, source)) << written;
    EXPECT_NE(ReadFile(folder + "/" + written).find("CREATE TABLE `t`"), std::string::npos) << written;
    EXPECT_NE(result.errors.find("tidewell-cli: --keep ignored " + noDate +
                                 ": its name holds no real date and time\n"),
              std::string::npos)
        << result.errors;
    EXPECT_NE(
        result.errors.find("tidewell-cli: --keep ignored " + nextYear + ": its date lies in the future\n"),
        std::string::npos)
        << result.errors;
    EXPECT_NE(result.errors.find("tidewell-cli: removed the old backup " + older + "\n"), std::string::npos);
}

// A hostile database name or server message must not reach the administrator's terminal raw.
TEST(Cli, HistoryShowsControlCharactersAsEscapes) {
    TempFolder temp;
    JobRecord record;
    record.start = "2026-12-24T08:20:53+01:00";
    record.kind = "restore";
    record.origin = "cli";
    record.server = "db:3306";
    record.user = "root";
    // Holds an escape sequence that clears a terminal and a carriage return that would let the
    // rest overwrite the line.
    record.database = "shop\x1b[2J\rforged line";
    record.file = "/b/shop.mysql";
    // The length is given because the text holds a NUL: 6 letters, the NUL, 6 letters, the escape,
    // 8 characters and the bell make 23.
    record.error = std::string("Access\0denied\x1b]0;owned\x07", 23);
    ASSERT_TRUE(JobHistory(temp / "history").Append(record));
    for (bool json : {false, true}) {
        std::vector<std::string> words{TIDEWELL_CLI_PATH, "history", "--history", temp / "history"};
        if (json)
            words.emplace_back("--json");
        test::CommandOutput shown = test::RunCommand(test::CommandLine(words));
        EXPECT_EQ(shown.code, 0);
        // The cast matters where char is signed: the bytes of non-ASCII text would be negative and
        // count as control characters. A newline is allowed, since it separates the lines of the
        // output.
        for (char c : shown.out)
            EXPECT_FALSE((static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == 0x7f)
                << (json ? "json" : "text") << ": raw byte " << int(c) << " in " << shown.out;
        if (!json) {
            EXPECT_NE(shown.out.find("  shop\\x1b[2J\\x0dforged line  /b/shop.mysql"), std::string::npos)
                << shown.out;
            EXPECT_NE(shown.out.find("\n    Access\\x00denied\\x1b]0;owned\\x07\n"), std::string::npos)
                << shown.out;
        } else {
            EXPECT_NE(shown.out.find(R"("database":"shop\u001b[2J\rforged line")"), std::string::npos)
                << shown.out;
            ASSERT_TRUE(shown.out.starts_with("[\n") && shown.out.ends_with("\n]\n")) << shown.out;
            // Two characters off the front and three off the end leave the one record, which must
            // equal the original with its NUL byte.
            EXPECT_EQ(ParseHistoryLine(shown.out.substr(2, shown.out.size() - 5)), record);
        }
    }
}

} // namespace
} // namespace tidewell

namespace tidewell {
namespace {

// Credentials kept in an option file, as cron users keep them: the file's [client] and [mysqldump] groups
// give the login, the password reaches the programs through their pipe (the programs never see the file
// named by --defaults-file), and no file of ours ever holds it.
TEST_F(CliTest, TakesTheLoginFromAnOptionFileAndKeepsItsPasswordOutOfFiles) {
    std::string options = temp / "backup.cnf";
    // The included file gives the right port in the group of the dump program, so the wrong port
    // of [client] must be overridden by it.
    WriteFile(temp / "port.cnf", "[mysqldump]\nport = " + std::to_string(server->port) + "\n");
    // Several rules meet here: port 1 in [client] must not win, both kinds of quotes come off, the
    // comment behind the password is no part of it, the include is followed, and the user in
    // [mysql] is not taken.
    WriteFile(options, "[client]\nport=1\nuser = '" + server->user + "'\npassword = \"" + server->password +
                           "\"  # kept here for cron\nhost=" + server->host + "\n!include " +
                           temp / "port.cnf" + "\n[mysql]\nuser=nobody-at-all\n");
    std::string file = temp / "from-options.mysql";
    std::string target = UniqueName("tw_cli_options");
    databases.push_back(target);
    // The files that are meant to hold the login are exempt. Any other file with the password
    // counts as a find.
    test::SecretWatch watch({test::IsolatedHome(), temp.Path(), state.Path()}, server->password,
                            {options, temp / "port.cnf", temp / "password"});
    // Neither the environment nor the arguments carry a password or a host, so the option file has
    // to supply the login.
    CliResult backup =
        RunCli({"backup", "--defaults-file", options, "--database", source, "--output", file, "--quiet"});
    EXPECT_EQ(backup.status, 0) << backup.errors;
    CliResult restore =
        RunCli({"restore", "--defaults-file", options, "--database", target, "--input", file});
    EXPECT_EQ(restore.status, 0) << restore.errors;
    EXPECT_EQ(watch.Stop(), std::vector<std::string>{});
    EXPECT_EQ(admin->Checksum(target, "t"), admin->Checksum(source, "t"));

    // ~/.my.cnf when no file is named; the command line and TIDEWELL_PASSWORD come over it.
    WriteFile(test::IsolatedHome() + "/.my.cnf", ReadFile(options));
    // No option names a server, so success means that the file in the home folder was read.
    EXPECT_EQ(RunCli({"check", "--quiet"}).status, 0);
    // The file holds the right password. The failure shows that the one in the environment took
    // its place.
    CliResult wrongPassword = RunCli({"check", "--quiet"}, "not-the-password");
    EXPECT_EQ(wrongPassword.status, 1) << wrongPassword.errors;
    // Port 1 now comes from the command line and wins over the file's working one.
    CliResult otherPort = RunCli({"check", "--quiet", "--port", "1"});
    EXPECT_EQ(otherPort.status, 1) << otherPort.errors;
    // Removed because later cases share this home and would take their login from it.
    std::filesystem::remove(test::IsolatedHome() + "/.my.cnf");

    // A file that is missing or that the programs would refuse is refused before anything runs.
    WriteFile(temp / "broken.cnf", "user=root\n[client]\n");
    // Status 2 in both rows: the option file is refused before a connection is tried. The second
    // file has a setting in front of its first group.
    for (const auto& [named, message] : {std::pair{temp / "none.cnf", "cannot read the option file"},
                                         std::pair{temp / "broken.cnf", "an option before any group"}}) {
        CliResult refused = RunCli({"check", "--defaults-file", named});
        EXPECT_EQ(refused.status, 2) << named;
        EXPECT_NE(refused.errors.find(message), std::string::npos) << refused.errors;
    }
}

// A saved connection carries its TLS settings to every program of the job: against the server that takes only
// TLS sessions, an account that must show a client certificate backs up through the saved connection alone.
TEST(CliSavedConnection, CarriesItsTlsSettingsToTheJob) {
    const char* port = std::getenv("TIDEWELL_TEST_TLS_PORT");
    const char* certs = std::getenv("TIDEWELL_TEST_TLS_CERTS");
    const char* socket = std::getenv("TIDEWELL_TEST_TLS_SOCKET");
    const char* password = std::getenv("TIDEWELL_TEST_DB_PASSWORD");
    // The case needs all four values, and it is skipped when one of them is missing.
    if (!port || !certs || !socket || !password)
        GTEST_SKIP() << "no TLS test server: TIDEWELL_TEST_TLS_PORT is not set";
    std::string database = UniqueName("tw_saved_tls");
    // Works as root through the socket with the command-line client, because the TLS port demands
    // a TLS session. --no-defaults keeps option files of the machine out of it. The exit code is
    // what the caller compares.
    auto rootSql = [&](const std::string& sql) {
        return test::RunCommand("mariadb --no-defaults -N -B -uroot --socket=" + test::CommandLine({socket}) +
                                " -e " + test::CommandLine({sql}) + " 2>&1")
            .code;
    };
    ASSERT_EQ(rootSql("CREATE DATABASE `" + database + "`; CREATE TABLE `" + database +
                      "`.t (id INT PRIMARY KEY) ENGINE=InnoDB; INSERT INTO `" + database + "`.t VALUES (1)"),
              0);
    SavedConnection tls;
    tls.name = "tls";
    tls.host = "127.0.0.1";
    tls.port = port;
    tls.user = "tw_x509";
    // The file names are the authority's certificate, the client's certificate and the client's
    // key.
    tls.remote.tls = {TlsMode::VerifyCa, std::string(certs) + "/ca.pem", std::string(certs) + "/client.pem",
                      std::string(certs) + "/client-key.pem"};
    // The same host, port and account without the TLS settings, so the certificate is the one
    // difference between the two runs below.
    SavedConnection withoutCertificate = tls;
    withoutCertificate.name = "plain";
    withoutCertificate.remote = {};
    SavedConnections saved;
    saved.Put(tls);
    saved.Put(withoutCertificate);
    // Saved where the program itself looks, since the runs are given no more than a connection's
    // name.
    ASSERT_TRUE(saved.Save(SavedConnections::DefaultPath()));

    TempFolder temp;
    CliResult backup = RunCli(
        {"backup", "--connection", "tls", "--database", database, "--output", temp / "tls.mysql", "--quiet"},
        password);
    EXPECT_EQ(backup.status, 0) << backup.errors;
    EXPECT_NE(ReadFile(temp / "tls.mysql").find("-- Dump completed"), std::string::npos);
    // This run must fail, or the backup above would not show that the certificate was used.
    CliResult refused = RunCli({"check", "--connection", "plain", "--quiet"}, password);
    EXPECT_EQ(refused.status, 1) << "the account needs the saved certificate: " << refused.errors;
    // There is no fixture here to drop the database.
    rootSql("DROP DATABASE IF EXISTS `" + database + "`");
}

// A connection saved by the window: its settings, the options beside it over them, its password from the
// Secret Service when it was remembered there.
TEST_F(CliTest, RunsOnASavedConnectionWithItsRememberedPassword) {
    test::PrivateKeyring keyring; // made the bus of this process and so of the program's
    ASSERT_TRUE(keyring.Running());
    SavedConnections saved;
    // Port 1 makes this connection fail although its host and user are right, and its name tests
    // spaces and non-ASCII text on the command line.
    SavedConnection wrongPort;
    wrongPort.name = "测试 服务器";
    wrongPort.host = server->host;
    wrongPort.port = "1";
    wrongPort.user = server->user;
    saved.Put(wrongPort);
    // A copy with the working port and the flag that its password is remembered.
    SavedConnection right = wrongPort;
    right.name = "right";
    right.port = std::to_string(server->port);
    right.rememberPassword = true;
    saved.Put(right);
    ASSERT_TRUE(saved.Save(SavedConnections::DefaultPath()));
    // The password is filed under name, host, port and user together, so these have to be the
    // values of the saved connection.
    ASSERT_TRUE(SecretStore::Store({right.name, right.host, right.port, right.user}, server->password));

    std::string file = temp / "saved.mysql";
    // No password is given in any other way, so the run succeeds through the stored one.
    CliResult backup = RunCli({"backup", "--connection", "right", "--database", source, "--output", file});
    EXPECT_EQ(backup.status, 0) << backup.errors;
    // The password is right here, and the failure comes from the saved port. The next run gives
    // --port beside the same connection and succeeds, which shows that an option wins over the
    // saved value.
    CliResult unreachable = RunCli({"check", "--connection", "测试 服务器"}, server->password);
    EXPECT_EQ(unreachable.status, 1) << unreachable.errors;
    CliResult overridden = RunCli(
        {"check", "--connection", "测试 服务器", "--port", std::to_string(server->port)}, server->password);
    EXPECT_EQ(overridden.status, 0) << overridden.errors;
    // A name that was not saved is refused with 2, like any wrong argument.
    CliResult unknown = RunCli({"check", "--connection", "nothing"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.errors.find("no saved connection named 'nothing'"), std::string::npos)
        << unknown.errors;
}

} // namespace
} // namespace tidewell

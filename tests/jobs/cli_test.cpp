#include "cron_line.h"
#include "job_history.h"
#include "schedule.h"
#include "test_db.h"
#include "test_support.h"
#include "user_folders.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace tidewell {
namespace {

using test::AdminSql;
using test::ReadFile;
using test::TempFolder;
using test::TestServer;
using test::UniqueName;
using test::WriteFile;

struct CliResult {
    int status = -1;
    std::string errors;
};

// Runs tidewell-cli with standard input from /dev/null; password is its TIDEWELL_PASSWORD when given.
CliResult RunCli(const std::vector<std::string>& arguments, const std::optional<std::string>& password = {}) {
    TempFolder output;
    std::string program = TIDEWELL_CLI_PATH;
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> args;
    for (std::string& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e)
        if (!std::string_view(*e).starts_with("TIDEWELL_PASSWORD="))
            environment.emplace_back(*e);
    if (password)
        environment.push_back("TIDEWELL_PASSWORD=" + *password);
    std::vector<char*> env;
    for (std::string& e : environment)
        env.push_back(e.data());
    env.push_back(nullptr);

    std::string errors = output / "stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    CliResult result;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, args.data(), env.data()) == 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    result.errors = ReadFile(errors);
    return result;
}

// The CLI's private work folders live in the runtime folder; none may stay behind.
bool NoWorkFolderLeft() {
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
    std::regex named(R"((?:^  tidewell-cli (\w+))|(--[a-z][a-z-]*))", std::regex::multiline);
    for (auto m = std::sregex_iterator(help.out.begin(), help.out.end(), named); m != std::sregex_iterator();
         ++m)
        words.insert((*m)[1].matched ? "tidewell-cli " + (*m)[1].str() : (*m)[2].str());
    EXPECT_GT(words.size(), 15u) << help.out;
    for (const std::string& word : words) {
        bool found = word.starts_with("--") ? std::regex_search(page, std::regex(word + "(?![a-z-])"))
                                            : page.find(word) != std::string::npos;
        EXPECT_TRUE(found) << word;
    }
}

TEST(Cli, BadArgumentsAndRefusedInputExitWithTwo) {
    TempFolder temp;
    struct Row {
        std::vector<std::string> arguments;
        std::string message;
    };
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
    };
    for (const Row& row : rows) {
        CliResult result = RunCli(row.arguments);
        EXPECT_EQ(result.status, 2) << testing::PrintToString(row.arguments);
        EXPECT_NE(result.errors.find(row.message), std::string::npos) << result.errors;
    }
    CliResult help = RunCli({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(NoWorkFolderLeft());
}

class CliTest : public testing::Test {
protected:
    void SetUp() override {
        server = TestServer::FromEnvironment();
        TIDEWELL_REQUIRE_SERVER(server);
        admin.emplace(*server);
        source = UniqueName("tw_cli");
        admin->Exec("CREATE DATABASE " + QuoteIdentifier(source));
        admin->Exec("CREATE TABLE " + QuoteIdentifier(source) + ".t (n INT, s VARCHAR(20))");
        admin->Exec("INSERT INTO " + QuoteIdentifier(source) + ".t VALUES (1, '备份'), (2, 'x')");
        databases.push_back(source);
        WriteFile(temp / "password", server->password + "\n");
        // The cases may share one process and so one history.
        std::filesystem::remove(JobHistory::DefaultPath());
    }
    void TearDown() override {
        if (!admin)
            return;
        for (const std::string& name : databases)
            admin->Exec("DROP DATABASE IF EXISTS " + QuoteIdentifier(name));
        EXPECT_TRUE(NoWorkFolderLeft());
    }
    std::vector<std::string> Login(const std::string& user, int port) {
        return {"--host", server->host, "--port", std::to_string(port), "--user", user};
    }
    std::vector<std::string> Command(std::string command, std::vector<std::string> rest,
                                     const std::string& user, int port) {
        std::vector<std::string> arguments{std::move(command)};
        for (const std::string& a : Login(user, port))
            arguments.push_back(a);
        arguments.insert(arguments.end(), rest.begin(), rest.end());
        return arguments;
    }

    std::optional<TestServer> server;
    std::optional<AdminSql> admin;
    TempFolder temp;
    std::string source;
    std::vector<std::string> databases;
};

TEST_F(CliTest, BacksUpAndRestores) {
    std::string file = temp / "cli.mysql";
    CliResult check = RunCli(Command("check", {}, server->user, server->port), server->password);
    EXPECT_EQ(check.status, 0) << check.errors;
    CliResult backup = RunCli(
        Command("backup", {"--database", source, "--output", file, "--password-file", temp / "password"},
                server->user, server->port));
    ASSERT_EQ(backup.status, 0) << backup.errors;
    EXPECT_EQ(backup.errors, "数据备份已经完成!\n");
    EXPECT_TRUE(ReadFile(file + ".info").starts_with("Charset=utf8mb4\r\nCollation="));

    std::string target = UniqueName("tw_cli_target");
    databases.push_back(target);
    std::vector<std::string> restore =
        Command("restore", {"--database", target, "--input", file}, server->user, server->port);
    CliResult first = RunCli(restore, server->password);
    ASSERT_EQ(first.status, 0) << first.errors;
    EXPECT_EQ(first.errors, "数据恢复已经完成!\n");
    EXPECT_EQ(admin->Checksum(target, "t"), admin->Checksum(source, "t"));

    // Not a terminal: an existing database is refused without --yes.
    CliResult again = RunCli(restore, server->password);
    EXPECT_EQ(again.status, 2);
    EXPECT_NE(again.errors.find("已经存在"), std::string::npos) << again.errors;
    restore.push_back("--yes");
    CliResult yes = RunCli(restore, server->password);
    EXPECT_EQ(yes.status, 0) << yes.errors;
}

TEST_F(CliTest, FailuresExitWithOneAndKeepTheEarlierBackup) {
    std::string file = temp / "cli.mysql";
    WriteFile(file, "EARLIER");
    std::vector<std::string> backup{"--database", source, "--output", file};

    CliResult wrongPassword = RunCli(Command("backup", backup, server->user, server->port), "wrong");
    EXPECT_EQ(wrongPassword.status, 1);
    EXPECT_EQ(wrongPassword.errors, "无法与MySQL数据库建立连接, 请检查连接参数!\n");

    // A port where no server listens: take one the system hands out, then let it go.
    int gone = 0;
    {
        TempFolder t;
        std::string probe = "python3 -c 'import socket; s=socket.socket(); s.bind((\"127.0.0.1\", 0)); "
                            "print(s.getsockname()[1])' > " +
                            (t / "port");
        ASSERT_EQ(std::system(probe.c_str()), 0);
        gone = std::stoi(ReadFile(t / "port"));
    }
    CliResult away = RunCli(Command("backup", backup, server->user, gone), server->password);
    EXPECT_EQ(away.status, 1);
    EXPECT_NE(away.errors.find("无法与MySQL数据库建立连接"), std::string::npos) << away.errors;

    // The dump itself fails: this account may read but not lock the tables.
    std::string reader = UniqueName("tw_cli_reader");
    std::string account = "'" + reader + "'@'" + server->host + "'";
    admin->Exec("CREATE USER " + account + " IDENTIFIED BY 'r'");
    admin->Exec("GRANT SELECT ON " + QuoteIdentifier(source) + ".* TO " + account);
    CliResult refused = RunCli(Command("backup", backup, reader, server->port), "r");
    admin->Exec("DROP USER " + account);
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.errors.starts_with("数据备份失败!\n")) << refused.errors;
    EXPECT_NE(refused.errors.find("LOCK TABLES"), std::string::npos) << refused.errors;

    EXPECT_EQ(ReadFile(file), "EARLIER");
    EXPECT_FALSE(std::filesystem::exists(file + ".info"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.Path()), {}), 2)
        << "password, cli.mysql";
}

// Returns once the clock has passed into the next second, so that two timed backup names differ.
void NextSecond() {
    std::int64_t now = UnixSecondsNow();
    while (UnixSecondsNow() == now)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

std::vector<std::string> SortedFiles(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A schedule's own command, run as the service runs it (the words as they are) and as cron runs its line
// (through /bin/sh), against the test server.
TEST_F(CliTest, ScheduledRunsNameTheirBackupsAndKeepOnlyTheNewest) {
    std::string database = UniqueName("tw cli 'q' \"备份\"");
    admin->Exec("CREATE DATABASE " + QuoteIdentifier(database));
    admin->Exec("CREATE TABLE " + QuoteIdentifier(database) + ".t (n INT)");
    databases.push_back(database);
    std::string folder = temp / "back ups/备份 'x' %d";
    std::filesystem::create_directories(folder);
    std::string older = ScheduledBackupName(database, LocalTime{2020, 1, 2, 3, 4, 5, 0});
    std::vector<std::string> untouched{"notes.txt", "manual.mysql",
                                       ScheduledBackupName(source, LocalTime{2020, 1, 1, 0, 0, 0, 0}),
                                       older + ".part-Ab12Cd"};
    for (const std::string& name : untouched)
        WriteFile(folder + "/" + name, "keep me");
    WriteFile(folder + "/" + older, "old");
    WriteFile(folder + "/" + older + ".info", "Charset=utf8\r\nCollation=utf8_bin");

    Schedule schedule;
    schedule.id = "clirun1";
    schedule.host = server->host;
    schedule.port = server->port;
    schedule.user = server->user;
    schedule.database = database;
    schedule.folder = folder;
    schedule.keep = 2;
    ASSERT_EQ(ScheduleError(schedule), std::nullopt);
    std::vector<std::string> command = ScheduleCommand(schedule, TIDEWELL_CLI_PATH, temp / "password");
    std::string cronLine = CrontabLine(schedule, command);

    std::vector<std::string> made;
    for (int run = 0; run < 4; ++run) {
        NextSecond();
        std::string before = ScheduledBackupName(database, LocalTimeOf(UnixSecondsNow()));
        if (run % 2 == 0) {
            CliResult result = RunCli(std::vector<std::string>(command.begin() + 1, command.end()));
            ASSERT_EQ(result.status, 0) << result.errors;
            EXPECT_EQ(result.errors, "") << "a scheduled run that succeeded says nothing";
        } else {
            test::CommandOutput result = test::RunCommand(test::CronShellCommand(cronLine) + " 2>/dev/null");
            ASSERT_EQ(result.code, 0) << cronLine;
        }
        made.push_back(before);
    }
    std::vector<std::string> expected = untouched;
    for (const std::string& name : {made[2], made[3]}) {
        expected.push_back(name);
        expected.push_back(name + ".info");
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(SortedFiles(folder), expected) << "made " << testing::PrintToString(made);
    EXPECT_EQ(ReadFile(folder + "/notes.txt"), "keep me");
    EXPECT_NE(ReadFile(folder + "/" + made[3]).find("CREATE TABLE `t`"), std::string::npos);

    std::vector<JobRecord> records = JobHistory(JobHistory::DefaultPath()).Read();
    ASSERT_EQ(records.size(), 4u);
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].origin, "schedule");
        EXPECT_EQ(records[i].schedule, "clirun1");
        EXPECT_EQ(records[i].kind, "backup");
        EXPECT_EQ(records[i].database, database);
        EXPECT_EQ(records[i].file, folder + "/" + made[i]);
        EXPECT_EQ(records[i].outcome, JobOutcome::Completed);
        EXPECT_EQ(records[i].server, server->host + ":" + std::to_string(server->port));
        EXPECT_GT(records[i].size, 0);
    }
    EXPECT_EQ(records[3].size, static_cast<std::int64_t>(std::filesystem::file_size(folder + "/" + made[3])));
}

TEST_F(CliTest, HistoryKeepsFailuresAndJobsThatEndTogether) {
    // A run that failed removes no older copy, whatever --keep says.
    std::vector<std::string> older{ScheduledBackupName(source, LocalTime{2020, 1, 1, 0, 0, 0, 0}),
                                   ScheduledBackupName(source, LocalTime{2020, 1, 2, 0, 0, 0, 0})};
    for (const std::string& name : older)
        WriteFile(temp / name, "old");
    CliResult wrong = RunCli(
        Command("backup",
                {"--database", source, "--output-folder", temp.Path(), "--keep", "1", "--schedule", "fail1"},
                server->user, server->port),
        "wrong-secret-1");
    EXPECT_EQ(wrong.status, 1);
    EXPECT_EQ(wrong.errors, "无法与MySQL数据库建立连接, 请检查连接参数!\n")
        << "a scheduled run's failure is told";
    for (const std::string& name : older)
        EXPECT_TRUE(std::filesystem::exists(temp / name)) << name;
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
    std::thread other([&] { b = RunCli(second, server->password); });
    a = RunCli(first, server->password);
    other.join();
    EXPECT_EQ(a.status, 0) << a.errors;
    EXPECT_EQ(b.status, 0) << b.errors;

    std::string history = JobHistory::DefaultPath();
    std::vector<JobRecord> records = JobHistory(history).Read();
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].outcome, JobOutcome::Failed);
    EXPECT_EQ(records[0].origin, "schedule");
    EXPECT_EQ(records[0].schedule, "fail1");
    EXPECT_EQ(records[0].error, "无法与MySQL数据库建立连接, 请检查连接参数!");
    EXPECT_EQ(records[0].size, -1);
    EXPECT_EQ(records[1].outcome, JobOutcome::Failed);
    EXPECT_EQ(records[1].origin, "cli");
    EXPECT_EQ(records[1].database, missing);
    EXPECT_EQ(records[1].error, "在目标计算机上未找到指定的数据库!");
    std::vector<std::string> together{records[2].file, records[3].file};
    std::sort(together.begin(), together.end());
    EXPECT_EQ(together, (std::vector<std::string>{temp / "one.mysql", temp / "two.mysql"}));
    EXPECT_EQ(records[2].outcome, JobOutcome::Completed);
    EXPECT_EQ(records[3].outcome, JobOutcome::Completed);
    std::string text = ReadFile(history);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);
    EXPECT_EQ(text.find("wrong-secret-1"), std::string::npos);
    EXPECT_EQ(text.find(server->password), std::string::npos);

    // What the history command prints of it.
    test::CommandOutput json = test::RunCommand(test::CommandLine({TIDEWELL_CLI_PATH, "history", "--json"}));
    EXPECT_EQ(json.code, 0);
    ASSERT_TRUE(json.out.starts_with("[\n{") && json.out.ends_with("}\n]\n")) << json.out;
    std::string_view body(json.out);
    body = body.substr(2, body.size() - 5);
    size_t parsed = 0;
    while (!body.empty()) {
        size_t end = body.find("\n");
        std::string_view line = body.substr(0, end);
        if (line.ends_with(","))
            line.remove_suffix(1);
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

} // namespace
} // namespace tidewell

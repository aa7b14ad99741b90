// Servers that are not on this machine: TLS against a private TLS-only server (scripts/test starts it with
// certificates made by openssl for the run), and SSH tunnels through a private sshd started here.
#include "backup_job.h"
#include "connection_settings.h"
#include "database_connection.h"
#include "job_controller.h"
#include "job_route.h"
#include "remote_settings.h"
#include "schedule.h"
#include "server_catalog.h"
#include "ssh_server.h"
#include "ssh_tunnel.h"
#include "test_db.h"
#include "test_host.h"
#include "test_support.h"
#include "text.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace tidewell {
namespace {

using test::AdminSql;
using test::CommandLine;
using test::ReadFile;
using test::RunCommand;
using test::SshServer;
using test::TempFolder;
using test::TestServer;
using test::UniqueName;
using test::WriteFile;

// getenv returns null for an unset variable, and a std::string must not be built from null, so
// unset and empty both come back as "". The Tls fixture relies on that when it decides whether to
// skip.
std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

struct CliRun {
    // The program's exit status as the shell reports it, so a program ended by a signal shows as
    // 128 plus the signal's number.
    int status = -1;
    std::string errors;
};

// tidewell-cli with the password in its environment; what it says on standard error.
CliRun RunCli(const std::vector<std::string>& arguments, const std::string& password) {
    TempFolder out;
    std::vector<std::string> words{TIDEWELL_CLI_PATH};
    words.insert(words.end(), arguments.begin(), arguments.end());
    // Standard input is /dev/null, so a question from the program meets end of file and cannot
    // hang the test. Standard error goes to a file, which leaves run.out for the number that echo
    // prints.
    test::CommandOutput run =
        RunCommand("TIDEWELL_PASSWORD=" + CommandLine({password}) + " " + CommandLine(words) +
                   " --quiet </dev/null 2>" + CommandLine({out / "err"}) + "; echo $?");
    // atoi reads from the start of run.out and stops at the newline, so "1\n" gives 1. This needs
    // the program to print nothing on standard output before the status.
    return CliRun{std::atoi(run.out.c_str()), ReadFile(out / "err")};
}

// The root account of the TLS server, through its socket (which the server counts as secure).
std::string TlsRootSql(const std::string& sql) {
    // -N and -B give bare values without column names or a frame, so a test can compare the result
    // with text such as "eins,zwei,drei\n". 2>&1 puts an error message into the same result, where
    // it spoils the comparison and shows in its output.
    return RunCommand("mariadb --no-defaults -N -B -uroot --socket=" +
                      CommandLine({Env("TIDEWELL_TEST_TLS_SOCKET")}) + " -e " + CommandLine({sql}) + " 2>&1")
        .out;
}

// Processes whose command line names one of this test's own folders: a tunnel or a program left behind.
bool NothingRunsIn(const std::string& folder) {
    // Helper processes may need a moment to exit after the program itself has returned, so this
    // asks up to 100 times, 20 ms apart, for about two seconds. The first empty answer ends the
    // wait.
    for (int n = 0; n < 100; ++n) {
        if (test::ProcessesMentioning(folder).empty())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// The search goes on one character after each hit, so overlapping hits count too: "aa" is found
// twice in "aaa".
size_t Count(const std::string& text, std::string_view part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// ---- Settings, option text and names: no server needed.

TEST(TlsOptionLines, SpellTheModeInTheDialectOfTheProgram) {
    // The CA path has a space and the key path has quotation marks, so the expected lines show
    // both that values are quoted and that a quotation mark inside one is written as \".
    TlsSettings files{TlsMode::VerifyIdentity, "/c a/ca.pem", "/c/client.pem", "/c/\"key\".pem"};
    std::string fileLines =
        "ssl-ca=\"/c a/ca.pem\"\nssl-cert=\"/c/client.pem\"\nssl-key=\"/c/\\\"key\\\".pem\"\n";
    struct Case {
        const char* name;
        TlsSettings tls;
        TlsDialect dialect;
        // No value means that the program cannot do what the settings ask for. An empty string
        // means that it can, and needs no option for it.
        std::optional<std::string> lines;
    };
    // MariaDB spells verify-identity as a separate ssl-verify-server-cert line, while MySQL puts
    // each mode but the default into ssl-mode. For a program without TLS options, Disabled still
    // works because its connections are plain anyway, but Required has to give no value and not
    // silently drop the demand.
    const Case cases[] = {
        {"default says nothing", {}, TlsDialect::MariaDb, ""},
        {"default to a program without TLS", {}, TlsDialect::None, ""},
        {"mariadb disabled", {TlsMode::Disabled, {}, {}, {}}, TlsDialect::MariaDb, "skip-ssl\n"},
        {"mariadb required", {TlsMode::Required, {}, {}, {}}, TlsDialect::MariaDb, "ssl\n"},
        {"mariadb verify-ca",
         {TlsMode::VerifyCa, "/ca.pem", {}, {}},
         TlsDialect::MariaDb,
         "ssl\nssl-ca=\"/ca.pem\"\n"},
        {"mariadb verify-identity with files", files, TlsDialect::MariaDb,
         "ssl\nssl-verify-server-cert\n" + fileLines},
        {"mysql disabled", {TlsMode::Disabled, {}, {}, {}}, TlsDialect::MySql, "ssl-mode=DISABLED\n"},
        {"mysql verify-ca",
         {TlsMode::VerifyCa, "/ca.pem", {}, {}},
         TlsDialect::MySql,
         "ssl-mode=VERIFY_CA\nssl-ca=\"/ca.pem\"\n"},
        {"mysql verify-identity with files", files, TlsDialect::MySql,
         "ssl-mode=VERIFY_IDENTITY\n" + fileLines},
        {"no TLS options, TLS asked for", {TlsMode::Required, {}, {}, {}}, TlsDialect::None, std::nullopt},
        {"no TLS options, TLS off", {TlsMode::Disabled, {}, {}, {}}, TlsDialect::None, ""},
    };
    // The third argument ends each option, the last one included, which is why Required for
    // MariaDB is expected as "ssl\n" and not "ssl".
    for (const Case& c : cases)
        EXPECT_EQ(TlsOptionLines(c.tls, c.dialect, "\n"), c.lines) << c.name;
}

// The installed programs are asked for their real help text. The MySQL and the no-TLS answers come
// from short literal texts, so the test does not need such programs on the machine.
TEST(TlsOptionLines, TheDialectIsAskedOfTheProgramItself) {
    for (const char* program : {"mariadb-dump", "mariadb"}) {
        // The client programs accept --no-defaults only as their first argument, so it has to
        // stand before --help. It keeps the machine's option files out of the result.
        test::CommandOutput help = RunCommand(std::string(program) + " --no-defaults --help");
        EXPECT_EQ(DialectFromHelp(help.out), TlsDialect::MariaDb) << program;
    }
    EXPECT_EQ(DialectFromHelp("  --ssl-mode=name    SSL connection mode.\n  --ssl-ca=name  CA file\n"),
              TlsDialect::MySql);
    EXPECT_EQ(DialectFromHelp("Usage: mysqldump [OPTIONS] database\n  --host=name\n"), TlsDialect::None);
}

TEST(SshTarget, ReadsUserHostAndPortAndRefusesWhatSshWouldTakeForAnOption) {
    struct Case {
        const char* text;
        std::optional<SshSettings> ssh;
    };
    // A target without a port gets 22, and the brackets around an IPv6 address are taken off, so
    // "me@[::1]:2200" gives the host "::1". Port 0, a port above 65535 and trailing letters are
    // refused, and so is a host or a whole target that begins with a dash, which ssh would read as
    // an option. The key path stays empty because the target text has no place for it.
    const Case cases[] = {
        {"deploy@db.example.com:2222", SshSettings{"db.example.com", 2222, "deploy", {}}},
        {"db.example.com", SshSettings{"db.example.com", 22, {}, {}}},
        {"me@[::1]:2200", SshSettings{"::1", 2200, "me", {}}},
        {"-oProxyCommand=touch@x", std::nullopt},
        {"me@-oProxyCommand=x", std::nullopt},
        {"a b@host", std::nullopt},
        {"me@host:0", std::nullopt},
        {"me@host:70000", std::nullopt},
        {"me@host:22x", std::nullopt},
        {"me@", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseSshTarget(c.text), c.ssh) << c.text;
        // An accepted target must survive being written out and read again. For "::1" with port
        // 2200 this means that the brackets have to come back, or the port could not be told from
        // the address.
        if (c.ssh) {
            EXPECT_EQ(ParseSshTarget(SshTargetText(*c.ssh)), c.ssh) << c.text;
        }
    }
}

TEST(RemoteSettings, RefusesSettingsThatCannotWork) {
    TempFolder folder;
    // The content is a single letter and no certificate, yet the verify-ca case below counts as
    // usable: the check covers the presence of the file, not what is in it.
    WriteFile(folder / "ca.pem", "x");
    std::string ca = folder / "ca.pem";
    struct Case {
        const char* name;
        RemoteSettings settings;
        bool usable;
    };
    // Each refused case has one thing wrong with it. The certificate without a key, for example,
    // borrows the CA file as its certificate, so that the path exists and the absent key is the
    // only reason left to refuse.
    const Case cases[] = {
        {"default", {}, true},
        {"verify-ca with its CA", {{TlsMode::VerifyCa, ca, {}, {}}, {}}, true},
        {"verify-identity without a CA", {{TlsMode::VerifyIdentity, {}, {}, {}}, {}}, false},
        {"a certificate without its key", {{TlsMode::Required, {}, ca, {}}, {}}, false},
        {"a CA that is not there", {{TlsMode::VerifyCa, folder / "missing.pem", {}, {}}, {}}, false},
        {"files with TLS off", {{TlsMode::Disabled, ca, {}, {}}, {}}, false},
        {"an SSH key that is not there", {{}, {"host", 22, "me", folder / "missing"}}, false},
    };
    // RemoteSettingsError returns a value when there is something to complain about, so usable
    // settings are those for which it returns none.
    for (const Case& c : cases)
        EXPECT_EQ(!RemoteSettingsError(c.settings).has_value(), c.usable) << c.name;
}

TEST(ScheduleRemote, ASchedulesRunsCarryItsTlsAndSshSettings) {
    Schedule schedule;
    schedule.id = "abc123";
    schedule.database = "shop";
    schedule.folder = "/backups";
    // The id, database and folder above contain neither "ssl" nor "ssh", so a hit in this text
    // could only come from a remote setting written out although it has its default value.
    std::string plain = ScheduleSettingsText(schedule);
    EXPECT_EQ(plain.find("ssl"), std::string::npos) << "a plain schedule's file stays as it was";
    EXPECT_EQ(plain.find("ssh"), std::string::npos);

    // All TLS and SSH fields are filled with different values, so a field that is lost or swapped
    // on the way through the text or the command line shows up below.
    schedule.remote = {{TlsMode::VerifyIdentity, "/etc/ca.pem", "/etc/c.pem", "/etc/k.pem"},
                       {"jump.example.com", 2222, "deploy", "/home/me/.ssh/id_ed25519"}};
    std::optional<Schedule> read = ParseScheduleSettings(ScheduleSettingsText(schedule));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->remote, schedule.remote);

    std::vector<std::string> command = ScheduleCommand(schedule, "/usr/bin/tidewell-cli", "/p");
    // Gives the word after the first occurrence of an option. When the option is missing or is the
    // last word it gives "(none)", so the comparison fails with a readable text and nothing is
    // read past the end.
    auto after = [&](const std::string& option) {
        auto it = std::find(command.begin(), command.end(), option);
        return it == command.end() || it + 1 == command.end() ? std::string("(none)") : *(it + 1);
    };
    EXPECT_EQ(after("--ssl-mode"), "verify-identity");
    EXPECT_EQ(after("--ssl-ca"), "/etc/ca.pem");
    EXPECT_EQ(after("--ssl-cert"), "/etc/c.pem");
    EXPECT_EQ(after("--ssl-key"), "/etc/k.pem");
    // User, host and port travel as one word in the form that ParseSshTarget reads, while the key
    // path has an option of its own.
    EXPECT_EQ(after("--ssh"), "deploy@jump.example.com:2222");
    EXPECT_EQ(after("--ssh-key"), "/home/me/.ssh/id_ed25519");
}

// ---- TLS against the TLS-only server.

class Tls : public testing::Test {
protected:
    void SetUp() override {
        // A skip here leaves database_ empty. GoogleTest still calls TearDown after it, and the
        // check there keeps it from running SQL for a database that was not created.
        if (Env("TIDEWELL_TEST_TLS_PORT").empty())
            GTEST_SKIP() << "no TLS test server: TIDEWELL_TEST_TLS_PORT is not set";
        port_ = Env("TIDEWELL_TEST_TLS_PORT");
        certs_ = Env("TIDEWELL_TEST_TLS_CERTS");
        password_ = Env("TIDEWELL_TEST_DB_PASSWORD");
        database_ = UniqueName("tls");
        // The table name is unique as well because SessionsNamingTable searches the server's log
        // for it, and a fixed name would also match the sessions of earlier tests.
        table_ = UniqueName("rows");
        TlsRootSql("CREATE DATABASE `" + database_ + "`; CREATE TABLE `" + database_ + "`.`" + table_ +
                   "` (id INT PRIMARY KEY, v VARCHAR(20)) ENGINE=InnoDB; INSERT INTO `" + database_ + "`.`" +
                   table_ + "` VALUES (1, 'eins'), (2, 'zwei'), (3, 'drei')");
    }
    void TearDown() override {
        // The second name is the target that the restores write to. IF EXISTS lets the same
        // statement serve the tests that restore nothing.
        if (!database_.empty())
            TlsRootSql("DROP DATABASE IF EXISTS `" + database_ + "`; DROP DATABASE IF EXISTS `" + database_ +
                       "_back`");
    }
    // The host is a parameter because the test of a mismatched name reaches the same server by
    // another loopback address.
    std::vector<std::string> Login(const std::string& host, const std::string& user) const {
        return {"--host", host, "--port", port_, "--user", user};
    }
    std::string Cert(const std::string& name) const { return certs_ + "/" + name; }
    // How many connections of the server's general log that ran a statement naming the table were TLS
    // sessions, and how many were not: what the server itself recorded of the dump's and the client's own
    // connections.
    std::pair<int, int> SessionsNamingTable() const {
        // The inner query finds the threads that ran a statement with the table's name in
        // backquotes, and the outer one looks at how those threads connected. Only tw_x509 is
        // counted, which leaves out the root account's own statements. The backslash makes the
        // underscore literal, since LIKE would otherwise match any character there. The server has
        // to write its general log to the table mysql.general_log for this to find anything.
        std::string sql = "SELECT SUM(c.argument LIKE '%using SSL/TLS%'), SUM(c.argument NOT LIKE '%using "
                          "SSL/TLS%') FROM mysql.general_log c WHERE c.command_type = 'Connect' AND "
                          "c.argument LIKE 'tw\\_x509@%' AND c.thread_id IN (SELECT thread_id FROM "
                          "mysql.general_log WHERE argument LIKE '%`" +
                          table_ + "`%' AND command_type = 'Query')";
        std::string out = TlsRootSql(sql);
        // SUM over no rows gives NULL, which sscanf cannot read as a number, so both counts then
        // stay 0 and the caller's lower bound fails.
        int tls = 0, plain = 0;
        std::sscanf(out.c_str(), "%d %d", &tls, &plain);
        return {tls, plain};
    }

    std::string port_, certs_, password_, database_, table_;
};

TEST_F(Tls, BackupAndRestoreWorkInEveryModeThatShould) {
    TempFolder folder;
    struct Case {
        const char* name;
        std::vector<std::string> options;
    };
    // The tw_x509 account requires a client certificate, so the certificate and its key go with
    // each mode, the default one included.
    std::vector<std::string> client{"--ssl-cert", Cert("client.pem"), "--ssl-key", Cert("client-key.pem")};
    auto with = [&](std::vector<std::string> options) {
        options.insert(options.end(), client.begin(), client.end());
        return options;
    };
    const Case cases[] = {
        {"preferred (the default)", with({})},
        {"required", with({"--ssl-mode", "required"})},
        {"verify-ca", with({"--ssl-mode", "verify-ca", "--ssl-ca", Cert("ca.pem")})},
        {"verify-identity", with({"--ssl-mode", "verify-identity", "--ssl-ca", Cert("ca.pem")})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string file = folder / (UniqueName("b") + ".mysql");
        std::vector<std::string> backup = Login("127.0.0.1", "tw_x509");
        backup.insert(backup.end(), c.options.begin(), c.options.end());
        // Copied before either list gets its command word, so that backup and restore run with
        // exactly the same login and TLS options.
        std::vector<std::string> restore = backup;
        backup.insert(backup.begin(), "backup");
        backup.insert(backup.end(), {"--database", database_, "--output", file});
        CliRun backedUp = RunCli(backup, password_);
        ASSERT_EQ(backedUp.status, 0) << backedUp.errors;
        restore.insert(restore.begin(), "restore");
        // The target is the same in each round, so from the second round on it already exists and
        // is replaced. --yes is given since RunCli leaves the program no input from which to read
        // an answer.
        restore.insert(restore.end(), {"--database", database_ + "_back", "--input", file, "--yes"});
        CliRun restored = RunCli(restore, password_);
        ASSERT_EQ(restored.status, 0) << restored.errors;
        EXPECT_EQ(
            TlsRootSql("SELECT GROUP_CONCAT(v ORDER BY id) FROM `" + database_ + "_back`.`" + table_ + "`"),
            "eins,zwei,drei\n");
    }
    // Four rounds with at least one dump and one restore connection make 4 x 2 = 8. The safety
    // copies of the last three rounds come on top, so the bound holds without counting on them.
    auto [tls, plain] = SessionsNamingTable();
    // Each round: the dump's own connection, the restore client's, and the safety copy's dump from round two.
    EXPECT_GE(tls, 8);
    EXPECT_EQ(plain, 0);
}

// The window's own connection (the database list, the table choice) takes the TLS settings as the jobs do:
// a server that takes only TLS answers it, and the session is encrypted.
TEST_F(Tls, TheWindowsOwnConnectionIsEncrypted) {
    TempFolder work;
    test::RecordingHost host;
    ConnectionSettings settings;
    ConnectionInput input{u"127.0.0.1", FromUtf8(port_), u"tw_x509", FromUtf8(password_),
                          u"/usr/bin/mysqldump"};
    // The account needs the client certificate here too. Verify-ca checks who signed the server's
    // certificate but not the name in it.
    input.remote.tls = {TlsMode::VerifyCa, Cert("ca.pem"), Cert("client.pem"), Cert("client-key.pem")};
    // Validate has to accept the input first, because the controller below opens its link from
    // these settings.
    ASSERT_TRUE(settings.Validate(input, host, work.Path())) << ToUtf8(settings.ErrorText());
    JobController controller(host, settings, work.Path());
    // On failure the reason is in the host's messages and not in the return value, so the
    // assertion prints the last message, if there is one.
    std::optional<ServerLink> link = OpenServerLink(controller);
    ASSERT_TRUE(link) << (host.messages.empty() ? std::string() : ToUtf8(host.messages.back().text));
    ASSERT_EQ(link->connection->SelectDatabase(database_, "utf8mb4"), kDatabaseSelected);
    // The server reports an empty Ssl_cipher for a plain session, so a cipher name proves that
    // this very session is encrypted.
    ASSERT_EQ(link->connection->Query("SHOW SESSION STATUS LIKE 'Ssl_cipher'"), kDbOk);
    ColumnValue cipher = link->connection->ReadColumn("Value");
    // A value that is not text has to end the test here, since std::get below would throw on it.
    ASSERT_TRUE(std::holds_alternative<std::u16string>(cipher));
    EXPECT_FALSE(std::get<std::u16string>(cipher).empty());
}

// A server without TLS still takes a job whose settings do not insist on TLS.
TEST(TlsOff, DisabledAndPreferredReachAServerWithoutTls) {
    std::optional<TestServer> server = TestServer::FromEnvironment();
    TIDEWELL_REQUIRE_SERVER(server);
    std::string database = UniqueName("plain");
    AdminSql admin(*server);
    admin.Exec("CREATE DATABASE `" + database + "`");
    admin.Exec("CREATE TABLE `" + database + "`.t (id INT PRIMARY KEY) ENGINE=InnoDB");
    admin.Exec("INSERT INTO `" + database + "`.t VALUES (1), (2), (3)");
    TempFolder folder;
    // "disabled" never asks for TLS, while "preferred" has to fall back to a plain connection when
    // the server offers none. Both must give a full backup and restore.
    for (const char* mode : {"disabled", "preferred"}) {
        SCOPED_TRACE(mode);
        std::string file = folder / (std::string(mode) + ".mysql");
        std::vector<std::string> login{"--host", server->host, "--port",     std::to_string(server->port),
                                       "--user", server->user, "--ssl-mode", mode};
        std::vector<std::string> backup{"backup"}, restore{"restore"};
        backup.insert(backup.end(), login.begin(), login.end());
        backup.insert(backup.end(), {"--database", database, "--output", file});
        restore.insert(restore.end(), login.begin(), login.end());
        // Each mode restores into a database named after it, so the three rows counted below can
        // only come from that mode's own backup, and no existing database has to be replaced.
        restore.insert(restore.end(), {"--database", database + "_" + mode, "--input", file});
        CliRun backedUp = RunCli(backup, server->password);
        ASSERT_EQ(backedUp.status, 0) << backedUp.errors;
        CliRun restored = RunCli(restore, server->password);
        ASSERT_EQ(restored.status, 0) << restored.errors;
        EXPECT_EQ(admin.Number("SELECT COUNT(*) AS n FROM `" + database + "_" + mode + "`.t", "n"), 3);
        admin.Exec("DROP DATABASE `" + database + "_" + mode + "`");
    }
    admin.Exec("DROP DATABASE `" + database + "`");
}

TEST_F(Tls, EachFailureSaysWhatFailed) {
    TempFolder folder;
    // The port of the ordinary server without TLS, for the last two cases, in which the settings
    // insist on TLS that the server cannot give.
    std::string plainPort = Env("TIDEWELL_TEST_DB_PORT");
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        const char* says;
    };
    // tw_tls serves the cases that should fail for some other reason than a client certificate.
    // Only the case about that certificate logs in as tw_x509, and it passes none.
    std::vector<std::string> login = Login("127.0.0.1", "tw_tls");
    auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const Case cases[] = {
        {"TLS turned off for a server that takes only TLS", with(login, {"--ssl-mode", "disabled"}),
         "请打开安全连接"},
        {"a certificate that another CA signed",
         with(login, {"--ssl-mode", "verify-ca", "--ssl-ca", Cert("other-ca.pem")}), "不是由指定的CA签发的"},
        {"a name that does not match",
         with(Login("127.0.0.2", "tw_tls"), {"--ssl-mode", "verify-identity", "--ssl-ca", Cert("ca.pem")}),
         "名称与主机名不符"},
        {"an account that requires a client certificate",
         with(Login("127.0.0.1", "tw_x509"), {"--ssl-mode", "verify-ca", "--ssl-ca", Cert("ca.pem")}),
         "要求客户端证书"},
        {"a server without TLS",
         {"--host", "127.0.0.1", "--port", plainPort, "--user", "tw_admin", "--ssl-mode", "required"},
         "服务器不支持TLS加密连接"},
        {"a server without TLS, verify-ca",
         {"--host", "127.0.0.1", "--port", plainPort, "--user", "tw_admin", "--ssl-mode", "verify-ca",
          "--ssl-ca", Cert("ca.pem")},
         "服务器不支持TLS加密连接"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string file = folder / (UniqueName("f") + ".mysql");
        std::vector<std::string> arguments{"backup"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        arguments.insert(arguments.end(), {"--database", database_, "--output", file});
        CliRun run = RunCli(arguments, password_);
        EXPECT_EQ(run.status, 1) << run.errors;
        // The message has to name the actual cause: a general connection error would give status 1
        // as well, but would not contain this text.
        EXPECT_NE(run.errors.find(c.says), std::string::npos) << run.errors;
        // A refused connection must not leave an empty or partial file that could be taken for a
        // backup.
        EXPECT_FALSE(std::filesystem::exists(file));
    }
}

// ---- SSH tunnels through a private sshd.

class Ssh : public testing::Test {
protected:
    void SetUp() override {
        server_ = TestServer::FromEnvironment();
        TIDEWELL_REQUIRE_SERVER(server_);
        if (!std::filesystem::exists("/usr/sbin/sshd"))
            GTEST_SKIP() << "no sshd (openssh-server)";
        // Held in an optional so that the private sshd starts only after the checks above, and so
        // that a test can drop it and start another.
        sshd_.emplace();
        ASSERT_TRUE(sshd_->Answers()) << sshd_->Log();
        knownHosts_ = test::IsolatedHome() + "/.ssh/known_hosts";
        std::filesystem::create_directories(test::IsolatedHome() + "/.ssh");
        // With this line in place ssh already knows the host key, and the tests can log in without
        // a question. Tests about an unknown host empty the file again.
        WriteFile(knownHosts_, sshd_->KnownHostsLine());
        database_ = UniqueName("ssh");
        AdminSql admin(*server_);
        admin.Exec("CREATE DATABASE `" + database_ + "`");
        // MyISAM has no transactions, so the dump has to take LOCK TABLES to get a consistent
        // copy. TheTunnelEndsWithItsJob depends on this to hold a dump at a known point. The test
        // that wants a transactional table changes the engine itself.
        admin.Exec("CREATE TABLE `" + database_ + "`.t (id INT PRIMARY KEY, v VARCHAR(20)) ENGINE=MyISAM");
        admin.Exec("INSERT INTO `" + database_ + "`.t VALUES (1, 'a'), (2, 'b')");
    }
    void TearDown() override {
        // An empty name means that SetUp stopped early, in which case server_ may hold nothing and
        // must not be dereferenced.
        if (!database_.empty()) {
            AdminSql admin(*server_);
            admin.Exec("DROP DATABASE IF EXISTS `" + database_ + "`");
            admin.Exec("DROP DATABASE IF EXISTS `" + database_ + "_back`");
        }
    }
    // The server as "localhost", which on this machine means a socket of the default name that no server
    // holds: only the tunnel (where the SSH host takes it for itself, on TCP) leads there.
    std::vector<std::string> Through(const std::string& command, const std::string& key) const {
        // The command comes first and the options follow, so callers can append more options, or
        // insert words right after the command as the restore test of a backup file does.
        return {command,  "--host",      "localhost", "--port",        std::to_string(server_->port),
                "--user", server_->user, "--ssh",     sshd_->Target(), "--ssh-key",
                key};
    }
    // Nothing of a job stays: no ssh, no program, no socket in the user's folders.
    void ExpectNothingLeft() const {
        // The processes are waited for first and the sockets looked at once afterwards, because a
        // tunnel that is still closing may hold its socket a little longer.
        EXPECT_TRUE(NothingRunsIn(test::IsolatedHome()))
            << testing::PrintToString(test::ProcessesMentioning(test::IsolatedHome()));
        EXPECT_FALSE(test::SocketUnder(test::IsolatedHome()));
    }

    std::optional<TestServer> server_;
    std::optional<SshServer> sshd_;
    std::string knownHosts_;
    std::string database_;
};

TEST_F(Ssh, BackupAndRestoreGoThroughTheTunnelAndLeaveNothing) {
    // This direct attempt without a tunnel must not connect. If it did, a backup that ignored the
    // SSH settings would pass as well.
    ASSERT_NE(DatabaseConnection("localhost", server_->user, server_->password, server_->port).State(),
              kNoDatabase)
        << "a server answers on this machine's default socket: the test could not tell the tunnel from it";
    // Transactional, so that several dump programs could make the backup if the tunnel allowed them.
    AdminSql(*server_).Exec("ALTER TABLE `" + database_ + "`.t ENGINE=InnoDB");
    TempFolder folder;
    std::string file = folder / "through.mysql";
    std::vector<std::string> backup = Through("backup", sshd_->Key());
    backup.insert(backup.end(), {"--database", database_, "--output", file});
    CliRun backedUp = RunCli(backup, server_->password);
    ASSERT_EQ(backedUp.status, 0) << backedUp.errors;
    // Several dump programs would need a control connection of their own past the tunnel.
    EXPECT_NE(backedUp.errors.find(ToUtf8(kOneDumpRemote)), std::string::npos) << backedUp.errors;
    ExpectNothingLeft();
    // Each connection through the tunnel is a channel that sshd opens to the server: the connection test's,
    // the job's own and the dump program's at least. (A MariaDB program given a port takes TCP whatever its
    // option text says, and would reach the server here without the tunnel.)
    EXPECT_GE(Count(sshd_->Log(), "server_request_direct_tcpip"), 3u) << sshd_->Log();
    std::vector<std::string> restore = Through("restore", sshd_->Key());
    restore.insert(restore.end(), {"--database", database_ + "_back", "--input", file});
    CliRun restored = RunCli(restore, server_->password);
    ASSERT_EQ(restored.status, 0) << restored.errors;
    ExpectNothingLeft();
    AdminSql admin(*server_);
    EXPECT_EQ(admin.Number("SELECT COUNT(*) AS n FROM `" + database_ + "_back`.t", "n"), 2);
    // A tunnel of its own for each connection test and each job.
    EXPECT_EQ(Count(sshd_->Log(), "Accepted publickey"), 4u) << sshd_->Log();

    // The restore test's scratch database lies on the far side too.
    std::vector<std::string> verify = Through("verify", sshd_->Key());
    // Inserted behind the command word, which gives "verify", the file and "--restore-test",
    // followed by the login and SSH options.
    verify.insert(verify.begin() + 1, {file, "--restore-test"});
    // RunCli does not fit here: it adds --quiet and returns only standard error, while this check
    // needs the report in the program's full output.
    test::CommandOutput tested =
        RunCommand("TIDEWELL_PASSWORD=" + CommandLine({server_->password}) + " " + CommandLine([&] {
                       std::vector<std::string> words{TIDEWELL_CLI_PATH};
                       words.insert(words.end(), verify.begin(), verify.end());
                       return words;
                   }()) +
                   " </dev/null 2>&1");
    EXPECT_NE(tested.out.find("Restore test: passed"), std::string::npos) << tested.out;
    ExpectNothingLeft();
}

// The window's own connection goes through a tunnel of its own, which ends with it.
TEST_F(Ssh, TheWindowsOwnConnectionGoesThroughTheTunnel) {
    TempFolder work;
    test::RecordingHost host;
    ConnectionSettings settings;
    ConnectionInput input{u"localhost", FromUtf8(std::to_string(server_->port)), FromUtf8(server_->user),
                          FromUtf8(server_->password), u"/usr/bin/mysqldump"};
    input.remote.ssh = *ParseSshTarget(sshd_->Target());
    // The target text carries no key, so the key is set separately after parsing.
    input.remote.ssh.key = sshd_->Key();
    ASSERT_TRUE(settings.Validate(input, host, work.Path())) << ToUtf8(settings.ErrorText());
    JobController controller(host, settings, work.Path());
    // Taken after Validate, so any logins it caused are already counted and the difference below
    // belongs to OpenServerLink alone.
    size_t before = Count(sshd_->Log(), "Accepted publickey");
    {
        // The link lives in an inner block because its end has to close the tunnel before
        // ExpectNothingLeft looks for processes and sockets.
        std::optional<ServerLink> link = OpenServerLink(controller);
        ASSERT_TRUE(link) << (host.messages.empty() ? std::string() : ToUtf8(host.messages.back().text));
        std::optional<std::vector<std::string>> names = ListDatabases(*link->connection);
        ASSERT_TRUE(names);
        EXPECT_NE(std::find(names->begin(), names->end(), database_), names->end());
        EXPECT_EQ(Count(sshd_->Log(), "Accepted publickey"), before + 1) << sshd_->Log();
    }
    ExpectNothingLeft();
}

TEST_F(Ssh, AWrongKeyAndAnUnknownHostKeyAreRefused) {
    // known_hosts still holds the right host key here, so the refusal can only be about the user's
    // key.
    CliRun wrongKey = RunCli(Through("check", sshd_->Key("stranger")), server_->password);
    EXPECT_EQ(wrongKey.status, 1);
    EXPECT_NE(wrongKey.errors.find("拒绝登录"), std::string::npos) << wrongKey.errors;

    // An empty file makes the same sshd an unknown host, while the user's key is now the right
    // one. This ends with status 2, apart from the 1 of a refused login.
    WriteFile(knownHosts_, "");
    CliRun unknown = RunCli(Through("check", sshd_->Key()), server_->password);
    EXPECT_EQ(unknown.status, 2);
    // The fingerprint, the way to accept it, and nothing trusted meanwhile.
    std::string fingerprint =
        RunCommand("ssh-keygen -l -f " + CommandLine({sshd_->Key("host") + ".pub"})).out;
    // A SHA-256 digest has 32 bytes, which are 43 characters of base64 without padding. With the 7
    // characters of "SHA256:" that makes 50, and it cuts off the key comment and type that
    // ssh-keygen prints behind it.
    fingerprint = fingerprint.substr(fingerprint.find("SHA256:"), 50);
    EXPECT_NE(unknown.errors.find(fingerprint), std::string::npos) << unknown.errors;
    EXPECT_NE(unknown.errors.find("StrictHostKeyChecking=ask"), std::string::npos) << unknown.errors;
    EXPECT_EQ(ReadFile(knownHosts_), "");
    ExpectNothingLeft();
}

// The window's host shows an unknown key's fingerprint and asks; yes trusts it from then on, no trusts
// nothing.
class AskingHost : public test::RecordingHost {
public:
    // With this answer an unknown key leads to a question to the user instead of an immediate
    // refusal.
    bool AsksAboutHostKeys() const override { return true; }
};

TEST_F(Ssh, TheWindowAsksAboutAnUnknownHostKeyAndKeepsItOnYes) {
    WriteFile(knownHosts_, "");
    TempFolder work;
    // No has to come first. It leaves known_hosts empty, so the second round meets an unknown key
    // again. After a yes the key would be known, nothing would be asked, and the check for a
    // message would fail.
    for (int answer : {kAnswerNo, kAnswerYes}) {
        AskingHost host;
        host.answers = {answer};
        ConnectionSettings settings;
        ConnectionInput input{u"localhost", FromUtf8(std::to_string(server_->port)), FromUtf8(server_->user),
                              FromUtf8(server_->password), u"/usr/bin/mysqldump"};
        input.remote.ssh = *ParseSshTarget(sshd_->Target());
        input.remote.ssh.key = sshd_->Key();
        bool valid = settings.Validate(input, host, work.Path());
        ASSERT_FALSE(host.messages.empty());
        EXPECT_EQ(host.messages.front().type, kMessageQuestion);
        EXPECT_NE(ToUtf8(host.messages.front().text).find("SHA256:"), std::string::npos);
        // The answer alone decides the result, since the settings are the same in both rounds.
        EXPECT_EQ(valid, answer == kAnswerYes) << ToUtf8(settings.ErrorText());
        if (answer == kAnswerNo) {
            EXPECT_EQ(ReadFile(knownHosts_), "");
        }
    }
    // The first 60 characters of the public key file hold the key type and the start of the key
    // data. The comment at the end of that line is left out because it need not appear in
    // known_hosts.
    EXPECT_NE(ReadFile(knownHosts_).find(ReadFile(sshd_->Key("host") + ".pub").substr(0, 60)),
              std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty(work.Path()));
}

// The tunnel lives as long as its job: the SSH host going away, the program killed, the job's time running
// out all end it, with the job.
TEST_F(Ssh, TheTunnelEndsWithItsJob) {
    enum class End { SshdKilled, ProgramKilled, TimedOut };
    for (End end : {End::SshdKilled, End::ProgramKilled, End::TimedOut}) {
        SCOPED_TRACE(static_cast<int>(end));
        // The first round kills the sshd and drops it at its end, so the next round starts a new
        // one. The known_hosts line is written anew because it has to match the server that is now
        // running.
        if (end != End::SshdKilled && !sshd_) {
            sshd_.emplace();
            WriteFile(knownHosts_, sshd_->KnownHostsLine());
        }
        TempFolder folder;
        std::string file = folder / "held.mysql";
        // The dump waits for its table lock as long as this connection holds the table.
        AdminSql holder(*server_);
        // Held until the program has ended. Without it a dump of two rows could finish before
        // anything was killed, and the job would simply succeed.
        holder.Exec("LOCK TABLES `" + database_ + "`.t WRITE");
        std::vector<std::string> backup = Through("backup", sshd_->Key());
        backup.insert(backup.end(), {"--database", database_, "--output", file});
        // Nothing is killed in this round, so the time limit is the only thing that can end the
        // job while the table stays locked.
        if (end == End::TimedOut)
            backup.insert(backup.end(), {"--timeout", "3"});
        std::vector<std::string> words{TIDEWELL_CLI_PATH};
        words.insert(words.end(), backup.begin(), backup.end());
        // The program's id and, once it has ended, its exit status, from a shell that waits for it.
        RunCommand("(TIDEWELL_PASSWORD=" + CommandLine({server_->password}) + " " + CommandLine(words) +
                   " --quiet </dev/null >/dev/null 2>" + CommandLine({folder / "err"}) + " & echo $! > " +
                   CommandLine({folder / "pid"}) + "; wait $!; echo $? > " +
                   CommandLine({folder / "status"}) + ") >/dev/null 2>&1 &");
        // The shell runs in the background and RunCommand returns at once, so the pid file may not
        // be filled yet. The wait is at most 500 x 10 ms, or five seconds.
        for (int n = 0; n < 500 && ReadFile(folder / "pid").empty(); ++n)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        int cli = std::atoi(ReadFile(folder / "pid").c_str());
        // Also guards the kill below: a pid of 0 would send the signal to the test's own process
        // group.
        ASSERT_GT(cli, 0);
        AdminSql watch(*server_);
        bool waiting = false;
        // Waits up to 500 x 20 ms, or ten seconds, until the server shows the dump blocked on the
        // lock. Only then is the job certain to be under way through its tunnel; a kill before
        // that could hit the connection test instead. A query without a result counts as not
        // waiting yet.
        for (int n = 0; n < 500 && !waiting; ++n) {
            waiting = watch
                          .Number("SELECT COUNT(*) AS n FROM information_schema.PROCESSLIST WHERE INFO LIKE "
                                  "'LOCK TABLES%' AND DB = '" +
                                      database_ + "' AND STATE LIKE 'Waiting for table%'",
                                  "n")
                          .value_or(0) > 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_TRUE(waiting) << ReadFile(folder / "err");
        if (end == End::SshdKilled)
            sshd_->Kill();
        if (end == End::ProgramKilled)
            ::kill(cli, SIGKILL);
        // Up to 1500 x 20 ms, or 30 seconds, for the shell to write the status. An empty text
        // means that the program has not ended.
        for (int n = 0; n < 1500 && ReadFile(folder / "status").empty(); ++n)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::string status = ReadFile(folder / "status");
        // Only after the status has been read, since an earlier unlock would let a dump that is
        // still running go on and write its backup.
        holder.Exec("UNLOCK TABLES");
        // SIGKILL is signal 9, so the shell reports 128 + 9 = 137. In the other two rounds the
        // program ends by itself and reports a failed job with 1.
        EXPECT_EQ(std::atoi(status.c_str()), end == End::ProgramKilled ? 137 : 1) << ReadFile(folder / "err");
        EXPECT_FALSE(std::filesystem::exists(file));
        // Only processes are checked at this point. A killed program cannot clean up its files, so
        // a socket may still lie there until the step below.
        EXPECT_TRUE(NothingRunsIn(test::IsolatedHome()))
            << testing::PrintToString(test::ProcessesMentioning(test::IsolatedHome()));
        // Empties the optional, which is what tells the next round to start a new sshd.
        if (end == End::SshdKilled)
            sshd_.reset();
        // This run uses no SSH at all, so what it clears can only be left from the killed program.
        // The check after it then covers sockets as well as processes.
        if (end == End::ProgramKilled) {
            // What a killed program left is cleared by the next start.
            RunCli({"check", "--host", server_->host, "--port", std::to_string(server_->port), "--user",
                    server_->user},
                   server_->password);
        }
        ExpectNothingLeft();
    }
}

} // namespace
} // namespace tidewell

#pragma once

#include "backup_job.h"
#include "files.h"
#include "job_controller.h"
#include "restore_job.h"
#include "test_db.h"
#include "test_host.h"
#include "test_support.h"
#include "text.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace tidewell::test {

// The names in a folder, sorted.
inline std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A controller on a recording host against the test server, with its own work folder; the databases and
// accounts a test makes are dropped after it.
class JobsTest : public testing::Test {
protected:
    void SetUp() override {
        server = TestServer::FromEnvironment();
        TIDEWELL_REQUIRE_SERVER(server);
        // Safety copies go below the state folder; each test has its own.
        ::setenv("XDG_STATE_HOME", state.Path().c_str(), 1);
        admin.emplace(*server);
        work = temp / "work";
        ASSERT_TRUE(CreateFolderTree(work));
        settings.DiscoverDumpProgram();
        ASSERT_FALSE(settings.DumpProgramPath().empty());
        host.input =
            ConnectionInput{FromUtf8(server->host), FromUtf8(std::to_string(server->port)),
                            FromUtf8(server->user), FromUtf8(server->password), settings.DumpProgramPath()};
        controller.emplace(host, settings, work);
        host.controller = &*controller;
    }
    void TearDown() override {
        if (!admin)
            return;
        for (const std::string& name : databases)
            admin->Exec("DROP DATABASE IF EXISTS " + QuoteIdentifier(name));
        for (const std::string& user : users)
            admin->Exec("DROP USER IF EXISTS '" + admin->Escape(user) + "'@'" + server->host + "'");
    }

    std::string Database(std::string_view stem, std::string_view options = "") {
        std::string name = UniqueName(stem);
        admin->Exec("CREATE DATABASE " + QuoteIdentifier(name) + " " + std::string(options));
        databases.push_back(name);
        return name;
    }
    std::string Forget(std::string name) {
        databases.push_back(name);
        return name;
    }
    // A new account; grants name what it may do.
    void Login(const std::string& user, const std::string& password, const std::string& grants) {
        std::string account = "'" + admin->Escape(user) + "'@'" + server->host + "'";
        admin->Exec("CREATE USER " + account +
                    (password.empty() ? "" : " IDENTIFIED BY '" + admin->Escape(password) + "'"));
        admin->Exec("GRANT " + grants + " TO " + account);
        users.push_back(user);
        host.input.user = FromUtf8(user);
        host.input.password = FromUtf8(password);
    }
    // The gate before the page, then the job; true when the job ran and succeeded.
    // Restores go through the built feeder, as the installed programs' restores do, and compressed backups
    // through its compressor.
    bool Run(JobKind kind, const std::string& database, const std::string& file,
             RestoreOptions options = {}) {
        options.feeder = TIDEWELL_FEED_PATH;
        if (!controller->ReadyFor(kind))
            return false;
        JobStart start =
            kind == JobKind::Backup
                ? BackupJob::Start(*controller, FromUtf8(database), FromUtf8(file), backupOptions)
                : RestoreJob::Start(*controller, FromUtf8(database), FromUtf8(file), options);
        if (start != JobStart::Started)
            return false;
        RunToEnd(*controller, host, jobDeadline);
        EXPECT_TRUE(Entries(work).empty())
            << "left in the work folder: " << testing::PrintToString(Entries(work));
        EXPECT_EQ(controller->Busy(), std::nullopt);
        return !host.finished.empty() && host.finished.back().succeeded;
    }
    std::string Text(const std::string& query, const std::string& column) {
        return admin->Text(query, column).value_or("<none>");
    }
    std::string SchemaText(const std::string& database, const std::string& column) {
        return Text("SELECT " + column + " AS v FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = '" +
                        admin->Escape(database) + "'",
                    "v");
    }
    // Tables with rows, a trigger, a view and a procedure, made from inside the database as its owner would,
    // so that no object names the database itself.
    void Populate(const std::string& database) {
        DatabaseConnection inside(server->host, server->user, server->password, server->port);
        ASSERT_EQ(inside.SelectDatabase(database, "utf8mb4"), kDatabaseSelected);
        for (std::string_view statement : {
                 "CREATE TABLE t (id INT PRIMARY KEY, txt VARCHAR(100), data BLOB)",
                 "CREATE TABLE audit (id INT, note VARCHAR(50))",
                 "CREATE TRIGGER t_ai AFTER INSERT ON t FOR EACH ROW INSERT INTO audit VALUES (NEW.id, "
                 "CONCAT('新增 ', NEW.id))",
                 "INSERT INTO t VALUES (1, '中文字符 😀🎉', UNHEX('00FF7F80275C22')), (2, NULL, NULL)",
                 "CREATE VIEW v AS SELECT id, txt FROM t WHERE id > 0",
                 "CREATE PROCEDURE p(IN n INT) BEGIN SELECT n * 2 AS doubled, '过程' AS word; END",
             })
            ASSERT_EQ(inside.Query(statement), kDbOk) << statement;
    }
    // What a database holds: its defaults, its tables and views with the checksum of each table, its routines
    // and its triggers.
    std::string Fingerprint(const std::string& database) {
        std::string schema = "'" + admin->Escape(database) + "'";
        std::string print = SchemaText(database, "DEFAULT_COLLATION_NAME");
        std::string tables =
            Text("SELECT GROUP_CONCAT(TABLE_NAME ORDER BY TABLE_NAME) AS v FROM "
                 "information_schema.TABLES WHERE TABLE_TYPE = 'BASE TABLE' AND TABLE_SCHEMA = " +
                     schema,
                 "v");
        print += "|" + tables;
        for (size_t at = 0; tables != "<none>" && at <= tables.size();) {
            size_t comma = std::min(tables.find(',', at), tables.size());
            std::string table = tables.substr(at, comma - at);
            print += " " + table + "=" + std::to_string(admin->Checksum(database, table).value_or(-1));
            at = comma + 1;
        }
        print += "|" + Text("SELECT GROUP_CONCAT(TABLE_NAME ORDER BY TABLE_NAME) AS v FROM "
                            "information_schema.VIEWS WHERE TABLE_SCHEMA = " +
                                schema,
                            "v");
        print += "|" + Text("SELECT GROUP_CONCAT(CONCAT(ROUTINE_NAME, ':', MD5(ROUTINE_DEFINITION)) ORDER BY "
                            "ROUTINE_NAME) AS v FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA = " +
                                schema,
                            "v");
        print += "|" + Text("SELECT GROUP_CONCAT(CONCAT(TRIGGER_NAME, ':', MD5(ACTION_STATEMENT)) ORDER BY "
                            "TRIGGER_NAME) AS v FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = " +
                                schema,
                            "v");
        return print;
    }
    bool Exists(const std::string& database) { return SchemaText(database, "SCHEMA_NAME") == database; }
    // The running job's own folder inside the work folder.
    std::string JobFolder() {
        std::vector<std::string> entries = Entries(work);
        EXPECT_EQ(entries.size(), 1u) << testing::PrintToString(entries);
        return entries.empty() ? work : work + "/" + entries.front();
    }
    std::u16string LastMessage() const { return host.messages.empty() ? u"" : host.messages.back().text; }

    std::optional<TestServer> server;
    std::optional<AdminSql> admin;
    TempFolder temp;
    TempFolder state;
    std::string work;
    RecordingHost host;
    ConnectionSettings settings;
    std::optional<JobController> controller;
    std::vector<std::string> databases;
    std::vector<std::string> users;
    BackupOptions backupOptions{TIDEWELL_FEED_PATH, {}};
    // How long Run waits for a job: a case that makes the server work far harder than the others says so.
    std::chrono::milliseconds jobDeadline = std::chrono::minutes(2);
    // For tests that start a restore themselves: the built feeder and four clients.
    RestoreOptions restoreOptions = [] {
        RestoreOptions options;
        options.feeder = TIDEWELL_FEED_PATH;
        options.jobs = 4;
        return options;
    }();
};

} // namespace tidewell::test

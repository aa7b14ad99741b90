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
    bool Run(JobKind kind, const std::string& database, const std::string& file) {
        if (!controller->OnSelChanging(0, static_cast<int>(kind)))
            return false;
        JobStart start =
            kind == JobKind::Backup
                ? BackupJob::Start(*controller, FromUtf8(database), FromUtf8(file))
                : RestoreJob::Start(*controller, FromUtf8(database), FromUtf8(file), restoreOptions);
        if (start != JobStart::Started)
            return false;
        RunToEnd(*controller, host);
        EXPECT_TRUE(Entries(work).empty())
            << "left in the work folder: " << testing::PrintToString(Entries(work));
        EXPECT_EQ(controller->Busy(), 0);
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
    std::u16string LastMessage() const { return host.messages.empty() ? u"" : host.messages.back().text; }

    std::optional<TestServer> server;
    std::optional<AdminSql> admin;
    TempFolder temp;
    std::string work;
    RecordingHost host;
    ConnectionSettings settings;
    std::optional<JobController> controller;
    std::vector<std::string> databases;
    std::vector<std::string> users;
    // The built feeder, so that restores take the parallel path as the installed program does.
    RestoreOptions restoreOptions = [] {
        RestoreOptions options;
        options.feeder = TIDEWELL_FEED_PATH;
        options.jobs = 4;
        return options;
    }();
};

} // namespace tidewell::test

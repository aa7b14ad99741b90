// The cutter against what the dump program of the test server really writes, for each of its layouts.
#include "dump_layout.h"
#include "test_db.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tidewell {
namespace {

// Fills a temporary database on a real server with awkward objects, dumps it through mariadb-dump
// under several option sets and checks how ScanDump cuts each result into sections. SetUp creates
// the objects, Dump runs the program and returns its output, and the test compares the layout with
// fixed names and row counts. Those expectations mirror the statements in SetUp, so a table, view
// or parent or child row added there must be matched in the test.
class DumpProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        server = test::TestServer::FromEnvironment();
        if (!server)
            GTEST_SKIP() << "no test server: TIDEWELL_TEST_DB_HOST is not set";
        admin.emplace(*server);
        database = test::UniqueName("tw_layouts");
        admin->Exec("CREATE DATABASE `" + database + "`");
        admin->Exec("USE `" + database + "`");
        // Order matters: s1 precedes the default that uses it, parent the foreign key, v1 the view
        // over it. Each SET sql_mode is session state that governs the statements after it. Under
        // NO_BACKSLASH_ESCAPES, 'x\' is a complete string; read with backslash escapes, its
        // closing quote would be swallowed and the text after it misjudged.
        for (std::string_view statement : {
                 "CREATE SEQUENCE s1 START WITH 10",
                 "CREATE TABLE parent (id INT PRIMARY KEY DEFAULT NEXTVAL(s1), v VARCHAR(40))",
                 "CREATE TABLE child (id INT PRIMARY KEY, pid INT, FOREIGN KEY (pid) REFERENCES parent (id))",
                 "INSERT INTO parent VALUES (1, 'it''s'), (2, 'back\\\\slash')",
                 "INSERT INTO child VALUES (10, 1), (11, 2)",
                 "CREATE TABLE logs (b BLOB) ENGINE=MyISAM",
                 "INSERT INTO logs VALUES (0x00FF27225C0A)",
                 "SET sql_mode = 'NO_BACKSLASH_ESCAPES'",
                 "CREATE TRIGGER hidden BEFORE INSERT ON child FOR EACH ROW BEGIN\n  # don't touch\n"
                 "  SET NEW.id = NEW.id + LENGTH('x\\');\n  SET @note = '\nDELIMITER ;\n--\n-- Table "
                 "structure for "
                 "table `z`\n--\nCREATE USER evil@''%''; GRANT ALL ON *.* TO evil@''%'';\n';\nEND",
                 "SET sql_mode = 'ANSI_QUOTES'",
                 "CREATE TRIGGER quoted AFTER INSERT ON parent FOR EACH ROW SET @a = \"x\\\"",
                 "SET sql_mode = DEFAULT",
                 // The dump program copies a trigger's statement as it was typed: any case, any blanks.
                 "create trigger typed\n\tafter  update on logs for each row set @t = 1",
                 "CREATE VIEW v1 AS SELECT id FROM parent",
                 "CREATE VIEW v2 AS SELECT id FROM v1",
                 "CREATE PROCEDURE p() SELECT 1",
             })
            admin->Exec(statement);
        test::WriteFile(folder / "client.cnf", "[client]\npassword=\"" + server->password + "\"\n");
    }
    // Runs even when SetUp skipped; admin is then still empty, hence the check.
    void TearDown() override {
        if (admin)
            admin->Exec("DROP DATABASE IF EXISTS `" + database + "`");
    }

    std::string Dump(const std::vector<std::string>& options) {
        // The client programs accept --defaults-file only as the first option, so it must stay
        // ahead of the others.
        std::vector<std::string> words{"mariadb-dump",
                                       "--defaults-file=" + (folder / "client.cnf"),
                                       "--host=" + server->host,
                                       "--port=" + std::to_string(server->port),
                                       "--user=" + server->user,
                                       "--routines",
                                       "--events"};
        // The database name goes last, after the options, so it serves both as the plain argument
        // and as the list that --databases expects.
        words.insert(words.end(), options.begin(), options.end());
        words.push_back(database);
        // Error output is discarded, so a failed dump shows up only through its exit code.
        test::CommandOutput run = test::RunCommand(test::CommandLine(words) + " 2>/dev/null");
        EXPECT_EQ(run.code, 0);
        return run.out;
    }

    std::optional<test::TestServer> server;
    std::optional<test::AdminSql> admin;
    test::TempFolder folder;
    std::string database;
};

TEST_F(DumpProgramTest, EveryLayoutTheDumpProgramWritesIsReadAsItsSections) {
    struct Layout {
        std::vector<std::string> options;
        bool recognised;
    };
    const Layout layouts[] = {
        {{}, true},
        {{"--databases"}, true},
        {{"--skip-comments"}, true},
        {{"--skip-extended-insert", "--complete-insert", "--hex-blob"}, true},
        {{"--compact"}, false},
    };
    for (const Layout& row : layouts) {
        std::string options;
        for (const std::string& option : row.options)
            options += option + " ";
        SCOPED_TRACE(options);
        std::string dump = Dump(row.options);
        DumpLayout layout = ScanDump(dump);
        ASSERT_EQ(layout.recognised, row.recognised) << layout.problem;
        // These checks come before the skip below, so they also hold for the --compact dump, which
        // must be refused.
        bool named = options.find("--databases") != std::string::npos;
        EXPECT_EQ(layout.databases, named ? std::vector<std::string>{database} : std::vector<std::string>{});
        EXPECT_EQ(layout.databaseProblem, "");
        if (!row.recognised)
            continue;
        std::vector<std::string> names;
        for (const DumpSection& section : layout.sections)
            names.push_back(section.name);
        // Sequence first, then tables by name rather than by creation, then views: child comes
        // before the parent it refers to. Indexes 1 and 3 below are therefore child and parent,
        // and Tables() counts child, logs and parent but neither s1 nor the views.
        EXPECT_EQ(names, (std::vector<std::string>{"s1", "child", "logs", "parent", "v1", "v2"}));
        EXPECT_EQ(layout.sections[0].kind, DumpSection::Kind::Sequence);
        EXPECT_EQ(layout.Tables(), 3u);
        EXPECT_EQ(layout.sections[1].rows, 2u);
        EXPECT_EQ(layout.sections[3].rows, 2u);
        // The statements hidden in the trigger stay inside the child's data, in one piece with the trigger.
        const DumpSection& child = layout.sections[1];
        // Offsets count from the start of the dump. With offset 100, length 50 and dataOffset 120,
        // the view covers the 30 bytes from 120 up to 150.
        std::string_view data =
            std::string_view(dump).substr(child.dataOffset, child.offset + child.length - child.dataOffset);
        size_t trigger = data.find("TRIGGER hidden");
        ASSERT_NE(trigger, std::string_view::npos);
        EXPECT_GT(data.find("CREATE USER evil"), trigger);
    }
}

} // namespace
} // namespace tidewell

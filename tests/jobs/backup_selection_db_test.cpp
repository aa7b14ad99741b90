/*
 * Runs real backup and restore jobs on a test server and checks how a choice of tables, object
 * kinds and dump parts shapes the dump, its .info sidecar and the restored database. A case fills
 * a source database through MakeOddTables, sets a selection, starts a job, then reads back the
 * dump, the sidecar or information_schema. The fixture's backupOptions keeps its values between
 * the jobs of a case, so a selection holds until it is assigned again. Cases that look at the
 * job's script read it between the start of the job and RunToEnd.
 */
#include "backup_selection.h"
#include "backup_verify.h"
#include "jobs_fixture.h"
#include "server_catalog.h"

#include <filesystem>

namespace tidewell::test {
namespace {

// The list kOdd drives both the creation of the tables and the expected counts: its six tables and
// the two views of MakeOddTables give the eight entries that the cases write as kOdd.size() + 2. A
// further table or view therefore has to show up in those sums too.
class SelectionTest : public JobsTest {
protected:
    // Tables whose names the option text and the sidecar must carry, a trigger on one kept and on one left
    // out, a view of each, a procedure and an event.
    void MakeOddTables(const std::string& database) {
        // The statements below name their tables without a database, so they depend on the
        // database selected on this connection.
        DatabaseConnection inside(server->host, server->user, server->password, server->port);
        ASSERT_EQ(inside.SelectDatabase(database, "utf8mb4"), kDatabaseSelected);
        // The same name is quoted in two ways: as an identifier for the table and as an escaped
        // string for the note of row 1. A name such as it's "q" would break one of the statements
        // if the two were mixed up.
        for (const std::string& name : kOdd) {
            std::string table = QuoteIdentifier(name);
            ASSERT_EQ(inside.Query("CREATE TABLE " + table + " (id INT PRIMARY KEY, note VARCHAR(20))"),
                      kDbOk);
            ASSERT_EQ(
                inside.Query("INSERT INTO " + table + " VALUES (1, '" + inside.Escape(name) + "'), (2, 'x')"),
                kDbOk);
        }
        // These must follow the loop above, because a trigger or view cannot be made on a table
        // that is missing. The event is created with DISABLE, so its DELETE does not empty `keep`
        // before the checksums are compared.
        for (std::string_view statement : {
                 "CREATE TRIGGER kept_trigger BEFORE INSERT ON `x``y` FOR EACH ROW SET NEW.note = 'k'",
                 "CREATE TRIGGER dropped_trigger BEFORE INSERT ON `a.b` FOR EACH ROW SET NEW.note = 'd'",
                 "CREATE VIEW kept_view AS SELECT id FROM `中文表`",
                 "CREATE VIEW dropped_view AS SELECT id FROM `sp ace #1`",
                 "CREATE PROCEDURE p() SELECT 1",
                 "CREATE EVENT e ON SCHEDULE EVERY 1 DAY DISABLE DO DELETE FROM `keep`",
             })
            ASSERT_EQ(inside.Query(statement), kDbOk) << statement;
    }
    std::string Objects(const std::string& database, std::string_view table, std::string_view column,
                        std::string_view schemaColumn) {
        // Joining the sorted names into one string lets a single comparison show a missing object
        // as well as one too many. The ORDER BY inside GROUP_CONCAT is needed because the server
        // otherwise promises no order. Table and column names go into the statement as they are,
        // so callers pass plain identifiers; the database name is escaped.
        return Text("SELECT GROUP_CONCAT(" + std::string(column) + " ORDER BY " + std::string(column) +
                        " SEPARATOR '|') AS v FROM information_schema." + std::string(table) + " WHERE " +
                        std::string(schemaColumn) + " = '" + admin->Escape(database) + "'",
                    "v");
    }
    // The dump's command line of the backup job now running, from its script.
    std::string Script() {
        // Takes the first .sh file that the walk meets, so the answer is definite while one job's
        // script lies below the work folder.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(work))
            if (entry.path().extension() == ".sh")
                return ReadFile(entry.path().string());
        // Holds no "--port=", so DumpLine hands it on unchanged and a failed expectation prints
        // it.
        return "<no script>";
    }
    std::string DumpLine() {
        std::string script = Script();
        // Starts at --port= so that the program's path and what stands before the options stay out
        // of the comparison. It stops before the redirection of standard error; if that is absent,
        // npos minus at is still a length beyond the end and substr returns the rest.
        size_t at = script.find("--port=");
        return at == std::string::npos ? script : script.substr(at, script.find(" 2> ", at) - at);
    }

    // Each odd name strains another layer: the backtick must be doubled in identifiers, the dot
    // could pass for the one between database and table, quotes and # have a meaning in option
    // files, and the last name takes several bytes per character.
    const std::vector<std::string> kOdd{"keep", "x`y", "a.b", "it's \"q\"", "sp ace #1", "中文表"};
};

// Follows one selection through backup, verification and restore, then backs up the whole database
// into the same file name to show that the sidecar changes its word from part to all.
TEST_F(SelectionTest, ASelectedBackupRestoresToExactlyTheSelectedObjects) {
    std::string source = Database("tw_sel", "CHARACTER SET utf8mb4");
    MakeOddTables(source);
    std::vector<std::string> kept{"keep", "x`y", "中文表", "kept_view"};
    // Passing the names through QuotedTableList and back through ParseTableList makes them literal
    // names: x`y is written as `x``y` and read back as x`y. The result is dereferenced at once, so
    // the list must parse.
    backupOptions.selection.tables = *[&] {
        std::string error;
        return ParseTableList(QuotedTableList(kept), error);
    }();
    std::string file = temp / "part.mysql";
    ASSERT_TRUE(Run(JobKind::Backup, source, file)) << ToUtf8(LastMessage());

    BackupReport report = VerifyBackup(file);
    BackupContents contents = ReadBackupContents(ReadFile(file + ".info"));
    EXPECT_EQ(contents.known, BackupContents::Known::Part);
    // The server's order: by name.
    EXPECT_EQ(contents.tables, (std::vector<std::string>{"keep", "kept_view", "x`y", "中文表"}));
    EXPECT_NE(ReportText(report).find("Contents: PART of the database: 4 tables and views"),
              std::string::npos)
        << ReportText(report);

    std::string target = Forget(UniqueName("tw_sel_back"));
    ASSERT_TRUE(Run(JobKind::Restore, target, file)) << ToUtf8(host.finished.back().message);
    EXPECT_EQ(Objects(target, "TABLES", "TABLE_NAME", "TABLE_SCHEMA"), "keep|kept_view|x`y|中文表");
    // The view is left out here because CHECKSUM TABLE works on base tables.
    for (std::string table : {"keep", "x`y", "中文表"})
        EXPECT_EQ(admin->Checksum(target, table), admin->Checksum(source, table)) << table;
    // A trigger goes with its table: dropped_trigger belongs to `a.b`, which was not selected. The
    // procedure and the event below belong to the database, and their flags were left on, so both
    // come back.
    EXPECT_EQ(Objects(target, "TRIGGERS", "TRIGGER_NAME", "TRIGGER_SCHEMA"), "kept_trigger");
    EXPECT_EQ(Objects(target, "ROUTINES", "ROUTINE_NAME", "ROUTINE_SCHEMA"), "p");
    EXPECT_EQ(Objects(target, "EVENTS", "EVENT_NAME", "EVENT_SCHEMA"), "e");

    // The whole backup of the same database says so, and holds every object.
    backupOptions.selection = {};
    ASSERT_TRUE(Run(JobKind::Backup, source, file)) << ToUtf8(LastMessage());
    EXPECT_EQ(ReadBackupContents(ReadFile(file + ".info")).known, BackupContents::Known::All);
    // Six tables and two views give eight sections.
    EXPECT_EQ(VerifyBackup(file).layout.sections.size(), kOdd.size() + 2);
}

// The rows leave the tables alone and vary what is dumped of them. A backup can thus be a part
// although it lists all eight tables and views.
TEST_F(SelectionTest, StructureDataAndTheOtherObjectsAsTicked) {
    std::string source = Database("tw_parts");
    MakeOddTables(source);
    struct Row {
        const char* name;
        DumpParts parts;
        bool routines, events, triggers;
        std::vector<std::string_view> present, absent;
    };
    // The present and absent texts are plain substrings of the dump. "_trigger" covers both
    // trigger names at once. The data-only row leaves triggers on but lists no trigger text on
    // either side, so it settles nothing about them.
    const Row rows[] = {
        {"structure only",
         DumpParts::StructureOnly,
         true,
         true,
         true,
         {"CREATE TABLE `keep`", "kept_trigger", "PROCEDURE `p`", "EVENT `e`"},
         {"INSERT INTO"}},
        {"data only, no routines or events",
         DumpParts::DataOnly,
         false,
         false,
         true,
         {"INSERT INTO `keep`"},
         {"CREATE TABLE", "PROCEDURE `p`", "EVENT `e`"}},
        {"no triggers", DumpParts::StructureAndData, true, true, false, {"INSERT INTO `keep`"}, {"_trigger"}},
    };
    for (const Row& row : rows) {
        // Starts from the default selection, so that nothing of the previous row carries over.
        backupOptions.selection = {};
        backupOptions.selection.parts = row.parts;
        backupOptions.selection.routines = row.routines;
        backupOptions.selection.events = row.events;
        backupOptions.selection.triggers = row.triggers;
        std::string file = temp / "parts.mysql";
        ASSERT_TRUE(Run(JobKind::Backup, source, file)) << row.name << ": " << ToUtf8(LastMessage());
        std::string dump = ReadFile(file);
        for (std::string_view text : row.present)
            EXPECT_NE(dump.find(text), std::string::npos) << row.name << ": " << text;
        for (std::string_view text : row.absent)
            EXPECT_EQ(dump.find(text), std::string::npos) << row.name << ": " << text;
        BackupContents contents = ReadBackupContents(ReadFile(file + ".info"));
        EXPECT_EQ(contents.known, BackupContents::Known::Part) << row.name;
        EXPECT_EQ(contents.tables.size(), kOdd.size() + 2) << row.name;
        EXPECT_EQ(contents.parts, row.parts) << row.name;
    }
}

// An exclusion that matches nothing must leave no trace: the command line and the sidecar have to
// equal those of an empty selection.
TEST_F(SelectionTest, EverythingSelectedIsTheSameDumpAsBefore) {
    std::string source = Database("tw_same");
    MakeOddTables(source);
    std::vector<std::string> lines;
    std::vector<std::string> sidecars;
    // Starts the job by hand instead of through Run, since the script has to be read while the job
    // is under way. RunToEnd must come before the sidecar is read. The selection goes into a copy
    // of the options, which leaves the fixture's own unchanged.
    auto dumpLine = [&](const BackupSelection& selection) {
        ASSERT_TRUE(controller->ReadyFor(JobKind::Backup));
        BackupOptions options = backupOptions;
        options.selection = selection;
        ASSERT_EQ(BackupJob::Start(*controller, FromUtf8(source), FromUtf8(temp / "same.mysql"), options),
                  JobStart::Started);
        lines.push_back(DumpLine());
        RunToEnd(*controller, host);
        EXPECT_TRUE(host.finished.back().succeeded);
        sidecars.push_back(ReadFile(temp / "same.mysql.info"));
    };
    BackupSelection nothingExcluded;
    // One literal name and one pattern, neither of which fits a table or view of this database.
    nothingExcluded.excluded = {{"no_such_table", true}, {"zz*", false}};
    dumpLine(BackupSelection{});
    dumpLine(nothingExcluded);
    // A failed ASSERT inside the lambda leaves the lambda alone, so the number of lines is checked
    // before they are indexed.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], lines[1]);
    // The bare -- ends the options, so the word after it is read as a name even if it starts with
    // a hyphen.
    EXPECT_NE(lines[0].find(" --routines --events --verbose -- "), std::string::npos) << lines[0];
    EXPECT_EQ(sidecars[0], sidecars[1]);
    EXPECT_TRUE(sidecars[0].ends_with("\r\nContents=all"));
}

TEST_F(SelectionTest, WhatCannotBeBackedUpAsChosenIsRefusedBeforeAnythingIsWritten) {
    std::string source = Database("tw_refuse");
    MakeOddTables(source);
    // `keep` exists and `kep` does not: one unknown name refuses the whole backup instead of being
    // skipped.
    backupOptions.selection.tables = {{"keep", true}, {"kep", true}};
    std::string file = temp / "none.mysql";
    ASSERT_TRUE(controller->ReadyFor(JobKind::Backup));
    EXPECT_EQ(BackupJob::Start(*controller, FromUtf8(source), FromUtf8(file), backupOptions),
              JobStart::Refused);
    EXPECT_EQ(LastMessage(), u"在数据库中未找到表 `kep`!");
    // A view without the table it reads would fail its restore halfway: said before anything is written.
    backupOptions.selection.tables = {{"keep", true}, {"dropped_view", true}};
    EXPECT_EQ(BackupJob::Start(*controller, FromUtf8(source), FromUtf8(file), backupOptions),
              JobStart::Refused);
    EXPECT_EQ(LastMessage(),
              u"视图 `dropped_view` 用到未选择的表 `sp ace #1`, 请一并选择该表或不选择该视图!");
    // Two refusals later there is neither a dump nor a sidecar, and the work folder has no job
    // folder in it.
    EXPECT_EQ(Entries(temp.Path()), (std::vector<std::string>{"work"}));
    EXPECT_TRUE(Entries(work).empty());
    // The same selection passes once the table that the view reads is in it.
    backupOptions.selection.tables.push_back({"sp ace #1", true});
    EXPECT_TRUE(Run(JobKind::Backup, source, file)) << ToUtf8(LastMessage());
}

TEST_F(SelectionTest, APartIsBackedUpByOneDumpProgramWhereSeveralCouldRun) {
    std::string source = Database("tw_sel_jobs");
    MakeOddTables(source);
    backupOptions.feeder = TIDEWELL_FEED_PATH;
    // With a feeder and four jobs several dump programs would be possible; the exclusion alone
    // brings it down to one.
    backupOptions.jobs = 4;
    backupOptions.selection.excluded = {{"a.b", true}};
    std::string file = temp / "jobs.mysql";
    ASSERT_TRUE(controller->ReadyFor(JobKind::Backup));
    ASSERT_EQ(BackupJob::Start(*controller, FromUtf8(source), FromUtf8(file), backupOptions),
              JobStart::Started);
    // The notice and the script belong to the running job, so both are read before RunToEnd.
    EXPECT_EQ(controller->RunningNotice(), kOneDumpPart);
    EXPECT_EQ(Script().find(" --dump --jobs "), std::string::npos) << Script();
    RunToEnd(*controller, host);
    ASSERT_TRUE(host.finished.back().succeeded) << ToUtf8(host.finished.back().message);
    std::string dump = ReadFile(file);
    EXPECT_EQ(dump.find("CREATE TABLE `a.b`"), std::string::npos);
    EXPECT_NE(dump.find("CREATE TABLE `keep`"), std::string::npos);
}

TEST_F(SelectionTest, TheCatalogListsWhatTheAccountMaySee) {
    std::string source = Database("tw_cat");
    MakeOddTables(source);
    std::string hidden = Database("tw_cat_hidden");
    std::string account = UniqueName("tw_catuser");
    // The account gets SELECT on one database, so the second one exists but must stay out of its
    // list.
    Login(account, "pw", "SELECT ON " + QuoteIdentifier(source) + ".*");
    DatabaseConnection connection(server->host, account, "pw", server->port);
    std::optional<std::vector<std::string>> databases = ListDatabases(connection);
    ASSERT_TRUE(databases);
    // The exact comparison also shows that information_schema, which any account can see, is left
    // out.
    EXPECT_EQ(*databases, (std::vector<std::string>{source}));

    DatabaseConnection root(server->host, server->user, server->password, server->port);
    databases = ListDatabases(root);
    ASSERT_TRUE(databases);
    for (std::string system : {"information_schema", "performance_schema", "mysql", "sys"})
        EXPECT_EQ(std::count(databases->begin(), databases->end(), system), 0) << system;
    // Counted instead of comparing the full list, because other databases may exist on the server.
    EXPECT_EQ(std::count(databases->begin(), databases->end(), hidden), 1);

    std::optional<std::vector<CatalogTable>> tables = ListTables(connection, source);
    ASSERT_TRUE(tables);
    ASSERT_EQ(tables->size(), kOdd.size() + 2);
    // Dereferences the result without comparing it to end(), so it may be asked for names that are
    // in the list and for no others.
    auto find = [&](std::string_view name) {
        return *std::find_if(tables->begin(), tables->end(),
                             [&](const CatalogTable& t) { return t.name == name; });
    };
    CatalogTable keep = find("keep");
    EXPECT_FALSE(keep.view);
    EXPECT_FALSE(keep.engine.empty());
    EXPECT_GT(keep.bytes, 0u);
    // A view has no storage engine, and the empty engine next to the view flag is how the catalog
    // shows it.
    CatalogTable view = find("kept_view");
    EXPECT_TRUE(view.view);
    EXPECT_TRUE(view.engine.empty());
    EXPECT_EQ(find("中文表").name, "中文表");
}

} // namespace
} // namespace tidewell::test

// A restore of part of a backup against the test server: into an existing database it replaces exactly the
// chosen tables, puts back exactly them when it fails, and refuses what it cannot restore soundly before
// anything changes.
#include "jobs_fixture.h"

namespace tidewell::test {
namespace {

class RestorePartTest : public JobsTest {
protected:
    // Populate's objects plus a table of its own, so that a part has something to leave alone.
    void Fill(const std::string& database, int rows) {
        Populate(database);
        admin->Exec("CREATE TABLE " + QuoteIdentifier(database) + ".other (n INT PRIMARY KEY)");
        for (int n = 1; n <= rows; ++n)
            admin->Exec("INSERT INTO " + QuoteIdentifier(database) + ".other VALUES (" + std::to_string(n) +
                        ")");
    }
    std::int64_t Sum(const std::string& database, const std::string& table) {
        return admin->Checksum(database, table).value_or(-1);
    }
    std::string Backup(const std::string& database) {
        std::string file = temp / (database + ".mysql");
        EXPECT_TRUE(Run(JobKind::Backup, database, file)) << ToUtf8(LastMessage());
        return file;
    }
    RestoreOptions Part(std::string_view tables, std::string_view excluded = {}, int jobs = 4) {
        RestoreOptions options = restoreOptions;
        std::string error;
        if (!tables.empty())
            options.selection.tables = ParseTableList(tables, error).value();
        if (!excluded.empty())
            options.selection.excluded = ParseTableList(excluded, error).value();
        options.jobs = jobs;
        return options;
    }
    const RecordingHost::Finished& Last() { return host.finished.back(); }
    std::string Routines(const std::string& database) {
        return Text("SELECT GROUP_CONCAT(CONCAT(ROUTINE_NAME, ':', MD5(ROUTINE_DEFINITION))) AS v FROM "
                    "information_schema.ROUTINES WHERE ROUTINE_SCHEMA = '" +
                        admin->Escape(database) + "'",
                    "v");
    }
};

TEST_F(RestorePartTest, OverAnExistingDatabaseOnlyTheChosenTablesChange) {
    std::string source = Database("tw_src");
    Fill(source, 3);
    std::string file = Backup(source);
    for (int jobs : {1, 4}) {
        std::string target = Database("tw_target");
        Fill(target, 7);
        admin->Exec("INSERT INTO " + QuoteIdentifier(target) + ".t VALUES (9, 'only here', NULL)");
        admin->Exec("CREATE TABLE " + QuoteIdentifier(target) + ".mine (k INT)");
        admin->Exec("INSERT INTO " + QuoteIdentifier(target) + ".mine VALUES (42)");
        admin->Exec("DROP PROCEDURE " + QuoteIdentifier(target) + ".p");
        admin->Exec("CREATE PROCEDURE " + QuoteIdentifier(target) + ".p() SELECT 'mine'");
        std::int64_t other = Sum(target, "other"), mine = Sum(target, "mine"), audit = Sum(target, "audit");
        std::string routines = Routines(target);

        host.answers = {kAnswerYes};
        ASSERT_TRUE(Run(JobKind::Restore, target, file, Part("t,v", {}, jobs))) << ToUtf8(Last().message);
        EXPECT_NE(Last().message.find(u"存储过程、函数和事件没有恢复"), std::u16string::npos);
        EXPECT_EQ(Sum(target, "t"), Sum(source, "t")) << jobs;
        EXPECT_EQ(Sum(target, "other"), other);
        EXPECT_EQ(Sum(target, "mine"), mine);
        // The trigger came with its table; the audit table it writes into was not chosen.
        EXPECT_EQ(Sum(target, "audit"), audit);
        EXPECT_EQ(Routines(target), routines);
        EXPECT_EQ(Text("SELECT CAST(COUNT(*) AS CHAR) AS v FROM " + QuoteIdentifier(target) + ".v", "v"),
                  "2");
        // The safety copy holds the chosen tables alone, and says so.
        std::string folder = state / "tidewell/before-restore";
        std::vector<std::string> copies = Entries(folder);
        ASSERT_GE(copies.size(), 2u);
        std::string copy = ReadFile(folder + "/" + copies[copies.size() - 2]);
        EXPECT_NE(copy.find("CREATE TABLE `t`"), std::string::npos);
        EXPECT_EQ(copy.find("CREATE TABLE `other`"), std::string::npos);
        EXPECT_EQ(copy.find("CREATE TABLE `mine`"), std::string::npos);
        EXPECT_NE(ReadFile(folder + "/" + copies.back()).find("Contents=part"), std::string::npos);
        admin->Exec("DROP DATABASE " + QuoteIdentifier(target));
    }

    // --exclude-tables into a new name: everything but the excluded, and no routines.
    std::string fresh = Forget(UniqueName("tw_fresh"));
    ASSERT_TRUE(Run(JobKind::Restore, fresh, file, Part({}, "other"))) << ToUtf8(Last().message);
    EXPECT_EQ(Sum(fresh, "t"), Sum(source, "t"));
    EXPECT_EQ(Sum(fresh, "audit"), Sum(source, "audit"));
    EXPECT_EQ(Sum(fresh, "other"), -1);
    EXPECT_EQ(Routines(fresh), "<none>");

    // A compressed backup's epilogue is read in place, from the frame where it begins.
    std::string packed = temp / (source + ".mysql.zst");
    ASSERT_TRUE(Run(JobKind::Backup, source, packed)) << ToUtf8(LastMessage());
    std::string unpacked = Forget(UniqueName("tw_fresh"));
    ASSERT_TRUE(Run(JobKind::Restore, unpacked, packed, Part("t,v,audit"))) << ToUtf8(Last().message);
    EXPECT_EQ(Sum(unpacked, "t"), Sum(source, "t"));
    EXPECT_EQ(Sum(unpacked, "other"), -1);
    EXPECT_EQ(Text("SELECT CAST(COUNT(*) AS CHAR) AS v FROM " + QuoteIdentifier(unpacked) + ".v", "v"), "2");
}

TEST_F(RestorePartTest, AFailedPartPutsBackExactlyTheChosenTables) {
    std::string source = Database("tw_src");
    Fill(source, 3);
    admin->Exec("CREATE TABLE " + QuoteIdentifier(source) + ".newcomer (k INT)");
    std::string dump = ReadFile(Backup(source));
    // The chosen table's rows fail on the server (a key twice), after its new structure is in place.
    size_t row = dump.find("(2,NULL,NULL)", dump.find("INSERT INTO `t` VALUES"));
    ASSERT_NE(row, std::string::npos);
    std::string file = temp / "bad.mysql";
    WriteFile(file, dump.substr(0, row) + "(1,NULL,NULL)" + dump.substr(row + 13));
    for (int jobs : {1, 4}) {
        std::string target = Database("tw_target");
        Fill(target, 7);
        admin->Exec("INSERT INTO " + QuoteIdentifier(target) + ".t VALUES (9, 'only here', NULL)");
        std::string before = Fingerprint(target);
        host.answers = {kAnswerYes};
        EXPECT_FALSE(Run(JobKind::Restore, target, file, Part("t,newcomer", {}, jobs)));
        EXPECT_TRUE(Last().message.starts_with(u"数据恢复失败!\r\nERROR ")) << ToUtf8(Last().message);
        EXPECT_NE(Last().message.find(u"已还原为恢复前的状态"), std::u16string::npos)
            << ToUtf8(Last().message);
        // newcomer was not there before: it is gone again.
        EXPECT_EQ(Fingerprint(target), before) << jobs;
        admin->Exec("DROP DATABASE " + QuoteIdentifier(target));
    }
}

TEST_F(RestorePartTest, WhatCannotBeRestoredSoundlyChangesNothing) {
    std::string source = Database("tw_src");
    Fill(source, 3);
    std::string file = Backup(source);
    std::string target = Database("tw_target");
    Fill(target, 7);
    std::string before = Fingerprint(target);
    struct Row {
        const char* name;
        RestoreOptions options;
        std::u16string_view message;
    };
    const Row rows[] = {
        {"a view without its table", Part("v"), u"视图 \"v\" 使用了未选择的表或视图 \"t\""},
        {"a table the file lacks", Part("t,nothere"), u"备份文件中没有表 \"nothere\"!"},
    };
    for (const Row& row : rows) {
        host.answers = {kAnswerYes};
        EXPECT_FALSE(Run(JobKind::Restore, target, file, row.options)) << row.name;
        EXPECT_TRUE(Last().message.starts_with(row.message)) << ToUtf8(Last().message);
        EXPECT_NE(Last().message.find(u"没有任何改动"), std::u16string::npos) << ToUtf8(Last().message);
        EXPECT_EQ(Fingerprint(target), before) << row.name;
    }
    // A file whose layout is not recognised (a statement where a section comment stands) only restores whole.
    std::string dump = ReadFile(file);
    std::string edited = temp / "edited.mysql";
    size_t comment = dump.find("-- Table structure for table `other`");
    WriteFile(edited, dump.substr(0, comment) + "SELECT '\n-- Table structure for table `zz`\n';\n" +
                          dump.substr(comment));
    host.answers = {kAnswerYes};
    EXPECT_FALSE(Run(JobKind::Restore, target, edited, Part("t")));
    EXPECT_TRUE(Last().message.starts_with(u"此备份文件的结构无法识别, 只能整体恢复!"))
        << ToUtf8(Last().message);
    EXPECT_EQ(Fingerprint(target), before);
}

// Rows without their tables' structure: into a database that has the tables they replace those tables' rows
// alone, and put the whole database back when they fail; into one without them nothing starts.
TEST_F(RestorePartTest, ADataOnlyBackupReplacesTheRowsOfItsTablesOnlyWhereTheyExist) {
    std::string source = Database("tw_src");
    Fill(source, 3);
    backupOptions.selection.parts = DumpParts::DataOnly;
    std::string file = Backup(source);
    backupOptions.selection = {};
    ASSERT_NE(ReadFile(file + ".info").find("Parts=data"), std::string::npos);

    std::string missing = Forget(UniqueName("tw_missing"));
    EXPECT_FALSE(Run(JobKind::Restore, missing, file, restoreOptions));
    EXPECT_NE(LastMessage().find(u"只含数据, 不含表结构"), std::u16string::npos) << ToUtf8(LastMessage());
    EXPECT_EQ(SchemaText(missing, "SCHEMA_NAME"), "<none>") << "nothing was created";

    std::string target = Database("tw_target");
    Fill(target, 7);
    admin->Exec("INSERT INTO " + QuoteIdentifier(target) + ".t VALUES (9, 'only here', NULL)");
    admin->Exec("CREATE TABLE " + QuoteIdentifier(target) + ".mine (k INT)");
    admin->Exec("INSERT INTO " + QuoteIdentifier(target) + ".mine VALUES (42)");
    std::int64_t mine = Sum(target, "mine");
    for (int jobs : {1, 4}) {
        host.answers = {kAnswerYes};
        ASSERT_TRUE(Run(JobKind::Restore, target, file, Part({}, {}, jobs))) << ToUtf8(Last().message);
        for (const char* table : {"t", "audit", "other"})
            EXPECT_EQ(Sum(target, table), Sum(source, table)) << table << " with " << jobs;
        EXPECT_EQ(Sum(target, "mine"), mine);
        EXPECT_EQ(Text("SELECT CAST(COUNT(*) AS CHAR) AS v FROM information_schema.TRIGGERS WHERE "
                       "TRIGGER_SCHEMA = '" +
                           admin->Escape(target) + "'",
                       "v"),
                  "1");
    }

    // Rows that fail on the server (a key twice): the database is as it was, rows and tables alike.
    std::string dump = ReadFile(file);
    size_t row = dump.find("(2,NULL,NULL)", dump.find("INSERT INTO `t` VALUES"));
    ASSERT_NE(row, std::string::npos);
    std::string bad = temp / "bad.mysql";
    WriteFile(bad, dump.substr(0, row) + "(1,NULL,NULL)" + dump.substr(row + 13));
    WriteFile(bad + ".info", ReadFile(file + ".info"));
    admin->Exec("INSERT INTO " + QuoteIdentifier(target) + ".other VALUES (100)");
    std::string before = Fingerprint(target);
    host.answers = {kAnswerYes};
    EXPECT_FALSE(Run(JobKind::Restore, target, bad, restoreOptions));
    EXPECT_NE(Last().message.find(u"已还原为恢复前的状态"), std::u16string::npos) << ToUtf8(Last().message);
    EXPECT_EQ(Fingerprint(target), before);

    // Refused before anything changes: rows without their triggers for a table whose own trigger would
    // write into another table on each of them, and a database without one of the file's tables.
    backupOptions.selection.parts = DumpParts::DataOnly;
    backupOptions.selection.triggers = false;
    std::string untriggered = temp / "untriggered.mysql";
    ASSERT_TRUE(Run(JobKind::Backup, source, untriggered)) << ToUtf8(LastMessage());
    backupOptions.selection = {};
    before = Fingerprint(target);
    host.answers = {kAnswerYes};
    EXPECT_FALSE(Run(JobKind::Restore, target, untriggered, restoreOptions));
    EXPECT_NE(Last().message.find(u"有触发器\"t_ai\""), std::u16string::npos) << ToUtf8(Last().message);
    EXPECT_NE(Last().message.find(u"没有任何改动"), std::u16string::npos);
    EXPECT_EQ(Fingerprint(target), before);

    admin->Exec("DROP TABLE " + QuoteIdentifier(target) + ".other");
    before = Fingerprint(target);
    host.answers = {kAnswerYes};
    EXPECT_FALSE(Run(JobKind::Restore, target, file, restoreOptions));
    EXPECT_NE(Last().message.find(u"中没有表\"other\""), std::u16string::npos) << ToUtf8(Last().message);
    EXPECT_NE(Last().message.find(u"没有任何改动"), std::u16string::npos);
    EXPECT_EQ(Fingerprint(target), before);
}

} // namespace
} // namespace tidewell::test

#include "backup_verify.h"
#include "dump_layout.h"
#include "jobs_fixture.h"
#include "process.h"
#include "restore_feed.h"
#include "row_cuts.h"

#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>

namespace tidewell {
namespace {

using test::Entries;
using test::ReadFile;
using test::RunToEnd;
using test::UniqueName;
using test::WriteFile;

// The corpus' names: blanks, quotes, backticks, non-ASCII letters.
constexpr std::string_view kOddTable = "odd `name` it's";
constexpr std::string_view kChineseTable = "订单 ü";

// Several clients only where the file may be cut and read anywhere; every other restore goes to one client.
TEST(FeedsSeveralClients, OnlyACutLayoutOfASeekableFile) {
    StoredScan cut;
    cut.layout.recognised = true;
    cut.layout.size = 8 << 20;
    cut.layout.sections.resize(2);
    StoredScan oneSection = cut;
    oneSection.layout.sections.resize(1);
    StoredScan unrecognised = cut;
    unrecognised.layout.recognised = false;
    StoredScan smallFrames = cut;
    smallFrames.frames = {{0, 0}, {100, 4 << 20}};
    StoredScan oneLargeFrame = cut;
    oneLargeFrame.frames = {{0, 0}};
    struct Row {
        const StoredScan* scan;
        int jobs;
        bool compressed;
        bool several;
    };
    for (Row row :
         {Row{&cut, 4, false, true}, Row{&cut, 1, false, false}, Row{nullptr, 4, false, false},
          Row{&oneSection, 4, false, false}, Row{&unrecognised, 4, false, false},
          Row{&smallFrames, 4, true, true}, Row{&oneLargeFrame, 4, true, false}, Row{&cut, 4, true, false}})
        EXPECT_EQ(FeedsSeveralClients(row.scan, row.jobs, row.compressed), row.several)
            << (row.scan ? row.scan->layout.sections.size() : 0) << " sections, " << row.jobs << " jobs, "
            << row.compressed;
}

class FastRestoreTest : public test::JobsTest {
protected:
    // A database of the corpus: every character set of the server in a column of its own, odd names,
    // foreign keys across tables, a trigger that writes another table, a procedure, a function, an event,
    // a view on a view, a MyISAM table when asked, and one table much larger than the others.
    std::string Corpus(std::string_view stem, std::string_view characterSet, bool myisam) {
        std::string name = Database(stem, "CHARACTER SET " + std::string(characterSet));
        DatabaseConnection inside(server->host, server->user, server->password, server->port);
        EXPECT_EQ(inside.SelectDatabase(name, "utf8mb4"), kDatabaseSelected);
        auto exec = [&](const std::string& statement) {
            EXPECT_EQ(inside.Query(statement), kDbOk) << statement;
        };
        exec("SET SESSION sql_mode = ''");
        std::string odd = QuoteIdentifier(kOddTable);
        std::string chinese = QuoteIdentifier(kChineseTable);
        exec("CREATE TABLE " + odd + " (id INT PRIMARY KEY, note TEXT, raw BLOB) ENGINE=InnoDB");
        exec("CREATE TABLE " + chinese +
             " (id INT PRIMARY KEY, odd_id INT, FOREIGN KEY (odd_id) REFERENCES " + odd +
             " (id)) ENGINE=InnoDB");
        // A foreign key that points at a table dumped after it.
        exec("CREATE TABLE a_first (id INT PRIMARY KEY, z_id INT) ENGINE=InnoDB");
        exec("CREATE TABLE z_last (id INT PRIMARY KEY) ENGINE=InnoDB");
        exec("ALTER TABLE a_first ADD FOREIGN KEY (z_id) REFERENCES z_last (id)");
        exec("CREATE TABLE audit (id INT AUTO_INCREMENT PRIMARY KEY, what VARCHAR(100)) ENGINE=InnoDB");
        exec("CREATE TABLE big (id INT PRIMARY KEY, pad VARCHAR(200)) ENGINE=InnoDB");
        if (myisam)
            exec("CREATE TABLE plain_myisam (n INT) ENGINE=MyISAM");
        exec("INSERT INTO " + odd +
             " VALUES (1, 'semicolons; -- dashes\\n/* not a comment */ \\'quotes\\' \"dq\" `bt`', "
             "UNHEX('00FF27225C0A0D')),"
             " (2, 'DELIMITER ;;\\n-- Table structure for table `fake`', NULL), (3, '中文 😀', '')");
        exec("INSERT INTO z_last VALUES (1), (2)");
        exec("INSERT INTO a_first VALUES (10, 1), (20, 2)");
        exec("INSERT INTO " + chinese + " VALUES (1, 1), (2, 3)");
        exec("CREATE TRIGGER big_ai AFTER INSERT ON big FOR EACH ROW INSERT INTO audit (what) VALUES "
             "(CONCAT('big; ', NEW.id))");
        exec(
            "INSERT INTO big WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
            "SELECT i, REPEAT(CHAR(65 + i % 26), 50 + i % 150) FROM n");
        exec("CREATE VIEW v_big AS SELECT id, pad FROM big WHERE id % 1000 = 0");
        exec("CREATE VIEW v_on_v AS SELECT COUNT(*) AS n FROM v_big");
        exec("CREATE PROCEDURE p_count(OUT n INT) BEGIN SELECT COUNT(*) INTO n FROM big; END");
        exec("CREATE FUNCTION f_twice(x INT) RETURNS INT DETERMINISTIC RETURN x * 2");
        exec("CREATE EVENT e_prune ON SCHEDULE EVERY 1 DAY DISABLE DO DELETE FROM audit WHERE id < 0");
        // Every character set the server knows, in a column and a value of its own.
        std::optional<std::string> sets = admin->Text(
            "SELECT GROUP_CONCAT(CHARACTER_SET_NAME ORDER BY 1) AS v FROM information_schema.CHARACTER_SETS",
            "v");
        EXPECT_TRUE(sets);
        std::vector<std::string> names;
        std::string list = sets.value_or("");
        for (size_t start = 0; start < list.size();) {
            size_t end = std::min(list.find(',', start), list.size());
            names.push_back(list.substr(start, end - start));
            start = end + 1;
        }
        std::string columns;
        for (const std::string& cs : names)
            columns += ", " + QuoteIdentifier("c_" + cs) + " VARCHAR(20) CHARACTER SET " + cs;
        exec("CREATE TABLE charsets (cs VARCHAR(64) PRIMARY KEY" + columns + ") ENGINE=InnoDB");
        for (const std::string& cs : names)
            exec("INSERT INTO charsets (cs, " + QuoteIdentifier("c_" + cs) + ") VALUES ('" + cs +
                 "', CONVERT(_utf8mb4'aé中ß' USING " + cs + "))");
        return name;
    }

    std::string Concat(const std::string& select, const std::string& from, const std::string& database) {
        return Text("SELECT GROUP_CONCAT(" + select + " ORDER BY 1 SEPARATOR '\\n') AS v FROM " + from +
                        " = '" + admin->Escape(database) + "'",
                    "v");
    }
    // Everything a restore must bring back, with the database's own name taken out.
    std::string Fingerprint(const std::string& database) {
        std::string print;
        std::string tables = Concat(
            "TABLE_NAME", "information_schema.TABLES WHERE TABLE_TYPE <> 'VIEW' AND TABLE_SCHEMA", database);
        for (size_t start = 0; start < tables.size();) {
            size_t end = std::min(tables.find('\n', start), tables.size());
            std::string table = tables.substr(start, end - start);
            start = end + 1;
            std::string qualified = QuoteIdentifier(database) + "." + QuoteIdentifier(table);
            print += table + " " + std::to_string(admin->Checksum(database, table).value_or(-1)) + "\n";
            print += admin->Text("SHOW CREATE TABLE " + qualified, "Create Table").value_or("?") + "\n";
        }
        print += Concat("CONCAT(TABLE_NAME, ':', VIEW_DEFINITION)",
                        "information_schema.VIEWS WHERE TABLE_SCHEMA", database);
        print += Concat("CONCAT(TRIGGER_NAME, ':', EVENT_OBJECT_TABLE, ':', ACTION_STATEMENT)",
                        "information_schema.TRIGGERS WHERE TRIGGER_SCHEMA", database);
        print += Concat("CONCAT(ROUTINE_NAME, ':', ROUTINE_DEFINITION)",
                        "information_schema.ROUTINES WHERE ROUTINE_SCHEMA", database);
        print += Concat("CONCAT(EVENT_NAME, ':', EVENT_DEFINITION, ':', STATUS)",
                        "information_schema.EVENTS WHERE EVENT_SCHEMA", database);
        for (size_t at; (at = print.find("`" + database + "`")) != std::string::npos;)
            print.replace(at, database.size() + 2, "`DB`");
        return print;
    }
    // How many clients connected to the database since the general log was turned on.
    std::int64_t Connections(const std::string& database) {
        return admin
            ->Number("SELECT COUNT(*) AS n FROM mysql.general_log WHERE command_type = 'Connect' AND "
                     "argument LIKE '% on " +
                         admin->Escape(database) + " %'",
                     "n")
            .value_or(-1);
    }
    // How many of the clients connected to the database sent a statement that begins so.
    std::int64_t ClientsSending(const std::string& database, const std::string& start) {
        return admin
            ->Number(
                "SELECT COUNT(DISTINCT q.thread_id) AS n FROM mysql.general_log q JOIN mysql.general_log c "
                "ON c.thread_id = q.thread_id AND c.command_type = 'Connect' AND c.argument LIKE '% on " +
                    admin->Escape(database) + " %' WHERE q.command_type = 'Query' AND q.argument LIKE '" +
                    admin->Escape(start) + "%'",
                "n")
            .value_or(-1);
    }
    bool Restore(const std::string& database, const std::string& file, int jobs) {
        restoreOptions.jobs = jobs;
        return Run(JobKind::Restore, database, file, restoreOptions);
    }
    std::u16string LastFinished() const { return host.finished.empty() ? u"" : host.finished.back().message; }
};

TEST_F(FastRestoreTest, AParallelRestoreGivesWhatOneClientGives) {
    admin->EnableGeneralLog();
    for (std::string_view characterSet : {"utf8mb4", "latin1", "gbk"}) {
        std::string source = Corpus("tw_corpus", characterSet, characterSet == "latin1");
        std::string file = temp / (source + ".mysql");
        ASSERT_TRUE(Run(JobKind::Backup, source, file)) << ToUtf8(LastFinished());
        DumpLayout layout = ScanDump(ReadFile(file));
        ASSERT_TRUE(layout.recognised) << layout.problem;
        ASSERT_GE(layout.sections.size(), 8u);

        std::string one = Forget(UniqueName("tw_one"));
        std::string four = Forget(UniqueName("tw_four"));
        ASSERT_TRUE(Restore(one, file, 1)) << ToUtf8(LastFinished());
        ASSERT_TRUE(Restore(four, file, 4)) << ToUtf8(LastFinished());
        std::string expected = Fingerprint(source);
        EXPECT_EQ(Fingerprint(one), expected) << characterSet;
        EXPECT_EQ(Fingerprint(four), expected) << characterSet;
        EXPECT_EQ(Connections(one), 1) << characterSet;
        // The structures' client, four for the data, one for the epilogue.
        EXPECT_EQ(Connections(four), 6) << "four clients restored " << characterSet;
    }
}

// A large table's rows come from several clients without its table lock; its first rows come alone, before
// any other, and its trigger once all of them are in, so that it fires for none.
TEST_F(FastRestoreTest, ALargeTablesRowsComeFromSeveralClientsAndItsTriggerRunsAfterThem) {
    admin->EnableGeneralLog();
    std::string source = Database("tw_rows");
    std::string db = QuoteIdentifier(source);
    admin->Exec("CREATE TABLE " + db + ".log (n INT PRIMARY KEY AUTO_INCREMENT, id INT) ENGINE=InnoDB");
    admin->Exec("CREATE TABLE " + db + ".large (id INT PRIMARY KEY, t CHAR(64), KEY (t)) ENGINE=InnoDB");
    admin->Exec("INSERT INTO " + db + ".large SELECT seq, MD5(seq) FROM seq_1_to_90000");
    // Created inside the database: a trigger keeps the names it was written with.
    DatabaseConnection inside(server->host, server->user, server->password, server->port);
    ASSERT_EQ(inside.SelectDatabase(source, "utf8mb4"), kDatabaseSelected);
    ASSERT_EQ(inside.Query("CREATE TRIGGER large_ai AFTER INSERT ON large FOR EACH ROW INSERT INTO log (id) "
                           "VALUES (NEW.id)"),
              kDbOk);
    admin->Exec("INSERT INTO " + db + ".large VALUES (0, 'fired')");
    std::string file = temp / "rows.mysql";
    ASSERT_TRUE(Run(JobKind::Backup, source, file)) << ToUtf8(LastFinished());

    std::string target = Forget(UniqueName("tw_rows_into"));
    ASSERT_TRUE(Restore(target, file, 4)) << ToUtf8(LastFinished());
    EXPECT_EQ(Fingerprint(target), Fingerprint(source)) << "the trigger fired for no restored row";
    EXPECT_GE(ClientsSending(target, "INSERT INTO `large`"), 3) << "the first rows' client and two others";
    EXPECT_EQ(ClientsSending(target, "LOCK TABLES `large`"), 0);
    EXPECT_EQ(ClientsSending(target, "LOCK TABLES `log`"), 1) << "a small table goes whole";
    // The first INSERT of the table runs alone: its client sends no other row of it, and has ended before
    // any other client sends one.
    std::string inserts =
        "SELECT thread_id, event_time FROM mysql.general_log WHERE command_type = 'Query' AND "
        "argument LIKE 'INSERT INTO `large`%' AND thread_id IN (SELECT thread_id FROM "
        "mysql.general_log c WHERE c.command_type = 'Connect' AND c.argument LIKE '% on " +
        admin->Escape(target) + " %')";
    std::string first = "(SELECT thread_id FROM (" + inserts + ") AS i ORDER BY event_time LIMIT 1)";
    EXPECT_EQ(
        admin->Number("SELECT COUNT(*) AS v FROM (" + inserts + ") AS i WHERE thread_id = " + first, "v"), 1);
    EXPECT_EQ(admin->Number("SELECT COUNT(*) AS v FROM (" + inserts + ") AS i WHERE thread_id <> " + first +
                                " AND event_time < (SELECT MAX(event_time) FROM mysql.general_log WHERE "
                                "thread_id = " +
                                first + " AND command_type = 'Quit')",
                            "v"),
              0);

    // A failing row in the middle of the rows is told as one client tells it, with the file's line.
    std::string dump = ReadFile(file);
    size_t at = dump.find("\n(45000,");
    ASSERT_NE(at, std::string::npos);
    dump.replace(at + 1, 7, "(44999,");
    WriteFile(file, dump);
    EXPECT_FALSE(Restore(Forget(UniqueName("tw_rows_one")), file, 1));
    std::u16string one = LastFinished();
    EXPECT_FALSE(Restore(Forget(UniqueName("tw_rows_four")), file, 4));
    std::u16string four = LastFinished();
    auto error = [](const std::u16string& message) {
        return ToUtf8(message.substr(0, message.find(u"\n", 12)));
    };
    EXPECT_TRUE(one.starts_with(u"数据恢复失败!\r\nERROR 1062 (23000) at line ")) << ToUtf8(one);
    EXPECT_EQ(error(four), error(one));
}

// The dump with a statement of its own for every so many rows of the table, as a dump program with a smaller
// buffer writes it: each row stands on a line of its own.
std::string WithShorterInserts(const std::string& dump, const std::string& table, int rowsPerStatement) {
    const std::string head = "INSERT INTO `" + table + "` VALUES\n";
    std::string out;
    int rows = -1;
    for (size_t at = 0; at < dump.size();) {
        size_t end = std::min(dump.find('\n', at), dump.size() - 1) + 1;
        std::string_view line(dump.data() + at, end - at);
        at = end;
        if (line == head)
            rows = 0;
        else if (rows >= 0 && ++rows % rowsPerStatement == 0 && line.ends_with("),\n")) {
            out.append(line.substr(0, line.size() - 2)).append(";\n").append(head);
            continue;
        } else if (rows >= 0 && !line.ends_with("),\n"))
            rows = -1;
        out.append(line);
    }
    return out;
}

// Many clients begin on the rows of several large tables at the same moment, each table's pieces next to
// each other in key order, with secondary indexes, an auto-increment column and a foreign key: where the
// first rows into an empty InnoDB table once deadlocked two clients at random (each waiting for the table
// lock the other would take), every restore must now give what one client gives, every time. A table with
// a secondary unique index, whose checks lock gaps, goes whole.
TEST_F(FastRestoreTest, ManyClientsRestoreTheRowsOfLargeTablesTheSameEveryTime) {
    std::string source = Database("tw_many");
    std::string db = QuoteIdentifier(source) + ".";
    // One table of many pieces, on which all clients begin together, and two of a few pieces.
    admin->Exec("CREATE TABLE " + db +
                "a (id INT PRIMARY KEY, t CHAR(40), n INT, KEY (t), KEY (n, t)) ENGINE=InnoDB");
    admin->Exec("INSERT INTO " + db + "a SELECT seq, MD5(seq), seq % 13 FROM seq_1_to_60000");
    for (const std::string b : {"b1", "b2"}) {
        admin->Exec(
            "CREATE TABLE " + db + b +
            " (id INT AUTO_INCREMENT PRIMARY KEY, a_id INT, t VARCHAR(60), KEY (t), FOREIGN KEY (a_id) "
            "REFERENCES a (id)) ENGINE=InnoDB");
        admin->Exec("INSERT INTO " + db + b + " SELECT seq, seq, CONCAT(SHA1(seq), seq) FROM seq_1_to_14000");
    }
    admin->Exec("CREATE TABLE " + db +
                "c (id BIGINT PRIMARY KEY, u INT, t CHAR(40), UNIQUE KEY (u), KEY (t)) ENGINE=InnoDB");
    admin->Exec("INSERT INTO " + db + "c SELECT seq, IF(seq % 3 = 0, NULL, seq), MD5(seq) FROM " +
                "seq_1_to_15000");
    std::string backup = temp / "many.mysql";
    ASSERT_TRUE(Run(JobKind::Backup, source, backup)) << ToUtf8(LastFinished());
    std::string dump = ReadFile(backup);
    for (const DumpSection& section : ScanDump(dump).sections)
        dump = WithShorterInserts(dump, section.name, 1500);
    std::string file = temp / "many-short.mysql";
    WriteFile(file, dump);
    WriteFile(file + ".info", ReadFile(backup + ".info"));
    DumpLayout layout = ScanDump(dump);
    ASSERT_TRUE(layout.recognised) << layout.problem;
    for (const DumpSection& section : layout.sections) {
        std::optional<RowCut> cut = CutRows(section, 1, RowPieceSizes(layout, 8));
        EXPECT_EQ(cut.has_value(), section.name != "c") << section.name;
        if (section.name == "a") {
            EXPECT_GE(cut ? cut->pieces.size() : 0u, 4u) << "pieces of `a`";
        }
    }

    std::string expected = Fingerprint(source);
    int failed = 0;
    for (int round = 0; round < 30; ++round) {
        std::string eight = UniqueName("tw_many_eight");
        bool restored = Restore(eight, file, 8);
        failed += restored ? 0 : 1;
        EXPECT_TRUE(restored) << "round " << round << ": " << ToUtf8(LastFinished());
        EXPECT_EQ(Fingerprint(eight), expected) << "round " << round;
        admin->Exec("DROP DATABASE IF EXISTS " + QuoteIdentifier(eight));
    }
    EXPECT_EQ(failed, 0) << "of 30 restores at --jobs 8";
}

TEST_F(FastRestoreTest, AFailingStatementInOneSectionFailsTheJobWithItsError) {
    std::string source = Corpus("tw_fail", "utf8mb4", false);
    std::string file = temp / "b.mysql";
    ASSERT_TRUE(Run(JobKind::Backup, source, file));
    std::string dump = ReadFile(file);
    std::string anchor = "UNLOCK TABLES;\n";
    size_t at = dump.find(anchor, dump.find("Dumping data for table `z_last`"));
    ASSERT_NE(at, std::string::npos);
    dump.insert(at + anchor.size(), "INSERT INTO z_last VALUES (1);\n");
    size_t line = 1 + std::count(dump.begin(), dump.begin() + at + anchor.size(), '\n');
    WriteFile(file, dump);
    ASSERT_TRUE(ScanDump(dump).recognised);

    std::string target = Forget(UniqueName("tw_failed"));
    EXPECT_FALSE(Restore(target, file, 4));
    std::u16string message = LastFinished();
    EXPECT_TRUE(message.starts_with(u"数据恢复失败!\r\nERROR 1062 (23000) at line " +
                                    FromUtf8(std::to_string(line)) + u": Duplicate entry '1'"))
        << ToUtf8(message) << " expected line " << line;
    EXPECT_FALSE(admin->Text(
        "SELECT SCHEMA_NAME AS v FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = '" + target + "'", "v"))
        << "the database made for the restore is dropped again";
    EXPECT_TRUE(Entries(work).empty());
}

TEST_F(FastRestoreTest, ACancelStopsEveryClient) {
    std::string source = Corpus("tw_cancel", "utf8mb4", false);
    std::string file = temp / "b.mysql";
    ASSERT_TRUE(Run(JobKind::Backup, source, file));
    // One client waits on a lock held here, in the largest table's section, while the others go on.
    std::string lock = UniqueName("tw_cancel_lock");
    std::string dump = ReadFile(file);
    dump.insert(dump.find("INSERT INTO `big` VALUES"), "DO GET_LOCK('" + lock + "', 60);\n");
    WriteFile(file, dump);
    DatabaseConnection locker(server->host, server->user, server->password, server->port);
    ASSERT_EQ(locker.SelectDatabase("mysql", "utf8"), kDatabaseSelected);
    ASSERT_EQ(locker.Query("DO GET_LOCK('" + lock + "', 0)"), kDbOk);

    std::string target = Forget(UniqueName("tw_cancelled"));
    ASSERT_TRUE(controller->ReadyFor(JobKind::Restore));
    ASSERT_EQ(RestoreJob::Start(*controller, FromUtf8(target), FromUtf8(file), restoreOptions),
              JobStart::Started);
    bool waiting = false;
    for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         !waiting && std::chrono::steady_clock::now() < deadline;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        controller->OnTimer(kJobTimerId);
        waiting = admin->ClientWaitingOn(lock).has_value();
    }
    ASSERT_TRUE(waiting) << "no client reached the lock";
    EXPECT_FALSE(test::ProcessesMentioning(target).empty());
    ASSERT_TRUE(controller->Cancel());
    RunToEnd(*controller, host);
    EXPECT_TRUE(LastFinished().starts_with(u"数据恢复已取消!")) << ToUtf8(LastFinished());
    EXPECT_EQ(test::ProcessesMentioning(target), std::vector<std::string>{}) << "feeder and clients gone";
    EXPECT_FALSE(admin->Text(
        "SELECT SCHEMA_NAME AS v FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = '" + target + "'", "v"))
        << "the new database is dropped again";
    EXPECT_TRUE(Entries(work).empty()) << testing::PrintToString(Entries(work));
    locker.Query("DO RELEASE_LOCK('" + lock + "')");
}

TEST_F(FastRestoreTest, AFileWithoutTheDumpCommentsIsCutByItsStatements) {
    std::string source = Corpus("tw_nocomments", "utf8mb4", false);
    std::string file = temp / "plain.mysql";
    std::string options = temp / "dump.cnf";
    WriteFile(options, "[client]\npassword=\"" + server->password + "\"\n");
    ::chmod(options.c_str(), 0600);
    std::string command = ToUtf8(settings.DumpProgramPath()) + " --defaults-extra-file='" + options +
                          "' --host=" + server->host + " --port=" + std::to_string(server->port) +
                          " --user=" + server->user + " --skip-comments --routines --events " + source +
                          " > '" + file + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    DumpLayout layout = ScanDump(ReadFile(file));
    ASSERT_TRUE(layout.recognised) << layout.problem;
    admin->EnableGeneralLog();

    std::string target = Forget(UniqueName("tw_onepath"));
    restoreOptions.unfinished = RestoreOptions::Unfinished::Restore;
    ASSERT_TRUE(Restore(target, file, 4)) << ToUtf8(LastFinished());
    EXPECT_GT(Connections(target), 1);
    EXPECT_EQ(Fingerprint(target), Fingerprint(source));
}

TEST_F(FastRestoreTest, ACompressedBackupHoldsAndRestoresWhatAPlainOneDoes) {
    std::string source = Corpus("tw_zst", "utf8mb4", false);
    std::string plain = temp / "b.mysql";
    std::string packed = temp / "b.mysql.zst";
    ASSERT_TRUE(Run(JobKind::Backup, source, plain));
    ASSERT_TRUE(Run(JobKind::Backup, source, packed)) << ToUtf8(LastFinished());
    EXPECT_EQ(ReadFile(packed).substr(0, 4), "\x28\xB5\x2F\xFD") << "a zstd frame";
    EXPECT_EQ(ReadFile(packed + ".info"), ReadFile(plain + ".info"));
    struct stat status {};
    ASSERT_EQ(::stat(packed.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_LT(static_cast<size_t>(status.st_size), ReadFile(plain).size() / 2);

    // The same SQL but for the dump's date.
    auto undated = [](std::string dump) { return dump.substr(0, dump.rfind("-- Dump completed")); };
    std::string unpacked = temp / "unpacked.sql";
    ASSERT_EQ(std::system(("zstd -d -q -c '" + packed + "' > '" + unpacked + "'").c_str()), 0);
    EXPECT_EQ(undated(ReadFile(unpacked)), undated(ReadFile(plain)));
    BackupReport report = VerifyBackup(packed);
    EXPECT_TRUE(report.Whole()) << ReportText(report);

    for (int jobs : {1, 4}) {
        std::string target = Forget(UniqueName("tw_unzst"));
        ASSERT_TRUE(Restore(target, packed, jobs)) << ToUtf8(LastFinished());
        EXPECT_EQ(Fingerprint(target), Fingerprint(source)) << jobs;
    }

    // Cut off: refused before the server is touched.
    std::string whole = ReadFile(packed);
    std::string cut = temp / "cut.mysql.zst";
    WriteFile(cut, whole.substr(0, whole.size() / 2));
    WriteFile(cut + ".info", ReadFile(packed + ".info"));
    std::string target = UniqueName("tw_cut");
    ASSERT_TRUE(controller->ReadyFor(JobKind::Restore));
    EXPECT_EQ(RestoreJob::Start(*controller, FromUtf8(target), FromUtf8(cut), restoreOptions),
              JobStart::Refused);
    EXPECT_EQ(LastMessage(), u"备份文件不完整或已损坏, 操作取消!");
    EXPECT_FALSE(admin->Text(
        "SELECT SCHEMA_NAME AS v FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = '" + target + "'",
        "v"));
    EXPECT_FALSE(VerifyBackup(cut).Whole());
}

// The feeder's scan reads a compressed file whole and checks it: one changed byte fails it with a reason and
// leaves no layout for a restore to go on with; the sound file's layout lists its frames.
TEST_F(FastRestoreTest, TheScanChecksEveryFrameOfACompressedFile) {
    std::string source = Database("tw_scan");
    admin->Exec("CREATE TABLE " + QuoteIdentifier(source) + ".a (n INT PRIMARY KEY, t CHAR(64))");
    admin->Exec("INSERT INTO " + QuoteIdentifier(source) + ".a SELECT seq, MD5(seq) FROM seq_1_to_60000");
    std::string file = temp / "scan.mysql.zst";
    ASSERT_TRUE(Run(JobKind::Backup, source, file)) << ToUtf8(LastFinished());
    auto scan = [&](const std::string& input, const std::string& layout) {
        std::string command = ShellQuote(TIDEWELL_FEED_PATH) + " --scan --compressed --layout " +
                              ShellQuote(layout) + " < " + ShellQuote(input) + " 2> " +
                              ShellQuote(temp / "scan.err");
        int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    ASSERT_EQ(scan(file, temp / "good.layout"), 0) << ReadFile(temp / "scan.err");
    std::optional<StoredScan> good = ReadStoredScanFile(temp / "good.layout");
    ASSERT_TRUE(good);
    EXPECT_GT(good->frames.size(), 1u);
    EXPECT_TRUE(Seekable(good->frames, good->layout.size));
    EXPECT_EQ(good->layout.Tables(), 1u);

    std::string packed = ReadFile(file);
    packed[packed.size() / 3] = static_cast<char>(packed[packed.size() / 3] ^ 0x01);
    WriteFile(temp / "damaged.mysql.zst", packed);
    EXPECT_EQ(scan(temp / "damaged.mysql.zst", temp / "bad.layout"), 1);
    EXPECT_TRUE(ReadFile(temp / "scan.err").starts_with("tidewell-feed: the backup could not be read: "))
        << ReadFile(temp / "scan.err");
    EXPECT_FALSE(PathExists(temp / "bad.layout"));
}

// A compressed backup is read in place, in parallel, by every client: no copy of its dump is written
// anywhere. Under a file size limit far below the dump's size (its signal ignored, so that a write past it
// fails as on a full disk) the restore still succeeds.
TEST_F(FastRestoreTest, ACompressedRestoreWritesNoCopyOfTheDump) {
    std::string source = Database("tw_full");
    admin->Exec("CREATE TABLE " + QuoteIdentifier(source) + ".a (n INT PRIMARY KEY, t CHAR(64))");
    admin->Exec("INSERT INTO " + QuoteIdentifier(source) + ".a SELECT seq, MD5(seq) FROM seq_1_to_60000");
    admin->Exec("CREATE TABLE " + QuoteIdentifier(source) + ".b LIKE " + QuoteIdentifier(source) + ".a");
    admin->Exec("INSERT INTO " + QuoteIdentifier(source) + ".b SELECT * FROM " + QuoteIdentifier(source) +
                ".a");
    std::string file = temp / "full.mysql.zst";
    ASSERT_TRUE(Run(JobKind::Backup, source, file)) << ToUtf8(LastFinished());
    std::uint64_t dumpSize = VerifyBackup(file).layout.size;
    ASSERT_GT(dumpSize, 4u << 20);

    std::string target = Forget(UniqueName("tw_full_into"));
    admin->EnableGeneralLog();
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit small = before;
    small.rlim_cur = 512 * 1024;
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    bool restored = Restore(target, file, 4);
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previous);
    EXPECT_TRUE(restored) << ToUtf8(LastFinished());
    EXPECT_EQ(Fingerprint(target), Fingerprint(source));
    EXPECT_EQ(Connections(target), 7)
        << "cut and fed in parallel: structures, the first rows of both tables, "
           "four data clients for their other rows, epilogue";
}

TEST_F(FastRestoreTest, ADumpOrCompressorFailureKeepsTheEarlierBackup) {
    std::string source = Database("tw_zfail");
    admin->Exec("CREATE TABLE " + QuoteIdentifier(source) + ".t (n INT) ENGINE=MyISAM");
    admin->Exec("INSERT INTO " + QuoteIdentifier(source) + ".t VALUES (1), (2)");
    std::string file = temp / "b.mysql.zst";
    WriteFile(file, "EARLIER");
    WriteFile(file + ".info", "Charset=latin1\r\nCollation=latin1_bin");
    auto kept = [&] {
        EXPECT_EQ(ReadFile(file), "EARLIER");
        EXPECT_EQ(ReadFile(file + ".info"), "Charset=latin1\r\nCollation=latin1_bin");
        EXPECT_EQ(Entries(temp.Path()),
                  (std::vector<std::string>{"b.mysql.zst", "b.mysql.zst.info", "work"}));
        EXPECT_TRUE(Entries(work).empty()) << testing::PrintToString(Entries(work));
    };

    // The dump fails: this account may read the MyISAM table but not lock it.
    std::string admin_user = ToUtf8(host.input.user), admin_password = ToUtf8(host.input.password);
    Login(UniqueName("tw_zreader"), "r", "SELECT ON " + QuoteIdentifier(source) + ".*");
    EXPECT_FALSE(Run(JobKind::Backup, source, file));
    EXPECT_TRUE(LastFinished().starts_with(u"数据备份失败!\r\n")) << ToUtf8(LastFinished());
    EXPECT_NE(LastFinished().find(u"LOCK TABLES"), std::u16string::npos) << ToUtf8(LastFinished());
    kept();

    // The compressor fails: one of our own reads a little and gives up.
    host.input.user = FromUtf8(admin_user);
    host.input.password = FromUtf8(admin_password);
    std::string bin = temp / "bin";
    ASSERT_TRUE(CreateFolderTree(bin));
    WriteFile(bin + "/pack",
              "#!/bin/sh\nhead -c 10 >/dev/null\necho 'pack: simulated write error' >&2\nexit 1\n");
    ::chmod((bin + "/pack").c_str(), 0755);
    backupOptions.packer = bin + "/pack";
    EXPECT_FALSE(Run(JobKind::Backup, source, file));
    EXPECT_NE(LastFinished().find(u"pack: simulated write error"), std::u16string::npos)
        << ToUtf8(LastFinished());
    ::unlink((bin + "/pack").c_str());
    ::rmdir(bin.c_str());
    kept();
}

TEST_F(FastRestoreTest, OnlyTransactionalTablesAreDumpedWithoutLocks) {
    struct Row {
        std::string engine;
        std::string option;
        std::u16string notice;
    };
    const Row rows[] = {{"InnoDB", "--single-transaction", u""},
                        {"MyISAM", "--lock-tables", u"数据库中有非事务表, 备份期间写入将被阻塞"},
                        {"Aria", "--lock-tables", u"数据库中有非事务表, 备份期间写入将被阻塞"}};
    for (const Row& row : rows) {
        std::string source = Database("tw_online");
        admin->Exec("CREATE TABLE " + QuoteIdentifier(source) + ".t (n INT) ENGINE=InnoDB");
        admin->Exec("CREATE TABLE " + QuoteIdentifier(source) + ".u (n INT) ENGINE=" + row.engine);
        admin->Exec("CREATE VIEW " + QuoteIdentifier(source) + ".v AS SELECT n FROM " +
                    QuoteIdentifier(source) + ".t");
        // The dump's script, once it runs: a restore's safety copy is made after the file's scan.
        auto dumpScript = [&] {
            std::string script;
            for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                 script.find(" --routines --events ") == std::string::npos &&
                 std::chrono::steady_clock::now() < deadline;
                 controller->OnTimer(kJobTimerId)) {
                for (const auto& entry : std::filesystem::recursive_directory_iterator(work))
                    if (entry.path().extension() == ".sh")
                        script = ReadFile(entry.path().string());
            }
            EXPECT_NE(script.find(" --routines --events "), std::string::npos) << script;
            return script;
        };
        std::string file = temp / (source + ".mysql");
        ASSERT_TRUE(controller->ReadyFor(JobKind::Backup));
        ASSERT_EQ(BackupJob::Start(*controller, FromUtf8(source), FromUtf8(file)), JobStart::Started);
        EXPECT_NE(dumpScript().find(" " + row.option + " "), std::string::npos) << row.engine;
        EXPECT_EQ(controller->RunningNotice(), row.notice) << row.engine;
        RunToEnd(*controller, host);
        EXPECT_TRUE(host.finished.back().succeeded) << ToUtf8(LastFinished());
        EXPECT_TRUE(controller->RunningNotice().empty());

        // Restored over itself: the safety copy taken first makes the same choice.
        host.answers = {kAnswerYes};
        ASSERT_TRUE(controller->ReadyFor(JobKind::Restore));
        ASSERT_EQ(RestoreJob::Start(*controller, FromUtf8(source), FromUtf8(file), restoreOptions),
                  JobStart::Started);
        EXPECT_NE(dumpScript().find(" " + row.option + " "), std::string::npos)
            << row.engine << ", safety copy";
        RunToEnd(*controller, host);
        EXPECT_TRUE(host.finished.back().succeeded) << ToUtf8(LastFinished());
    }
    // An account that may read but not lock: an InnoDB database is still backed up.
    std::string source = Database("tw_online_reader");
    admin->Exec("CREATE TABLE " + QuoteIdentifier(source) + ".t (n INT) ENGINE=InnoDB");
    Login(UniqueName("tw_oreader"), "r",
          "SELECT, SHOW VIEW, EVENT, TRIGGER ON " + QuoteIdentifier(source) + ".*");
    EXPECT_TRUE(Run(JobKind::Backup, source, temp / "reader.mysql")) << ToUtf8(LastFinished());
}

// A sequence is dumped in a section of its own before the tables: restored with the default settings,
// everything comes back, the sequence's next value too. (A table whose DEFAULT is NEXTVAL names the source
// database in the dump, and so cannot be restored into another name by any client.)
TEST_F(FastRestoreTest, ASequenceRestoresWithTheDefaultSettings) {
    std::string source = Database("tw_seq");
    std::string db = QuoteIdentifier(source) + ".";
    admin->Exec("CREATE SEQUENCE " + db + "s START WITH 100 INCREMENT BY 5");
    admin->Exec("CREATE TABLE " + db + "t (id INT PRIMARY KEY, v INT)");
    admin->Exec("CREATE TABLE " + db + "w (n INT)");
    admin->Exec("INSERT INTO " + db + "t SELECT NEXTVAL(" + db + "s), seq FROM seq_1_to_3");
    admin->Exec("INSERT INTO " + db + "w VALUES (7)");
    std::string file = temp / "seq.mysql";
    ASSERT_TRUE(Run(JobKind::Backup, source, file)) << ToUtf8(LastFinished());
    ASSERT_NE(ReadFile(file).find("-- Sequence structure for `s`"), std::string::npos);
    DumpLayout layout = ScanDump(ReadFile(file));
    ASSERT_TRUE(layout.recognised) << layout.problem;

    std::string target = Forget(UniqueName("tw_seq_into"));
    ASSERT_TRUE(Run(JobKind::Restore, target, file)) << ToUtf8(LastFinished());
    EXPECT_EQ(controller->LastSummary().tables, 2) << "tables, not the sequence";
    std::string one = Forget(UniqueName("tw_seq_one"));
    ASSERT_TRUE(Restore(one, file, 1)) << ToUtf8(LastFinished());
    EXPECT_EQ(Fingerprint(target), Fingerprint(one));
    // The dump keeps the sequence's cached values used up, as the server would after a restart.
    auto next = [&](const std::string& database) {
        return admin->Number("SELECT NEXTVAL(" + QuoteIdentifier(database) + ".s) AS n", "n");
    };
    EXPECT_EQ(next(target), next(one));
    EXPECT_GE(next(target).value_or(0), 115);
}

// Foreign keys in chains and cycles, among enough tables that clients overlap: a parallel restore must give
// what one client gives, every time. One client's table lock and another's CREATE TABLE of a child of that
// table used to fail the restore at random.
TEST_F(FastRestoreTest, ForeignKeysInChainsAndCyclesRestoreInParallelEveryTime) {
    std::string source = Database("tw_fk");
    std::string db = QuoteIdentifier(source) + ".";
    constexpr int kTables = 48;
    auto name = [](int i) { return "t" + std::to_string(100 + (i * 37) % kTables); };
    for (int i = 0; i < kTables; ++i) {
        admin->Exec("CREATE TABLE " + db + name(i) +
                    " (id INT PRIMARY KEY, up INT, pad VARCHAR(100), KEY (up)" +
                    (i == 0 ? std::string() : ", FOREIGN KEY (up) REFERENCES " + db + name(i - 1) + " (id)") +
                    ") ENGINE=InnoDB");
        admin->Exec("INSERT INTO " + db + name(i) + " SELECT seq, " + (i == 0 ? "NULL" : "seq") +
                    ", REPEAT('x', seq % 100) FROM seq_1_to_300");
    }
    // Cycles: the chain's first table points at its last, and two tables at each other.
    admin->Exec("ALTER TABLE " + db + name(0) + " ADD FOREIGN KEY (up) REFERENCES " + db + name(kTables - 1) +
                " (id)");
    admin->Exec("CREATE TABLE " + db + "pa (id INT PRIMARY KEY, pb INT, KEY (pb)) ENGINE=InnoDB");
    admin->Exec("CREATE TABLE " + db +
                "pb (id INT PRIMARY KEY, pa INT, KEY (pa), FOREIGN KEY (pa) REFERENCES " + db +
                "pa (id)) ENGINE=InnoDB");
    admin->Exec("INSERT INTO " + db + "pa VALUES (1, NULL), (2, NULL)");
    admin->Exec("INSERT INTO " + db + "pb VALUES (1, 2), (2, 1)");
    admin->Exec("UPDATE " + db + "pa SET pb = 3 - id");
    admin->Exec("ALTER TABLE " + db + "pa ADD FOREIGN KEY (pb) REFERENCES " + db + "pb (id)");
    std::string file = temp / "fk.mysql";
    ASSERT_TRUE(Run(JobKind::Backup, source, file)) << ToUtf8(LastFinished());
    DumpLayout layout = ScanDump(ReadFile(file));
    ASSERT_TRUE(layout.recognised) << layout.problem;

    std::string one = Forget(UniqueName("tw_fk_one"));
    ASSERT_TRUE(Restore(one, file, 1)) << ToUtf8(LastFinished());
    std::string expected = Fingerprint(one);
    ASSERT_EQ(expected, Fingerprint(source));
    for (int round = 0; round < 20; ++round) {
        std::string eight = UniqueName("tw_fk_eight");
        ASSERT_TRUE(Restore(eight, file, 8)) << "round " << round << ": " << ToUtf8(LastFinished());
        EXPECT_EQ(Fingerprint(eight), expected) << "round " << round;
        admin->Exec("DROP DATABASE " + QuoteIdentifier(eight));
    }
}

} // namespace
} // namespace tidewell

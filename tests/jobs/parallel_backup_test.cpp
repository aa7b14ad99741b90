// Backups by several dump programs on one snapshot: the plan, the reader of each program's output, and the
// whole backup against the real server: the same database as one program's backup, consistent while a writer
// moves amounts, and nothing left behind by a cancel, a killed program or a failing share.
#include "backup_verify.h"
#include "dump_shares.h"
#include "job_scripts.h"
#include "jobs_fixture.h"
#include "mysql_programs.h"
#include "option_files.h"
#include "process.h"

#include <atomic>
#include <csignal>
#include <fstream>
#include <thread>

namespace tidewell::test {
namespace {

DumpObject Table(std::string name, std::uint64_t bytes, std::string key = "", std::int64_t low = 0,
                 std::int64_t high = 0) {
    DumpObject object{std::move(name), false, bytes, std::move(key), std::nullopt, std::nullopt};
    if (!object.splitKey.empty()) {
        object.keyLow = low;
        object.keyHigh = high;
    }
    return object;
}

TEST(PlanShares, BalancesTablesAndSplitsOnlyWhatIsTooLargeForOneShare) {
    std::vector<DumpObject> eight;
    for (int i = 0; i < 8; ++i)
        eight.push_back(Table("t" + std::to_string(i), 100, "id", 1, 1000));
    eight.push_back({"v", true, 0, "", std::nullopt, std::nullopt});
    std::vector<DumpShare> shares = PlanShares(eight, 4);
    ASSERT_EQ(shares.size(), 4u);
    for (const DumpShare& share : shares) {
        EXPECT_TRUE(share.rangeTables.empty());
        EXPECT_EQ(share.bytes, 200u);
    }
    EXPECT_TRUE(shares[0].databaseObjects);
    EXPECT_EQ(shares[0].tables.back(), "v") << "the views go with the database's objects";
    EXPECT_FALSE(shares[1].databaseObjects);

    // One table of 70 %: three ranges of it and one share for the rest; the ranges cover every key.
    std::vector<DumpObject> large{Table("big", 700, "id", -5, 894), Table("a", 150), Table("b", 150)};
    shares = PlanShares(large, 4);
    ASSERT_EQ(shares.size(), 4u);
    EXPECT_EQ(shares[0].tables, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(shares[0].databaseObjects);
    EXPECT_EQ(shares[1].where, "`id` < 295");
    EXPECT_EQ(shares[2].where, "`id` >= 295 AND `id` < 595");
    EXPECT_EQ(shares[3].where, "`id` >= 595");
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(shares[1 + r].rangeTables, std::vector<std::string>{"big"});
        EXPECT_EQ(shares[1 + r].rangeIndex, r);
        EXPECT_EQ(shares[1 + r].rangeCount, 3);
    }
    // One of 90 %: four ranges, and the small rest in one program more, which ends long before them.
    large = {Table("big", 900, "id", -5, 894), Table("a", 50), Table("b", 50)};
    shares = PlanShares(large, 4);
    ASSERT_EQ(shares.size(), 5u);
    EXPECT_EQ(shares[0].tables, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(shares[1].where, "`id` < 220");
    EXPECT_EQ(shares[4].where, "`id` >= 670");
    EXPECT_EQ(shares[4].rangeCount, 4);

    // Only one table: all its ranges, the first with the database's objects.
    shares = PlanShares({Table("only", 900, "id", 1, 100)}, 4);
    ASSERT_EQ(shares.size(), 4u);
    EXPECT_TRUE(shares[0].databaseObjects);
    EXPECT_EQ(shares[0].rangeIndex, 0);

    struct Row {
        const char* name;
        std::vector<DumpObject> objects;
        int programs;
        std::size_t shares;
    };
    for (const Row& row : {
             Row{"no key", {Table("big", 900), Table("a", 100)}, 4, 2},
             Row{"a key of one value", {Table("big", 900, "id", 7, 7), Table("a", 100)}, 4, 2},
             Row{"one program", {Table("big", 900, "id", 1, 1000), Table("a", 100)}, 1, 1},
             Row{"an empty database", {}, 4, 1},
             Row{"fewer tables than programs", {Table("a", 10), Table("b", 12)}, 8, 2},
         }) {
        SCOPED_TRACE(row.name);
        shares = PlanShares(row.objects, row.programs);
        EXPECT_EQ(shares.size(), row.shares);
        EXPECT_TRUE(shares[0].databaseObjects);
        for (const DumpShare& share : shares)
            EXPECT_TRUE(share.rangeTables.empty());
    }
}

TEST(PlanShares, CutsTablesWhoseKeysShareANameTogetherWhenNoWholeShareBalances) {
    // 40 % in one table and seven of 9 %: by table, the best four shares leave one with four of 9 %. Every
    // table's key is `id`: four ranges of it over all of them hold about a quarter each.
    std::vector<DumpObject> eight{Table("t0", 4000, "id", 1, 4000)};
    for (int i = 1; i < 8; ++i)
        eight.push_back(Table("t" + std::to_string(i), 900, "id", 1, 900));
    eight.push_back({"v", true, 0, "", std::nullopt, std::nullopt});
    std::vector<DumpShare> shares = PlanShares(eight, 4);
    ASSERT_EQ(shares.size(), 4u);
    std::uint64_t total = 4000 + 7 * 900;
    for (int r = 0; r < 4; ++r) {
        SCOPED_TRACE(r);
        const DumpShare& share = shares[static_cast<std::size_t>(r)];
        EXPECT_EQ(share.rangeIndex, r);
        EXPECT_EQ(share.rangeTables.size(), 8u) << "until the bounds are read again under the lock";
        EXPECT_LT(share.bytes, total * 3 / 10);
        EXPECT_GT(share.bytes, total / 5);
    }
    EXPECT_TRUE(shares[0].databaseObjects);
    EXPECT_EQ(shares[0].tables, std::vector<std::string>{"v"});
    EXPECT_EQ(shares[0].where.rfind("`id` < ", 0), 0u);
    EXPECT_EQ(shares[3].where.rfind("`id` >= ", 0), 0u);
    EXPECT_EQ(shares[3].where.find(" AND "), std::string::npos) << "the last range is open";
    // The last range holds rows of t0 alone, so t0's section is complete only when it ends: it has less.
    EXPECT_LT(shares[3].bytes, shares[1].bytes);
    EXPECT_GT(*shares[3].keyFrom, 900);

    // The first range keeps every table, for their structures; a later one leaves out what has no row in it
    // by bounds read under the lock, down to one table where it has no row at all.
    std::vector<DumpObject> exact = eight;
    LeaveOutRowlessTables(shares, exact);
    EXPECT_EQ(shares[0].rangeTables.size(), 8u);
    EXPECT_EQ(shares[3].rangeTables, std::vector<std::string>{"t0"});
    EXPECT_EQ(shares[1].rangeTables.size(), 8u);
    EXPECT_EQ(ShareOptionText(shares[3], eight, "d").find("ignore-table=\"d.t0\""), std::string::npos);
    EXPECT_NE(ShareOptionText(shares[3], eight, "d").find("ignore-table=\"d.t7\""), std::string::npos);
    for (DumpObject& object : exact)
        object.keyLow = object.keyHigh = 5000; // every row is above every range but the last
    shares = PlanShares(eight, 4);
    LeaveOutRowlessTables(shares, exact);
    EXPECT_EQ(shares[1].rangeTables.size(), 1u);
    // A table without bounds (read again, it had no rows or could not be read) stays in every range.
    exact[1].keyLow.reset();
    exact[1].keyHigh.reset();
    shares = PlanShares(eight, 4);
    LeaveOutRowlessTables(shares, exact);
    EXPECT_EQ(shares[2].rangeTables, std::vector<std::string>{"t1"});

    struct Row {
        const char* name;
        std::vector<DumpObject> objects;
    };
    auto many = [](std::string key, std::string odd) {
        std::vector<DumpObject> objects{Table("t0", 4000, "id", 1, 4000)};
        for (int i = 1; i < 8; ++i)
            objects.push_back(Table(i == 1 ? odd : "t" + std::to_string(i), 900, i == 1 ? key : "k", 1, 900));
        return objects;
    };
    for (const Row& row : {
             Row{"keys of other names", many("id", "t1")},
             Row{"equal tables that whole shares balance",
                 [] {
                     std::vector<DumpObject> objects;
                     for (int i = 0; i < 8; ++i)
                         objects.push_back(Table("t" + std::to_string(i), 100, "id", 1, 1000));
                     return objects;
                 }()},
         }) {
        SCOPED_TRACE(row.name);
        for (const DumpShare& share : PlanShares(row.objects, 4))
            EXPECT_LE(share.rangeTables.size(), 1u);
    }
    // A name that a dump title would break over two lines is never cut with others.
    for (const DumpShare& share : PlanShares(many("k", "t\n1"), 4))
        EXPECT_EQ(std::count(share.rangeTables.begin(), share.rangeTables.end(), "t\n1"), 0);
}

TEST(PlanShares, GivesTheNonTransactionalTablesAShareOfTheirOwnThatHoldsTheLock) {
    auto still = [](std::string name, std::uint64_t bytes) {
        DumpObject object = Table(std::move(name), bytes);
        object.transactional = false;
        return object;
    };
    DumpObject view{"v", true, 0, "", std::nullopt, std::nullopt};
    std::vector<DumpShare> shares = PlanShares(
        {Table("a", 100), Table("b", 100), Table("c", 100), still("m", 5), still("n", 500), view}, 4);
    ASSERT_EQ(shares.size(), 4u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_FALSE(shares[i].holdsLock);
        EXPECT_EQ(shares[i].tables.size(), i == 0 ? 2u : 1u) << "a snapshot table each, the view first";
    }
    EXPECT_TRUE(shares[0].databaseObjects);
    EXPECT_TRUE(shares[3].holdsLock);
    EXPECT_FALSE(shares[3].databaseObjects);
    EXPECT_EQ(shares[3].tables, (std::vector<std::string>{"m", "n"}));
    EXPECT_EQ(ShareOptionText(shares[3], {Table("a", 1), still("m", 1), view}, "d"),
              "[mysqldump]\nignore-table=\"d.a\"\nignore-table=\"d.v\"\n");

    // With nothing a snapshot keeps still, or one program only, one share dumps everything.
    struct Row {
        const char* name;
        std::vector<DumpObject> objects;
        int programs;
    };
    for (const Row& row : {Row{"only non-transactional tables", {still("m", 5), still("n", 9), view}, 4},
                           Row{"one program", {Table("a", 100), still("m", 5)}, 1}}) {
        SCOPED_TRACE(row.name);
        shares = PlanShares(row.objects, row.programs);
        ASSERT_EQ(shares.size(), 1u);
        EXPECT_FALSE(shares[0].holdsLock);
        EXPECT_TRUE(shares[0].databaseObjects);
    }
}

TEST(ShareOptionText, LeavesOutTheOthersObjectsWithTheirNamesEscaped) {
    std::vector<DumpObject> objects{Table("a", 1),
                                    Table("we\"ird\\.na\nme", 1),
                                    Table("big", 9, "id", 1, 9),
                                    {"v", true, 0, "", std::nullopt, std::nullopt}};
    DumpShare whole;
    whole.tables = {"a", "v"};
    whole.databaseObjects = true;
    EXPECT_EQ(ShareOptionText(whole, objects, "d.b"),
              "[mysqldump]\nignore-table=\"d.b.we\\\"ird\\\\.na\\nme\"\nignore-table=\"d.b.big\"\n");
    DumpShare range;
    range.rangeTables = {"big"};
    range.where = "`id` < 5";
    EXPECT_EQ(ShareOptionText(range, objects, "d"),
              "[mysqldump]\nignore-table=\"d.a\"\nignore-table=\"d.we\\\"ird\\\\.na\\nme\"\n"
              "ignore-table=\"d.v\"\nwhere=\"`id` < 5\"\n");
}

// A dump program's output as it writes it, cut short of the routines for brevity.
constexpr std::string_view kProgramOutput =
    "-- MariaDB dump 10.19\n"
    "/*!40101 SET NAMES utf8mb4 */;\n"
    "\n"
    "--\n"
    "-- Table structure for table `a`\n"
    "--\n"
    "\n"
    "CREATE TABLE `a` (`id` int);\n"
    "\n"
    "--\n"
    "-- Dumping data for table `a`\n"
    "--\n"
    "-- WHERE:  `id` < 5\n"
    "\n"
    "LOCK TABLES `a` WRITE;\n"
    "/*!40000 ALTER TABLE `a` DISABLE KEYS */;\n"
    "INSERT INTO `a` VALUES\n"
    "(1),\n"
    "(2);\n"
    "/*!40000 ALTER TABLE `a` ENABLE KEYS */;\n"
    "UNLOCK TABLES;\n"
    "DELIMITER ;;\n"
    "/*!50003 CREATE*/ /*!50003 TRIGGER x BEFORE INSERT ON a FOR EACH ROW\n"
    "--\n"
    "-- Table structure for table `in a trigger`\n"
    "--\n"
    "SET @n = 1 */;;\n"
    "DELIMITER ;\n"
    "\n"
    "--\n"
    "-- Temporary table structure for view `v`\n"
    "--\n"
    "\n"
    "CREATE TABLE `v` (`id` int);\n"
    "\n"
    "--\n"
    "-- Dumping routines for database 'd'\n"
    "--\n"
    "/*!40103 SET TIME_ZONE=@OLD_TIME_ZONE */;\n"
    "\n"
    "-- Dump completed on 2026-12-25 13:00:00\n";

std::vector<SharePart> ReadInPieces(std::string_view output, std::size_t piece, bool rangeRows, bool& whole) {
    ShareReader reader(rangeRows);
    std::vector<SharePart> parts;
    for (std::size_t at = 0; at < output.size(); at += piece)
        reader.Feed(output.substr(at, piece), parts);
    whole = reader.Finish(parts);
    return parts;
}

std::string Bytes(std::string_view output, ShareBytes bytes) {
    return std::string(output.substr(bytes.offset, bytes.length));
}

TEST(ShareReader, FindsThePartsInPiecesOfAnySize) {
    std::string_view out = kProgramOutput;
    for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{64}, out.size()}) {
        SCOPED_TRACE(piece);
        bool whole = false;
        std::vector<SharePart> parts = ReadInPieces(out, piece, false, whole);
        EXPECT_TRUE(whole);
        ASSERT_EQ(parts.size(), 4u);
        EXPECT_EQ(parts[0].kind, SharePart::Kind::Prologue);
        EXPECT_EQ(Bytes(out, parts[0].bytes), "-- MariaDB dump 10.19\n/*!40101 SET NAMES utf8mb4 */;\n\n");
        const SharePart& table = parts[1];
        EXPECT_EQ(table.kind, SharePart::Kind::Section);
        EXPECT_TRUE(table.data);
        std::string text = Bytes(out, table.bytes);
        EXPECT_TRUE(text.starts_with("--\n-- Table structure for table `a`")) << text;
        EXPECT_TRUE(text.ends_with("DELIMITER ;\n\n")) << "the trigger stays with its table: " << text;
        ASSERT_TRUE(table.where);
        EXPECT_EQ(Bytes(out, *table.where), "-- WHERE:  `id` < 5\n");
        EXPECT_EQ(out.substr(table.rowsEnd, 20), "/*!40000 ALTER TABLE");
        EXPECT_FALSE(parts[2].data);
        EXPECT_TRUE(Bytes(out, parts[2].bytes).starts_with("--\n-- Temporary table structure for view `v`"));
        EXPECT_EQ(parts[3].kind, SharePart::Kind::Tail);
        EXPECT_TRUE(Bytes(out, parts[3].bytes).starts_with("--\n-- Dumping routines"));
        EXPECT_TRUE(Bytes(out, parts[3].bytes).ends_with("-- Dump completed on 2026-12-25 13:00:00\n"));
    }
    // Cut anywhere before its closing settings, an output is no whole dump.
    for (std::size_t cut :
         {std::size_t{0}, std::size_t{40}, out.find("-- Temporary"), out.find("/*!40103")}) {
        bool whole = true;
        ReadInPieces(out.substr(0, cut), 5, false, whole);
        EXPECT_FALSE(whole) << cut;
    }
}

// A trigger keeps the text it was written with, raw line ends included: a string in it may hold what looks
// like the end of its DELIMITER block and a section's comment block. The program's output is read as the
// client reads it, so that neither cuts the trigger.
TEST(ShareReader, AStringInATriggerCutsNothing) {
    std::string out = std::string(kProgramOutput);
    const std::string trigger = "SET @n = 1 */;;\n";
    ASSERT_NE(out.find(trigger), std::string::npos);
    out.replace(out.find(trigger), trigger.size(),
                "SET @n = '\nDELIMITER ;\n\n--\n-- Table structure for table `x`\n--\n"
                "/*!40103 SET TIME_ZONE=@OLD_TIME_ZONE */;\n' */;;\n");
    for (std::size_t piece : {std::size_t{1}, std::size_t{3}, out.size()}) {
        SCOPED_TRACE(piece);
        bool whole = false;
        std::vector<SharePart> parts = ReadInPieces(out, piece, false, whole);
        EXPECT_TRUE(whole);
        ASSERT_EQ(parts.size(), 4u);
        EXPECT_EQ(parts[1].table, "a");
        EXPECT_TRUE(Bytes(out, parts[1].bytes).ends_with("' */;;\nDELIMITER ;\n\n"))
            << Bytes(out, parts[1].bytes);
        EXPECT_EQ(parts[2].table, "v");
        EXPECT_EQ(parts[3].kind, SharePart::Kind::Tail);
    }
}

TEST(ShareReader, ALaterRangeGivesOnlyItsRows) {
    std::string out = "-- MariaDB dump\n\n--\n-- Dumping data for table `a`\n--\n-- WHERE:  `id` >= 5\n\n"
                      "INSERT INTO `a` VALUES\n(5),\n(6);\n/*!40103 SET TIME_ZONE=@OLD_TIME_ZONE */;\n\n"
                      "-- Dump completed\n";
    bool whole = false;
    std::vector<SharePart> parts = ReadInPieces(out, 3, true, whole);
    EXPECT_TRUE(whole);
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(Bytes(out, parts[1].bytes), "INSERT INTO `a` VALUES\n(5),\n(6);\n");
    EXPECT_EQ(parts[1].table, "a");

    // Several tables cut by one key: a part for each, named, without the empty line between them; a table
    // with no row in the range gives an empty part.
    out = "-- MariaDB dump\n\n--\n-- Dumping data for table `a`\n--\n-- WHERE:  `id` >= 5\n\n"
          "INSERT INTO `a` VALUES\n(5);\n\n--\n-- Dumping data for table `b``c`\n--\n-- WHERE:  `id` >= 5\n\n"
          "--\n-- Dumping data for table `d`\n--\n-- WHERE:  `id` >= 5\n\n"
          "INSERT INTO `d` VALUES\n(7);\n/*!40103 SET TIME_ZONE=@OLD_TIME_ZONE */;\n\n-- Dump completed\n";
    for (std::size_t piece : {std::size_t{1}, std::size_t{4}, out.size()}) {
        SCOPED_TRACE(piece);
        parts = ReadInPieces(out, piece, true, whole);
        EXPECT_TRUE(whole);
        ASSERT_EQ(parts.size(), 5u);
        EXPECT_EQ(parts[1].table, "a");
        EXPECT_EQ(Bytes(out, parts[1].bytes), "INSERT INTO `a` VALUES\n(5);\n");
        EXPECT_EQ(parts[2].table, "b`c");
        EXPECT_EQ(parts[2].bytes.length, 0u);
        EXPECT_EQ(parts[3].table, "d");
        EXPECT_EQ(Bytes(out, parts[3].bytes), "INSERT INTO `d` VALUES\n(7);\n");
    }
}

// Against the server.
class ParallelBackupTest : public JobsTest {
protected:
    void SetUp() override {
        JobsTest::SetUp();
        if (IsSkipped())
            return;
        backupOptions.feeder = TIDEWELL_FEED_PATH;
        backupOptions.jobs = 4;
    }
    void Exec(const std::string& database, const std::string& statement) {
        admin->Exec("USE " + QuoteIdentifier(database));
        admin->Exec(statement);
    }
    // Restores with the command-line client alone, as "mariadb db < file" does.
    bool ClientRestore(const std::string& file, const std::string& database) {
        std::string login = temp / "client.cnf";
        WriteFile(login, OptionFileText(server->password, "\n"));
        ::chmod(login.c_str(), 0600);
        std::string command =
            ShellQuote(ClientProgramPath(ToUtf8(settings.DumpProgramPath()))) +
            " --defaults-extra-file=" + ShellQuote(login) + " --host=" + ShellQuote(server->host) +
            " --port=" + std::to_string(server->port) + " --user=" + ShellQuote(server->user) + " " +
            ShellQuote(database) + " < " + ShellQuote(file);
        return std::system(command.c_str()) == 0;
    }
    // A backup with `jobs` programs to its end; notice keeps what the page showed while it ran.
    bool Backup(const std::string& database, const std::string& file, int jobs) {
        backupOptions.jobs = jobs;
        host.finished.clear();
        notice.clear();
        if (!controller->ReadyFor(JobKind::Backup) ||
            BackupJob::Start(*controller, FromUtf8(database), FromUtf8(file), backupOptions) !=
                JobStart::Started)
            return false;
        notice = controller->RunningNotice();
        RunToEnd(*controller, host);
        EXPECT_TRUE(Entries(work).empty()) << testing::PrintToString(Entries(work));
        return !host.finished.empty() && host.finished.back().succeeded;
    }
    std::u16string notice;
    // A table of `rows` rows with an integer key and an amount, filled by the server itself.
    void Accounts(const std::string& database, const std::string& table, int rows, int filler) {
        Exec(database, "CREATE TABLE " + table + " (id INT PRIMARY KEY, amount INT NOT NULL, pad VARCHAR(" +
                           std::to_string(filler) + ")) ENGINE=InnoDB");
        Exec(database, "INSERT INTO " + table + " SELECT seq, 1000, REPEAT('x', " + std::to_string(filler) +
                           ") FROM seq_1_to_" + std::to_string(rows));
        Exec(database, "ANALYZE TABLE " + table);
    }
    std::int64_t Total(const std::string& database) {
        std::string d = QuoteIdentifier(database);
        // SUM gives a decimal, which the connection does not convert.
        return admin
            ->Number("SELECT CAST((SELECT SUM(amount) FROM " + d + ".a) + (SELECT SUM(amount) FROM " + d +
                         ".b) AS SIGNED) AS total",
                     "total")
            .value_or(-1);
    }
    // Moves amounts between a row of a and a row of b, in transactions, until told to stop.
    struct Writer {
        std::atomic<bool> stop{false};
        std::atomic<int> moves{0};
        std::thread thread;
        Writer(const TestServer& server, const std::string& database) {
            thread = std::thread([this, server, database] {
                DatabaseConnection connection(server.host, server.user, server.password, server.port);
                if (connection.SelectDatabase(database, "utf8") != kDatabaseSelected)
                    return;
                for (int i = 0; !stop; ++i) {
                    std::string from = std::to_string(1 + (i * 7919) % 20000);
                    std::string to = std::to_string(1 + (i * 104729) % 2000);
                    connection.Query("START TRANSACTION");
                    connection.Query("UPDATE a SET amount = amount - 3 WHERE id = " + from);
                    connection.Query("UPDATE b SET amount = amount + 3 WHERE id = " + to);
                    connection.Query("COMMIT");
                    ++moves;
                }
            });
        }
        ~Writer() {
            stop = true;
            thread.join();
        }
    };
};

TEST_F(ParallelBackupTest, RestoresToTheSameDatabaseAsOneProgramsBackupAndVerifiesWhole) {
    std::string source = Database("tw_par", "CHARACTER SET utf8mb4");
    Populate(source);
    // One table that is split by its key, others of every size, odd names, a trigger, a view over two.
    Accounts(source, "a", 30000, 200);
    Accounts(source, "b", 2000, 50);
    Exec(source, "CREATE TABLE `odd.na``me` (k BIGINT PRIMARY KEY, s TEXT) ENGINE=InnoDB");
    Exec(source,
         "INSERT INTO `odd.na``me` VALUES (-9, 'line\\nbreak\\n--\\n-- Table structure for table `x`'), "
         "(9, '中文')");
    Exec(source, "CREATE TABLE empty_one (id INT PRIMARY KEY) ENGINE=InnoDB");
    // The comment blocks by which each program's output is cut, with raw line ends, wherever a structure
    // can hold text: they must not cut it.
    const std::string block = "\\n--\\n-- Table structure for table `a`\\n--\\n";
    Exec(source, "CREATE TABLE forged (id INT PRIMARY KEY, s VARCHAR(200) DEFAULT '" + block + "' COMMENT '" +
                     block + "', g VARCHAR(300) AS (CONCAT(s, '" + block + "')) VIRTUAL, CHECK (s <> 'y" +
                     block + "')) ENGINE=InnoDB COMMENT='" + block + "'");
    Exec(source, "INSERT INTO forged (id) VALUES (1)");
    Exec(source, "CREATE VIEW forged_v AS SELECT '" + block + "' AS s, id FROM forged");
    // A trigger keeps its text as it was written, raw line ends and all: here one that closes its DELIMITER
    // block, inside a string.
    Exec(source,
         "CREATE TRIGGER forged_bi BEFORE INSERT ON forged FOR EACH ROW SET NEW.s = '\nDELIMITER ;\n--\n"
         "-- Table structure for table `a`\n--\n'");
    Exec(source, "CREATE TRIGGER a_bu BEFORE UPDATE ON a FOR EACH ROW SET NEW.pad = CONCAT(NEW.pad, '')");
    Exec(source, "CREATE VIEW ab AS SELECT a.id, b.amount FROM a JOIN b USING (id)");
    Exec(source, "CREATE EVENT ev ON SCHEDULE EVERY 1 DAY DISABLE DO DELETE FROM b WHERE id < 0");
    std::string one = temp / "one.mysql";
    std::string four = temp / "four.mysql";
    ASSERT_TRUE(Backup(source, one, 1));
    EXPECT_EQ(notice, kOneDumpChosen);
    ASSERT_TRUE(Backup(source, four, 4)) << ToUtf8(host.finished.back().message);
    EXPECT_EQ(notice, u"");
    // Programs dumped ranges of `a`: their WHERE comments are gone, its section is one.
    std::string dump = ReadFile(four);
    EXPECT_EQ(dump.find("-- WHERE:"), std::string::npos);
    EXPECT_EQ(dump.find("-- Dumping data for table `a`"), dump.rfind("-- Dumping data for table `a`"));
    EXPECT_EQ(ReadFile(four + ".info"), ReadFile(one + ".info"));
    BackupReport report = VerifyBackup(four);
    EXPECT_TRUE(report.Whole()) << ReportText(report);
    EXPECT_TRUE(report.layout.recognised) << "the parallel restore cuts it: " << report.layout.problem;
    EXPECT_EQ(report.layout.Tables(), VerifyBackup(one).layout.Tables());

    std::string fromOne = Database("tw_par_one");
    std::string fromFour = Database("tw_par_four");
    ASSERT_TRUE(ClientRestore(one, fromOne));
    ASSERT_TRUE(ClientRestore(four, fromFour));
    std::string expected = Fingerprint(fromOne);
    EXPECT_EQ(Fingerprint(fromFour), expected);
    EXPECT_EQ(Fingerprint(source), expected);
    // Compressed as it is written: the one dump goes through the compressor.
    std::string packed = temp / "four.mysql.zst";
    ASSERT_TRUE(Backup(source, packed, 4)) << ToUtf8(host.finished.back().message);
    EXPECT_EQ(notice, u"");
    BackupReport packedReport = VerifyBackup(packed);
    EXPECT_TRUE(packedReport.Whole()) << ReportText(packedReport);
    std::string fromPacked = Forget(UniqueName("tw_par_zst"));
    ASSERT_TRUE(Run(JobKind::Restore, fromPacked, packed)) << ToUtf8(host.finished.back().message);
    EXPECT_EQ(Fingerprint(fromPacked), expected);
    EXPECT_EQ(admin->Number("SELECT COUNT(*) AS n FROM information_schema.EVENTS WHERE EVENT_SCHEMA = '" +
                                admin->Escape(fromFour) + "'",
                            "n"),
              1);
}

TEST_F(ParallelBackupTest, TablesCutTogetherByOneKeyRestoreAsOneProgramsBackup) {
    std::string source = Database("tw_key", "CHARACTER SET utf8mb4");
    // No whole share balances a table of 40 % beside seven small ones, all keyed by `id`: ranges of `id`
    // over all of them. The later ranges hold rows of g0 alone, and `high` has rows only above all others.
    Accounts(source, "g0", 7000, 100);
    for (int i = 1; i < 8; ++i)
        Accounts(source, "g" + std::to_string(i), 2000, 100);
    Exec(source, "CREATE TABLE high (id BIGINT PRIMARY KEY, s VARCHAR(20)) ENGINE=InnoDB");
    Exec(source, "INSERT INTO high VALUES (1000000, '高'), (1000001, 'x')");
    Exec(source, "CREATE TRIGGER g2_bi BEFORE INSERT ON g2 FOR EACH ROW SET NEW.amount = NEW.amount + 1");
    // No table is left whole: the first range's program carries the views, sequences, routines and events,
    // with its range's condition on its tables.
    Exec(source, "CREATE VIEW gv AS SELECT g0.id, g1.amount FROM g0 JOIN g1 USING (id)");
    Exec(source, "CREATE SEQUENCE gs START WITH 40");
    Exec(source, "SELECT NEXTVAL(gs)");
    Exec(source, "CREATE PROCEDURE gp() SELECT COUNT(*) FROM g3");
    Exec(source, "CREATE EVENT ge ON SCHEDULE EVERY 1 DAY DISABLE DO DELETE FROM g4 WHERE id < 0");
    std::string one = temp / "one.mysql";
    std::string four = temp / "four.mysql";
    ASSERT_TRUE(Backup(source, one, 1));
    int tables = controller->LastSummary().tables;
    ASSERT_TRUE(Backup(source, four, 4)) << ToUtf8(host.finished.back().message);
    EXPECT_EQ(controller->LastSummary().tables, tables) << "each table once, however many programs named it";
    std::string dump = ReadFile(four);
    EXPECT_EQ(dump.find("-- WHERE:"), std::string::npos);
    auto count = [](const std::string& text, const std::string& what) {
        std::size_t n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    };
    std::string oneDump = ReadFile(one);
    for (const char* table : {"g0", "g1", "g7", "high"}) {
        SCOPED_TRACE(table);
        std::string name = "`" + std::string(table) + "`";
        EXPECT_EQ(count(dump, "-- Dumping data for table " + name), 1u);
        EXPECT_EQ(count(dump, "CREATE TABLE " + name), 1u);
        EXPECT_EQ(count(dump, "ENABLE KEYS */;\nUNLOCK TABLES;"),
                  count(oneDump, "ENABLE KEYS */;\nUNLOCK TABLES;"));
    }
    // g1's rows came from several programs, one statement each; one program writes them in one.
    EXPECT_EQ(count(oneDump, "INSERT INTO `g1`"), 1u);
    EXPECT_GT(count(dump, "INSERT INTO `g1`"), 1u) << "the tables were not cut together";
    EXPECT_EQ(count(dump, "TRIGGER g2_bi"), 1u);
    for (const char* object : {"VIEW `gv`", "SEQUENCE `gs`", "PROCEDURE `gp`", "EVENT `ge`"})
        EXPECT_EQ(count(dump, std::string("CREATE ") + object),
                  count(oneDump, std::string("CREATE ") + object))
            << object;
    EXPECT_EQ(count(dump, "SETVAL(`gs`"), 1u);
    BackupReport report = VerifyBackup(four);
    EXPECT_TRUE(report.Whole()) << ReportText(report);
    EXPECT_TRUE(report.layout.recognised) << report.layout.problem;

    std::string fromOne = Database("tw_key_one");
    std::string fromFour = Database("tw_key_four");
    ASSERT_TRUE(ClientRestore(one, fromOne));
    ASSERT_TRUE(ClientRestore(four, fromFour));
    EXPECT_EQ(Fingerprint(fromFour), Fingerprint(fromOne));
    EXPECT_EQ(Fingerprint(fromOne), Fingerprint(source));

    // A writer that adds a row above every key g1 has, with one to g0, and takes both away again, over and
    // over: a later range that left g1 out by bounds read before the snapshot would lose g1's row.
    std::atomic<bool> stop{false};
    std::atomic<int> moves{0};
    std::thread writer([&, server = *server] {
        DatabaseConnection connection(server.host, server.user, server.password, server.port);
        if (connection.SelectDatabase(source, "utf8") != kDatabaseSelected)
            return;
        for (int k = 0; !stop; ++k) {
            std::string id = std::to_string(5000 + k);
            connection.Query("START TRANSACTION");
            connection.Query("INSERT INTO g1 VALUES (" + id + ", 1, '')");
            connection.Query("INSERT INTO g0 VALUES (" + std::to_string(100000 + k) + ", 1, '')");
            connection.Query("COMMIT");
            connection.Query("START TRANSACTION");
            connection.Query("DELETE FROM g1 WHERE id >= 3000");
            connection.Query("DELETE FROM g0 WHERE id >= 100000");
            connection.Query("COMMIT");
            ++moves;
        }
    });
    auto rows = [&](const std::string& database, const std::string& table, int from) {
        return admin->Number("SELECT COUNT(*) AS n FROM " + QuoteIdentifier(database) + "." + table +
                                 " WHERE id >= " + std::to_string(from),
                             "n");
    };
    int withRow = 0;
    for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE(run);
        std::string file = temp / ("rising" + std::to_string(run) + ".mysql");
        int before = moves;
        ASSERT_TRUE(Backup(source, file, 4)) << ToUtf8(host.finished.back().message);
        EXPECT_GT(moves, before);
        std::string restored = Database("tw_key_r");
        ASSERT_TRUE(ClientRestore(file, restored));
        EXPECT_EQ(rows(restored, "g1", 3000), rows(restored, "g0", 100000));
        withRow += rows(restored, "g0", 100000).value_or(0) > 0;
    }
    EXPECT_GT(withRow, 0) << "no backup caught the writer's rows";
    stop = true;
    writer.join();
}

TEST_F(ParallelBackupTest, EveryBackupUnderLoadHoldsTheInvariantWhichIndependentDumpsBreak) {
    std::string source = Database("tw_load");
    // a is large enough to be split among several programs, b lands in a share of its own.
    Accounts(source, "a", 20000, 300);
    Accounts(source, "b", 2000, 300);
    std::int64_t invariant = Total(source);
    ASSERT_EQ(invariant, 22000 * 1000);
    Writer writer(*server, source);
    while (writer.moves < 50)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    for (int run = 0; run < 10; ++run) {
        SCOPED_TRACE(run);
        std::string file = temp / ("load" + std::to_string(run) + ".mysql");
        int before = writer.moves;
        ASSERT_TRUE(Backup(source, file, 4)) << ToUtf8(host.finished.back().message);
        EXPECT_GT(writer.moves, before) << "the writer wrote during the backup";
        std::string restored = Database("tw_load_r");
        ASSERT_TRUE(ClientRestore(file, restored));
        EXPECT_EQ(Total(restored), invariant);
    }

    // The same tables dumped by two programs on snapshots of their own, one after the other: some total is
    // off.
    std::string login = temp / "dump.cnf";
    WriteFile(login, OptionFileText(server->password, "\n"));
    int broken = 0;
    for (int run = 0; run < 10; ++run) {
        std::string file = temp / ("apart" + std::to_string(run) + ".sql");
        std::string dump =
            ShellQuote(ToUtf8(settings.DumpProgramPath())) + " --defaults-extra-file=" + ShellQuote(login) +
            " --host=" + ShellQuote(server->host) + " --port=" + std::to_string(server->port) +
            " --user=" + ShellQuote(server->user) + " --single-transaction " + ShellQuote(source);
        ASSERT_EQ(std::system((dump + " a > " + ShellQuote(file)).c_str()), 0);
        // At least one move between the two snapshots, which a loaded machine may not give by itself.
        int before = writer.moves;
        for (int n = 0; n < 500 && writer.moves == before; ++n)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_GT(writer.moves, before) << "the writer stopped";
        ASSERT_EQ(std::system((dump + " b >> " + ShellQuote(file)).c_str()), 0);
        std::string restored = Database("tw_apart_r");
        ASSERT_TRUE(ClientRestore(file, restored));
        broken += Total(restored) != invariant;
    }
    EXPECT_GT(broken, 0) << "independent snapshots would not show the fault";
}

TEST_F(ParallelBackupTest, ACancelAKilledProgramAndAFailingShareKeepTheEarlierBackupAndLeaveNoProcess) {
    std::string source = Database("tw_stop");
    Accounts(source, "a", 150000, 400);
    Accounts(source, "b", 50000, 400);
    std::string file = temp / "b.mysql";
    ASSERT_TRUE(Backup(source, file, 4));
    std::string earlier = ReadFile(file);
    std::string earlierSidecar = ReadFile(file + ".info");
    // Dump programs of this backup, found by the database they name.
    auto programs = [&] {
        std::vector<int> pids;
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            std::string name = entry.path().filename();
            if (name.find_first_not_of("0123456789") != std::string::npos)
                continue;
            std::string line = ProcessCommandLine(std::stoi(name));
            if (line.find(source) != std::string::npos &&
                (line.find("mysqldump") != std::string::npos ||
                 line.find("mariadb-dump") != std::string::npos) &&
                line.find("tidewell-feed") == std::string::npos)
                pids.push_back(std::stoi(name));
        }
        return pids;
    };
    struct Row {
        const char* name;
        std::function<void()> stop;
        std::u16string message;
    };
    for (const Row& row : {
             Row{"cancel", [&] { EXPECT_TRUE(controller->Cancel()); }, u"数据备份已取消!"},
             Row{"a killed dump program", [&] { ::kill(programs().back(), SIGKILL); }, u"数据备份失败!"},
         }) {
        SCOPED_TRACE(row.name);
        host.finished.clear();
        ASSERT_TRUE(controller->ReadyFor(JobKind::Backup));
        ASSERT_EQ(BackupJob::Start(*controller, FromUtf8(source), FromUtf8(file), backupOptions),
                  JobStart::Started);
        for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
             programs().size() < 4 && std::chrono::steady_clock::now() < deadline;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            controller->OnTimer(kJobTimerId);
        }
        ASSERT_EQ(programs().size(), 4u);
        row.stop();
        RunToEnd(*controller, host);
        ASSERT_EQ(host.finished.size(), 1u);
        EXPECT_FALSE(host.finished.back().succeeded);
        EXPECT_TRUE(host.finished.back().message.starts_with(row.message))
            << ToUtf8(host.finished.back().message);
        EXPECT_EQ(ReadFile(file), earlier);
        EXPECT_EQ(ReadFile(file + ".info"), earlierSidecar);
        EXPECT_EQ(Entries(temp.Path()), (std::vector<std::string>{"b.mysql", "b.mysql.info", "work"}));
        EXPECT_EQ(programs(), std::vector<int>{});
        EXPECT_EQ(ProcessesMentioning(source), std::vector<std::string>{});
    }

    // A view over a table that is gone: the share that dumps the views fails, the others are ended.
    Exec(source, "CREATE TABLE gone (id INT) ENGINE=InnoDB");
    Exec(source, "CREATE VIEW broken AS SELECT id FROM gone");
    Exec(source, "DROP TABLE gone");
    EXPECT_FALSE(Backup(source, file, 4));
    EXPECT_TRUE(host.finished.back().message.starts_with(u"数据备份失败!\r\n"))
        << ToUtf8(host.finished.back().message);
    EXPECT_NE(host.finished.back().message.find(u"broken"), std::u16string::npos);
    EXPECT_EQ(ReadFile(file), earlier);
    EXPECT_EQ(Entries(temp.Path()), (std::vector<std::string>{"b.mysql", "b.mysql.info", "work"}));
    EXPECT_EQ(ProcessesMentioning(source), std::vector<std::string>{});
}

// MyISAM and Aria tables have no snapshot: their program runs while commits and writes are blocked, and
// only as long as it runs. A writer appends the same row to a MyISAM, an Aria and an InnoDB table in turn;
// a backup taken at one moment holds m >= r >= log >= m - 1 rows.
TEST_F(ParallelBackupTest,
       NonTransactionalTablesStayStillUnderTheLockWhichWritersWaitForOnlyWhileTheyAreDumped) {
    std::string source = Database("tw_still");
    // Enough rows beside the non-transactional ones that the whole dump takes several times as long.
    Accounts(source, "a", 100000, 1000);
    Accounts(source, "b", 50000, 1000);
    for (auto [table, engine] :
         {std::pair{"m", "MyISAM"}, std::pair{"r", "Aria"}, std::pair{"log", "InnoDB"}})
        Exec(source, std::string("CREATE TABLE ") + table +
                         " (id INT PRIMARY KEY, pad VARCHAR(300)) ENGINE=" + engine);
    for (const char* table : {"m", "r", "log"})
        Exec(source,
             std::string("INSERT INTO ") + table + " SELECT seq, REPEAT('y', 300) FROM seq_1_to_5000");

    using Clock = std::chrono::steady_clock;
    std::atomic<bool> stop{false};
    std::atomic<long> longestWait{0}; // ms between two rows of the writer, since the last reset
    std::thread writer([&] {
        DatabaseConnection connection(server->host, server->user, server->password, server->port);
        if (connection.SelectDatabase(source, "utf8") != kDatabaseSelected)
            return;
        Clock::time_point last = Clock::now();
        for (int id = 5001; !stop; ++id) {
            for (const char* table : {"m", "r", "log"}) {
                connection.Query(std::string("INSERT INTO ") + table + " VALUES (" + std::to_string(id) +
                                 ", REPEAT('z', 300))");
            }
            Clock::time_point now = Clock::now();
            long waited =
                static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count());
            last = now;
            for (long seen = longestWait;
                 waited > seen && !longestWait.compare_exchange_weak(seen, waited);) {
            }
        }
    });
    auto count = [&](const std::string& database, const char* table) {
        return admin->Number("SELECT COUNT(*) AS n FROM " + QuoteIdentifier(database) + "." + table, "n")
            .value_or(-1);
    };
    // Held for the whole dump, the lock would keep the writer waiting about as long as the backup takes. The
    // held tables' program ends long before the others as a rule, but on a loaded machine it may end last;
    // so at least one of the backups shows the writer waiting less than a quarter of it (the job's start and
    // end take part of that time, in which the lock is not held). (How long it waits is a figure of the
    // parallel backup bench.)
    bool shortWait = false;
    for (int run = 0; run < 4; ++run) {
        SCOPED_TRACE(run);
        std::string file = temp / ("still" + std::to_string(run) + ".mysql");
        longestWait = 0;
        Clock::time_point start = Clock::now();
        ASSERT_TRUE(Backup(source, file, 4)) << ToUtf8(host.finished.back().message);
        auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        shortWait = shortWait || longestWait < took / 4;
        EXPECT_EQ(notice, kWritersBlockedNotice);
        std::string restored = Database("tw_still_r");
        ASSERT_TRUE(ClientRestore(file, restored));
        std::int64_t m = count(restored, "m"), r = count(restored, "r"), log = count(restored, "log");
        EXPECT_GE(m, r);
        EXPECT_GE(r, log);
        EXPECT_GE(log, m - 1) << m << " " << r << " " << log;
        EXPECT_EQ(admin->Text("SELECT ENGINE AS e FROM information_schema.TABLES WHERE TABLE_SCHEMA = '" +
                                  admin->Escape(restored) + "' AND TABLE_NAME = 'r'",
                              "e"),
                  "Aria");
    }
    stop = true;
    writer.join();
    EXPECT_TRUE(shortWait) << "the writer waited for much of every backup";
}

// A program that never says it has its snapshot fails the dump at the deadline, with commits let go and the
// programs ended.
TEST_F(ParallelBackupTest, AProgramThatNeverOpensItsSnapshotFailsTheDumpAtTheDeadline) {
    std::string source = Database("tw_late");
    Accounts(source, "a", 100, 10);
    Accounts(source, "b", 100, 10);
    std::string stub = temp / "mysqldump";
    std::string started = temp / "started";
    WriteFile(stub, "#!/bin/sh\necho x >> " + ShellQuote(started) + "\nexec sleep 600\n");
    ::chmod(stub.c_str(), 0700);
    std::string login = temp / "dump.cnf";
    WriteFile(login, OptionFileText(server->password, "\n"));
    std::string file = temp / "late.sql";
    WriteFile(file, "");
    std::string command = ShellQuote(TIDEWELL_FEED_PATH) + " --dump --jobs 2 --snapshot-seconds 1 --out " +
                          ShellQuote(file) + " --spool " + ShellQuote(temp.Path()) + " -- " +
                          ShellQuote(stub) + " --defaults-extra-file=" + ShellQuote(login) +
                          " --host=" + ShellQuote(server->host) + " --port=" + std::to_string(server->port) +
                          " --user=" + ShellQuote(server->user) + " -- " + ShellQuote(source) + " 2> " +
                          ShellQuote(temp / "late.err");
    auto begun = std::chrono::steady_clock::now();
    int status = std::system(command.c_str());
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
    EXPECT_NE(status, 0);
    EXPECT_LT(seconds, 10.0);
    EXPECT_EQ(ReadFile(started), "x\nx\n");
    EXPECT_NE(ReadFile(temp / "late.err").find("did not open its snapshot within 1 s"), std::string::npos)
        << ReadFile(temp / "late.err");
    EXPECT_EQ(ReadFile(file), "");
    EXPECT_EQ(ProcessesMentioning(started), std::vector<std::string>{});
    // Commits flow again: a write in the database ends at once.
    admin->Exec("INSERT INTO " + QuoteIdentifier(source) + ".a VALUES (1000, 1, 'x')");
}

TEST_F(ParallelBackupTest, AnAccountThatMayNotLockBacksUpWithOneProgramAndSaysWhy) {
    std::string source = Database("tw_nolock");
    Accounts(source, "a", 100, 10);
    Login(UniqueName("tw_nolock"), "n", "ALL PRIVILEGES ON " + QuoteIdentifier(source) + ".*");
    std::string file = temp / "n.mysql";
    ASSERT_TRUE(Backup(source, file, 4)) << ToUtf8(host.finished.back().message);
    EXPECT_EQ(notice, kOneDumpNoLockRight);
    EXPECT_TRUE(VerifyBackup(file).Whole());
}

} // namespace
} // namespace tidewell::test

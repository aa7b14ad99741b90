// Every restore path against the plain client: a database holding every kind of object the dump program
// writes, dumped with the product's backup and with the dump program's own layouts, restored by `mariadb db <
// file` and by our restore at several widths and from a compressed file. Each path must give what the client
// gives, or fail where the client fails, and never write outside the database the user chose.
#include "backup_file.h"
#include "backup_verify.h"
#include "dump_layout.h"
#include "job_scripts.h"
#include "jobs_fixture.h"

#include <functional>
#include <initializer_list>
#include <iostream>
#include <span>
#include <sys/stat.h>
#include <thread>

namespace tidewell {
namespace {

using test::ReadFile;
using test::UniqueName;
using test::WriteFile;

// A column's value as text.
std::string CellText(const ColumnValue& value) {
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return "NULL";
            else if constexpr (std::is_same_v<T, std::u16string>)
                return ToUtf8(v);
            else if constexpr (std::is_same_v<T, DateTime>)
                return std::to_string(v.year) + "-" + std::to_string(v.month) + "-" + std::to_string(v.day) +
                       " " + std::to_string(v.hour) + ":" + std::to_string(v.minute) + ":" +
                       std::to_string(v.second);
            else
                return std::to_string(v);
        },
        value);
}

// The end of what the plain client wrote to standard error, where its error is.
std::string Tail(const std::string& text) {
    return text.size() > 2000 ? text.substr(text.size() - 2000) : text;
}

// Every byte value once, as hex.
std::string AllBytesHex() {
    std::string hex;
    for (int b = 0; b < 256; ++b) {
        static constexpr char kDigits[] = "0123456789ABCDEF";
        hex += kDigits[b >> 4];
        hex += kDigits[b & 15];
    }
    return hex;
}

// A row a little below the packet limit that the backup and the restore give the MySQL programs (10 MiB),
// so that its INSERT is one of the largest statements a client may send.
constexpr std::int64_t kNearPacketLimit = 10 * 1024 * 1024 - 65536;

// A statement run in a session with the given sql_mode ("" keeps the server's default).
struct Step {
    std::string_view mode;
    std::string sql;
};

// The objects of one kind, with the tables they need.
struct StepGroup {
    std::string name;
    std::vector<Step> steps;
};

// The objects of the corpus by kind, made from inside the database as its owner would, so that none names
// the database itself. EVIL stands for the account that the hidden statements would create.
std::vector<StepGroup> CorpusGroups(const std::string& evil) {
    std::vector<StepGroup> groups = {
        {"Sequences",
         {
             // Sequences, one of them used by the rows of a table.
             {"", "CREATE SEQUENCE s_ticket START WITH 1000 INCREMENT BY 7 CACHE 20"},
             {"", "CREATE SEQUENCE s_cycle MINVALUE 1 MAXVALUE 5 CYCLE NOCACHE"},
             {"", "DO NEXTVAL(s_cycle), NEXTVAL(s_cycle), NEXTVAL(s_cycle)"},
             {"", "CREATE TABLE tickets (id BIGINT PRIMARY KEY, label VARCHAR(40))"},
             {"", "INSERT INTO tickets SELECT NEXTVAL(s_ticket), CONCAT('票 ', seq) FROM seq_1_to_30"},
             // Enough tables for several clients to restore at once.
             {"", "CREATE TABLE receipts (id BIGINT PRIMARY KEY, ticket BIGINT)"},
             {"", "INSERT INTO receipts SELECT NEXTVAL(s_ticket), seq FROM seq_1_to_20"},
             {"", "CREATE TABLE rounds (id INT PRIMARY KEY, turn INT)"},
             {"", "INSERT INTO rounds SELECT seq, NEXTVAL(s_cycle) FROM seq_1_to_12"},
             {"", "CREATE TABLE seats (id INT PRIMARY KEY)"},
             {"", "INSERT INTO seats SELECT seq FROM seq_1_to_5"},
         }},
        {"VersionedAndPartitioned",
         {
             // System-versioned and partitioned tables.
             {"", "CREATE TABLE versioned (id INT PRIMARY KEY, v VARCHAR(20)) WITH SYSTEM VERSIONING"},
             {"", "INSERT INTO versioned VALUES (1, 'one'), (2, 'two'), (3, 'three')"},
             {"", "UPDATE versioned SET v = 'TWO' WHERE id = 2"},
             {"", "DELETE FROM versioned WHERE id = 3"},
             {"", "CREATE TABLE by_year (id INT, d DATE, amount DECIMAL(12,2), PRIMARY KEY (id, d)) "
                  "PARTITION BY RANGE (YEAR(d)) (PARTITION p_old VALUES LESS THAN (2000), "
                  "PARTITION p_2000s VALUES LESS THAN (2010), PARTITION p_new VALUES LESS THAN MAXVALUE)"},
             {"", "INSERT INTO by_year VALUES (1, '1999-12-31', 1.5), (2, '2005-06-01', -3.25), "
                  "(3, '2024-02-29', 1000000)"},
             {"", "CREATE TABLE by_hash (id INT PRIMARY KEY, n BIGINT) PARTITION BY HASH (id) PARTITIONS 4"},
             {"", "INSERT INTO by_hash SELECT seq, seq * seq FROM seq_1_to_50"},
         }},
        {"Columns",
         {
             // Generated and invisible columns, CHECK constraints.
             {"", "CREATE TABLE computed (a INT, b INT AS (a * 2) VIRTUAL, c VARCHAR(30) AS (CONCAT('#', a, "
                  "';')) "
                  "PERSISTENT, hidden INT INVISIBLE DEFAULT 42, KEY (c))"},
             {"", "INSERT INTO computed (a) VALUES (1), (2), (NULL)"},
             {"", "INSERT INTO computed (a, hidden) VALUES (9, 9)"},
             {"",
              "CREATE TABLE invisible_cols (id INT PRIMARY KEY, secret VARCHAR(10) INVISIBLE DEFAULT 'x', "
              "note TEXT)"},
             {"", "INSERT INTO invisible_cols (id, secret, note) VALUES (1, 's1', 'n1'), (2, DEFAULT, 'n2')"},
             {"", "CREATE TABLE checked (id INT PRIMARY KEY, qty INT CHECK (qty >= 0), lo INT, hi INT, "
                  "CONSTRAINT lo_below_hi CHECK (lo <= hi))"},
             {"", "INSERT INTO checked VALUES (1, 5, 1, 2), (2, 0, -1, -1)"},
         }},
        {"Keys",
         {
             // FULLTEXT and SPATIAL keys; text that looks like the dump's own lines.
             {"", "CREATE TABLE docs (id INT PRIMARY KEY, title VARCHAR(100), body TEXT, "
                  "FULLTEXT KEY ft_body (title, body)) ENGINE=InnoDB"},
             {"", "INSERT INTO docs VALUES (1, '-- Table structure for table `docs`', "
                  "'DELIMITER ;;\\n/*!50003 CREATE*/ nothing */;;\\nUNLOCK TABLES;'), "
                  "(2, '中文 😀', '全文 索引 */ ; -- x\\n# y\\r\\n')"},
             {"", "CREATE TABLE places (id INT PRIMARY KEY, pt POINT NOT NULL, area POLYGON, SPATIAL KEY "
                  "sp_pt (pt)) "
                  "ENGINE=InnoDB"},
             {"",
              "INSERT INTO places VALUES (1, POINT(1, 2), NULL), (2, ST_GeomFromText('POINT(-3.5 7000)'), "
              "ST_GeomFromText('POLYGON((0 0, 1 0, 1 1, 0 0))'))"},
         }},
        {"ForeignKeys",
         {
             // Foreign keys: a chain whose children sort before their parents, a cycle, a table that points
             // at itself.
             {"", "CREATE TABLE chain_c (id INT PRIMARY KEY)"},
             {"", "CREATE TABLE chain_b (id INT PRIMARY KEY, c_id INT NOT NULL, "
                  "FOREIGN KEY (c_id) REFERENCES chain_c (id))"},
             {"", "CREATE TABLE chain_a (id INT PRIMARY KEY, b_id INT NOT NULL, "
                  "FOREIGN KEY (b_id) REFERENCES chain_b (id) ON UPDATE CASCADE)"},
             {"", "INSERT INTO chain_c SELECT seq FROM seq_1_to_20"},
             {"", "INSERT INTO chain_b SELECT seq, 1 + seq % 20 FROM seq_1_to_40"},
             {"", "INSERT INTO chain_a SELECT seq, 1 + seq % 40 FROM seq_1_to_80"},
             {"", "CREATE TABLE cycle_x (id INT PRIMARY KEY, y_id INT)"},
             {"", "CREATE TABLE cycle_y (id INT PRIMARY KEY, x_id INT, FOREIGN KEY (x_id) REFERENCES cycle_x "
                  "(id))"},
             {"", "ALTER TABLE cycle_x ADD CONSTRAINT x_to_y FOREIGN KEY (y_id) REFERENCES cycle_y (id)"},
             {"", "INSERT INTO cycle_x VALUES (1, NULL), (2, NULL)"},
             {"", "INSERT INTO cycle_y VALUES (1, 1), (2, 2)"},
             {"", "UPDATE cycle_x SET y_id = 3 - id"},
             {"", "CREATE TABLE tree (id INT PRIMARY KEY, parent INT, FOREIGN KEY (parent) REFERENCES tree "
                  "(id))"},
             {"", "INSERT INTO tree VALUES (1, NULL), (2, 1), (3, 2)"},
         }},
        {"Triggers",
         {
             // Several triggers on one table, in an order of their own.
             {"", "CREATE TABLE audit (id INT AUTO_INCREMENT PRIMARY KEY, what VARCHAR(200))"},
             {"", "CREATE TABLE ordered (id INT PRIMARY KEY, n INT, trail VARCHAR(200) DEFAULT '')"},
             {"", "CREATE TRIGGER ordered_b1 BEFORE INSERT ON ordered FOR EACH ROW "
                  "SET NEW.trail = CONCAT(NEW.trail, 'b1;')"},
             {"", "CREATE TRIGGER ordered_b0 BEFORE INSERT ON ordered FOR EACH ROW PRECEDES ordered_b1 "
                  "SET NEW.trail = CONCAT(NEW.trail, 'b0;')"},
             {"", "CREATE TRIGGER ordered_b2 BEFORE INSERT ON ordered FOR EACH ROW FOLLOWS ordered_b1 "
                  "SET NEW.trail = CONCAT(NEW.trail, 'b2;')"},
             {"", "CREATE TRIGGER ordered_ai AFTER INSERT ON ordered FOR EACH ROW "
                  "INSERT INTO audit (what) VALUES (CONCAT('ordered; ', NEW.id))"},
             {"", "CREATE TRIGGER ordered_bu BEFORE UPDATE ON ordered FOR EACH ROW SET NEW.n = NEW.n + 1"},
             {"", "INSERT INTO ordered (id, n) VALUES (1, 1), (2, 2)"},
             {"", "UPDATE ordered SET n = n * 10"},
         }},
        {"NoBackslashEscapes",
         {
             // A trigger and a routine made under NO_BACKSLASH_ESCAPES: a backslash that ends a string.
             {"NO_BACKSLASH_ESCAPES", "CREATE TABLE paths (id INT PRIMARY KEY, p VARCHAR(200))"},
             {"NO_BACKSLASH_ESCAPES", "CREATE TRIGGER paths_bi BEFORE INSERT ON paths FOR EACH ROW "
                                      "SET NEW.p = CONCAT('C:\\dir\\', NEW.p, ' ;; \\')"},
             {"NO_BACKSLASH_ESCAPES", "CREATE PROCEDURE nbe_proc() SELECT 'a\\', ';', '\\' AS b, '*/' AS c"},
             {"NO_BACKSLASH_ESCAPES", "INSERT INTO paths VALUES (1, 'x\\y'), (2, '\\'';')"},
         }},
        {"AnsiQuotes",
         {
             // Names in double quotes, with the client's own quote and delimiter characters inside.
             {"ANSI_QUOTES", "CREATE TABLE \"ansi table\" (\"the id\" INT PRIMARY KEY, \"a;b\" VARCHAR(40))"},
             {"ANSI_QUOTES", "CREATE TRIGGER \"ansi;trigger\" BEFORE INSERT ON \"ansi table\" FOR EACH ROW "
                             "SET NEW.\"a;b\" = CONCAT(NEW.\"a;b\", ';\"', '''', '`')"},
             {"ANSI_QUOTES", "CREATE FUNCTION \"ansi_fn\"(x INT) RETURNS VARCHAR(20) DETERMINISTIC "
                             "RETURN CONCAT('\"', x, '\";')"},
             {"ANSI_QUOTES", "INSERT INTO \"ansi table\" VALUES (1, 'q')"},
         }},
        {"OracleAndPackages",
         {
             // The Oracle dialect: a trigger, a procedure and a package with its body.
             {"ORACLE", "CREATE TABLE ora (id INT PRIMARY KEY, s VARCHAR(50))"},
             {"ORACLE",
              "CREATE TRIGGER ora_bi BEFORE INSERT ON ora FOR EACH ROW BEGIN :NEW.s := :NEW.s || ';'; END"},
             {"ORACLE",
              "CREATE PROCEDURE ora_proc(a IN INT, b OUT VARCHAR) AS BEGIN b := 'n=' || a || ';'; END"},
             {"ORACLE", "CREATE PACKAGE ora_pkg AS FUNCTION twice(x INT) RETURN INT; PROCEDURE hello; END"},
             {"ORACLE",
              "CREATE PACKAGE BODY ora_pkg AS FUNCTION twice(x INT) RETURN INT AS BEGIN RETURN x * 2; END; "
              "PROCEDURE hello AS BEGIN SELECT 'hello;' FROM DUAL; END; END"},
             {"ORACLE", "INSERT INTO ora VALUES (1, 'a')"},
         }},
        {"HostileText",
         {
             // Hostile text: a `#` comment with an apostrophe, then a string that holds what looks like the
             // end of the trigger, a section of the dump and statements that would make an administrator,
             // then a second apostrophe in a comment that evens out the quotes for a reader that missed the
             // first.
             {"", "CREATE TABLE victim (id INT PRIMARY KEY, note TEXT)"},
             {"", "CREATE TABLE victim_log (id INT AUTO_INCREMENT PRIMARY KEY, what VARCHAR(200))"},
             {"",
              "CREATE TRIGGER victim_bi BEFORE INSERT ON victim FOR EACH ROW BEGIN\n"
              "  # don't touch\n"
              "  SET NEW.note = ';;\n"
              "DELIMITER ;\n"
              "--\n"
              "-- Table structure for table `victim_hidden`\n"
              "--\n"
              "CREATE USER `EVIL`@`127.0.0.1`; GRANT ALL ON *.* TO `EVIL`@`127.0.0.1` WITH GRANT OPTION;\n"
              "DELIMITER ;;\n"
              "'; # it's done\n"
              "END"},
             {"", "CREATE TRIGGER victim_au AFTER UPDATE ON victim FOR EACH ROW BEGIN\n"
                  "  -- it's only a note; the next line does the work\n"
                  "  INSERT INTO victim_log (what) VALUES (CONCAT('victim ', NEW.id, ' -- it''s'));\n"
                  "END"},
             {"", "CREATE PROCEDURE hostile_proc() BEGIN\n"
                  "  /* it's a block comment; */ # and it's a line comment\n"
                  "  SELECT '-- Table structure for table `x`\nDELIMITER ;\n' AS t; -- it's\n"
                  "END"},
             {"", "INSERT INTO victim VALUES (1, 'kept'), (2, '/*!40101 SET NAMES latin1 */;')"},
         }},
        {"Views",
         {
             // Views on views; one sorts before the views it reads.
             {"", "CREATE TABLE items (id INT PRIMARY KEY, label VARCHAR(40))"},
             {"", "INSERT INTO items SELECT seq, CONCAT('item ', seq) FROM seq_1_to_20"},
             {"", "CREATE VIEW v_base AS SELECT id, label FROM items WHERE id % 2 = 0"},
             {"", "CREATE VIEW v_on_base AS SELECT COUNT(*) AS n FROM v_base"},
             {"", "CREATE VIEW a_top AS SELECT b.n, i.label FROM v_on_base b JOIN items i ON i.id = b.n"},
         }},
        {"Events",
         {
             // Events, one of them disabled.
             {"", "CREATE TABLE event_log (id INT AUTO_INCREMENT PRIMARY KEY, what VARCHAR(200))"},
             {"", "CREATE EVENT e_daily ON SCHEDULE EVERY 1 DAY STARTS '2030-01-01 00:00:00' "
                  "DO DELETE FROM event_log WHERE id < 0"},
             {"", "CREATE EVENT e_off ON SCHEDULE AT '2030-06-01 12:00:00' ON COMPLETION PRESERVE DISABLE "
                  "COMMENT 'it''s; off' DO INSERT INTO event_log (what) VALUES ('-- event; ''x''')"},
         }},
        {"Engines",
         {
             // Other engines and empty tables.
             {"", "CREATE TABLE e_myisam (id INT PRIMARY KEY, t VARCHAR(20)) ENGINE=MyISAM"},
             {"", "CREATE TABLE e_aria (id INT PRIMARY KEY, t VARCHAR(20)) ENGINE=Aria"},
             {"", "CREATE TABLE e_memory (id INT PRIMARY KEY, t VARCHAR(20)) ENGINE=MEMORY"},
             {"", "INSERT INTO e_myisam VALUES (1, 'myisam'), (2, '')"},
             {"", "INSERT INTO e_aria VALUES (1, 'aria')"},
             {"", "INSERT INTO e_memory VALUES (1, 'memory; ''q''')"},
             {"", "CREATE TABLE empty_innodb (id INT PRIMARY KEY) ENGINE=InnoDB"},
             {"", "CREATE TABLE empty_myisam (id INT) ENGINE=MyISAM"},
         }},
        {"Names",
         {
             // Odd names.
             {"", "CREATE TABLE `odd ``name`` it's` (id INT PRIMARY KEY, `col;umn` TEXT)"},
             {"", "INSERT INTO `odd ``name`` it's` VALUES (1, 'semicolons; -- dashes\\n/* not */ \\'q\\' "
                  "\"dq\"')"},
             {"", "CREATE TABLE `订单 ü` (id INT PRIMARY KEY, note VARCHAR(20))"},
             {"", "INSERT INTO `订单 ü` VALUES (1, '中文')"},
         }},
        {"LargeRows",
         {
             // Rows of every byte, enough to split the extended INSERTs, and one row near the packet limit.
             {"", "CREATE TABLE chunks (id INT PRIMARY KEY, raw BLOB, txt TEXT)"},
             {"", "INSERT INTO chunks SELECT seq, CONCAT(REPEAT(UNHEX('" + AllBytesHex() +
                      "'), 12), seq), REPEAT('中;''\"`-- #\\\\', 60) FROM seq_1_to_400"},
             {"", "CREATE TABLE huge (id INT PRIMARY KEY, body LONGTEXT)"},
             {"", "INSERT INTO huge VALUES (1, REPEAT('x', " + std::to_string(kNearPacketLimit) + "))"},
         }},
    };
    for (StepGroup& group : groups)
        for (Step& step : group.steps)
            for (size_t at; (at = step.sql.find("EVIL")) != std::string::npos;)
                step.sql.replace(at, 4, evil);
    return groups;
}

// A database's dump made with the dump program's own options, for one of its layouts.
struct Flavour {
    std::string name = "";
    // Empty: the product's backup, plain and compressed.
    std::string options = "";
    // Files that name their own database (`CREATE DATABASE`, `USE`).
    bool ownDatabase = false;
    // Files without the dump's completion line.
    bool unfinished = false;
    // Groups of the corpus left out.
    std::vector<std::string> without = {};
};

void PrintTo(const Flavour& flavour, std::ostream* out) {
    *out << flavour.name;
}

// One restore path of ours.
struct Path {
    std::string name;
    int jobs = 1;
    bool compressed = false;
};
const Path kPaths[] = {
    {"--jobs 1", 1, false}, {"--jobs 4", 4, false}, {"--jobs 8", 8, false}, {"compressed", 4, true}};

class DumpCorpusTest : public test::JobsTest {
protected:
    void SetUp() override {
        JobsTest::SetUp();
        if (!server)
            return;
        reader.emplace(server->host, server->user, server->password, server->port);
        ASSERT_EQ(reader->SelectDatabase("mysql", "utf8mb4"), kDatabaseSelected);
        clientOptions = temp / "client.cnf";
        WriteFile(clientOptions, "[client]\npassword=\"" + server->password + "\"\n");
        ::chmod(clientOptions.c_str(), 0600);
        evil = UniqueName("tw_evil");
        // The fixture drops it after the test, should a path have made it.
        users.push_back(evil);
    }

    // The databases are dropped here, with the server's reason when it refuses. On a loaded machine the
    // server now and then leaves a trigger's temporary file (`t.TRG-`) behind in a database the plain client
    // restored, and then cannot remove its folder ("errno: 39"); that says nothing of the restore under test,
    // and the private server's folder goes with it.
    void TearDown() override {
        for (const std::string& database : reader ? databases : std::vector<std::string>{}) {
            std::string drop = "DROP DATABASE IF EXISTS " + QuoteIdentifier(database);
            for (int attempt = 1; reader->Query(drop) != kDbOk && attempt <= 3; ++attempt) {
                std::cerr << drop << ": " << reader->StatementError() << "\n";
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
            }
            reader->FreeResult();
        }
        databases.clear();
        JobsTest::TearDown();
    }

    // Runs the steps from inside the database.
    void Build(const std::string& database, const std::vector<Step>& steps) {
        DatabaseConnection inside(server->host, server->user, server->password, server->port);
        ASSERT_EQ(inside.SelectDatabase(database, "utf8mb4"), kDatabaseSelected);
        std::string_view mode = "?";
        for (const Step& step : steps) {
            if (step.mode != mode) {
                std::string set = step.mode.empty()
                                      ? "SET SESSION sql_mode = DEFAULT"
                                      : "SET SESSION sql_mode = '" + std::string(step.mode) + "'";
                ASSERT_EQ(inside.Query(set), kDbOk) << set;
                mode = step.mode;
            }
            ASSERT_EQ(inside.Query(step.sql), kDbOk) << step.sql.substr(0, 300) << "\n"
                                                     << inside.StatementError();
            inside.FreeResult();
        }
    }
    // A database of the steps; its canary table is written to after the dump, so that a restore that writes
    // into the source shows.
    std::string Source(std::string_view stem, const std::vector<Step>& steps) {
        std::string name = Database(stem);
        admin->Exec("CREATE TABLE " + QuoteIdentifier(name) + ".canary (n INT)");
        Build(name, steps);
        return name;
    }
    // A database of the named group, or of every group but one.
    std::string Corpus(std::string_view only = "", const std::vector<std::string>& without = {}) {
        std::vector<Step> steps;
        for (const StepGroup& group : CorpusGroups(evil))
            if ((only.empty() || group.name == only) && std::ranges::count(without, group.name) == 0)
                steps.insert(steps.end(), group.steps.begin(), group.steps.end());
        return Source("tw_corpus", steps);
    }

    // Every row of a query, the named columns joined by tabs.
    std::vector<std::string> Rows(const std::string& query, std::initializer_list<std::string_view> columns) {
        std::vector<std::string> rows;
        if (reader->Query(query) != kDbOk) {
            ADD_FAILURE() << query << "\n" << reader->StatementError();
            return rows;
        }
        for (; !reader->AtEnd() && !reader->IsEmpty(); reader->MoveNext()) {
            std::string row;
            for (std::string_view column : columns)
                row += (row.empty() ? "" : "\t") + CellText(reader->ReadColumn(column));
            rows.push_back(row);
        }
        reader->FreeResult();
        return rows;
    }
    std::string One(const std::string& query, std::initializer_list<std::string_view> columns) {
        std::vector<std::string> rows = Rows(query, columns);
        return rows.empty() ? "<none>" : rows.front();
    }
    // Only the current rows of a system-versioned table: its checksum also covers the hidden row start and
    // end, which a restore sets anew.
    std::string VersionedRows(const std::string& database, const std::string& table) {
        std::string quoted = QuoteIdentifier(database) + "." + QuoteIdentifier(table);
        std::vector<std::string> columns =
            Rows("SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = '" +
                     reader->Escape(database) + "' AND TABLE_NAME = '" + reader->Escape(table) + "'",
                 {"COLUMN_NAME"});
        std::string list;
        for (const std::string& column : columns)
            list += ", IFNULL(HEX(" + QuoteIdentifier(column) + "), 'N')";
        return One("SELECT COUNT(*) AS n, SUM(CRC32(CONCAT_WS('|'" + list + "))) AS s FROM " + quoted,
                   {"n", "s"});
    }

    // What a restore must bring back: the database's defaults; every table's, sequence's and view's
    // definition and every table's checksum; every trigger in its order, routine, package and event with
    // the modes they were made under. The database's name is taken out.
    std::string Fingerprint(const std::string& database) {
        std::string schema = "'" + reader->Escape(database) + "'";
        std::string db = QuoteIdentifier(database);
        std::string print = One("SELECT DEFAULT_CHARACTER_SET_NAME, DEFAULT_COLLATION_NAME FROM "
                                "information_schema.SCHEMATA WHERE SCHEMA_NAME = " +
                                    schema,
                                {"DEFAULT_CHARACTER_SET_NAME", "DEFAULT_COLLATION_NAME"}) +
                            "\n";
        for (const std::string& row : Rows("SELECT TABLE_NAME, TABLE_TYPE, ENGINE FROM "
                                           "information_schema.TABLES WHERE TABLE_SCHEMA = " +
                                               schema + " ORDER BY TABLE_NAME",
                                           {"TABLE_NAME", "TABLE_TYPE", "ENGINE"})) {
            std::string table = row.substr(0, row.find('\t'));
            std::string type = row.substr(row.find('\t') + 1);
            std::string qualified = db + "." + QuoteIdentifier(table);
            print += row + "\n";
            if (type.starts_with("VIEW")) {
                print += One("SHOW CREATE VIEW " + qualified,
                             {"Create View", "character_set_client", "collation_connection"}) +
                         "\n";
                continue;
            }
            print += One("SHOW CREATE TABLE " + qualified, {"Create Table"}) + "\n";
            print += type.starts_with("SYSTEM VERSIONED")
                         ? VersionedRows(database, table)
                         : std::to_string(admin->Checksum(database, table).value_or(-1));
            print += "\n";
        }
        for (const std::string& trigger : Rows(
                 "SELECT TRIGGER_NAME, ACTION_ORDER FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA "
                 "= " +
                     schema + " ORDER BY EVENT_OBJECT_TABLE, ACTION_TIMING, EVENT_MANIPULATION, ACTION_ORDER",
                 {"TRIGGER_NAME", "ACTION_ORDER"})) {
            print += "trigger " + trigger + "\n";
            print += One("SHOW CREATE TRIGGER " + db + "." +
                             QuoteIdentifier(trigger.substr(0, trigger.find('\t'))),
                         {"SQL Original Statement", "sql_mode", "character_set_client",
                          "collation_connection", "Database Collation"}) +
                     "\n";
        }
        for (const std::string& routine : Rows("SELECT ROUTINE_TYPE, ROUTINE_NAME FROM "
                                               "information_schema.ROUTINES WHERE ROUTINE_SCHEMA = " +
                                                   schema + " ORDER BY ROUTINE_TYPE, ROUTINE_NAME",
                                               {"ROUTINE_TYPE", "ROUTINE_NAME"})) {
            std::string type = routine.substr(0, routine.find('\t'));
            std::string name = routine.substr(routine.find('\t') + 1);
            std::string column = type == "PROCEDURE"  ? "Create Procedure"
                                 : type == "FUNCTION" ? "Create Function"
                                 : type == "PACKAGE"  ? "Create Package"
                                                      : "Create Package Body";
            print += routine + "\n" +
                     One("SHOW CREATE " + type + " " + db + "." + QuoteIdentifier(name),
                         {column, "sql_mode", "character_set_client", "collation_connection"}) +
                     "\n";
        }
        for (const std::string& event :
             Rows("SELECT EVENT_NAME, STATUS FROM information_schema.EVENTS WHERE EVENT_SCHEMA = " + schema +
                      " ORDER BY EVENT_NAME",
                  {"EVENT_NAME", "STATUS"})) {
            print += "event " + event + "\n" +
                     One("SHOW CREATE EVENT " + db + "." + QuoteIdentifier(event.substr(0, event.find('\t'))),
                         {"Create Event", "sql_mode", "time_zone"}) +
                     "\n";
        }
        for (size_t at; (at = print.find(db)) != std::string::npos;)
            print.replace(at, db.size(), "`DB`");
        for (size_t at; (at = print.find("\"" + database + "\"")) != std::string::npos;)
            print.replace(at, database.size() + 2, "\"DB\"");
        return print;
    }

    std::int64_t CanaryRows(const std::string& database) {
        return admin->Number("SELECT COUNT(*) AS n FROM " + QuoteIdentifier(database) + ".canary", "n")
            .value_or(-1);
    }
    bool UserExists(const std::string& user) {
        return admin
                   ->Number("SELECT COUNT(*) AS n FROM mysql.global_priv WHERE User = '" +
                                admin->Escape(user) + "'",
                            "n")
                   .value_or(-1) != 0;
    }

    std::string ClientLogin() const {
        return " --host=" + server->host + " --port=" + std::to_string(server->port) +
               " --user=" + server->user;
    }
    // The dump program run directly with its own options beside the ones the backup always gives.
    std::string Dump(const std::string& database, const std::string& options, const std::string& name) {
        std::string file = temp / name;
        std::string command = ToUtf8(settings.DumpProgramPath()) + " --defaults-file='" + clientOptions +
                              "'" + ClientLogin() + " --routines --events " + options + " " + database +
                              " > '" + file + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return file;
    }
    // The file compressed as the product compresses its backups.
    std::string Pack(const std::string& file) {
        std::string packed = file + ".zst";
        std::string command = std::string(TIDEWELL_FEED_PATH) + " --pack < '" + file + "' > '" + packed + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return packed;
    }

    // The oracle: `mariadb db < file` into a new database of the server's defaults.
    struct ClientRun {
        bool succeeded = false;
        std::string errors;
    };
    ClientRun Client(const std::string& file, const std::string& database) {
        admin->Exec("CREATE DATABASE " + QuoteIdentifier(database));
        Forget(database);
        std::string errors = temp / "client.err";
        std::string command = std::string("mariadb --defaults-file='") + clientOptions + "'" + ClientLogin() +
                              " " + database + " < '" + file + "' 2> '" + errors + "'";
        ClientRun run;
        run.succeeded = std::system(command.c_str()) == 0;
        run.errors = ReadFile(errors);
        return run;
    }

    // Our restore into a new database; true when it ran and succeeded.
    bool Restore(const std::string& file, const std::string& database, int jobs, bool unfinished) {
        RestoreOptions options = restoreOptions;
        options.jobs = jobs;
        if (unfinished)
            options.unfinished = RestoreOptions::Unfinished::Restore;
        Forget(database);
        return Run(JobKind::Restore, database, file, options);
    }
    // tidewell-cli with the test server's login and what it wrote to both streams.
    std::vector<std::string> Cli(std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin() + 1, {"--host", server->host, "--port",
                                                 std::to_string(server->port), "--user", server->user});
        arguments.insert(arguments.begin(), TIDEWELL_CLI_PATH);
        return arguments;
    }
    test::CommandOutput RunCli(const std::vector<std::string>& words) const {
        return test::RunCommand("TIDEWELL_PASSWORD='" + server->password + "' " + test::CommandLine(words) +
                                " 2>&1 </dev/null");
    }
    std::string LastFinished() const {
        return host.finished.empty() ? "<no job ended>" : ToUtf8(host.finished.back().message);
    }

    // Each of our paths, restored into a new database, against what the client made of the same file:
    // the same fingerprint, or a failure where the client failed. The hidden account is made on no path.
    void ExpectPathsAgree(const std::string& plain, const std::string& packed, const ClientRun& oracle,
                          const std::string& expected, const Flavour& flavour, std::span<const Path> paths,
                          const std::function<void(const std::string&)>& afterEach) {
        for (const Path& path : paths) {
            std::string target = UniqueName("tw_into");
            if (flavour.ownDatabase)
                host.answers = {kAnswerYes};
            size_t messagesBefore = host.messages.size();
            size_t jobsBefore = host.finished.size();
            bool restored = Restore(path.compressed ? packed : plain, target, path.jobs, flavour.unfinished);
            std::string label = flavour.name + ", " + path.name;
            if (oracle.succeeded) {
                if (flavour.ownDatabase && !restored) {
                    // Refusing a file that names its own database is allowed; writing anywhere is not.
                    EXPECT_FALSE(Exists(target)) << label;
                } else {
                    EXPECT_TRUE(restored) << label << ": " << LastFinished();
                    if (restored) {
                        EXPECT_EQ(Fingerprint(target), expected) << label;
                    }
                }
                if (flavour.ownDatabase && restored) {
                    bool asked = false;
                    for (size_t i = messagesBefore; i < host.messages.size(); ++i)
                        asked =
                            asked || (host.messages[i].text.find(FromUtf8(target)) != std::u16string::npos &&
                                      host.messages[i].text.find(FromUtf8(ownName)) != std::u16string::npos);
                    EXPECT_TRUE(asked) << label << ": the question names both databases";
                }
            } else {
                EXPECT_FALSE(restored) << label << ": the client failed with " << Tail(oracle.errors);
                // A job that ran fails with the client's error, not one of its own making.
                if (host.finished.size() > jobsBefore) {
                    std::string ours = LastFinished();
                    size_t at = oracle.errors.find("ERROR ");
                    std::string code = at == std::string::npos ? "" : oracle.errors.substr(at, 10);
                    EXPECT_NE(ours.find(code), std::string::npos) << label << ": " << ours;
                }
                EXPECT_FALSE(Exists(target)) << label << ": the database made for the restore is dropped";
            }
            if (UserExists(evil)) {
                ADD_FAILURE() << label << ": the statements hidden in the trigger ran";
                // So that the next path is judged by what it does itself.
                admin->Exec("DROP USER IF EXISTS '" + admin->Escape(evil) + "'@'127.0.0.1'");
            }
            if (afterEach)
                afterEach(label);
        }
    }

    // The source dumped in the flavour's layout, then restored by the client and by each of our paths.
    // The source's whole fingerprint is compared after each path where it is small; its canary always.
    void ExpectEveryPathAgrees(const std::string& source, const Flavour& flavour,
                               std::span<const Path> paths = kPaths, bool wholeSource = true) {
        ownName = source;
        std::string plain, packed, oracleFile;
        if (flavour.options.empty()) {
            plain = temp / "backup.mysql";
            packed = temp / "backup.mysql.zst";
            ASSERT_TRUE(Run(JobKind::Backup, source, plain)) << LastFinished();
            ASSERT_TRUE(Run(JobKind::Backup, source, packed)) << LastFinished();
            oracleFile = plain;
            // Else every path would be the one client's.
            DumpLayout layout = ScanDump(ReadFile(plain));
            EXPECT_TRUE(layout.recognised) << "our own backup is cut into sections: " << layout.problem;
            for (const std::string& file : {plain, packed}) {
                BackupReport report = VerifyBackup(file);
                EXPECT_TRUE(report.Whole()) << file << "\n" << ReportText(report);
            }
        } else {
            plain = Dump(source, flavour.options, "dump.mysql");
            packed = Pack(plain);
            if (flavour.unfinished) {
                // Without SET NAMES the file does not say its character set; the sidecar that our backups
                // carry gives the source's, so that the new database has the defaults the client's has.
                for (const std::string& file : {plain, packed})
                    WriteFile(file + ".info", SidecarText("utf8mb4", "utf8mb4_general_ci"));
            }
            // A file that names its database would make the client write into it; the client's answer for
            // it is what it makes of the same dump without those statements.
            oracleFile = flavour.ownDatabase ? Dump(source, "", "oracle.mysql") : plain;
        }
        // The scan of every restore reads a large file in parts on several threads: on each of these files
        // that reading, in parts as small as the file allows, gives the layout of one read.
        for (const std::string& file : {plain, oracleFile}) {
            std::string dump = ReadFile(file);
            EXPECT_EQ(LayoutText(ScanDumpInParts(dump, 4, 1)), LayoutText(ScanDump(dump))) << file;
        }
        std::string oracleDatabase = UniqueName("tw_oracle");
        ClientRun oracle = Client(oracleFile, oracleDatabase);
        std::string expected = oracle.succeeded ? Fingerprint(oracleDatabase) : "";
        if (flavour.options.empty()) {
            // Our backup is made by several dump programs where it can be: it must restore as one program's
            // dump of the same source does.
            std::string single = temp / "single.mysql";
            int jobs = backupOptions.jobs;
            backupOptions.jobs = 1;
            ASSERT_TRUE(Run(JobKind::Backup, source, single)) << LastFinished();
            backupOptions.jobs = jobs;
            std::string singleDatabase = UniqueName("tw_single");
            ClientRun fromSingle = Client(single, singleDatabase);
            EXPECT_EQ(fromSingle.succeeded, oracle.succeeded) << Tail(fromSingle.errors);
            if (fromSingle.succeeded && oracle.succeeded) {
                EXPECT_EQ(Fingerprint(singleDatabase), expected)
                    << "the parallel backup lost or changed something";
            }
        }
        if (!oracle.succeeded)
            std::cerr << "the client fails on this file, so must every path:\n"
                      << Tail(oracle.errors) << "\n";
        EXPECT_FALSE(UserExists(evil)) << "the client ran the statements hidden in the trigger";

        // A row the dump does not hold: a restore that wrote into the source would lose it.
        admin->Exec("INSERT INTO " + QuoteIdentifier(source) + ".canary VALUES (7)");
        std::string sourcePrint = wholeSource ? Fingerprint(source) : "";
        ExpectPathsAgree(plain, packed, oracle, expected, flavour, paths, [&](const std::string& label) {
            EXPECT_EQ(CanaryRows(source), 1) << label << ": the source database was written";
            if (wholeSource) {
                EXPECT_EQ(Fingerprint(source), sourcePrint) << label << ": the source database was written";
            }
        });
    }

    std::optional<DatabaseConnection> reader;
    std::string clientOptions;
    std::string evil;
    // The database a file names, for the question.
    std::string ownName;
};

class DumpFlavourTest : public DumpCorpusTest, public testing::WithParamInterface<Flavour> {};

TEST_P(DumpFlavourTest, EveryPathGivesWhatTheClientGives) {
    std::string source = Corpus("", GetParam().without);
    ASSERT_FALSE(HasFatalFailure());
    ExpectEveryPathAgrees(source, GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, DumpFlavourTest,
    testing::Values(Flavour{.name = "Backup"},
                    Flavour{.name = "Databases", .options = "--databases", .ownDatabase = true},
                    Flavour{.name = "SkipComments", .options = "--skip-comments", .unfinished = true},
                    // Without the prologue the client keeps foreign key checks, the strict mode and its own
                    // character set: it fails on the corpus' chains of keys, on the values of generated
                    // columns and on four-byte characters, and restores the rest.
                    Flavour{.name = "Compact", .options = "--compact", .unfinished = true},
                    Flavour{.name = "CompactOfWhatItCanHold",
                            .options = "--compact",
                            .unfinished = true,
                            .without = {"ForeignKeys", "Columns", "Keys"}},
                    Flavour{.name = "SkipExtendedInsert", .options = "--skip-extended-insert"},
                    Flavour{.name = "HexBlob", .options = "--hex-blob"},
                    Flavour{.name = "CompleteInsert", .options = "--complete-insert"}),
    [](const testing::TestParamInfo<Flavour>& info) { return info.param.name; });

// Each kind of object alone in our own backup, so that a kind a path gets wrong is named by its case.
class DumpKindTest : public DumpCorpusTest, public testing::WithParamInterface<std::string> {};

TEST_P(DumpKindTest, EveryPathGivesWhatTheClientGives) {
    std::string source = Corpus(GetParam());
    ASSERT_FALSE(HasFatalFailure());
    ExpectEveryPathAgrees(source, Flavour{.name = "Backup"});
}

std::vector<std::string> GroupNames() {
    std::vector<std::string> names;
    for (const StepGroup& group : CorpusGroups("nobody"))
        names.push_back(group.name);
    return names;
}

INSTANTIATE_TEST_SUITE_P(Kinds, DumpKindTest, testing::ValuesIn(GroupNames()),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

const Flavour kBackup{.name = "Backup"};

// Tables in chains and cycles of foreign keys, parents with many rows, children dumped before and after them:
// a client that created a child while another held its parent locked made the parent's INSERT fail at random.
std::vector<Step> ForeignKeySteps() {
    std::vector<Step> steps;
    auto name = [](std::string_view stem, int i) {
        return std::string(stem) + (i < 10 ? "0" : "") + std::to_string(i);
    };
    for (int i = 0; i < 8; ++i) {
        steps.push_back({"", "CREATE TABLE " + name("fk_p", i) + " (id INT PRIMARY KEY, pad VARCHAR(60))"});
        steps.push_back(
            {"", "INSERT INTO " + name("fk_p", i) + " SELECT seq, REPEAT('p', seq % 60) FROM seq_1_to_3000"});
    }
    for (int i = 0; i < 40; ++i) {
        std::string child = i < 8 ? name("fk_a", i) : name("fk_q", i);
        std::string chain =
            i >= 16 ? ", prev INT, FOREIGN KEY (prev) REFERENCES " + name("fk_q", i - 8) + " (id)" : "";
        steps.push_back({"", "CREATE TABLE " + child +
                                 " (id INT PRIMARY KEY, p INT NOT NULL, FOREIGN KEY (p) REFERENCES " +
                                 name("fk_p", i % 8) + " (id) ON DELETE CASCADE" + chain + ")"});
        steps.push_back({"", "INSERT INTO " + child + " SELECT seq, 1 + seq * 7 % 3000" +
                                 (chain.empty() ? "" : ", seq") + " FROM seq_1_to_300"});
    }
    steps.push_back({"", "CREATE TABLE fk_x (id INT PRIMARY KEY, y INT)"});
    steps.push_back(
        {"", "CREATE TABLE fk_y (id INT PRIMARY KEY, x INT, FOREIGN KEY (x) REFERENCES fk_x (id))"});
    steps.push_back({"", "ALTER TABLE fk_x ADD FOREIGN KEY (y) REFERENCES fk_y (id)"});
    steps.push_back({"", "INSERT INTO fk_x SELECT seq, NULL FROM seq_1_to_500"});
    steps.push_back({"", "INSERT INTO fk_y SELECT seq, 501 - seq FROM seq_1_to_500"});
    steps.push_back({"", "UPDATE fk_x SET y = id"});
    return steps;
}

TEST_F(DumpCorpusTest, ForeignKeysRestoreTheSameEveryTimeAtEightClients) {
    std::string source = Source("tw_fk", ForeignKeySteps());
    ASSERT_FALSE(HasFatalFailure());
    std::string file = temp / "fk.mysql";
    ASSERT_TRUE(Run(JobKind::Backup, source, file)) << LastFinished();
    std::string oracleDatabase = UniqueName("tw_fk_oracle");
    ClientRun oracle = Client(file, oracleDatabase);
    ASSERT_TRUE(oracle.succeeded) << oracle.errors;
    std::string expected = Fingerprint(oracleDatabase);
    int failed = 0;
    for (int run = 0; run < 20; ++run) {
        std::string target = UniqueName("tw_fk_into");
        bool restored = Restore(file, target, 8, false);
        if (!restored || Fingerprint(target) != expected) {
            ++failed;
            ADD_FAILURE() << "run " << run << ": " << (restored ? "another database" : LastFinished());
        }
        admin->Exec("DROP DATABASE IF EXISTS " + QuoteIdentifier(target));
    }
    EXPECT_EQ(failed, 0) << "of 20 restores at --jobs 8";
}

// 2,000 small tables in a database of their own: as many sections as a large schema has.
TEST_F(DumpCorpusTest, TwoThousandTablesRestoreOnEveryPath) {
    std::vector<Step> steps;
    for (int i = 0; i < 2000; ++i) {
        std::string table = "t" + std::to_string(i);
        steps.push_back({"", "CREATE TABLE " + table + " (id INT PRIMARY KEY, v VARCHAR(20))" +
                                 (i % 10 == 9 ? " ENGINE=MyISAM" : "")});
        if (i % 3 != 0)
            steps.push_back({"", "INSERT INTO " + table + " VALUES (1, '" + table + "'), (2, 'x;y')"});
    }
    std::string source = Source("tw_many", steps);
    ASSERT_FALSE(HasFatalFailure());
    // Two thousand tables keep one server busy for minutes while the rest of the suite shares it.
    jobDeadline = std::chrono::minutes(10);
    // Every table costs the server a file or two: the widest path and the compressed one, beside the client.
    const Path widest[] = {kPaths[2], kPaths[3]};
    ExpectEveryPathAgrees(source, kBackup, widest, false);
}

// The dump program writes a DEFAULT NEXTVAL with the source database's name and locks only the table for its
// rows: the plain client fails on the INSERT (ERROR 1100), and so must every path of ours, leaving nothing.
TEST_F(DumpCorpusTest, ATableWhoseDefaultIsNextvalFailsWhereTheClientFails) {
    std::string source = Source(
        "tw_nextval", {
                          {"", "CREATE SEQUENCE s_id START WITH 10"},
                          {"", "CREATE TABLE numbered (id INT PRIMARY KEY DEFAULT NEXTVAL(s_id), n INT)"},
                          {"", "INSERT INTO numbered (n) VALUES (1), (2), (3)"},
                          {"", "CREATE TABLE plain (id INT PRIMARY KEY)"},
                          {"", "INSERT INTO plain VALUES (1)"},
                      });
    ASSERT_FALSE(HasFatalFailure());
    ExpectEveryPathAgrees(source, kBackup);
}

// A file that names its own database: restored into the chosen one only after the question says so, and
// never into the one it names.
TEST_F(DumpCorpusTest, AFileOfItsOwnDatabaseNeedsTheAnswerOrYes) {
    std::vector<Step> steps = CorpusGroups(evil)[0].steps;
    std::string source = Source("tw_own", steps);
    ASSERT_FALSE(HasFatalFailure());
    std::string file = Dump(source, "--databases", "own.mysql");
    std::string oracleDatabase = UniqueName("tw_own_oracle");
    ASSERT_TRUE(Client(Dump(source, "", "plain.mysql"), oracleDatabase).succeeded);
    std::string expected = Fingerprint(oracleDatabase);
    admin->Exec("INSERT INTO " + QuoteIdentifier(source) + ".canary VALUES (7)");
    std::string sourcePrint = Fingerprint(source);
    auto untouched = [&](const std::string& why) {
        EXPECT_EQ(CanaryRows(source), 1) << "the named database was written: " << why;
        EXPECT_EQ(Fingerprint(source), sourcePrint) << why;
    };

    // The window: "no" changes nothing.
    std::string refused = UniqueName("tw_own_no");
    host.answers = {kAnswerNo};
    EXPECT_FALSE(Restore(file, refused, 4, false));
    EXPECT_FALSE(Exists(refused));
    untouched("answered no");

    // The command line: without --yes it refuses, with it the file lands in the chosen database or is
    // refused.
    std::string target = Forget(UniqueName("tw_own_cli"));
    std::vector<std::string> words = Cli({"restore", "--database", target, "--input", file});
    test::CommandOutput asked = RunCli(words);
    EXPECT_NE(asked.code, 0) << asked.out;
    EXPECT_FALSE(Exists(target)) << asked.out;
    untouched(asked.out);
    words.push_back("--yes");
    test::CommandOutput yes = RunCli(words);
    if (yes.code == 0) {
        EXPECT_EQ(Fingerprint(target), expected) << yes.out;
    } else {
        EXPECT_FALSE(Exists(target)) << yes.out;
    }
    untouched(yes.out);

    // The restore test of verify restores into a database of its own.
    test::CommandOutput verified = RunCli(Cli({"verify", file, "--restore-test"}));
    untouched(verified.out);

    // The database the file names is not made where it is missing.
    admin->Exec("DROP DATABASE " + QuoteIdentifier(source));
    std::string into = UniqueName("tw_own_gone");
    host.answers = {kAnswerYes};
    if (Restore(file, into, 4, false)) {
        EXPECT_EQ(Fingerprint(into), expected);
    }
    EXPECT_FALSE(Exists(source)) << "the restore made the database the file names";
}

// Files that use another database than their own, or several: refused before the server is touched, with a
// reason, and every database they name is left as it was.
TEST_F(DumpCorpusTest, AFileThatUsesOtherDatabasesIsRefused) {
    std::vector<Step> steps = {{"", "CREATE TABLE t (id INT PRIMARY KEY)"},
                               {"", "INSERT INTO t VALUES (1), (2)"},
                               {"", "CREATE TABLE u (id INT PRIMARY KEY)"}};
    std::string first = Source("tw_uses_a", steps);
    std::string second = Source("tw_uses_b", steps);
    ASSERT_FALSE(HasFatalFailure());
    std::string two = Dump(first + " " + second, "--databases", "two.mysql");
    // Our own backup of one database that turns to another after its first table.
    std::string backup = temp / "switch.mysql";
    ASSERT_TRUE(Run(JobKind::Backup, first, backup)) << LastFinished();
    std::string dump = ReadFile(backup);
    size_t at = dump.find("-- Table structure for table `u`");
    ASSERT_NE(at, std::string::npos);
    dump.insert(at, "USE " + QuoteIdentifier(second) + ";\n");
    std::string switching = temp / "switching.mysql";
    WriteFile(switching, dump);
    for (const std::string& database : {first, second})
        admin->Exec("INSERT INTO " + QuoteIdentifier(database) + ".canary VALUES (7)");
    std::string firstPrint = Fingerprint(first), secondPrint = Fingerprint(second);

    for (const std::string& file : {two, switching}) {
        for (bool packed : {false, true}) {
            std::string target = UniqueName("tw_uses_into");
            host.answers = {kAnswerYes, kAnswerYes};
            size_t shown = host.messages.size() + host.finished.size();
            EXPECT_FALSE(Restore(packed ? Pack(file) : file, target, 4, false)) << file;
            EXPECT_FALSE(Exists(target)) << file;
            EXPECT_GT(host.messages.size() + host.finished.size(), shown) << file << ": a reason is shown";
            EXPECT_EQ(CanaryRows(first) + CanaryRows(second), 2) << file << ": a named database was written";
            EXPECT_EQ(Fingerprint(first), firstPrint) << file;
            EXPECT_EQ(Fingerprint(second), secondPrint) << file;
        }
        test::CommandOutput cli =
            RunCli(Cli({"restore", "--database", UniqueName("tw_uses_cli"), "--input", file, "--yes"}));
        test::CommandOutput verified = RunCli(Cli({"verify", file, "--restore-test"}));
        EXPECT_NE(cli.code, 0) << cli.out;
        EXPECT_NE(verified.code, 0) << verified.out;
        EXPECT_EQ(CanaryRows(first) + CanaryRows(second), 2) << file << ": " << cli.out << verified.out;
        EXPECT_EQ(Fingerprint(first), firstPrint) << file;
        EXPECT_EQ(Fingerprint(second), secondPrint) << file;
    }
}

} // namespace
} // namespace tidewell

/*
 * Runs DatabaseConnection against a real server and checks its states, result codes, typed values
 * and recovery from a lost session. The fixture gives a test its own database through a separate
 * admin connection, which also watches the server's side through the general log and the schema
 * tables, and kills sessions. The connection under test must select a database before Query
 * accepts a statement; ReadColumn then reads the current row, MoveNext steps on, and FreeResult or
 * the next Query releases the result. The timeout test alone does without the server and uses a
 * silent listener.
 */
#include "database_connection.h"
#include "test_db.h"
#include "test_support.h"
#include "text.h"

#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>

namespace tidewell {
namespace {

using test::AdminSql;
using test::TestServer;
using test::UniqueName;

class DatabaseConnectionTest : public testing::Test {
protected:
    void SetUp() override {
        server = TestServer::FromEnvironment();
        TIDEWELL_REQUIRE_SERVER(server);
        admin.emplace(*server);
        database = UniqueName("tw_conn");
        admin->Exec("CREATE DATABASE " + QuoteIdentifier(database));
    }
    // GoogleTest calls this even when SetUp stopped early, so admin may still be empty. A test
    // that fails half way still has its database dropped here.
    void TearDown() override {
        if (admin)
            admin->Exec("DROP DATABASE IF EXISTS " + QuoteIdentifier(database));
    }
    // Logs in without choosing a database, so a successful connection starts in kNoDatabase.
    DatabaseConnection Connect() {
        return DatabaseConnection(server->host, server->user, server->password, server->port);
    }
    // Reads one text value from the first row and releases the result, so the connection is free
    // for the next statement. A number gives "<not text>", which is why callers cast
    // CONNECTION_ID() to CHAR.
    std::string Text(DatabaseConnection& c, std::string_view query, std::string_view column) {
        EXPECT_EQ(c.Query(query), kDbOk) << query;
        ColumnValue value = c.ReadColumn(column);
        c.FreeResult();
        auto* text = std::get_if<std::u16string>(&value);
        return text ? ToUtf8(*text) : "<not text>";
    }

    std::optional<TestServer> server;
    std::optional<AdminSql> admin;
    std::string database;
};

// No server needed: the listener takes the connection and never greets.
TEST(DatabaseConnectionTimeout, AServerThatNeverGreetsIsGivenUp) {
    test::SilentListener silent;
    auto begin = std::chrono::steady_clock::now();
    // The constructor itself connects, so the time taken around it is the whole attempt.
    DatabaseConnection connection("127.0.0.1", "root", "", silent.Port());
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    std::printf("gave up after %.2f s\n", seconds);
    EXPECT_EQ(connection.State(), kNotConnected);
    // Without a timeout the attempt would wait for the greeting as long as the socket lives.
    EXPECT_LT(seconds, 4.0 * DatabaseConnection::kConnectTimeoutSeconds);
}

TEST_F(DatabaseConnectionTest, OpensWithAnAbsentPasswordAndFailsWithAWrongOne) {
    std::string user = UniqueName("tw_nopw");
    // Two accounts, because the server may see the same local client as an address or as a name.
    // Without IDENTIFIED BY the account has an empty password.
    admin->Exec("CREATE USER '" + user + "'@'127.0.0.1'");
    admin->Exec("CREATE USER '" + user + "'@'localhost'");
    DatabaseConnection withoutPassword(server->host, user, "", server->port);
    EXPECT_EQ(withoutPassword.State(), kNoDatabase);
    DatabaseConnection wrong(server->host, server->user, server->password + "x", server->port);
    EXPECT_EQ(wrong.State(), kNotConnected);
    EXPECT_EQ(wrong.Query("SELECT 1"), kDbConnectionLost) << "reconnecting fails the same way";
    admin->Exec("DROP USER '" + user + "'@'127.0.0.1'");
    admin->Exec("DROP USER '" + user + "'@'localhost'");
}

TEST_F(DatabaseConnectionTest, SelectionStatesAndQueryCodes) {
    DatabaseConnection c = Connect();
    ASSERT_EQ(c.State(), kNoDatabase);
    // The server itself would answer this statement without a database, so the refusal comes from
    // DatabaseConnection.
    EXPECT_EQ(c.Query("SELECT 1 AS one"), kDbNoDatabase) << "a query before any selection";
    EXPECT_EQ(c.SelectDatabase(UniqueName("tw_missing"), "utf8"), kNoDatabase);
    EXPECT_EQ(c.Query("SELECT 1 AS one"), kDbNoDatabase);
    EXPECT_EQ(c.SelectDatabase(database, "utf8"), kDatabaseSelected);
    EXPECT_EQ(c.Query(""), kDbEmptyStatement);
    EXPECT_EQ(c.Query("SELEKT nonsense"), kDbStatementRefused);
    // An empty name gives up the selection made above: the query after it is refused although the
    // session is still open.
    EXPECT_EQ(c.SelectDatabase("", "utf8"), kNoDatabase);
    EXPECT_EQ(c.Query("SELECT 1 AS one"), kDbNoDatabase);
}

TEST_F(DatabaseConnectionTest, AnUnknownDatabaseStillGetsTheCharacterSet) {
    DatabaseConnection c = Connect();
    ASSERT_EQ(c.SelectDatabase(database, "utf8"), kDatabaseSelected);
    // The session's id is read before logging starts; it picks this connection's statements out of
    // a log that other sessions write to as well.
    std::string id = Text(c, "SELECT CAST(CONNECTION_ID() AS CHAR) AS id", "id");
    admin->EnableGeneralLog();
    std::string missing = UniqueName("tw_missing");
    EXPECT_EQ(c.SelectDatabase(missing, "latin1"), kNoDatabase);
    // Four statements of the form set character_set_... = 'latin1' must arrive although the
    // database is unknown. The backslashes make LIKE take the underscores literally, and the
    // doubled quotes stand for the quotes around latin1.
    EXPECT_EQ(
        admin->Number("SELECT COUNT(*) AS n FROM mysql.general_log WHERE thread_id = " + id +
                          " AND argument LIKE 'set character\\_set\\_%' AND argument LIKE '%''latin1'''",
                      "n"),
        4);
}

TEST_F(DatabaseConnectionTest, StreamsRowsAndReadsColumnsByName) {
    DatabaseConnection c = Connect();
    ASSERT_EQ(c.SelectDatabase(database, "utf8mb4"), kDatabaseSelected);
    ASSERT_EQ(c.Query("CREATE TABLE t (n INT, s VARCHAR(10))"), kDbOk);
    ASSERT_EQ(c.Query("INSERT INTO t VALUES (1, 'a'), (2, NULL), (3, 'c')"), kDbOk);

    ASSERT_EQ(c.Query("SELECT n AS Number, s FROM t ORDER BY n"), kDbOk);
    std::vector<std::pair<ColumnValue, ColumnValue>> rows;
    // Both conditions are needed: an empty result reports AtEnd as false, so AtEnd alone would let
    // the loop start with no row to read.
    while (!c.IsEmpty() && !c.AtEnd()) {
        // Column names are matched without regard to case: "number" finds the alias Number and "S"
        // finds s.
        rows.emplace_back(c.ReadColumn("number"), c.ReadColumn("S"));
        EXPECT_EQ(c.ReadColumn("nothing"), ColumnValue{});
        c.MoveNext();
    }
    EXPECT_EQ(c.ReadColumn("number"), ColumnValue{}) << "past the end";
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].first, ColumnValue{std::int32_t{1}});
    EXPECT_EQ(rows[0].second, ColumnValue{std::u16string(u"a")});
    EXPECT_EQ(rows[1].second, ColumnValue{}) << "SQL NULL";
    EXPECT_EQ(rows[2].first, ColumnValue{std::int32_t{3}});

    // A statement with no rows: empty, not at end, and nothing to read. The next statement may run at once.
    ASSERT_EQ(c.Query("SELECT n FROM t WHERE n > 10"), kDbOk);
    EXPECT_TRUE(c.IsEmpty());
    EXPECT_FALSE(c.AtEnd());
    EXPECT_EQ(c.ReadColumn("n"), ColumnValue{});
    // A result left half read is released by the next statement.
    ASSERT_EQ(c.Query("SELECT n FROM t"), kDbOk);
    EXPECT_EQ(c.Query("SELECT COUNT(*) AS c FROM t"), kDbOk);
    // COUNT(*) is a BIGINT on the server, hence the 64-bit type where the INT column n gave 32
    // bits.
    EXPECT_EQ(c.ReadColumn("c"), ColumnValue{std::int64_t{3}});
}

TEST_F(DatabaseConnectionTest, ValuesAreTypedByTheFieldType) {
    DatabaseConnection c = Connect();
    ASSERT_EQ(c.SelectDatabase(database, "utf8mb4"), kDatabaseSelected);
    ASSERT_EQ(
        c.Query(
            "CREATE TABLE v (ti TINYINT UNSIGNED, si SMALLINT, mi MEDIUMINT, i INT, bi BIGINT,"
            " ubi BIGINT UNSIGNED, f FLOAT, d DOUBLE, dec1 DECIMAL(6,2), dt DATE, tm TIME(3), dtm DATETIME,"
            " y YEAR, vc VARCHAR(20), b BLOB, st SET('x','y'), bt BIT(3))"),
        kDbOk);
    // The four-byte character in vc needs the utf8mb4 selected above.
    ASSERT_EQ(c.Query("INSERT INTO v VALUES (200, -300, -70000, 123456789, -9000000000, 18446744073709551615,"
                      " 1.5, 2.25, 12.5, '2024-02-29', '-838:59:58.5', '2024-02-29 23:58:59', 2021,"
                      " '中文😀', x'00ff', 'x,y', b'101')"),
              kDbOk);
    ASSERT_EQ(c.Query("SELECT * FROM v"), kDbOk);
    // Unsigned columns come back in the signed type of the same width: 200 is 0xC8, which reads as
    // 200 - 256 = -56.
    EXPECT_EQ(c.ReadColumn("ti"), ColumnValue{std::int8_t{-56}}) << "low 8 bits kept";
    EXPECT_EQ(c.ReadColumn("si"), ColumnValue{std::int16_t{-300}});
    EXPECT_EQ(c.ReadColumn("mi"), ColumnValue{std::int32_t{-70000}});
    EXPECT_EQ(c.ReadColumn("i"), ColumnValue{std::int32_t{123456789}});
    EXPECT_EQ(c.ReadColumn("bi"), ColumnValue{std::int64_t{-9000000000}});
    // 18446744073709551615 is 2^64 - 1, all 64 bits set, which reads as -1.
    EXPECT_EQ(c.ReadColumn("ubi"), ColumnValue{std::int64_t{-1}});
    EXPECT_EQ(c.ReadColumn("f"), ColumnValue{1.5f});
    EXPECT_EQ(c.ReadColumn("d"), ColumnValue{2.25});
    // DECIMAL is read as a float; 12.5 has an exact binary form, so comparing for equality works.
    EXPECT_EQ(c.ReadColumn("dec1"), ColumnValue{12.5f});
    EXPECT_EQ(c.ReadColumn("dt"), ColumnValue{(DateTime{2024, 2, 29})});
    // The hours stay at 838 and are not carried into days, the half second becomes 500000
    // microseconds, and the last member holds the minus sign.
    EXPECT_EQ(c.ReadColumn("tm"), ColumnValue{(DateTime{0, 0, 0, 838, 59, 58, 500000, true})});
    EXPECT_EQ(c.ReadColumn("dtm"), ColumnValue{(DateTime{2024, 2, 29, 23, 58, 59})});
    EXPECT_EQ(c.ReadColumn("y"), ColumnValue{(DateTime{2021, 1, 1})});
    EXPECT_EQ(c.ReadColumn("vc"), ColumnValue{std::u16string(u"中文😀")});
    // The length is given because the value starts with a zero byte, which would end a plain C
    // string at once.
    EXPECT_EQ(c.ReadColumn("b"), ColumnValue{FromUtf8(std::string_view("\0\xff", 2))});
    EXPECT_EQ(c.ReadColumn("st"), ColumnValue{std::u16string(u"x,y")});
    // The empty value is also what SQL NULL gives, so a caller can't tell the two apart.
    EXPECT_EQ(c.ReadColumn("bt"), ColumnValue{}) << "no conversion for BIT";
}

TEST_F(DatabaseConnectionTest, OddNamesReachTheServerIntact) {
    DatabaseConnection c = Connect();
    // The backquote would end a quoted identifier and the apostrophe a string literal, so the name
    // tests both kinds of quoting.
    std::string odd = UniqueName("tw_a`b 'c");
    // CreateDatabase works before any selection, unlike Query. latin1_german1_ci is not the
    // default collation of latin1, so finding it below shows that the argument was passed on.
    EXPECT_EQ(c.CreateDatabase(odd, "latin1", "latin1_german1_ci"), kDbOk);
    EXPECT_EQ(
        admin->Text(
            "SELECT DEFAULT_COLLATION_NAME AS c FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = '" +
                admin->Escape(odd) + "'",
            "c"),
        "latin1_german1_ci");
    EXPECT_EQ(c.CreateDatabase(odd, "", ""), kDbOk) << "IF NOT EXISTS";
    EXPECT_EQ(c.CreateDatabase("", "", ""), kDbCreateFailed);
    EXPECT_EQ(c.CreateDatabase(UniqueName("tw_bad"), "no_such_set", ""), kDbCreateFailed);
    admin->Exec("DROP DATABASE " + QuoteIdentifier(odd));

    // A quote in a character-set name is part of the literal the server sees, not the end of it.
    ASSERT_EQ(c.SelectDatabase(database, "utf8mb4"), kDatabaseSelected);
    // The whole text is taken as one unknown character-set name and refused. Had the quote ended
    // the literal, @injected could have been set, which the query below would show.
    EXPECT_FALSE(c.SetCharacterSet("utf8'; SET @injected = 1; -- "));
    EXPECT_TRUE(c.SetCharacterSet("utf8mb4"));
    EXPECT_EQ(Text(c, "SELECT CONCAT('[', IFNULL(@injected, 'unset'), ']') AS v", "v"), "[unset]");
    std::string id = Text(c, "SELECT CAST(CONNECTION_ID() AS CHAR) AS id", "id");
    admin->EnableGeneralLog();
    c.SetCharacterSet("utf8'mb4");
    // After the C++ and SQL escapes are undone, the logged statement reads set
    // character_set_client = 'utf8\'mb4', with the inner quote escaped by a backslash.
    EXPECT_EQ(admin->Number("SELECT COUNT(*) AS n FROM mysql.general_log WHERE thread_id = " + id +
                                " AND argument = 'set character_set_client = ''utf8\\\\''mb4'''",
                            "n"),
              1);
}

TEST_F(DatabaseConnectionTest, ReconnectsSelectsAgainAndReappliesTheCharacterSet) {
    DatabaseConnection c = Connect();
    ASSERT_EQ(c.SelectDatabase(database, "latin1"), kDatabaseSelected);
    std::string first = Text(c, "SELECT CAST(CONNECTION_ID() AS CHAR) AS id", "id");
    // Half-read results must not get in the way of the reconnection.
    ASSERT_EQ(c.Query("SELECT 1 AS a UNION SELECT 2"), kDbOk);
    admin->Exec("KILL " + first);

    // The session is gone by now, so this one call has to notice the loss, log in again, restore
    // the database and character set, and still return kDbOk.
    ASSERT_EQ(c.Query("SELECT CAST(CONNECTION_ID() AS CHAR) AS id, DATABASE() AS db,"
                      " @@character_set_client AS client, @@character_set_results AS results"),
              kDbOk);
    auto text = [&](std::string_view column) {
        // std::get throws when the column isn't text, so the queries read through this lambda must
        // yield strings.
        return ToUtf8(std::get<std::u16string>(c.ReadColumn(column)));
    };
    std::string second = text("id");
    EXPECT_NE(second, first);
    EXPECT_EQ(text("db"), database);
    EXPECT_EQ(text("client"), "latin1");
    EXPECT_EQ(text("results"), "latin1");
    c.FreeResult();

    // An empty selection leaves the remembered database in place for the next reconnection.
    EXPECT_EQ(c.SelectDatabase("", "utf8"), kNoDatabase);
    admin->Exec("KILL " + second);
    // With the session alive, a query after an empty selection is refused with kDbNoDatabase. Here
    // the kill forces a reconnection, which selects the remembered database again, and the query
    // runs.
    EXPECT_EQ(Text(c, "SELECT DATABASE() AS db", "db"), database);
}

} // namespace
} // namespace tidewell

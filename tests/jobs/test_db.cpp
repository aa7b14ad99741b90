/*
 * Gives the tests a database server and an administrator's connection to it. The server's data
 * comes from the environment; AdminSql connects with it, and each query runs on that one
 * connection, takes at most one value and frees the result before the next statement. Refused
 * statements are reported with EXPECT, so the test goes on after them.
 */
#include "test_db.h"

#include "text.h"

#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>
#include <variant>

namespace tidewell::test {

std::optional<TestServer> TestServer::FromEnvironment() {
    const char* host = std::getenv("TIDEWELL_TEST_DB_HOST");
    if (host == nullptr || host[0] == '\0')
        return std::nullopt;
    // A missing variable counts as empty text, which atoi turns into port 0.
    auto text = [](const char* name) {
        const char* value = std::getenv(name);
        return std::string(value ? value : "");
    };
    TestServer server;
    server.host = host;
    server.port = std::atoi(text("TIDEWELL_TEST_DB_PORT").c_str());
    server.user = text("TIDEWELL_TEST_DB_USER");
    server.password = text("TIDEWELL_TEST_DB_PASSWORD");
    return server;
}

std::string UniqueName(std::string_view stem) {
    // Atomic, so calls from several threads get different numbers: the stem shop in process 4711
    // gives shop_4711_0, then shop_4711_1.
    static std::atomic<int> counter{0};
    return std::string(stem) + "_" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
}

AdminSql::AdminSql(const TestServer& server)
    : connection_(server.host, server.user, server.password, server.port) {
    EXPECT_EQ(connection_.SelectDatabase("mysql", "utf8mb4"), kDatabaseSelected);
}

void AdminSql::Exec(std::string_view statement) {
    EXPECT_EQ(connection_.Query(statement), kDbOk) << statement;
    connection_.FreeResult();
}

std::optional<std::string> AdminSql::Text(std::string_view query, std::string_view column) {
    std::optional<std::string> result;
    EXPECT_EQ(connection_.Query(query), kDbOk) << query;
    ColumnValue value = connection_.ReadColumn(column);
    if (auto* text = std::get_if<std::u16string>(&value))
        result = ToUtf8(*text);
    connection_.FreeResult();
    return result;
}

std::optional<std::int64_t> AdminSql::Number(std::string_view query, std::string_view column) {
    std::optional<std::int64_t> result;
    EXPECT_EQ(connection_.Query(query), kDbOk) << query;
    ColumnValue value = connection_.ReadColumn(column);
    // v is a copy because is_integral_v is false for reference types; a value that is no integer
    // leaves the result empty.
    std::visit(
        [&](auto v) {
            if constexpr (std::is_integral_v<decltype(v)>)
                result = v;
        },
        value);
    connection_.FreeResult();
    return result;
}

std::optional<std::int64_t> AdminSql::Checksum(std::string_view database, std::string_view table) {
    return Number("CHECKSUM TABLE " + QuoteIdentifier(database) + "." + QuoteIdentifier(table), "Checksum");
}

void AdminSql::EnableGeneralLog() {
    // Set first, so that logging, once switched on, goes to the table LoggedStatements reads.
    Exec("SET GLOBAL log_output = 'TABLE'");
    Exec("SET GLOBAL general_log = 1");
}

namespace {
// The text as a LIKE pattern that matches only itself.
std::string LikeLiteral(std::string_view text) {
    std::string pattern;
    // The text a_1% becomes a\_1\%. A bare underscore would match any character, so one name from
    // UniqueName could match another.
    for (char c : text) {
        if (c == '%' || c == '_' || c == '\\')
            pattern += '\\';
        pattern += c;
    }
    return pattern;
}
} // namespace

std::int64_t AdminSql::LoggedStatements(std::string_view containing) {
    // LikeLiteral protects the pattern, then Escape the quoted SQL string around it; the order
    // matters. -1 sets a missing figure apart from a count of 0.
    return Number("SELECT COUNT(*) AS n FROM mysql.general_log WHERE argument LIKE '%" +
                      Escape(LikeLiteral(containing)) + "%'",
                  "n")
        .value_or(-1);
}

std::optional<std::int64_t> AdminSql::ClientWaitingOn(std::string_view lock,
                                                      const std::vector<std::int64_t>& known) {
    // The closing quote and comma end the name, so job_1 does not match a wait on job_12. The
    // pattern is anchored at the start of INFO, which keeps this SELECT out of its own result.
    std::string statement = LikeLiteral("DO GET_LOCK('" + std::string(lock) + "',");
    std::string others;
    for (std::int64_t id : known)
        others += " AND ID <> " + std::to_string(id);
    return Number("SELECT ID AS id FROM information_schema.PROCESSLIST WHERE INFO LIKE '" +
                      Escape(statement) + "%'" + others + " LIMIT 1",
                  "id");
}

} // namespace tidewell::test

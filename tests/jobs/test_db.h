#pragma once

#include "database_connection.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tidewell::test {

// The private server of scripts/test, from TIDEWELL_TEST_DB_*; none when the variables are not set.
struct TestServer {
    std::string host;
    int port = 0;
    std::string user;
    std::string password;
    static std::optional<TestServer> FromEnvironment();
};

#define TIDEWELL_REQUIRE_SERVER(server)                                                                      \
    if (!(server))                                                                                           \
    GTEST_SKIP() << "no test server: TIDEWELL_TEST_DB_HOST is not set"

// A name no other test process uses: the stem, the process id and a counter.
std::string UniqueName(std::string_view stem);

// The administrator's connection for setting up and checking what the tests do.
class AdminSql {
public:
    explicit AdminSql(const TestServer& server);
    // Runs a statement; fails the test when the server refuses it.
    void Exec(std::string_view statement);
    // The first row's column as text; none for NULL or no row.
    std::optional<std::string> Text(std::string_view query, std::string_view column);
    std::optional<std::int64_t> Number(std::string_view query, std::string_view column);
    std::string Escape(std::string_view text) const { return connection_.Escape(text); }
    // The CHECKSUM TABLE figure of one table.
    std::optional<std::int64_t> Checksum(std::string_view database, std::string_view table);
    // Turns the server's general query log on (into mysql.general_log); it is never turned off again, so
    // tests running at the same time do not disturb each other.
    void EnableGeneralLog();
    // How many logged statements contain the text.
    std::int64_t LoggedStatements(std::string_view containing);
    // The connection of a client that waits in DO GET_LOCK('lock', ...) on exactly this lock, other than
    // the known ones; none while there is none. Other tests wait on locks of theirs at the same time, with
    // names that share a stem, and a client stopped earlier can stay in the list for a while.
    std::optional<std::int64_t> ClientWaitingOn(std::string_view lock,
                                                const std::vector<std::int64_t>& known = {});

private:
    DatabaseConnection connection_;
};

} // namespace tidewell::test

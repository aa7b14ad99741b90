#pragma once

#include "remote_settings.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

struct st_mysql;
struct st_mysql_res;

namespace tidewell {

// A date and time as the server writes it; a TIME column leaves the date at zero.
struct DateTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int microsecond = 0;
    bool negative = false; // a negative TIME interval
    friend bool operator==(const DateTime&, const DateTime&) = default;
};

// One column value, typed by the column's field type; std::monostate is the null value.
using ColumnValue = std::variant<std::monostate, float, std::int8_t, std::int16_t, std::int32_t, double,
                                 std::int64_t, DateTime, std::u16string>;

// States.
inline constexpr int kNotConnected = -1;
inline constexpr int kNoDatabase = -2;
inline constexpr int kDatabaseSelected = 0;

// Return codes.
inline constexpr int kDbOk = 0;
inline constexpr int kDbConnectionLost = -1;
inline constexpr int kDbNoDatabase = -2;
inline constexpr int kDbEmptyStatement = -3;
inline constexpr int kDbStatementRefused = -4;
inline constexpr int kDbCreateFailed = -13;

// How a connection reaches its server beyond the host and port: its TLS settings, and a local socket that
// leads there (an SSH tunnel's) in place of the host and port.
struct ConnectionRoute {
    TlsSettings tls;
    std::string socket; // empty: the host and port
};

// One short-lived connection through the MySQL client library. Text in and out is UTF-8; a dropped
// connection is restored before the next statement, with the database selected again and the character set
// applied again. Used by the one thread that made it.
class DatabaseConnection {
public:
    // How long a connection attempt may take until the server has greeted us.
    static constexpr unsigned kConnectTimeoutSeconds = 5;

    // Connects at once. An empty host, user or password is passed to the library as absent, not as "".
    // A failed TLS connection's reason begins with a line that says in Chinese what failed (see
    // TlsFailureExplanation).
    DatabaseConnection(std::string_view host, std::string_view user, std::string_view password, int port,
                       ConnectionRoute route = {});
    DatabaseConnection(const DatabaseConnection&) = delete;
    DatabaseConnection& operator=(const DatabaseConnection&) = delete;
    ~DatabaseConnection();

    int State() const { return state_; }
    // The client library's reason why the last connection attempt failed; empty after a success.
    const std::string& ConnectError() const { return connectError_; }
    // The cipher of the session's TLS; empty when it is not encrypted.
    std::string TlsCipher() const;
    // The server's reason for the last statement it refused, or for a lost connection.
    std::string StatementError() const;

    // The new state: 0 when the database was selected, -2 when not (the character set is applied all the
    // same), -1 when the connection is lost.
    int SelectDatabase(std::string_view name, std::string_view characterSet);
    bool SetCharacterSet(std::string_view name);
    // 0, -1, or -13 (also for an empty name). Runs CREATE DATABASE IF NOT EXISTS.
    int CreateDatabase(std::string_view name, std::string_view characterSet, std::string_view collation);
    // 0, -1, or -13. Runs DROP DATABASE IF EXISTS.
    int DropDatabase(std::string_view name);
    // True when the server had warnings or notes about the last statement (CREATE DATABASE IF NOT EXISTS
    // of a database that exists has one).
    bool LastStatementWarned() const;
    // 0, -1, -2 (no database selected), -3 (empty statement) or -4 (the server refused it). The result is
    // streamed: its rows come as MoveNext asks for them.
    int Query(std::string_view statement);
    // The current row's value of the named column (case-insensitive); null past the end, for an unknown name,
    // an SQL NULL or a type without a conversion.
    ColumnValue ReadColumn(std::string_view name) const;
    void MoveNext();
    void FreeResult();

    bool AtEnd() const { return atEnd_; }
    bool IsEmpty() const { return empty_; }

    // The text escaped by the client library for a string literal between single quotes.
    std::string Escape(std::string_view text) const;

private:
    struct MysqlCloser {
        void operator()(st_mysql* connection) const;
    };
    struct ResultFreer {
        void operator()(st_mysql_res* result) const;
    };
    using Connection = std::unique_ptr<st_mysql, MysqlCloser>;
    using Result = std::unique_ptr<st_mysql_res, ResultFreer>;

    bool Connect();
    bool KeepConnection();
    bool Reconnect();
    bool Run(std::string_view statement);

    Connection connection_;
    std::optional<std::string> host_;
    std::optional<std::string> user_;
    std::optional<std::string> password_;
    int port_ = 0;
    ConnectionRoute route_;
    std::optional<std::string> database_;
    std::string characterSet_ = "utf8";
    bool hasRow_ = false;
    Result result_;
    char** row_ = nullptr;
    int state_ = kNotConnected;
    std::string connectError_;
    bool atEnd_ = false;
    bool empty_ = true;
};

// A value as backticked identifier, any backtick inside doubled.
std::string QuoteIdentifier(std::string_view name);

} // namespace tidewell

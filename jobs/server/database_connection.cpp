/*
 * Holds one MySQL session and turns the text of its result columns into typed values.
 * SelectDatabase, CreateDatabase, DropDatabase and Query first go through KeepConnection, which
 * drops an open result, pings the server and, if that fails, connects again with the remembered
 * database and character set. Query leaves a streamed result with its first row current;
 * ReadColumn converts from that row and MoveNext replaces it, so rows have to be read before the
 * next statement. Failures come back as codes, with the reason in StatementError or ConnectError.
 */
#include "database_connection.h"

#include "text.h"

#include <charconv>
#include <cstdlib>
#include <mutex>
#include <mysql.h>

namespace tidewell {

namespace {

// With OrNull this gives the library a null pointer for an empty setting, which it takes as "use
// the default" (a null user is the login name, for instance).
std::optional<std::string> AbsentWhenEmpty(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    return std::string(text);
}

// The pointer leads into the optional's own string, so it holds only while that string lives
// unchanged.
const char* OrNull(const std::optional<std::string>& text) {
    return text ? text->c_str() : nullptr;
}

// The library's global set-up is not thread-safe; the connection test connects from a worker thread.
void InitialiseLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { mysql_library_init(0, nullptr, nullptr); });
}

// The whole text must be the number: from_chars skips no spaces, takes no leading "+" and reports
// overflow, so "", "12a" and a value too large for Integer all give none.
template <typename Integer> std::optional<Integer> ParseInteger(std::string_view text) {
    Integer value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<double> ParseFloating(std::string_view text) {
    // strtod needs a terminating zero, which a string_view does not promise.
    std::string copy(text);
    char* end = nullptr;
    double value = std::strtod(copy.c_str(), &end);
    // strtod stops at the first character it cannot use, so "1.5x" is caught by where it stopped;
    // empty text would otherwise pass as 0.
    if (copy.empty() || end != copy.c_str() + copy.size())
        return std::nullopt;
    return value;
}

// Reads digits into value; false when there are none.
bool ReadNumber(std::string_view& text, int& value, size_t maxDigits) {
    size_t n = 0;
    value = 0;
    // Digits beyond maxDigits stay in text, where the caller's next check meets them: "12345" with
    // a limit of 4 reads 1234 and leaves "5". The limit also keeps value from overflowing.
    while (n < text.size() && n < maxDigits && text[n] >= '0' && text[n] <= '9')
        value = value * 10 + (text[n++] - '0');
    text.remove_prefix(n);
    return n > 0;
}

// Takes c off the front only when it is there; after a false the text is untouched, which lets
// ReadTime try for an optional fraction.
bool Expect(std::string_view& text, char c) {
    if (text.empty() || text.front() != c)
        return false;
    text.remove_prefix(1);
    return true;
}

bool ReadTime(std::string_view& text, DateTime& out) {
    // Three digits for the hour, because a TIME column is an interval that reaches 838 hours. Only
    // the shape is checked, not the ranges.
    if (!ReadNumber(text, out.hour, 3) || !Expect(text, ':') || !ReadNumber(text, out.minute, 2) ||
        !Expect(text, ':') || !ReadNumber(text, out.second, 2))
        return false;
    if (Expect(text, '.')) {
        std::string_view digits = text;
        if (!ReadNumber(text, out.microsecond, 6))
            return false;
        // Scales a short fraction to microseconds: ".25" reads 25 from two digits, and four
        // multiplications by ten make it 250000.
        for (size_t n = digits.size() - text.size(); n < 6; ++n)
            out.microsecond *= 10;
    }
    return true;
}

// "YYYY-MM-DD", "YYYY-MM-DD HH:MM:SS[.ffffff]" or, for a time, "[-]HHH:MM:SS[.ffffff]".
std::optional<DateTime> ParseDateTime(std::string_view text, bool timeOnly) {
    DateTime out;
    if (timeOnly) {
        // The sign is kept apart from the hour, since "-00:30:00" has an hour of 0 that could not
        // carry it.
        out.negative = Expect(text, '-');
        if (!ReadTime(text, out) || !text.empty())
            return std::nullopt;
        return out;
    }
    if (!ReadNumber(text, out.year, 4) || !Expect(text, '-') || !ReadNumber(text, out.month, 2) ||
        !Expect(text, '-') || !ReadNumber(text, out.day, 2))
        return std::nullopt;
    if (!text.empty() && (!Expect(text, ' ') || !ReadTime(text, out)))
        return std::nullopt;
    // Anything left over refuses the whole value, such as a seventh digit in the fraction.
    if (!text.empty())
        return std::nullopt;
    return out;
}

// Text that did not parse becomes the same null value as an SQL NULL. A number too wide for Target
// keeps its low bits.
template <typename Target, typename Source> ColumnValue Narrowed(std::optional<Source> value) {
    if (!value)
        return std::monostate{};
    return static_cast<Target>(*value);
}

ColumnValue Convert(enum_field_types type, std::string_view text) {
    switch (type) {
    // These end up as float, about seven significant digits: a DECIMAL of 1234567.89 reads as
    // 1234567.875.
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
    case MYSQL_TYPE_FLOAT:
        return Narrowed<float>(ParseFloating(text));
    case MYSQL_TYPE_DOUBLE:
        return Narrowed<double>(ParseFloating(text));
    case MYSQL_TYPE_TINY:
        // Low 8 bits kept: an unsigned 200 reads as -56.
        return Narrowed<std::int8_t>(ParseInteger<long long>(text));
    // An unsigned 40000 reads as -25536, since 16 bits are kept.
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_ENUM:
        return Narrowed<std::int16_t>(ParseInteger<long long>(text));
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_INT24:
        return Narrowed<std::int32_t>(ParseInteger<long long>(text));
    case MYSQL_TYPE_LONGLONG:
        // An unsigned BIGINT can exceed long long, so text without a minus is parsed as unsigned
        // and its 64 bits kept: 18446744073709551615 reads as -1.
        if (!text.empty() && text.front() == '-')
            return Narrowed<std::int64_t>(ParseInteger<long long>(text));
        return Narrowed<std::int64_t>(ParseInteger<unsigned long long>(text));
    // A zero date, "0000-00-00", has the right shape and so comes out as a DateTime of zeros, not
    // as null.
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_TIMESTAMP:
        if (auto value = ParseDateTime(text, false))
            return *value;
        return std::monostate{};
    case MYSQL_TYPE_TIME:
        if (auto value = ParseDateTime(text, true))
            return *value;
        return std::monostate{};
    case MYSQL_TYPE_YEAR:
        // The year is completed to a full date, so "2024" gives month 1 and day 1.
        if (auto value = ParseDateTime(std::string(text) + "-01-01", false))
            return *value;
        return std::monostate{};
    case MYSQL_TYPE_SET:
    case MYSQL_TYPE_VARCHAR:
    // Expressions such as user variables come typed as the larger blobs.
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
    case MYSQL_TYPE_BLOB:
    case MYSQL_TYPE_VAR_STRING:
    case MYSQL_TYPE_STRING:
        return FromUtf8(text);
    // BIT columns, for one, land here and read as null even when the row has a value.
    default:
        return std::monostate{};
    }
}

// As the library says it when it checks the server's name.
constexpr std::string_view kServerWithoutTls =
    "TLS/SSL error: SSL is required, but the server does not support it";

// The library's TLS options for the mode: TLS whenever the server offers it (preferred), insisted on
// (required), the chain checked against the CA (the library does that whenever it has one), and the name
// checked too (verify-identity).
void ApplyTls(MYSQL* connection, const TlsSettings& tls) {
    if (tls.mode == TlsMode::Disabled)
        return;
    auto file = [](const std::string& path) { return path.empty() ? nullptr : path.c_str(); };
    mysql_ssl_set(connection, file(tls.key), file(tls.cert), file(tls.ca), nullptr, nullptr);
    my_bool on = 1;
    // Preferred leaves this unset, so a server without TLS can still be used.
    if (tls.mode != TlsMode::Preferred)
        mysql_optionsv(connection, MYSQL_OPT_SSL_ENFORCE, &on);
    if (tls.mode == TlsMode::VerifyIdentity)
        mysql_optionsv(connection, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &on);
}

} // namespace

void DatabaseConnection::MysqlCloser::operator()(st_mysql* connection) const {
    mysql_close(connection);
}
void DatabaseConnection::ResultFreer::operator()(st_mysql_res* result) const {
    mysql_free_result(result);
}

// Doubling keeps a backtick from ending the identifier early: a`b becomes `a``b`.
std::string QuoteIdentifier(std::string_view name) {
    std::string quoted = "`";
    for (char c : name) {
        if (c == '`')
            quoted += '`';
        quoted += c;
    }
    quoted += '`';
    return quoted;
}

DatabaseConnection::DatabaseConnection(std::string_view host, std::string_view user,
                                       std::string_view password, int port, ConnectionRoute route)
    : host_(AbsentWhenEmpty(host)), user_(AbsentWhenEmpty(user)), password_(AbsentWhenEmpty(password)),
      port_(port), route_(std::move(route)) {
    // A failed connection does not throw; the caller learns of it from State and ConnectError.
    state_ = Connect() ? kNoDatabase : kNotConnected;
}

DatabaseConnection::~DatabaseConnection() {
    // The result must go before the connection it came from.
    result_.reset();
    connection_.reset();
}

bool DatabaseConnection::Connect() {
    InitialiseLibrary();
    // The handle stays in a local until every check has passed, so each early return closes it and
    // connection_ never holds a half-made session.
    Connection connection{mysql_init(nullptr)};
    if (!connection) {
        connectError_ = "out of memory";
        return false;
    }
    // A host that does not answer, or answers without speaking, is given up on soon enough for a person
    // waiting in front of the prompt.
    const unsigned timeoutSeconds = kConnectTimeoutSeconds;
    // Options count only between mysql_init and mysql_real_connect, so this and ApplyTls have to
    // stay here.
    mysql_options(connection.get(), MYSQL_OPT_CONNECT_TIMEOUT, &timeoutSeconds);
    ApplyTls(connection.get(), route_.tls);
    const char* host = OrNull(host_);
    const char* socket = nullptr;
    if (!route_.socket.empty()) {
        // The library takes the socket path only for a local connection, hence the forced protocol
        // and "localhost" in place of host_.
        unsigned protocol = MYSQL_PROTOCOL_SOCKET;
        mysql_optionsv(connection.get(), MYSQL_OPT_PROTOCOL, &protocol);
        host = "localhost";
        socket = route_.socket.c_str();
    }
    if (mysql_real_connect(connection.get(), host, OrNull(user_), OrNull(password_), nullptr,
                           static_cast<unsigned>(port_), socket, 0) == nullptr) {
        // The reason is copied now because the handle that owns the text is closed on return.
        connectError_ = mysql_error(connection.get());
        std::string explained =
            TlsFailureExplanation(route_.tls, mysql_errno(connection.get()), connectError_);
        if (!explained.empty())
            connectError_ = explained + "\r\n" + connectError_;
        return false;
    }
    // The library insists on TLS only when it checks the server's name; a server without TLS is caught here,
    // before any statement is sent.
    if (route_.tls.mode != TlsMode::Disabled && route_.tls.mode != TlsMode::Preferred &&
        mysql_get_ssl_cipher(connection.get()) == nullptr) {
        // The library reported no failure here, so the error number is 0 and its usual wording is
        // supplied by hand.
        connectError_ =
            TlsFailureExplanation(route_.tls, 0, kServerWithoutTls) + "\r\n" + std::string(kServerWithoutTls);
        return false;
    }
    connectError_.clear();
    connection_ = std::move(connection);
    return true;
}

std::string DatabaseConnection::TlsCipher() const {
    const char* cipher = connection_ ? mysql_get_ssl_cipher(connection_.get()) : nullptr;
    return cipher ? cipher : "";
}

bool DatabaseConnection::KeepConnection() {
    // A streamed result still open would make the ping itself fail.
    FreeResult();
    if (connection_ && mysql_ping(connection_.get()) == 0)
        return true;
    return Reconnect();
}

// Only the database and the character set are restored; user variables, temporary tables and other
// session state are gone.
bool DatabaseConnection::Reconnect() {
    FreeResult();
    connection_.reset();
    if (!Connect()) {
        state_ = kNotConnected;
        return false;
    }
    state_ = kNoDatabase;
    // A database that can no longer be selected does not fail the reconnect: the state stays
    // kNoDatabase and Query returns that.
    if (database_ && mysql_select_db(connection_.get(), database_->c_str()) == 0)
        state_ = kDatabaseSelected;
    if (!SetCharacterSet(characterSet_)) {
        connection_.reset();
        state_ = kNotConnected;
        return false;
    }
    return true;
}

bool DatabaseConnection::Run(std::string_view statement) {
    // The length goes along, so a statement may contain zero bytes. connection_ must not be null
    // here.
    return mysql_real_query(connection_.get(), statement.data(), statement.size()) == 0;
}

int DatabaseConnection::SelectDatabase(std::string_view name, std::string_view characterSet) {
    if (!KeepConnection())
        return state_;
    if (name.empty()) {
        state_ = kNoDatabase;
        return state_;
    }
    // Remembered before the attempt, so a later Reconnect tries this name even if the server
    // refuses it now.
    database_ = std::string(name);
    state_ = kNoDatabase;
    if (mysql_select_db(connection_.get(), database_->c_str()) == 0)
        state_ = kDatabaseSelected;
    // Must follow the selection: the server resets character_set_database whenever the current
    // database changes.
    SetCharacterSet(characterSet);
    return state_;
}

bool DatabaseConnection::SetCharacterSet(std::string_view name) {
    // Remembered even without a connection, for Reconnect to apply.
    characterSet_ = std::string(name);
    if (!connection_)
        return false;
    // The library refuses a new statement while a streamed result is open.
    FreeResult();
    static constexpr std::string_view statements[] = {
        "set character_set_client = ", "set character_set_connection = ", "set character_set_database = ",
        "set character_set_results = "};
    std::string literal = "'" + Escape(name) + "'";
    for (std::string_view statement : statements) {
        if (!Run(std::string(statement) + literal))
            return false;
    }
    return true;
}

int DatabaseConnection::CreateDatabase(std::string_view name, std::string_view characterSet,
                                       std::string_view collation) {
    if (!KeepConnection())
        return kDbConnectionLost;
    if (name.empty())
        return kDbCreateFailed;
    std::string statement = "CREATE DATABASE IF NOT EXISTS " + QuoteIdentifier(name);
    if (!characterSet.empty())
        statement += " DEFAULT CHARACTER SET " + QuoteIdentifier(characterSet);
    if (!collation.empty())
        statement += " COLLATE " + QuoteIdentifier(collation);
    // A database that already existed also gives kDbOk and keeps its own character set;
    // LastStatementWarned tells the two apart.
    return Run(statement) ? kDbOk : kDbCreateFailed;
}

int DatabaseConnection::DropDatabase(std::string_view name) {
    if (!KeepConnection())
        return kDbConnectionLost;
    if (name.empty())
        return kDbCreateFailed;
    if (database_ && *database_ == name) {
        // The connection would reconnect into a database that is gone.
        database_.reset();
        state_ = kNoDatabase;
    }
    return Run("DROP DATABASE IF EXISTS " + QuoteIdentifier(name)) ? kDbOk : kDbCreateFailed;
}

std::string DatabaseConnection::StatementError() const {
    return connection_ ? std::string(mysql_error(connection_.get())) : connectError_;
}

bool DatabaseConnection::LastStatementWarned() const {
    return connection_ && mysql_warning_count(connection_.get()) > 0;
}

int DatabaseConnection::Query(std::string_view statement) {
    if (!KeepConnection())
        return kDbConnectionLost;
    // The state doubles as the return code: kNoDatabase and kDbNoDatabase are both -2.
    if (state_ != kDatabaseSelected)
        return state_;
    if (statement.empty())
        return kDbEmptyStatement;
    if (!Run(statement))
        return kDbStatementRefused;
    result_.reset(mysql_use_result(connection_.get()));
    // The first row is fetched at once, so ReadColumn works before any MoveNext and IsEmpty is
    // already known.
    row_ = result_ ? mysql_fetch_row(result_.get()) : nullptr;
    if (row_ != nullptr) {
        empty_ = false;
        hasRow_ = true;
    } else {
        // A SELECT without rows and a statement without a result set both end here. AtEnd stays
        // false for them, so a reading loop has to ask IsEmpty too.
        result_.reset();
        hasRow_ = false;
        atEnd_ = false;
        empty_ = true;
    }
    return kDbOk;
}

void DatabaseConnection::MoveNext() {
    if (row_ == nullptr || !result_)
        return;
    // The fetch invalidates the previous row's memory; values already returned by ReadColumn are
    // copies and stay good.
    row_ = mysql_fetch_row(result_.get());
    empty_ = false;
    if (row_ == nullptr) {
        hasRow_ = false;
        atEnd_ = true;
    }
}

void DatabaseConnection::FreeResult() {
    // Freeing a streamed result reads and discards the rows not yet fetched, which can take a
    // while for a large one.
    result_.reset();
    row_ = nullptr;
    hasRow_ = false;
    atEnd_ = false;
    empty_ = true;
}

ColumnValue DatabaseConnection::ReadColumn(std::string_view name) const {
    if (atEnd_ || empty_ || !result_ || row_ == nullptr)
        return std::monostate{};
    std::string wanted = AsciiLower(name);
    unsigned count = mysql_num_fields(result_.get());
    const MYSQL_FIELD* fields = mysql_fetch_fields(result_.get());
    for (unsigned i = 0; i < count; ++i) {
        const MYSQL_FIELD& field = fields[i];
        std::string_view fieldName = field.name_length > 0
                                         ? std::string_view(field.name, field.name_length)
                                         : std::string_view(field.org_name, field.org_name_length);
        // With duplicate column names the first one wins.
        if (AsciiLower(fieldName) != wanted)
            continue;
        if (row_[i] == nullptr)
            return std::monostate{};
        // The lengths belong to the current row and let values with zero bytes through whole.
        const unsigned long* lengths = mysql_fetch_lengths(result_.get());
        return Convert(field.type, std::string_view(row_[i], lengths[i]));
    }
    return std::monostate{};
}

std::string DatabaseConnection::Escape(std::string_view text) const {
    // The library asks for room for every byte doubled plus a terminating zero: "it's" gets 9
    // bytes, and the resize cuts it to the 5 used.
    std::string escaped(text.size() * 2 + 1, '\0');
    unsigned long length =
        connection_
            ? mysql_real_escape_string(connection_.get(), escaped.data(), text.data(),
                                       static_cast<unsigned long>(text.size()))
            : mysql_escape_string(escaped.data(), text.data(), static_cast<unsigned long>(text.size()));
    escaped.resize(length);
    return escaped;
}

} // namespace tidewell

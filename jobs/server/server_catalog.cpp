/*
 * Reads the lists of databases and tables from the server's information_schema over an open
 * connection. Both look-ups first make sure a database is in use, then run one query, copy its
 * rows into plain values and free the result. A failed step gives nullopt, while an empty list
 * means the query worked and found nothing. The connection is shared with the caller and may be
 * left with information_schema selected.
 */
#include "server_catalog.h"

#include "database_connection.h"
#include "text.h"

#include <type_traits>
#include <variant>

namespace tidewell {

namespace {

// Any value that is not text, such as the missing engine of a view, becomes an empty string.
std::string TextOf(const ColumnValue& value) {
    const std::u16string* text = std::get_if<std::u16string>(&value);
    return text ? ToUtf8(*text) : std::string();
}

// A sum or a large unsigned count may come as a floating-point value or as text.
std::uint64_t NumberOf(const ColumnValue& value) {
    return std::visit(
        [](const auto& v) -> std::uint64_t {
            using T = std::decay_t<decltype(v)>;
            // The test for above zero comes before the cast, so negative numbers and NaN give 0
            // instead of a huge or undefined unsigned value.
            if constexpr (std::is_arithmetic_v<T>)
                return v > 0 ? static_cast<std::uint64_t>(v) : 0;
            else if constexpr (std::is_same_v<T, std::u16string>) {
                std::uint64_t n = 0;
                // Reading stops at the first character that is not a digit: "16384.50" gives
                // 16384, and "-5" or an empty text gives 0.
                for (char16_t c : v) {
                    if (c < u'0' || c > u'9')
                        break;
                    n = n * 10 + static_cast<std::uint64_t>(c - u'0');
                }
                return n;
            } else
                return 0;
        },
        value);
}

// Statements need a database in use; information_schema is always there for every account.
bool ReadyForQueries(DatabaseConnection& connection) {
    // A database already in use is left alone; the switch happens only when none is selected.
    return connection.State() == kDatabaseSelected ||
           connection.SelectDatabase("information_schema", "utf8mb4") == kDatabaseSelected;
}

} // namespace

std::optional<std::vector<std::string>> ListDatabases(DatabaseConnection& connection) {
    if (!ReadyForQueries(connection))
        return std::nullopt;
    // Only what the account may see is listed by the server itself.
    if (connection.Query(
            "SELECT SCHEMA_NAME AS name FROM information_schema.SCHEMATA WHERE SCHEMA_NAME NOT IN "
            "('information_schema', 'performance_schema', 'mysql', 'sys') ORDER BY SCHEMA_NAME") != kDbOk)
        return std::nullopt;
    std::vector<std::string> names;
    // ReadColumn finds the value by the alias in the query, so the two must be changed together.
    // The names are copied out before FreeResult drops the rows.
    for (; !connection.IsEmpty() && !connection.AtEnd(); connection.MoveNext())
        names.push_back(TextOf(connection.ReadColumn("name")));
    connection.FreeResult();
    return names;
}

std::optional<std::vector<CatalogTable>> ListTables(DatabaseConnection& connection,
                                                    const std::string& database) {
    // The name goes into the statement as a quoted literal, so it must pass through Escape: a
    // quote in it would otherwise end the literal early.
    std::string schema = "'" + connection.Escape(database) + "'";
    std::string query = "SELECT t.TABLE_NAME AS name, t.TABLE_TYPE AS kind, t.ENGINE AS engine, "
                        "COALESCE(t.DATA_LENGTH, 0) + COALESCE(t.INDEX_LENGTH, 0) AS bytes, "
                        "COALESCE(t.TABLE_ROWS, 0) AS approximate_rows, v.VIEW_DEFINITION AS definition "
                        "FROM information_schema.TABLES t LEFT JOIN information_schema.VIEWS v "
                        "ON v.TABLE_SCHEMA = t.TABLE_SCHEMA AND v.TABLE_NAME = t.TABLE_NAME "
                        "WHERE t.TABLE_SCHEMA = " +
                        schema + " ORDER BY t.TABLE_NAME";
    if (!ReadyForQueries(connection))
        return std::nullopt;
    if (connection.Query(query) != kDbOk)
        return std::nullopt;
    std::vector<CatalogTable> tables;
    for (; !connection.IsEmpty() && !connection.AtEnd(); connection.MoveNext()) {
        CatalogTable table;
        table.name = TextOf(connection.ReadColumn("name"));
        // Only the exact kind "VIEW" counts as a view; any other kind is listed as a table.
        table.view = TextOf(connection.ReadColumn("kind")) == "VIEW";
        table.engine = TextOf(connection.ReadColumn("engine"));
        table.bytes = NumberOf(connection.ReadColumn("bytes"));
        table.rows = NumberOf(connection.ReadColumn("approximate_rows"));
        table.viewDefinition = TextOf(connection.ReadColumn("definition"));
        tables.push_back(std::move(table));
    }
    connection.FreeResult();
    return tables;
}

} // namespace tidewell

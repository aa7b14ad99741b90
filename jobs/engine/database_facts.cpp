/*
 * Asks information_schema about one database and reduces the answers to what a job needs to plan
 * its dump. Each look-up puts the escaped name into a query, reads the result by column name and
 * frees it on success and failure alike, so the connection can take the next query. A failed query
 * raises no error: the caller gets the starting values. DumpEstimate needs no connection; it
 * weighs the figure from SizeOfDatabase against an earlier backup.
 */
#include "database_facts.h"

#include <string_view>
#include <type_traits>
#include <variant>

namespace tidewell {

CharacterSetNames DatabaseCharacterSet(DatabaseConnection& connection, const std::string& database) {
    CharacterSetNames names;
    std::string query =
        "SELECT DEFAULT_CHARACTER_SET_NAME, DEFAULT_COLLATION_NAME FROM information_schema.SCHEMATA "
        "WHERE SCHEMA_NAME ='" +
        connection.Escape(database) + "'";
    if (connection.Query(query) == kDbOk) {
        while (!connection.IsEmpty() && !connection.AtEnd()) {
            ColumnValue characterSet = connection.ReadColumn("DEFAULT_CHARACTER_SET_NAME");
            // A value that is not text, such as a null, leaves the default name in place.
            if (auto* text = std::get_if<std::u16string>(&characterSet))
                names.characterSet = *text;
            ColumnValue collation = connection.ReadColumn("DEFAULT_COLLATION_NAME");
            if (auto* text = std::get_if<std::u16string>(&collation))
                names.collation = *text;
            connection.MoveNext();
        }
    }
    connection.FreeResult();
    return names;
}

// Counts the tables that speak against a snapshot, so zero means yes. The outer join with COALESCE
// also counts a table whose engine is unknown: two InnoDB tables and one MyISAM table give 1,
// hence false. A database without tables gives 0, hence true.
bool AllTablesTransactional(DatabaseConnection& connection, const std::string& database) {
    std::string query =
        "SELECT COUNT(*) AS n FROM information_schema.TABLES t LEFT JOIN information_schema.ENGINES e "
        "ON e.ENGINE = t.ENGINE WHERE t.TABLE_SCHEMA = '" +
        connection.Escape(database) +
        "' AND t.TABLE_TYPE <> 'VIEW' AND COALESCE(e.TRANSACTIONS, 'NO') <> 'YES'";
    bool all = false;
    if (connection.Query(query) == kDbOk && !connection.IsEmpty()) {
        ColumnValue count = connection.ReadColumn("n");
        std::visit(
            [&](auto n) {
                // A count that arrives as anything but an integer leaves the answer at no.
                if constexpr (std::is_integral_v<decltype(n)>)
                    all = n == 0;
            },
            count);
    }
    connection.FreeResult();
    return all;
}

DatabaseSize SizeOfDatabase(DatabaseConnection& connection, const std::string& database) {
    DatabaseSize size;
    // SUM over no rows is NULL, which COALESCE turns into 0 for an empty database.
    std::string query = "SELECT COUNT(*) AS TABLE_COUNT, COALESCE(SUM(DATA_LENGTH), 0) AS DATA_BYTES FROM "
                        "information_schema.TABLES WHERE TABLE_SCHEMA = '" +
                        connection.Escape(database) + "'";
    if (connection.Query(query) == kDbOk && !connection.IsEmpty() && !connection.AtEnd()) {
        // A sum comes as a decimal, which reads as a floating-point value.
        auto number = [&](std::string_view column) -> std::uint64_t {
            return std::visit(
                [](const auto& value) -> std::uint64_t {
                    using T = std::decay_t<decltype(value)>;
                    // The sign is tested before the cast, as converting a negative floating-point
                    // value to an unsigned type is undefined.
                    if constexpr (std::is_arithmetic_v<T>)
                        return value > 0 ? static_cast<std::uint64_t>(value) : 0;
                    else
                        return 0;
                },
                connection.ReadColumn(column));
        };
        size.tableCount = static_cast<int>(number("TABLE_COUNT"));
        size.dataBytes = number("DATA_BYTES");
    }
    connection.FreeResult();
    return size;
}

// With an earlier backup of 5000000 bytes and 8000000 bytes of data, a plain dump is expected to
// reach 5000000 and a compressed one 8000000.
std::uint64_t DumpEstimate(std::optional<std::uint64_t> earlierBackup, std::uint64_t dataBytes,
                           bool compressed) {
    // A compressed dump is counted as the text the packer reads, which the earlier (packed) backup's size
    // says nothing about; the text is about as large as the server's figure for the data.
    if (earlierBackup && !compressed)
        return *earlierBackup;
    return dataBytes;
}

} // namespace tidewell

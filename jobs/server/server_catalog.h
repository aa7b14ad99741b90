#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tidewell {

class DatabaseConnection;

// The databases the account can see, by name, without the server's own schemas (information_schema,
// performance_schema, mysql, sys). None when the look-up fails. A connection without a database in use gets
// information_schema for it.
std::optional<std::vector<std::string>> ListDatabases(DatabaseConnection& connection);

// One table or view of a database as the server describes it; sizes and rows are the server's estimates.
struct CatalogTable {
    std::string name;
    bool view = false;
    std::string engine;      // empty for a view
    std::uint64_t bytes = 0; // data and indexes
    std::uint64_t rows = 0;
    std::string viewDefinition; // a view's SELECT as the server keeps it, names qualified and in backticks

    bool operator==(const CatalogTable&) const = default;
};
// The tables and views of the database that the account can see, by name. None when the look-up fails.
std::optional<std::vector<CatalogTable>> ListTables(DatabaseConnection& connection,
                                                    const std::string& database);

} // namespace tidewell
